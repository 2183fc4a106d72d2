-- User presets in a headless Ardour session: the plug-in plays on two tracks; another program
-- saves a user preset into the folder while the session runs; Ardour's preset list of the
-- first instance then holds it (after the program-list notices), and loading it sets its values.
-- Ardour re-reads an instance's list when another instance of the plug-in announces a change
-- (it skips the announcing one), so the second track is what a single-instance session lacks.
-- Everything it needs comes from the Lua table in the file named by Q729_ARDOUR_CONFIG.
local cfg = dofile(os.getenv("Q729_ARDOUR_CONFIG"))

local function fail(msg)
	print("FAIL " .. msg)
	close_session()
	os.exit(1)
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend then print("FAIL no dummy backend"); os.exit(1) end
local s = create_session(cfg.session_dir, "q729", 48000)
if not s then print("FAIL session not created"); os.exit(1) end

local function addInstance(name)
	local tr = s:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
	                             ARDOUR.TrackMode.Normal, true):front()
	local plug = ARDOUR.LuaAPI.new_plugin(s, cfg.plugin, ARDOUR.PluginType.VST3, "")
	if plug:isnil() then fail("plug-in '" .. cfg.plugin .. "' not found") end
	if tr:add_processor_by_index(plug, 0, nil, true) ~= 0 then fail("plug-in not added") end
	return plug, plug:to_insert():plugin(0)
end
local plug, pi = addInstance("first")
addInstance("second")
sleep(0.5)

local pr = pi:preset_by_label(cfg.label)
if pr and pr.valid then fail("'" .. cfg.label .. "' listed before it was saved") end
if pi:preset_by_label(cfg.factory) == nil then fail("factory preset '" .. cfg.factory .. "' not listed") end

-- The save: a second program hosting the plug-in writes the preset file.
if not os.execute(cfg.save_command) then fail("the save command failed") end
local waited = 0
while waited < 10 do
	sleep(0.1)
	waited = waited + 0.1
	pr = pi:preset_by_label(cfg.label)
	if pr and pr.valid then break end
end
if not (pr and pr.valid) then fail("'" .. cfg.label .. "' not listed " .. waited .. " s after the save") end
print(string.format("FOUND %s | %s after %.1f s", cfg.label, pr.uri, waited))

if not pi:load_preset(pr) then fail("load_preset refused '" .. cfg.label .. "'") end
waited = 0
while waited < 5 do
	sleep(0.1)
	waited = waited + 0.1
	if math.abs(ARDOUR.LuaAPI.get_processor_param(plug, cfg.watch[1], true) - cfg.watch[2]) < 1e-6 then break end
end
print("VALUE " .. cfg.watch[1] .. " " .. ARDOUR.LuaAPI.get_processor_param(plug, cfg.watch[1], true))

-- An instance added now reads the list afresh.
local _, late = addInstance("third")
local q = late:preset_by_label(cfg.label)
if not (q and q.valid) then fail("an instance added after the save does not list '" .. cfg.label .. "'") end
close_session()
print("DONE")
