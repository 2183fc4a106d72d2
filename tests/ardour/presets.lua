-- Factory presets in a headless Ardour session: every preset found by its name on the
-- instance, one loaded, its values read back; the session saved, or reopened and read again.
-- Everything it needs comes from the Lua table in the file named by Q729_ARDOUR_CONFIG.
local cfg = dofile(os.getenv("Q729_ARDOUR_CONFIG"))

local function fail(msg)
	print("FAIL " .. msg)
	close_session()
	os.exit(1)
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend then print("FAIL no dummy backend"); os.exit(1) end
local s
if cfg.load then s = load_session(cfg.session_dir, "q729") else s = create_session(cfg.session_dir, "q729", 48000) end
if not s then print("FAIL session not created or loaded"); os.exit(1) end

local plug
if cfg.load then
	local r = s:route_by_name("presets")
	if r:isnil() then fail("track not in the loaded session") end
	plug = r:nth_plugin(0)
else
	local tr = s:new_audio_track(2, 2, nil, 1, "presets", ARDOUR.PresentationInfo.max_order,
	                             ARDOUR.TrackMode.Normal, true):front()
	plug = ARDOUR.LuaAPI.new_plugin(s, cfg.plugin, ARDOUR.PluginType.VST3, "")
	if plug:isnil() then fail("plug-in '" .. cfg.plugin .. "' not found") end
	if tr:add_processor_by_index(plug, 0, nil, true) ~= 0 then fail("plug-in not added") end
end
if plug:isnil() then fail("no plug-in on the track") end
local pi = plug:to_insert():plugin(0)

local function report(tag)
	for j = 0, cfg.params - 1 do
		print("VALUE " .. tag .. " " .. j .. " " .. ARDOUR.LuaAPI.get_processor_param(plug, j, true))
	end
end

if cfg.load then
	sleep(0.5)
	report("reopened")
else
	for _, name in ipairs(cfg.presets) do
		local pr = pi:preset_by_label(name)
		if pr and pr.valid then print("FOUND " .. name .. " | " .. pr.uri) else print("MISSING " .. name) end
	end
	-- The player's calibration (500 mV; Ardour takes VST3 values normalized), which a preset leaves alone.
	if not ARDOUR.LuaAPI.set_processor_param(plug, 12, 499 / 4999) then fail("instrument level not set") end
	report("before")
	local pr = pi:preset_by_label(cfg.load_name)
	if not pr then fail("preset '" .. cfg.load_name .. "' not found") end
	if not pi:load_preset(pr) then fail("load_preset refused '" .. cfg.load_name .. "'") end
	-- The program change reaches the plug-in with the next cycle; its idle round loads it.
	local waited = 0
	while waited < 5 do
		sleep(0.1)
		waited = waited + 0.1
		if math.abs(ARDOUR.LuaAPI.get_processor_param(plug, cfg.watch[1], true) - cfg.watch[2]) < 1e-6 then break end
	end
	report("loaded")
	if s:save_state("", false, false, false, false, false) ~= 0 then fail("session not saved") end
end
close_session()
print("DONE")
