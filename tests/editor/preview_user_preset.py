#!/usr/bin/env python3
"""A user preset saved in q729-preview's window with the keyboard, as a player does it.

  preview_user_preset.py --preview q729-preview --module M.clap

A private Xvfb and a scratch XDG_DATA_HOME. The preview's window has the keyboard; xdotool
clicks SAVE on the editor, moves the pointer off the window and types a name through XTest
(keys go to the window with the input focus: the editor must have taken it),
presses Return, and the preset file must appear with that name; then the keyboard must be
back where it was, so a key typed afterwards writes nothing.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

EDITOR_W = 1200
PANEL_H = 227 * EDITOR_W / 1800.0   # the photo band's height at this width
T = EDITOR_W / 1200.0               # lower-area units to pixels
SAVE_AT = (582 * T, PANEL_H + 14 * T)
NAME = "Sunday gig"


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def start_xvfb():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            fail("Xvfb did not start")
        number += chunk
    os.close(r)
    return xvfb, ":" + number.decode().strip()


def xdotool(env, *args):
    return subprocess.run(["xdotool"] + list(args), env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=20).stdout


def names(folder):
    out = []
    if os.path.isdir(folder):
        for f in sorted(os.listdir(folder)):
            if f.endswith(".q729preset"):
                with open(os.path.join(folder, f), encoding="utf-8") as fh:
                    out += [line[5:].rstrip("\n") for line in fh if line.startswith("name=")]
    return out


def wait_for(probe, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if probe():
            return True
        time.sleep(0.1)
    return False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--preview", required=True)
    ap.add_argument("--module", required=True)
    args = ap.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            fail(tool + " is missing")
    work = tempfile.mkdtemp(prefix="q729-preview-preset-")
    xvfb, display = start_xvfb()
    preview = None
    try:
        env = dict(os.environ, DISPLAY=display, XDG_DATA_HOME=os.path.join(work, "data"))
        folder = os.path.join(work, "data", "sorvane-q729", "presets")
        preview = subprocess.Popen([args.preview, "--module", args.module, "--width", str(EDITOR_W)], env=env)
        window = xdotool(env, "search", "--sync", "--onlyvisible", "--name", "preview").split()
        if not window:
            fail("the preview window did not appear")
        win = window[0]
        geo = dict(line.split("=") for line in xdotool(env, "getwindowgeometry", "--shell", win).split())
        ox, oy = int(geo["X"]), int(geo["Y"])
        time.sleep(0.3)  # the editor's first ticks
        # The top-level has the keyboard, as a window manager gives it on a click.
        xdotool(env, "windowfocus", "--sync", win)
        xdotool(env, "mousemove", str(int(ox + SAVE_AT[0])), str(int(oy + SAVE_AT[1])), "click", "1")
        time.sleep(0.3)
        # The pointer leaves the editor: keys reach it only where it holds the input focus.
        xdotool(env, "mousemove", "1590", "990")
        xdotool(env, "type", "--delay", "30", NAME)
        xdotool(env, "key", "Return")
        if not wait_for(lambda: names(folder) == [NAME], 5):
            fail("no preset file named %r: %r" % (NAME, names(folder)))
        # The field is closed and the keys are the host's again: typing changes nothing.
        xdotool(env, "type", "--delay", "30", "x")
        xdotool(env, "key", "Return")
        time.sleep(0.3)
        if names(folder) != [NAME]:
            fail("keys after the save reached the editor: %r" % names(folder))
        if preview.poll() is not None:
            fail("q729-preview ended with %d" % preview.returncode)
        print("PASS: saved %r from q729-preview with the keyboard" % NAME)
    finally:
        if preview and preview.poll() is None:
            preview.terminate()
            try:
                preview.wait(5)
            except subprocess.TimeoutExpired:
                preview.kill()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
