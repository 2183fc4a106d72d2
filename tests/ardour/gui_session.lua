-- Creates the session that ardour_editor.py opens in Ardour's GUI: the Dummy backend, one
-- stereo track named by Q729_TRACK with the plug-in (VST3, by name Q729_PLUGIN) on it, saved.
-- Prints the ids the GUI needs to reopen the plug-in's window.
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend then print("FAIL no dummy backend"); os.exit(1) end
local s = create_session(os.getenv("Q729_SESSION_DIR"), os.getenv("Q729_SESSION_NAME"), 48000)
if not s then print("FAIL session not created"); os.exit(1) end
local tl = s:new_audio_track(2, 2, nil, 1, os.getenv("Q729_TRACK"), ARDOUR.PresentationInfo.max_order,
                             ARDOUR.TrackMode.Normal, true)
local tr = tl:front()
local plug = ARDOUR.LuaAPI.new_plugin(s, os.getenv("Q729_PLUGIN"), ARDOUR.PluginType.VST3, "")
if plug:isnil() then print("FAIL plug-in not found"); close_session(); os.exit(1) end
if tr:add_processor_by_index(plug, 0, nil, true) ~= 0 then print("FAIL plug-in not added"); close_session(); os.exit(1) end
print("ROUTE " .. tr:to_stateful():id():to_s())
print("PROCESSOR " .. plug:to_stateful():id():to_s())
s:save_state("", false, false, false, false, false)
close_session()
print("DONE")
