#!/usr/bin/env python3
"""Our factory presets in Ardour (VST3): every preset found by its name on the instance, one
loaded through Ardour's preset call changing the parameters to its values, and the saved
session holding them after reopening.

  ardour_presets.py --work DIR --bundle B.vst3 --render q729-render --clap M.clap
"""
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ardour_check as ac  # noqa: E402

LOAD = "Dub / Reggae Sub"
PARAMS = 16   # the tone and calibration parameters, ids 0-15
# What the preset sets, by parameter id, in plain values; Ardour reports them normalized.
PLAIN = {0: 0, 1: 5, 2: 0.5, 3: 4, 4: 9, 5: 4, 6: 2, 7: 0, 8: -2.5, 9: -4.5, 10: 0, 11: 0, 13: 1}
RANGE = {0: (0, 1), 10: (0, 2), 11: (0, 1), 13: (0, 1)}
RANGE.update({i: (0, 10) for i in range(1, 5)})
RANGE.update({i: (-5, 5) for i in range(5, 10)})
EXPECT = {i: (v - RANGE[i][0]) / (RANGE[i][1] - RANGE[i][0]) for i, v in PLAIN.items()}
CALIBRATION = (12, 15)   # instrument level, input reference: left as they were


def presets_of(render, clap):
    out = subprocess.run([render, "--plugin", clap, "--list-presets"], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    return [line.split("\t")[0] for line in out.splitlines() if line]


def run_lua(work, env, names, load):
    cfg = os.path.join(work, "presets_config.lua")
    with open(cfg, "w") as f:
        f.write("return {\n  session_dir = %s, load = %s,\n  plugin = %s, params = %d,\n"
                "  load_name = %s, watch = { 4, %r },\n  presets = { %s },\n}\n" % (
                    ac.lua_str(os.path.join(work, "session")), "true" if load else "false",
                    ac.lua_str("Sorvane Q729-II Bass Amp"), PARAMS, ac.lua_str(LOAD), float(EXPECT[4]),
                    ", ".join(ac.lua_str(n) for n in names)))
    code, out = ac.run(["ardour7-lua", os.path.join(ac.HERE, "presets.lua")], dict(env, Q729_ARDOUR_CONFIG=cfg), 180)
    print(out)
    if code != 0 or "DONE" not in out.split():
        ac.fail("the Ardour session failed (exit code %d)" % code)
    values = {}
    for line in out.splitlines():
        w = line.split()
        if len(w) == 4 and w[0] == "VALUE":
            values.setdefault(w[1], {})[int(w[2])] = float(w[3])
    return out, values


def check(values, tag):
    got = values.get(tag, {})
    for pid, want in EXPECT.items():
        if not abs(got.get(pid, float("nan")) - want) < 1e-6:  # Ardour keeps floats
            ac.fail("%s: parameter %d is %r, the preset sets %r" % (tag, pid, got.get(pid), want))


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
    names = presets_of(args.render, args.clap)
    if len(names) < 16 or LOAD not in names:
        ac.fail("q729-render lists %d presets: %r" % (len(names), names))
    local, _ = ac.scan(args.bundle, work)
    env = ac.private_env(work, {"VST3_PATH": os.path.dirname(local)})

    out, values = run_lua(work, env, names, load=False)
    missing = [n for n in names if "FOUND " + n + " |" not in out]
    if missing:
        ac.fail("Ardour does not find these presets by name: %r" % missing)
    check(values, "loaded")
    if abs(values["before"].get(12, 0) - (500.0 - 1.0) / 4999.0) > 1e-6:
        ac.fail("the instrument level was not set before the load: %r" % values["before"].get(12))
    _, reopened = run_lua(work, env, names, load=True)
    check(reopened, "reopened")
    for pid in CALIBRATION:
        before = values["before"].get(pid)
        if values["loaded"].get(pid) != before or reopened["reopened"].get(pid) != before:
            ac.fail("loading a preset moved calibration parameter %d" % pid)
    print("PASS: Ardour finds all %d presets by name, loads '%s' and keeps it in the saved session" % (
        len(names), LOAD))


if __name__ == "__main__":
    main()
