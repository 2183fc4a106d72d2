-- A headless Ardour session that runs audio through one plug-in per track:
-- feeder (test input from shared memory) -> plug-in under test -> capture (into shared memory).
-- Everything it needs comes from the Lua table in the file named by Q729_ARDOUR_CONFIG.
local cfg = dofile(os.getenv("Q729_ARDOUR_CONFIG"))

local function fail(msg)
	print("FAIL " .. msg)
	close_session()
	os.exit(1)
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend then print("FAIL no dummy backend"); os.exit(1) end
backend:set_buffer_size(cfg.block)
-- cfg.load: reopen the session a previous run saved (cfg.save) and play its tracks again.
local s
if cfg.load then s = load_session(cfg.session_dir, "q729") else s = create_session(cfg.session_dir, "q729", cfg.rate) end
if not s then print("FAIL session not created or loaded"); os.exit(1) end
print("ENGINE rate " .. s:nominal_sample_rate() .. " block " .. s:get_block_size())

-- The input: little-endian float32, the left channel then the right, `frames` each.
local f = io.open(cfg.input, "rb")
local bytes = f:read("a")
f:close()
local frames = #bytes // 8
local input = {}
for i = 1, 2 * frames do input[i] = string.unpack("<f", bytes, 4 * (i - 1) + 1) end

local function shm_of(proc) return proc:to_insert():plugin(0):to_luaproc():shmem() end

local function plugin_param(plug, index)
	local v = ARDOUR.LuaAPI.get_processor_param(plug, index, true)
	return v
end

local tracks = {}
for k, case in ipairs(cfg.cases) do
	local feed, cap, plug
	if cfg.load then
		local r = s:route_by_name(case.name)
		if r:isnil() then fail("track " .. case.name .. " not in the loaded session") end
		feed, plug, cap = r:nth_plugin(0), r:nth_plugin(1), r:nth_plugin(2)
		if feed:isnil() or plug:isnil() or cap:isnil() then fail("processors missing on " .. case.name) end
	else
		local tl = s:new_audio_track(2, 2, nil, 1, case.name, ARDOUR.PresentationInfo.max_order,
		                             ARDOUR.TrackMode.Normal, true)
		local tr = tl:front()
		feed = ARDOUR.LuaAPI.new_luaproc(s, "Q729 Test Feeder")
		cap = ARDOUR.LuaAPI.new_luaproc(s, "Q729 Test Capture")
		plug = ARDOUR.LuaAPI.new_plugin(s, cfg.plugin.name, ARDOUR.PluginType[cfg.plugin.type], "")
		if feed:isnil() or cap:isnil() then fail("test processors not found") end
		if plug:isnil() then fail("plug-in '" .. cfg.plugin.name .. "' not found") end
		if tr:add_processor_by_index(feed, 0, nil, true) ~= 0
			or tr:add_processor_by_index(plug, 1, nil, true) ~= 0
			or tr:add_processor_by_index(cap, 2, nil, true) ~= 0 then
			fail("processors not added on track " .. case.name)
		end
		-- The insert forced to other pins than the track's (as the pin dialog does it):
		-- case.pins = { plug-in inputs, plug-in outputs }.
		if case.pins then
			local audio = ARDOUR.DataType("audio")
			if not tr:customize_plugin_insert(plug, 1, ARDOUR.ChanCount(audio, case.pins[2]),
			                                  ARDOUR.ChanCount(audio, case.pins[1])) then
				fail("insert not set to " .. case.pins[1] .. " in, " .. case.pins[2] .. " out on " .. case.name)
			end
			local pi = plug:to_insert()
			print("PINS " .. case.name .. " " .. pi:output_streams():n_audio() .. " out")
		end
	end

	local fs = shm_of(feed)
	fs:allocate(2 + 2 * frames)
	local a = fs:to_float(2):array()
	for i = 1, 2 * frames do a[i] = input[i] end
	fs:atomic_set_int(1, 0)
	fs:atomic_set_int(0, frames)
	local cs = shm_of(cap)
	cs:allocate(2 + 2 * frames)
	cs:atomic_set_int(1, 0)
	cs:atomic_set_int(0, frames)

	if k == 1 then
		local pi = plug:to_insert():plugin(0)
		for j = 0, pi:parameter_count() - 1 do
			if pi:parameter_is_input(j) then
				local _, d = pi:get_parameter_descriptor(j, ARDOUR.ParameterDescriptor())
				print("PARAM " .. j .. " " .. pi:parameter_label(j) .. " | " .. d[2].lower .. " " .. d[2].upper)
			end
		end
	end
	for _, p in ipairs(case.params) do
		if not ARDOUR.LuaAPI.set_processor_param(plug, p[1], p[2]) then
			fail("parameter " .. p[1] .. " not set on track " .. case.name)
		end
	end
	-- Host automation: points {frame, value} on one parameter, played back.
	if case.automation then
		local _, cl = ARDOUR.LuaAPI.plugin_automation(plug, case.automation.index)
		if case.automation.steps then cl:set_interpolation(Evoral.InterpolationStyle.Discrete) end
		for _, pt in ipairs(case.automation.points) do
			cl:add(Temporal.timepos_t(pt[1]), pt[2], false, false)
		end
		local ac = plug:to_automatable():automation_control(
			Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, case.automation.index), false)
		if ac:isnil() then fail("no automation control on track " .. case.name) end
		ac:set_automation_state(ARDOUR.AutoState.Play)
		for ev in cl:events():iter() do print("AUTOMATION " .. case.name .. " " .. ev.when:samples() .. " " .. ev.value) end
	end
	for _, j in ipairs(case.report or {}) do
		print("VALUE " .. case.name .. " " .. j .. " before " .. plugin_param(plug, j))
	end
	tracks[k] = { case = case, plug = plug, fs = fs, cs = cs, changed = false }
end

-- Let every instance settle (glides done, idle after half a second of silence), then play.
sleep(cfg.settle)
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
local waited = 0
while true do
	local done = true
	for _, t in ipairs(tracks) do
		local fed = t.fs:atomic_get_int(1)
		local ch = t.case.change
		if ch and not t.changed and fed >= ch.frame then
			-- index -1: the host's own bypass switch (as the mixer strip's button does it)
			if ch.index < 0 then t.plug:to_insert():enable(false) else ARDOUR.LuaAPI.set_processor_param(t.plug, ch.index, ch.value) end
			t.changed = true
			print("CHANGED " .. t.case.name .. " at " .. fed)
		end
		if t.cs:atomic_get_int(1) < frames then done = false end
	end
	if done then break end
	if waited > cfg.timeout then fail("capture did not complete") end
	sleep(0.01)
	waited = waited + 0.01
end
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
for _, t in ipairs(tracks) do
	for _, j in ipairs(t.case.report or {}) do
		print("VALUE " .. t.case.name .. " " .. j .. " after " .. plugin_param(t.plug, j))
	end
end

-- Captures, in the input's layout.
for _, t in ipairs(tracks) do
	local a = t.cs:to_float(2):array()
	local out = io.open(t.case.output, "wb")
	local chunk = {}
	for i = 1, 2 * frames do
		chunk[#chunk + 1] = string.pack("<f", a[i])
		if #chunk == 4096 or i == 2 * frames then
			out:write(table.concat(chunk))
			chunk = {}
		end
	end
	out:close()
	print("CAPTURED " .. t.case.name .. " " .. t.cs:atomic_get_int(1))
end
if cfg.save and s:save_state("", false, false, false, false, false) ~= 0 then fail("session not saved") end
close_session()
print("DONE")
