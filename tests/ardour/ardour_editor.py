#!/usr/bin/env python3
"""Our editor inside Ardour's full GUI, as a user sees it.

  ardour_editor.py --work DIR --bundle B.vst3 [--screenshot OUT.png]

A private Xvfb, HOME and XDG folders under DIR. The session is made headlessly (ardour7-lua)
with one track carrying the plug-in as VST3, marked so that Ardour reopens the plug-in's
window on load; then Ardour's GUI opens it. Passes when that window holds a child window of
another X client (the editor's own connection) showing the panel, and when a knob dragged
with XTest on the embedded editor is what Ardour saves into the session (Ctrl+S).
Then presets from Ardour's menu: the first pick of the loaded session, a preset saved with "+",
another factory preset, and the saved one picked back (Ardour once froze there); each must
reach what Ardour saves, and Ardour must keep saving. Last, a user preset named in the
editor's own text field: SAVE clicked, the name typed with XTest keys (none of them may go
to Ardour's shortcuts), Return, and the preset file must appear.
Ardour's process group is ended (TERM, then KILL) whatever happens.
"""
import argparse
import base64
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from ardour_check import ARDOUR_LIB, SCANNER, copy_bundle, fail  # noqa: E402

PLUGIN = "Sorvane Q729-II Bass Amp"
TRACK = "Bass DI"
SESSION = "q729gui"
DEADLINE = 150          # seconds for the whole run; CTest's limit is above it
EDITOR_W, EDITOR_H = 1200, 601
S = EDITOR_W / 1800.0   # panel-photo units to editor pixels at the default width
BASS = 4                # parameter id of the BASS knob, drawn at (722, 119.3) on the photo
BASS_AT = (722.0 * S, 119.3 * S)
HIGH_MARKER = ((136 + 30) * S, 120 * S)  # the red jack marker beside the HIGH jack (default)

start = time.monotonic()


def left():
    return DEADLINE - (time.monotonic() - start)


def run(cmd, env, limit=30, check=True):
    limit = max(1, min(limit, left()))
    try:
        p = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=limit, text=True, errors="replace")
    except subprocess.TimeoutExpired:
        fail("%s did not finish within %d s" % (os.path.basename(cmd[0]), limit))
    if check and p.returncode != 0:
        print(p.stdout)
        fail("%s exited with %d" % (" ".join(cmd[:2]), p.returncode))
    return p.stdout


def wait_for(what, probe, limit):
    end = time.monotonic() + min(limit, left())
    while time.monotonic() < end:
        got = probe()
        if got:
            return got
        time.sleep(0.25)
    fail("timed out waiting for " + what)


# ---------------------------------------------------------------- environment

def start_xvfb():
    """A private X server on a free display number (Xvfb picks it: -displayfd)."""
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            xvfb.kill()
            fail("Xvfb did not start")
        number += chunk
    os.close(r)
    return xvfb, ":" + number.decode().strip()


def private_env(work, display, vst3_dir):
    env = dict(os.environ)
    for key in ("WAYLAND_DISPLAY", "VST3_PATH", "LV2_PATH", "LADSPA_PATH", "LD_LIBRARY_PATH"):
        env.pop(key, None)
    env["DISPLAY"] = display
    for key, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                     ("XDG_DATA_HOME", "data")):
        env[key] = os.path.join(work, sub)
        os.makedirs(env[key], exist_ok=True)
    cfg = os.path.join(env["XDG_CONFIG_HOME"], "ardour7")
    os.makedirs(cfg, exist_ok=True)
    open(os.path.join(cfg, ".a7"), "w").close()  # no first-run wizard
    # The engine starts by itself on the Dummy backend (no Audio/MIDI dialog), and the VST3
    # search path is the bundle's folder (with a private HOME, ~/.vst3 is not searched).
    root = ET.Element("Ardour")
    config = ET.SubElement(root, "Config")
    for name, value in (("hide-dummy-backend", "0"), ("try-autostart-engine", "1"),
                        ("plugin-path-vst3", vst3_dir)):
        ET.SubElement(config, "Option", name=name, value=value)
    states = ET.SubElement(ET.SubElement(ET.SubElement(root, "Extra"), "AudioMIDISetup"), "EngineStates")
    ET.SubElement(states, "State", {
        "backend": "None (Dummy)", "driver": "Normal Speed", "device": "Silence", "input-device": "",
        "output-device": "", "sample-rate": "48000", "buffer-size": "1024", "n-periods": "0",
        "input-latency": "0", "output-latency": "0", "input-channels": "0", "output-channels": "0",
        "active": "1", "use-buffered-io": "0", "midi-option": "", "lru": "1"})
    ET.ElementTree(root).write(os.path.join(cfg, "config"), encoding="UTF-8", xml_declaration=True)
    return env


def make_session(work, env, vst3_dir):
    """The session with the plug-in's window marked open; returns the .ardour file."""
    out = run([SCANNER, "-f", os.path.join(vst3_dir, os.listdir(vst3_dir)[0])],
              dict(env, LD_LIBRARY_PATH=ARDOUR_LIB), 60, check=False)
    if "Found Plugin" not in out:
        print(out)
        fail("Ardour's VST3 scanner did not find the plug-in")
    session_dir = os.path.join(work, "session")
    out = run(["ardour7-lua", os.path.join(HERE, "gui_session.lua")],
              dict(env, VST3_PATH=vst3_dir, Q729_SESSION_DIR=session_dir, Q729_SESSION_NAME=SESSION,
                   Q729_TRACK=TRACK, Q729_PLUGIN=PLUGIN), 60, check=False)
    route, proc = re.search(r"^ROUTE (\d+)$", out, re.M), re.search(r"^PROCESSOR (\d+)$", out, re.M)
    if "DONE" not in out.split() or not route or not proc:
        print(out)
        fail("the session was not created")
    path = os.path.join(session_dir, SESSION + ".ardour")
    with open(path) as f:
        text = f.read()
    window = ('  <Extra>\n    <UI>\n      <Window name="P-%s-%s" visible="1" x-off="0" y-off="0" custom-ui="1"/>\n'
              '    </UI>\n  </Extra>\n</Session>' % (route.group(1), proc.group(1)))
    with open(path, "w") as f:
        f.write(text.replace("</Session>", window, 1))
    return path, proc.group(1)


# ---------------------------------------------------------------- windows and pixels

def editor_window(env, plugin_window):
    """The editor's X window inside Ardour's plug-in window: (id, absolute x, absolute y), or None."""
    tree = run(["xwininfo", "-tree", "-id", str(plugin_window)], env, check=False)
    for m in re.finditer(r"^\s+(0x[0-9a-f]+) .*?:\s+\(.*?\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)",
                         tree, re.M):
        wid, w, h, x, y = int(m.group(1), 16), int(m.group(2)), int(m.group(3)), int(m.group(4)), int(m.group(5))
        # Another client's window (its resource-id base differs from Ardour's), at the editor's size.
        if wid >> 21 != plugin_window >> 21 and (w, h) == (EDITOR_W, EDITOR_H):
            return wid, x, y
    return None


def grab(env, window, png):
    """The window's pixels (through a PNG that is kept): (width, height, rgb bytes)."""
    run(["import", "-window", str(window), png], env)
    ppm = subprocess.run(["convert", png, "-depth", "8", "ppm:-"], stdout=subprocess.PIPE, check=True).stdout
    fields = ppm.split(maxsplit=4)  # P6, width, height, maxval, pixels
    return int(fields[1]), int(fields[2]), fields[4]


def rgb(img, x, y):
    w, _, data = img
    i = 3 * (int(y) * w + int(x))
    return tuple(data[i:i + 3])


def near(c, want, tol):
    return all(abs(a - b) <= tol for a, b in zip(c, want))


def shows_panel(img, ox, oy):
    """The jack marker beside HIGH is red and the photo band has many colours (not a flat fill
    and not Ardour's generic slider list)."""
    marker = near(rgb(img, ox + HIGH_MARKER[0], oy + HIGH_MARKER[1]), (224, 56, 42), 40)
    colours = {rgb(img, ox + x, oy + 40) for x in range(0, EDITOR_W, 4)}
    return marker and len(colours) > 40


# ---------------------------------------------------------------- the run

def saved_bass(path, proc_id):
    """BASS as Ardour saved it: (port value, controllable value, value in the plug-in's state chunk)."""
    root = ET.parse(path).getroot()
    for proc in root.iter("Processor"):
        if proc.get("id") != proc_id:
            continue
        vst3 = proc.find("vst3")
        port = next(float(p.get("value")) for p in vst3.iter("Port") if p.get("id") == str(BASS))
        ctrl = next(float(c.get("value")) for c in proc.iter("Controllable") if c.get("parameter") == str(BASS))
        chunk = base64.b64decode(vst3.findtext("chunk") or "").decode("latin-1")
        m = re.search(r"(?:^|\n)%d=([-0-9.eE+]+)\n" % BASS, chunk)
        return port, ctrl, float(m.group(1)) if m else None
    fail("processor %s not in the saved session" % proc_id)


# The cabinet band and the IR browser at the default width, window pixels (lower area from y 151.3).
LOWER_Y = 227.0 * S
BROWSE_AT = (738, 320)                  # BROWSE... in the cabinet band
MUSIC_PLACE_AT = (130, LOWER_Y + 106)   # the browser's second place, the music folder
FIRST_FILE_AT = (400, LOWER_Y + 99)     # the row under "..": the folder's first IR file
LIST_SPOTS = [(700 + 40 * i, LOWER_Y + 330) for i in range(6)]  # inside the browser's list
IR_NAME = "Cab 1x15 MD421.wav"


def browser_shown(env, plugin_window, ox, oy, work):
    """The browser's list (a flat dark field) covers the plot where it is open."""
    img = grab(env, plugin_window, os.path.join(work, "browser.png"))
    return all(near(rgb(img, ox + x, oy + y), (14, 15, 18), 3) for x, y in LIST_SPOTS)


def cabinet(env, work, session, proc_id, plugin_window, main, ex, ey, ox, oy):
    """Opens the IR browser by a click in the editor inside Ardour, closes it with Escape (the
    keyboard came to the editor), opens it again, picks the music folder and double-clicks the
    IR there, and finds the IR (and the IR as the cabinet) in the session Ardour saves."""
    click = lambda x, y, *more: run(["xdotool", "mousemove", str(int(ex + x)), str(int(ey + y)), "click"] +
                                    list(more) + ["1"], env)
    click(*BROWSE_AT)
    wait_for("the IR browser to open in Ardour's window", lambda: browser_shown(env, plugin_window, ox, oy, work), 10)
    run(["xdotool", "key", "Escape"], env)
    wait_for("Escape to close the browser", lambda: not browser_shown(env, plugin_window, ox, oy, work), 10)
    click(*BROWSE_AT)
    wait_for("the IR browser to open again", lambda: browser_shown(env, plugin_window, ox, oy, work), 10)
    click(*MUSIC_PLACE_AT)
    time.sleep(0.5)
    click(*FIRST_FILE_AT, "--repeat", "2", "--delay", "80")
    wait_for("the double click to load the IR and close the browser",
             lambda: not browser_shown(env, plugin_window, ox, oy, work), 10)

    def saved_with_ir():
        mtime = os.path.getmtime(session)
        run(["xdotool", "windowfocus", "--sync", str(main), "key", "--clearmodifiers", "ctrl+s"], env, check=False)
        if not wait_until(lambda: os.path.getmtime(session) != mtime, 3):
            return None
        root = ET.parse(session).getroot()
        for proc in root.iter("Processor"):
            if proc.get("id") == proc_id:
                chunk = base64.b64decode(proc.find("vst3").findtext("chunk") or "").decode("latin-1")
                if re.search(r"(?:^|\n)3001=.*%s\n" % re.escape(IR_NAME), chunk) and \
                        re.search(r"(?:^|\n)13=1\n", chunk) and re.search(r"(?:^|\n)18=1\n", chunk):
                    return chunk
        return None

    wait_for("Ardour to save the IR chosen in the browser", saved_with_ir, 20)
    print("the IR browser opened, closed with Escape, and the IR double-clicked in it was saved with the session")


def check(args, env, work):
    # An IR in the music folder, the browser's second place.
    music = os.path.join(env["HOME"], "IRs")
    os.makedirs(music, exist_ok=True)
    run(["sox", "-n", "-r", "48000", "-c", "1", "-b", "24", os.path.join(music, IR_NAME), "synth", "0.1",
         "pinknoise", "lowpass", "4000", "fade", "l", "0", "0.1", "0.1", "vol", "0.5"], env)
    env["XDG_MUSIC_DIR"] = music
    session, proc_id = make_session(work, env, os.path.join(work, "vst3"))
    log = open(os.path.join(work, "ardour.log"), "w")
    ardour = subprocess.Popen(["/usr/bin/ardour", "-n", "-a", session], env=env, stdin=subprocess.DEVNULL,
                              stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        plugin_window = wait_for("Ardour's plug-in window", lambda: first_window(env, "^%s: " % TRACK), 40)
        found = wait_for("the editor's window inside it", lambda: editor_window(env, plugin_window), 15)
        editor, ex, ey = found
        px, py = window_origin(env, plugin_window)
        ox, oy = ex - px, ey - py
        print("Ardour's plug-in window 0x%x holds the editor window 0x%x of another client at +%d+%d"
              % (plugin_window, editor, ox, oy))
        shot = os.path.join(work, "editor-in-ardour.png")
        wait_for("the panel painted in Ardour's window", lambda: shows_panel(grab(env, plugin_window, shot), ox, oy), 15)
        if args.screenshot:
            shutil.copy(shot, args.screenshot)

        before = saved_bass(session, proc_id)
        print("BASS saved before the drag: port %.4f, control %.4f, state %s" % before)
        # A drag upward on BASS through XTest, at the pixels where the editor draws the knob.
        x, y = ex + BASS_AT[0], ey + BASS_AT[1]
        drag(env, x, y, -50)
        main = first_window(env, " - Ardour$")

        def saved_after_edit():
            mtime = os.path.getmtime(session)
            run(["xdotool", "windowfocus", "--sync", str(main), "key", "--clearmodifiers", "ctrl+s"], env, check=False)
            if not wait_until(lambda: os.path.getmtime(session) != mtime, 3):
                return None
            got = saved_bass(session, proc_id)
            return got if got[0] > before[0] + 0.1 else None

        port, ctrl, state = wait_for("Ardour to save the dragged BASS", saved_after_edit, 30)
        print("BASS saved after the drag: port %.4f, control %.4f, state %s" % (port, ctrl, state))
        if abs(ctrl - port) > 1e-6 or state is None or abs(state / 10.0 - port) > 1e-6:
            fail("Ardour's saved control, port and plug-in state disagree")
        presets(env, work, session, proc_id, plugin_window, main, (x, y))
        typed_preset(env, plugin_window, ex, ey)
        cabinet(env, work, session, proc_id, plugin_window, main, ex, ey, ox, oy)
        print("PASS: the editor is embedded and painted in Ardour, its drag is saved with the session, "
              "factory presets picked from Ardour's menu apply, also the first, a preset saved with '+' "
              "loads back, a user preset is named by typing into the editor, and an IR chosen in the "
              "editor's browser is saved (%.1f s)" % (time.monotonic() - start))
    except SystemExit:
        log.flush()
        with open(os.path.join(work, "ardour.log")) as f:
            print("---- Ardour's output (last lines)\n" + "".join(f.readlines()[-30:]))
        raise
    finally:
        stop_group(ardour)
        log.close()


# Ardour's preset menu lists factory and user presets by name, sorted: the 17 factory presets,
# then the user preset saved below (its name sorts last).
DUB_ROW, SERVICE_ROW, USER_ROW = 5, 1, 18  # 1-based: "Dub / Reggae Sub", "1979 Service Setting", the user's
MENU_TOP, MENU_ROW = 10, 18                 # the first row's middle below the menu's top; row pitch
USER_PRESET = "zz q729 user tone"


def open_menu(env):
    """The preset menu Ardour shows: an override-redirect window of its own, (x, y, w, h)."""
    tree = run(["xwininfo", "-root", "-tree"], env)
    for m in re.finditer(r"^\s+(0x[0-9a-f]+) \"Ardour\": .*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", tree, re.M):
        w, h = int(m.group(2)), int(m.group(3))
        if h >= 10 * MENU_ROW and "IsViewable" in run(["xwininfo", "-id", m.group(1)], env):
            return int(m.group(4)), int(m.group(5)), w, h
    return None


def pick_preset(env, plugin_window, row):
    """Opens the preset menu of Ardour's plug-in window and clicks a row, as a user does. Where
    the menu opens depends on the preset shown, so its window is looked up."""
    px, py = window_origin(env, plugin_window)
    w = int(re.search(r"Width:\s+(\d+)", run(["xwininfo", "-id", str(plugin_window)], env)).group(1))
    # The menu button's right end (its arrow) keeps its place beside "+" whatever name it shows.
    run(["xdotool", "mousemove", str(px + w - 230), str(py + 17), "click", "1"], env)
    mx, my, mw, _ = wait_for("Ardour's preset menu", lambda: open_menu(env), 5)
    y = my + MENU_TOP + MENU_ROW * (row - 1)
    run(["xdotool", "mousemove", str(mx + mw // 2), str(y), "sleep", "0.2", "mousemove", str(mx + mw // 2 + 4),
         str(y), "sleep", "0.2", "click", "1"], env)


def saved_state(env, main, session, proc_id):
    """Ctrl+S, then BASS as saved and Ardour's record of the last preset (its label, and whether
    it counts a parameter as changed since: its "*" mark); None when Ardour did not save within
    a few seconds (frozen)."""
    mtime = os.path.getmtime(session)
    run(["xdotool", "windowfocus", "--sync", str(main), "key", "--clearmodifiers", "ctrl+s"], env, check=False)
    if not wait_until(lambda: os.path.getmtime(session) != mtime, 5):
        return None
    for proc in ET.parse(session).getroot().iter("Processor"):
        if proc.get("id") == proc_id:
            vst3 = proc.find("vst3")
            return saved_bass(session, proc_id) + (vst3.get("last-preset-label"),
                                                   vst3.get("parameter-changed-since-last-preset"))
    return None


def drag(env, x, y, dy):
    """A drag on the editor through XTest, in five steps of dy / 5 pixels."""
    steps = ["mousemove", "%d" % x, "%d" % y, "sleep", "0.1", "mousedown", "1"]
    for i in range(1, 6):
        steps += ["sleep", "0.05", "mousemove", "%d" % x, "%d" % (y + dy * i // 5)]
    run(["xdotool"] + steps + ["sleep", "0.1", "mouseup", "1"], env)


def presets(env, work, session, proc_id, plugin_window, main, bass_at):
    """The first factory preset picked in this session applies (the session was loaded, so the
    plug-in's state was set just before); a preset saved with "+" and picked again applies, and
    Ardour keeps responding (it froze there once: the adapter called back into it from setState)."""
    def expect_bass(what, want, label):
        last = []

        def probe():
            s = saved_state(env, main, session, proc_id)
            last[:] = [s if s else "no save: Ardour does not respond"]
            # The values, Ardour's control and the plug-in's state agree, the preset is named,
            # and Ardour does not mark it as changed right after applying it.
            return s if (s and s[2] is not None and abs(s[2] - want) < 1e-9 and abs(s[0] - want / 10.0) < 1e-6
                         and s[3] == label and s[4] == "0") else None
        try:
            got = wait_for(what, probe, 20)
        except SystemExit:
            print("last seen: %s" % (last,))
            raise
        print("%s: BASS saved as port %.4f, control %.4f, state %s; Ardour's last preset %r, changed since: %s"
              % ((what,) + got))

    pick_preset(env, plugin_window, DUB_ROW)
    expect_bass("the first factory preset picked applied (Dub / Reggae Sub, BASS 9)", 9.0, "Dub / Reggae Sub")
    # The player turns BASS down a little and keeps the sound as an Ardour preset ("+"): it is
    # no longer the factory preset, so neither the stored preset nor the state names that one.
    drag(env, bass_at[0], bass_at[1], 20)
    tweaked = wait_for("the turned-down BASS saved", lambda: (lambda s: s if s and s[2] is not None and s[2] < 8.95
                                                               else None)(saved_state(env, main, session, proc_id)), 20)[2]
    px, py = window_origin(env, plugin_window)
    w = int(re.search(r"Width:\s+(\d+)", run(["xwininfo", "-id", str(plugin_window)], env)).group(1))
    run(["xdotool", "mousemove", str(px + w - 202), str(py + 17), "click", "1"], env)  # "+": save a new preset
    dialog = wait_for("Ardour's New Preset dialog", lambda: first_window(env, "^New Preset$"), 10)
    run(["xdotool", "windowfocus", "--sync", str(dialog), "type", "--delay", "20", USER_PRESET], env)
    run(["xdotool", "key", "--window", str(dialog), "Return"], env)
    stored = os.path.join(work, "home", ".vst3", "presets", "brenlow", PLUGIN, USER_PRESET + ".vstpreset")
    wait_for("the user preset file", lambda: os.path.exists(stored) and os.path.getsize(stored) > 0, 10)
    with open(stored, "rb") as f:
        if b"998=" in f.read():
            fail("the preset saved with '+' still names the factory preset")
    pick_preset(env, plugin_window, SERVICE_ROW)
    expect_bass("a second factory preset applied (1979 Service Setting, BASS 10)", 10.0, "1979 Service Setting")
    pick_preset(env, plugin_window, USER_ROW)
    expect_bass("the user preset picked from the menu applied, Ardour still responding (BASS %.3f)" % tweaked, tweaked,
                USER_PRESET)
    chunk = base64.b64decode(next(p.find("vst3").findtext("chunk") for p in ET.parse(session).getroot().iter("Processor")
                                  if p.get("id") == proc_id)).decode("latin-1")
    if "998=" in chunk:
        fail("the user preset loaded names a factory preset in the plug-in's state")


# The editor's SAVE button in the preset bar (lower-area units 548-616 x 4-24 at this width).
SAVE_AT = (582.0 * EDITOR_W / 1200.0, 227.0 * S + 14.0 * EDITOR_W / 1200.0)
TYPED_PRESET = "Sunday gig, space and keys"


def typed_preset(env, plugin_window, ex, ey):
    """SAVE on our editor, then a name typed with XTest while Ardour's plug-in window had the
    keyboard and the pointer has left the editor: the keys must reach our text field, none of
    them Ardour's shortcuts (space, s, a, ...), Return writes the preset file and gives the
    keyboard back to Ardour's window."""
    folder = os.path.join(env["XDG_DATA_HOME"], "sorvane-q729", "presets")
    run(["xdotool", "windowfocus", "--sync", str(plugin_window)], env, check=False)
    run(["xdotool", "mousemove", "%d" % (ex + SAVE_AT[0]), "%d" % (ey + SAVE_AT[1]), "click", "1"], env)
    time.sleep(0.3)
    run(["xdotool", "mousemove", "1900", "1070"], env)
    run(["xdotool", "type", "--delay", "30", TYPED_PRESET], env)
    run(["xdotool", "key", "Return"], env)

    def saved_names():
        names = []
        for f in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            if f.endswith(".q729preset"):
                with open(os.path.join(folder, f), encoding="utf-8") as fh:
                    names += [line[5:].rstrip("\n") for line in fh if line.startswith("name=")]
        return names
    try:
        wait_for("the preset typed into the editor on disk", lambda: saved_names() == [TYPED_PRESET], 10)
    except SystemExit:
        print("preset files: %r" % saved_names())
        raise
    focus = run(["xdotool", "getwindowfocus"], env, check=False).strip()
    if focus != str(plugin_window):
        fail("the keyboard did not go back to Ardour's plug-in window (focus %s, window %d)" % (focus, plugin_window))
    print("typed into the editor inside Ardour: user preset %r written, the keyboard back with Ardour" % TYPED_PRESET)


def first_window(env, name):
    out = run(["xdotool", "search", "--onlyvisible", "--name", name], env, check=False)
    ids = [int(s) for s in out.split() if s.isdigit()]
    return ids[0] if ids else None


def window_origin(env, window):
    info = run(["xwininfo", "-id", str(window)], env)
    x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
    y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
    return x, y


def wait_until(cond, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(0.2)
    return False


def stop_group(proc):
    """Ardour and everything it started (its own session and process group): TERM, then KILL."""
    def alive():
        proc.poll()  # reaps the leader once it exits
        try:
            os.killpg(proc.pid, 0)
            return True
        except ProcessLookupError:
            return False
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            return
        if wait_until(lambda: not alive(), 5):
            return


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--bundle", required=True)
    ap.add_argument("--screenshot")
    args = ap.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # CTest ends a test with TERM: leave through the cleanup below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    copy_bundle(args.bundle, work)
    xvfb, display = start_xvfb()
    try:
        check(args, private_env(work, display, os.path.join(work, "vst3")), work)
    finally:
        xvfb.terminate()
        try:
            xvfb.wait(5)
        except subprocess.TimeoutExpired:
            xvfb.kill()


if __name__ == "__main__":
    main()
