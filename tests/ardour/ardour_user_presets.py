#!/usr/bin/env python3
"""A user preset saved while Ardour runs (VST3) reaches Ardour's preset list of a running
instance: q729-render saves it through the CLAP module into the session's private preset
folder, the adapter sees the folder change and tells Ardour the program list changed, and
Ardour's preset_by_label finds it and loads it with its values.

Ardour keeps each instance's preset list once read: on the program-list notice of one instance
it re-reads the lists of the plug-in's other instances, not the announcing one's. So the
session holds two instances (each refreshes the other); a single instance sees the new preset
once it is added anew or the session reopened, as the instance added at the end does.

  ardour_user_presets.py --work DIR --bundle B.vst3 --render q729-render --clap M.clap
"""
import argparse
import os
import shlex
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ardour_check as ac  # noqa: E402

NAME = "Late night"
LABEL = "User / " + NAME         # the program list leads names with their group once both exist
FACTORY = "Dub / Reggae Sub"        # plain while the factory bank is the only group
BASS = 2.5                        # what the preset sets "Bass" (id 4, 0-10) to


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--bundle", required=True)
    ap.add_argument("--render", required=True)
    ap.add_argument("--clap", required=True)
    args = ap.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    local, _ = ac.scan(args.bundle, work)
    env = ac.private_env(work, {"VST3_PATH": os.path.dirname(local)})
    # q729-render inherits Ardour's environment, so it saves into the same private folder.
    save = " ".join(shlex.quote(a) for a in [
        os.path.abspath(args.render), "--plugin", os.path.abspath(args.clap), "-q",
        "--set", "Bass=%g" % BASS, "--save-preset", NAME])
    cfg = os.path.join(work, "user_presets_config.lua")
    with open(cfg, "w") as f:
        f.write("return {\n  session_dir = %s, plugin = %s,\n  label = %s, factory = %s,\n"
                "  save_command = %s, watch = { 4, %r },\n}\n" % (
                    ac.lua_str(os.path.join(work, "session")), ac.lua_str("Sorvane Q729-II Bass Amp"),
                    ac.lua_str(LABEL), ac.lua_str(FACTORY), ac.lua_str(save), BASS / 10.0))
    code, out = ac.run(["ardour7-lua", os.path.join(ac.HERE, "user_presets.lua")],
                       dict(env, Q729_ARDOUR_CONFIG=cfg), 180)
    print(out)
    if code != 0 or "DONE" not in out.split():
        ac.fail("the Ardour session failed (exit code %d)" % code)
    preset = os.path.join(env["XDG_DATA_HOME"], "sorvane-q729", "presets", NAME + ".q729preset")
    if not os.path.isfile(preset):
        ac.fail("no preset file at " + preset)
    value = [line.split() for line in out.splitlines() if line.startswith("VALUE ")]
    if not value or abs(float(value[-1][2]) - BASS / 10.0) > 1e-6:
        ac.fail("loading '%s' in Ardour left Bass at %r" % (LABEL, value))
    print("PASS: Ardour lists '%s' saved while it ran, and loads it" % LABEL)


if __name__ == "__main__":
    main()
