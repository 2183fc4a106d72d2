#!/usr/bin/env python3
"""Ardour as a real host: its VST3 scanner, and a headless session that plays audio
through a plug-in and captures the result.

  ardour_check.py scan    --work DIR --bundle B.vst3
  ardour_check.py session --work DIR --target ace
  ardour_check.py session --work DIR --target q729 --bundle B.vst3 --render TOOL --clap M.clap
  ardour_check.py session --work DIR --target steps --bundle B.vst3 --render TOOL --clap M.clap
  ardour_check.py session --work DIR --target legacy --bundle B.vst3 --render TOOL --clap M.clap
                  [--fixture legacy16|legacy18] [--make-fixture | --record-digest]
                  (--make-fixture with the bundle of the older plug-in, --record-digest with
                  the older q729-render and module)

Every Ardour run gets a private HOME and XDG folders under DIR and a time limit.
The session target "ace" uses Ardour's own "ACE Amplifier" and proves the harness itself;
"q729" compares our VST3 in Ardour with our CLAP entry through q729-render; "steps" sets
stepped controls between their steps and automates a step, saves, reopens and plays again;
"legacy" reopens a session that an older plug-in saved (tests/ardour/legacy16: sixteen
parameters; tests/ardour/legacy18: version 1.25, the power amp on its 42 V scale; each made
with --make-fixture by that build) and checks its values, automation and sound: the sound of its
saved state through q729-render, which must still be, to the bit, what that version rendered
(render.sha256 beside the session, made with --record-digest by that version's tools).
"""
import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from cpu_level import cpu_level  # noqa: E402

ARDOUR_LIB = "/usr/lib/ardour7"
SCANNER = ARDOUR_LIB + "/ardour-vst3-scanner"
RATE = 48000
BLOCK = 1024
PAD = int(0.6 * RATE)        # silence first: every instance is idle with settled controls
SIGNAL = 2 * RATE
NAME = "Sorvane-Q729-II"


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


# ---------------------------------------------------------------- environment

def private_env(work, extra=None):
    """An environment whose Ardour configuration and caches live under `work` only."""
    env = dict(os.environ)
    for key in ("DISPLAY", "WAYLAND_DISPLAY", "VST3_PATH", "LV2_PATH", "LADSPA_PATH"):
        env.pop(key, None)
    env["HOME"] = os.path.join(work, "home")
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    env["XDG_CACHE_HOME"] = os.path.join(work, "cache")
    env["XDG_DATA_HOME"] = os.path.join(work, "data")
    env.update(extra or {})
    for key in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"):
        os.makedirs(env[key], exist_ok=True)
    cfg = os.path.join(env["XDG_CONFIG_HOME"], "ardour7")
    os.makedirs(os.path.join(cfg, "scripts"), exist_ok=True)
    # The dummy backend is hidden unless the configuration shows it.
    with open(os.path.join(cfg, "config"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Ardour>\n  <Config>\n'
                '    <Option name="hide-dummy-backend" value="0"/>\n  </Config>\n</Ardour>\n')
    for script in ("q729_feeder.lua", "q729_capture.lua"):
        shutil.copy(os.path.join(HERE, script), os.path.join(cfg, "scripts", script))
    return env


def run(cmd, env, limit):
    try:
        p = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=limit, text=True, errors="replace")
    except subprocess.TimeoutExpired as e:
        out = e.stdout if isinstance(e.stdout, str) else (e.stdout or b"").decode(errors="replace")
        print(out)
        fail("%s did not finish within %d s" % (os.path.basename(cmd[0]), limit))
    return p.returncode, p.stdout


# ---------------------------------------------------------------- VST3 scan

def copy_bundle(bundle, work):
    """A copy of the bundle whose files are older than the scan: the scanner's cache
    is judged stale when the module was modified in the same second as the scan."""
    dst = os.path.join(work, "vst3", os.path.basename(bundle.rstrip("/")))
    shutil.rmtree(dst, ignore_errors=True)
    shutil.copytree(bundle, dst)
    old = time.time() - 10
    for root, dirs, files in os.walk(dst):
        for n in dirs + files:
            os.utime(os.path.join(root, n), (old, old))
    os.utime(dst, (old, old))
    return dst


def scan(bundle, work):
    """Runs Ardour's scanner on our bundle; returns the parsed cache entry."""
    env = private_env(work, {"LD_LIBRARY_PATH": ARDOUR_LIB})
    local = copy_bundle(bundle, work)
    code, out = run([SCANNER, "-f", os.path.abspath(local)], env, 120)
    print(out)
    # The scanner exits 0 even when loading failed: the cache file is what counts.
    if "Found Plugin" not in out:
        fail("the scanner did not report the plug-in (exit code %d)" % code)
    cache_dir = os.path.join(env["XDG_CACHE_HOME"], "ardour7", "vst")
    caches = [os.path.join(cache_dir, n) for n in sorted(os.listdir(cache_dir))] if os.path.isdir(cache_dir) else []
    caches = [c for c in caches if c.endswith(".v3i")]
    if len(caches) != 1:
        fail("expected one cache file in %s, found %s" % (cache_dir, caches))
    with open(caches[0]) as f:
        text = f.read()
    print(text)
    root = ET.fromstring(text)
    infos = list(root.iter("VST3Info"))
    if len(infos) != 1:
        fail("expected one VST3Info in the cache, found %d" % len(infos))
    return local, infos[0].attrib


def check_scan(args):
    _, info = scan(args.bundle, args.work)
    expect = {"name": "Sorvane Q729-II Bass Amp", "vendor": "brenlow",
              "n_inputs": "2", "n_outputs": "2"}
    for key, want in expect.items():
        if info.get(key) != want:
            fail("cache %s is %r, expected %r" % (key, info.get(key), want))
    if "Fx" not in info.get("category", ""):
        fail("cache category %r is not an effect" % info.get("category"))
    print("PASS: scanner found %s by %s (%s), %s in / %s out" % (
        info["name"], info["vendor"], info["category"], info["n_inputs"], info["n_outputs"]))


# ---------------------------------------------------------------- audio helpers

def test_signal():
    """Stereo: silence, then steady tones from 55 Hz to 2.4 kHz, different per side."""
    left, right = [0.0] * PAD, [0.0] * PAD
    for i in range(SIGNAL):
        t = i / RATE
        left.append(0.4 * math.sin(2 * math.pi * 55 * t) + 0.2 * math.sin(2 * math.pi * 164 * t)
                    + 0.1 * math.sin(2 * math.pi * 660 * t) + 0.05 * math.sin(2 * math.pi * 2400 * t))
        right.append(0.3 * math.sin(2 * math.pi * 73 * t) + 0.2 * math.sin(2 * math.pi * 220 * t)
                     + 0.1 * math.sin(2 * math.pi * 880 * t) + 0.05 * math.sin(2 * math.pi * 1250 * t))
    # Exactly what float32 files carry.
    f32 = lambda xs: list(struct.unpack("<%df" % len(xs), struct.pack("<%df" % len(xs), *xs)))
    return f32(left), f32(right)


def write_planar(path, left, right):
    with open(path, "wb") as f:
        f.write(struct.pack("<%df" % len(left), *left))
        f.write(struct.pack("<%df" % len(right), *right))


def read_planar(path, frames):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != 8 * frames:
        fail("%s holds %d bytes, expected %d" % (path, len(data), 8 * frames))
    values = struct.unpack("<%df" % (2 * frames), data)
    return list(values[:frames]), list(values[frames:])


def write_wav(path, left, right):
    """32-bit float stereo WAV."""
    n = len(left)
    inter = [v for pair in zip(left, right) for v in pair]
    data = struct.pack("<%df" % (2 * n), *inter)
    fmt = struct.pack("<HHIIHH", 3, 2, RATE, RATE * 8, 8, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_wav(path):
    """The float32 stereo WAV that q729-render writes: (left, right)."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        fail("%s is not a WAV file" % path)
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        cid, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if not fmt or data is None or fmt[0] not in (3, 0xFFFE) or fmt[1] != 2 or fmt[5] != 32:
        fail("%s is not 32-bit float stereo: %s" % (path, fmt))
    inter = struct.unpack("<%df" % (len(data) // 4), data)
    return list(inter[0::2]), list(inter[1::2])


def rms(xs):
    return math.sqrt(sum(x * x for x in xs) / len(xs)) if xs else 0.0


def db(x):
    return 20 * math.log10(x) if x > 0 else -math.inf


def compare(name, got, want, tol):
    """Largest difference of two (left, right) captures; fails above tol * max(1, peak)."""
    peak = max(max(abs(v) for v in ch) for ch in want)
    worst, at = 0.0, None
    for c in range(2):
        for i, (a, b) in enumerate(zip(got[c], want[c])):
            d = abs(a - b)
            if d > worst:
                worst, at = d, (c, i)
    limit = tol * max(1.0, peak)
    print("%-8s peak %.4f, largest difference %.3g at %s (limit %.3g)" % (name, peak, worst, at, limit))
    if peak < 1e-4:
        fail("%s: the expected output is silent, nothing to compare" % name)
    if worst > limit:
        fail("%s differs: %.3g at channel/frame %s" % (name, worst, at))


# ---------------------------------------------------------------- sessions

def run_session(work, env, plugin, cases, inp, save=False, load=False):
    """One ardour7-lua run. `save` keeps the session on disk; `load` reopens that session
    (its tracks are named after the cases) instead of building a new one."""
    cfg = os.path.join(work, "session_config.lua")
    lines = ["return {",
             "  session_dir = %s," % lua_str(os.path.join(work, "session")),
             "  rate = %d, block = %d, settle = 1.5, timeout = 60," % (RATE, BLOCK),
             "  save = %s, load = %s," % ("true" if save else "false", "true" if load else "false"),
             "  input = %s," % lua_str(inp),
             "  plugin = { type = %s, name = %s }," % (lua_str(plugin[0]), lua_str(plugin[1])),
             "  cases = {"]
    for c in cases:
        params = ", ".join("{%d, %r}" % (i, float(v)) for i, v in c["params"])
        change = ""
        if "change" in c:
            ch = c["change"]
            change = ", change = { frame = %d, index = %d, value = %r }" % (ch[0], ch[1], float(ch[2]))
        if "automation" in c:
            index, points = c["automation"]
            change += ", automation = { index = %d, steps = true, points = { %s } }" % (
                index, ", ".join("{%d, %r}" % (f, float(v)) for f, v in points))
        if "report" in c:
            change += ", report = { %s }" % ", ".join(str(i) for i in c["report"])
        if "pins" in c:
            change += ", pins = { %d, %d }" % c["pins"]
        lines.append("    { name = %s, output = %s, params = { %s }%s }," % (
            lua_str(c["name"]), lua_str(c["output"]), params, change))
    lines += ["  },", "}"]
    with open(cfg, "w") as f:
        f.write("\n".join(lines) + "\n")
    if not load:
        shutil.rmtree(os.path.join(work, "session"), ignore_errors=True)
    env = dict(env, Q729_ARDOUR_CONFIG=cfg)
    code, out = run(["ardour7-lua", os.path.join(HERE, "session.lua")], env, 180)
    print(out)
    if code != 0 or "DONE" not in out.split():
        fail("the Ardour session failed (exit code %d)" % code)
    return out


def lua_str(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def check_change(name, got, at):
    """A host edit of the output level from 0 to -12 dB, heard as a 12 dB drop."""
    before = rms(got[0][PAD + RATE // 5:at])
    after = rms(got[0][-int(0.4 * RATE):])
    drop = db(before) - db(after)
    print("%-8s level %.1f dBFS before the host's edit, %.1f dBFS after: %.2f dB down" % (
        name, db(before), db(after), drop))
    if not 11.0 < drop < 13.0:
        fail("%s: the host's parameter change was not heard as a 12 dB drop (%.2f dB)" % (name, drop))


def session_ace(args):
    """Ardour's own Lua amplifier: output = input * 10^(gain / 20)."""
    work = args.work
    env = private_env(work)
    left, right = test_signal()
    inp = os.path.join(work, "input.f32")
    write_planar(inp, left, right)
    change_at = PAD + RATE
    cases = [
        {"name": "minus6", "params": [(0, -6.0)]},
        {"name": "plus3", "params": [(0, 3.0)]},
        {"name": "change", "params": [(0, 0.0)], "change": (change_at, 0, -12.0)},
    ]
    for c in cases:
        c["output"] = os.path.join(work, c["name"] + ".f32")
    out = run_session(work, env, ("Lua", "ACE Amplifier"), cases, inp)
    if "PARAM 0 Gain" not in out:
        fail("the amplifier's parameter 0 is not its gain")
    for c in cases[:2]:
        g = 10 ** (c["params"][0][1] / 20)
        want = ([v * g for v in left], [v * g for v in right])
        # Ardour's gain interpolation settles only to within 1e-5 of its target.
        compare(c["name"], read_planar(c["output"], len(left)), want, 5e-5)
    check_change("change", read_planar(cases[2]["output"], len(left)), change_at)
    print("PASS: Ardour session mechanics (feed, parameters, capture, host edit)")


# Plain ranges of our parameters by id. Ardour 7 gives a VST3 parameter its normalized
# range 0..1 (the adapter's VST3 plain value is the normalized one), so the harness sets
# (plain - min) / (max - min); for stepped parameters that is step / step count.
RANGES = {0: (0, 1), 1: (0, 10), 2: (0, 10), 3: (0, 10), 4: (0, 10), 5: (-5, 5), 6: (-5, 5),
          7: (-5, 5), 8: (-5, 5), 9: (-5, 5), 10: (0, 2), 11: (0, 1), 12: (1, 5000), 13: (0, 1),
          14: (-36, 24), 15: (0, 1), 16: (0, 100), 17: (0, 1)}


def normalized(pid, plain):
    lo, hi = RANGES[pid]
    return (plain - lo) / (hi - lo)


def session_q729(args):
    work = args.work
    local, info = scan(args.bundle, work)
    env = private_env(work, {"VST3_PATH": os.path.dirname(local)})
    left, right = test_signal()
    inp = os.path.join(work, "input.f32")
    write_planar(inp, left, right)
    wav = os.path.join(work, "input.wav")
    write_wav(wav, left, right)
    change_at = PAD + RATE
    fixed = (15, 1)   # "0 dBFS (fixed, ...)": full scale stands for the instrument level
    cases = [
        {"name": "default", "params": []},
        {"name": "tone", "params": [fixed, (2, 8.5), (3, 2), (4, 9), (5, 4), (7, -3), (9, 2.5), (10, 2)]},
        {"name": "poweramp", "params": [fixed, (0, 0), (1, 10), (11, 1), (12, 3000)]},
        {"name": "speaker", "params": [fixed, (11, 1), (13, 1), (14, -6), (12, 800)]},
        # Ardour's own bypass (the processor deactivated) must drive our Bypass parameter.
        {"name": "bypass", "params": [fixed, (11, 1), (1, 8)], "change": (change_at, -1, 0.0), "report": [17]},
        # The insert forced to one input (the track's left), one or two outputs: sound as the
        # stereo instance's left side, never silence.
        {"name": "mono1to1", "params": [], "pins": (1, 1)},
        {"name": "mono1to2", "params": [], "pins": (1, 2)},
        {"name": "change", "params": [fixed, (14, 0)], "change": (change_at, 14, -12.0)},
    ]
    for c in cases:
        c["output"] = os.path.join(work, c["name"] + ".f32")
    to_host = [dict(c, params=[(i, normalized(i, v)) for i, v in c["params"]]) for c in cases]
    ch = cases[-1]["change"]
    to_host[-1]["change"] = (ch[0], ch[1], normalized(ch[1], ch[2]))
    out = run_session(work, env, ("VST3", info["name"]), to_host, inp)
    mono = [cases.pop(-3), cases.pop(-2)]
    bypass = cases.pop(-2)
    check_mono(out, mono, read_planar(cases[0]["output"], len(left)), len(left))

    # Ardour's control index must be our parameter id, named as the plug-in names it.
    code, listing = run([args.render, "--plugin", args.clap, "--list"], os.environ, 60)
    if code != 0:
        fail("q729-render --list failed: " + listing)
    for line in listing.splitlines()[1:]:
        pid, name = line.split(None, 1)[0], line.split(None, 1)[1].split(" = ")[0]
        if "PARAM %s %s" % (pid, name) not in out:
            fail("Ardour's control %s is not '%s'" % (pid, name))

    for c in cases[:-1]:
        ref = os.path.join(work, c["name"] + "-clap.wav")
        cmd = [args.render, "--quiet", "--plugin", args.clap, "--block", str(BLOCK)]
        for i, v in c["params"]:
            cmd += ["--set", "%d=%r" % (i, float(v))]
        code, text = run(cmd + [wav, ref], os.environ, 120)
        if code != 0:
            fail("q729-render failed: " + text)
        compare(c["name"], read_planar(c["output"], len(left)), read_wav(ref), 2e-6)
    check_change("change", read_planar(cases[-1]["output"], len(left)), change_at)
    check_bypass(args, work, out, bypass, (left, right), change_at)
    print("PASS: the VST3 in Ardour sounds exactly like the CLAP plug-in")


def check_mono(out, cases, stereo, frames):
    """An insert forced to one input: Ardour keeps the plug-in's input stereo (it asks for a
    stereo input whatever the pins) and asks for a mono output for one output pin, yet hands over
    two output buffers. The first output is the stereo instance's left side (same settings, same
    input), and every output the insert has carries sound, not silence."""
    want = stereo[0][PAD:]
    for c in cases:
        if "PINS %s %d out" % (c["name"], c["pins"][1]) not in out:
            fail("Ardour did not give the %s insert %d outputs" % (c["name"], c["pins"][1]))
        got = read_planar(c["output"], frames)
        for ch in range(c["pins"][1]):
            played = got[ch][PAD:]
            level = rms(played)
            err = max(abs(a - b) for a, b in zip(played, want))
            print("%s channel %d: %.1f dBFS, %.1f dB from the stereo instance's left (max difference %.2e)"
                  % (c["name"], ch, db(level), db(level) - db(rms(want)), err))
            if level < 0.1 * rms(want) or (ch == 0 and err > 1e-4):
                fail("%s channel %d is silent or not the amp's sound of the left input" % (c["name"], ch))


def check_bypass(args, work, out, case, dry, at):
    """Ardour bypassed the processor at `at`: it did so through our Bypass parameter, the amp
    played until then, and after the 5 ms cross-fade the output is the input itself."""
    held = reported(out, case["name"], 17, "after")
    print("bypass   Ardour holds %.3f for the Bypass parameter after bypassing the processor" % held)
    if held != 1.0:
        fail("Ardour's bypass did not set the plug-in's Bypass parameter (%.3f)" % held)
    got = read_planar(case["output"], len(dry[0]))
    amp = render_clap(args, work, "bypass", case["params"])
    first = onset(got, amp, 2e-6)
    settled = next((i for i in range(len(dry[0]) - 1, -1, -1)
                    if got[0][i] != dry[0][i] or got[1][i] != dry[1][i]), -1) + 1
    print("bypass   the amp until frame %s, the input itself from frame %d (bypassed at %d)" % (first, settled, at))
    if first is None or first < at - BLOCK:
        fail("the bypassed track left the amp's sound at frame %s, before the bypass at %d" % (first, at))
    if settled > first + 2 * BLOCK + int(0.005 * RATE) + 1:
        fail("the output is the input only from frame %d, long after the bypass began at %d" % (settled, first))


def render_clap(args, work, name, params):
    """The CLAP plug-in through q729-render on the test input: (left, right)."""
    ref = os.path.join(work, name + "-clap.wav")
    cmd = [args.render, "--quiet", "--plugin", args.clap, "--block", str(BLOCK)]
    for i, v in params:
        cmd += ["--set", "%d=%r" % (i, float(v))]
    code, text = run(cmd + [os.path.join(work, "input.wav"), ref], os.environ, 120)
    if code != 0:
        fail("q729-render failed: " + text)
    return read_wav(ref)


def reported(out, case, index, when):
    """The parameter value Ardour held for a case, as session.lua printed it."""
    key = "VALUE %s %d %s " % (case, index, when)
    for line in out.splitlines():
        if line.startswith(key):
            return float(line[len(key):])
    fail("no value reported for %s parameter %d (%s)" % (case, index, when))


def saved_plugin_state(work):
    """Our plug-in's state text in the saved session, per track name."""
    import base64
    root = ET.parse(os.path.join(work, "session", "q729.ardour")).getroot()
    states = {}
    for route in root.iter("Route"):
        for proc in route.iter("Processor"):
            if proc.get("type") != "vst3":
                continue
            for chunk in proc.iter("chunk"):
                # Base64 of Ardour's container, which holds our component state as it is.
                blob = base64.b64decode("".join((chunk.text or "").split()))
                states[route.get("name")] = blob.decode("latin-1")
    return states


def onset(got, want, threshold):
    """The first frame from which the two captures differ by more than `threshold`."""
    for i, (a, b) in enumerate(zip(got[0], want[0])):
        if abs(a - b) > threshold:
            return i
    return None


def session_steps(args):
    """A choice set between its steps plays, shows and reloads as the same choice, and a
    host automation step lands where Ardour put it."""
    work = args.work
    local, info = scan(args.bundle, work)
    env = private_env(work, {"VST3_PATH": os.path.dirname(local)})
    left, right = test_signal()
    write_planar(os.path.join(work, "input.f32"), left, right)
    write_wav(os.path.join(work, "input.wav"), left, right)
    # Half a second into the tones, 976 frames into a 1024-frame block, and on a whole tick of
    # Ardour's music time (12.5 frames at 120 bpm), where Ardour keeps automation points.
    step_at = 53200
    cases = [
        # Ardour shows the stepped controls as 0..1 sliders; these positions lie between steps:
        # "Pot taper" 0.8 of its two steps is nearest "Linear", "Power amp" 0.7 nearest "On".
        {"name": "between", "params": [(15, 1.0), (10, 0.8), (11, 0.7)], "report": [10, 11]},
        # Output level automated from 0 dB to -12 dB in one step.
        {"name": "autostep", "params": [(15, 1.0)],
         "automation": (14, [(0, normalized(14, 0)), (step_at, normalized(14, -12))])},
    ]
    for c in cases:
        c["output"] = os.path.join(work, c["name"] + ".f32")
    choice = render_clap(args, work, "choice", [(15, 1), (10, 2), (11, 1)])
    steady = render_clap(args, work, "steady", [(15, 1), (14, 0)])
    stepped = render_clap(args, work, "stepped", [(15, 1), (14, -12)])
    for run_no, load in ((1, False), (2, True)):
        out = run_session(work, env, ("VST3", info["name"]), cases, os.path.join(work, "input.f32"),
                          save=not load, load=load)
        tag = "run %d%s" % (run_no, " (reloaded)" if load else "")
        compare("between", read_planar(cases[0]["output"], len(left)), choice, 2e-6)
        for index, steps, want in ((10, 2, 2), (11, 1, 1)):
            for when in ("before", "after"):
                v = reported(out, "between", index, when)
                shown = int(math.floor(v * steps + 0.5))
                print("%s: Ardour holds %.4f for parameter %d %s playing: step %d" % (tag, v, index, when, shown))
                if shown != want:
                    fail("%s: parameter %d shows step %d, plays step %d" % (tag, index, shown, want))
        got = read_planar(cases[1]["output"], len(left))
        # Where Ardour put the step, as it reports its automation points.
        put = [int(l.split()[2]) for l in out.splitlines() if l.startswith("AUTOMATION autostep ")]
        if put[-1:] != [step_at]:
            fail("%s: Ardour placed the automation at %s, not at %d" % (tag, put, step_at))
        # Before the step the capture is the steady render; well after it, 12 dB lower.
        # Before the step both renders agree to float rounding (about 1e-8); the output gain's
        # 20 ms glide moves the first frame after the step by a few 1e-6 already.
        at = onset(got, steady, 1e-6)
        late = range(step_at + RATE // 5, step_at + RATE // 2)
        level = rms([got[0][i] for i in late]) / rms([stepped[0][i] for i in late])
        block_start = step_at // BLOCK * BLOCK
        print("%s: automation step at frame %d (block from %d), heard from frame %s (%+d), "
              "level after %.2f dB of -12 dB" % (tag, step_at, block_start, at,
                                                 (at - step_at) if at is not None else 0, db(level) - 12))
        # Ardour hands the point over inside its block, at its frame; the adapter passes it on at
        # that frame and the plug-in applies it from there. A block early, late or a ramp is wrong.
        if at is not None and abs(at - step_at) <= 4:
            print("%s: heard on its frame" % tag)
        else:
            fail("%s: the automation step was heard from frame %s, not at %d" % (tag, at, step_at))
        if abs(db(level)) > 0.1:
            fail("%s: the level after the step is off by %.2f dB" % (tag, db(level)))
        if not load:
            state = saved_plugin_state(work).get("between", "")
            print("saved state of 'between': %r" % state[state.find("0=0"):][:80])
            if "\n10=2\n" not in state or "\n11=1\n" not in state:
                fail("the saved state does not hold the whole choices 10=2 and 11=1")
    print("PASS: choices between steps play, show and reload as one choice; automation lands on its frame")


LEGACY_STEP = 53200   # on a whole tick of Ardour's music time, as in session_steps
# Everything set in each legacy session, plain values by id, and the automation of the output
# level from 0 to -12 dB. legacy16: fixed reference, tone, EQ, taper, power amp, instrument
# level. legacy18 (version 1.25): the automatic reference, power amp and speaker, the DI blend.
LEGACY = {
    "legacy16": {"params": 16,
                 "set": [(15, 1), (2, 8.5), (4, 9), (7, -3), (10, 2), (11, 1), (12, 800), (1, 6)]},
    "legacy18": {"params": 18,
                 "set": [(1, 7.5), (3, 6.5), (8, 2), (11, 1), (12, 300), (13, 1), (16, 70)]},
}
LEGACY_AUTOMATION = (14, [(0, 0.0), (LEGACY_STEP, -12.0)])
# What the older versions started with; the Output level began at 0 dB then.
OLD_DEFAULTS = {0: 0, 1: 5, 2: 5, 3: 5, 4: 5, 5: 0, 6: 0, 7: 0, 8: 0, 9: 0, 10: 0, 11: 0, 12: 100, 13: 0,
                14: 0, 15: 0, 16: 100, 17: 0}


def state_in_chunk(blob):
    """Our state text inside Ardour's container: the run of "key=value" lines from key 0."""
    import re
    m = re.search(r"(?<![0-9])0=[^\n]*\n(?:[0-9]+=[^\n]*\n)*", blob)
    if not m:
        fail("no plug-in state in the saved chunk")
    return m.group(0)


def render_state(args, work, name, state, params=()):
    """The CLAP plug-in through q729-render on the test input, from a state text (then
    parameters): (left, right) and the SHA-256 of the samples."""
    import hashlib
    path = os.path.join(work, name + "-state.txt")
    with open(path, "w") as f:
        f.write(state)
    ref = os.path.join(work, name + "-clap.wav")
    cmd = [args.render, "--quiet", "--plugin", args.clap, "--block", str(BLOCK), "--state", path]
    for i, v in params:
        cmd += ["--set", "%d=%r" % (i, float(v))]
    code, text = run(cmd + [os.path.join(work, "input.wav"), ref], os.environ, 120)
    if code != 0:
        fail("q729-render failed: " + text)
    left, right = read_wav(ref)
    data = struct.pack("<%df" % (2 * len(left)), *[v for pair in zip(left, right) for v in pair])
    return (left, right), hashlib.sha256(data).hexdigest()


def session_legacy(args):
    """The session of an older plug-in reopens with this one unchanged: every value and the
    automation by id, Blend at 100 % and Bypass off where it had none, and it plays as its
    saved state does through q729-render, which plays as that version did."""
    work = args.work
    fixture = LEGACY[args.fixture]
    fixture_dir = os.path.join(HERE, args.fixture)
    legacy_set = fixture["set"]
    local, info = scan(args.bundle, work)
    env = private_env(work, {"VST3_PATH": os.path.dirname(local)})
    left, right = test_signal()
    write_planar(os.path.join(work, "input.f32"), left, right)
    write_wav(os.path.join(work, "input.wav"), left, right)
    index, points = LEGACY_AUTOMATION
    case = {"name": "legacy", "output": os.path.join(work, "legacy.f32"),
            "report": list(range(18 if not args.make_fixture else fixture["params"]))}
    if args.make_fixture:
        case["params"] = [(i, normalized(i, v)) for i, v in legacy_set]
        case["automation"] = (index, [(f, normalized(index, v)) for f, v in points])
        run_session(work, env, ("VST3", info["name"]), [case], os.path.join(work, "input.f32"), save=True)
        os.makedirs(fixture_dir, exist_ok=True)
        shutil.copy(os.path.join(work, "session", "q729.ardour"), os.path.join(fixture_dir, "q729.ardour"))
        print("PASS: fixture written to %s" % fixture_dir)
        return
    os.makedirs(os.path.join(work, "session"))
    shutil.copy(os.path.join(fixture_dir, "q729.ardour"), os.path.join(work, "session", "q729.ardour"))
    saved = state_in_chunk(saved_plugin_state(work)["legacy"])
    print("state saved by the older version: %r" % saved)
    # The state holds the level where the automation ended; the session starts at its first point.
    steady, digest = render_state(args, work, "steady", saved, [(index, points[0][1])])
    digest_file = os.path.join(fixture_dir, "render.sha256")
    if args.record_digest:
        with open(digest_file, "w") as f:
            f.write("%s %s\n" % (digest, cpu_level()))
        print("PASS: digest of the older version's render written to %s" % digest_file)
        return
    want_digest, want_level = (open(digest_file).read().split() + ["x86-64-v4"])[:2]
    print("saved state through q729-render: %s (that version: %s)" % (digest[:16], want_digest[:16]))
    if want_level != cpu_level():
        # The module runs other versions of its loops here, which round differently.
        print("digest not compared: it was recorded on a %s machine, this one runs %s"
              % (want_level, cpu_level()))
    elif digest != want_digest:
        fail("the saved state no longer renders to the bit as the version that saved it did")
    stepped, _ = render_state(args, work, "stepped", saved, [(index, points[-1][1])])

    case["params"] = []
    case["automation"] = (index, [])   # only listed: the points are the saved session's
    out = run_session(work, env, ("VST3", info["name"]), [case], os.path.join(work, "input.f32"), load=True)

    want = dict((i, normalized(i, OLD_DEFAULTS[i])) for i in range(18))
    want.update((i, normalized(i, v)) for i, v in legacy_set)
    want[index] = normalized(index, -12.0)   # where the automation stands after playing
    for pid in range(18):
        held = reported(out, "legacy", pid, "before" if pid != index else "after")
        print("parameter %2d: Ardour holds %.6f, expected %.6f" % (pid, held, want[pid]))
        if abs(held - want[pid]) > 1e-6:
            fail("parameter %d holds %.6f after reopening, not %.6f" % (pid, held, want[pid]))
    put = [(int(l.split()[2]), float(l.split()[3])) for l in out.splitlines()
           if l.startswith("AUTOMATION legacy ")]
    expect = [(f, normalized(index, v)) for f, v in points]
    print("automation of parameter %d after reopening: %s" % (index, put))
    if len(put) != len(expect) or any(p[0] != e[0] or abs(p[1] - e[1]) > 1e-6 for p, e in zip(put, expect)):
        fail("the automation of parameter %d is %s, not %s" % (index, put, expect))

    got = read_planar(case["output"], len(left))
    at = onset(got, steady, 1e-5)
    late = range(LEGACY_STEP + RATE // 5, LEGACY_STEP + RATE // 2)
    level = rms([got[0][i] for i in late]) / rms([stepped[0][i] for i in late])
    print("reopened: the same sound until frame %s (step at %d), level after %.3f dB of the -12 dB render" % (
        at, LEGACY_STEP, db(level)))
    if at is None or abs(at - LEGACY_STEP) > 4:
        fail("the reopened session departs from the render at frame %s, not at the step %d" % (at, LEGACY_STEP))
    if abs(db(level)) > 0.1:
        fail("the level after the step is off by %.2f dB" % db(level))
    print("PASS: a session of the older plug-in (%s) reopens with its values, automation and sound" % args.fixture)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("mode", choices=["scan", "session"])
    ap.add_argument("--work", required=True)
    ap.add_argument("--target", choices=["ace", "q729", "steps", "legacy"], default="q729")
    ap.add_argument("--make-fixture", action="store_true")
    ap.add_argument("--record-digest", action="store_true")
    ap.add_argument("--fixture", choices=sorted(LEGACY), default="legacy16")
    ap.add_argument("--bundle")
    ap.add_argument("--render")
    ap.add_argument("--clap")
    args = ap.parse_args()
    args.work = os.path.abspath(args.work)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    if args.mode == "scan":
        check_scan(args)
    elif args.target == "ace":
        session_ace(args)
    elif args.target == "steps":
        session_steps(args)
    elif args.target == "legacy":
        session_legacy(args)
    else:
        session_q729(args)


if __name__ == "__main__":
    main()
