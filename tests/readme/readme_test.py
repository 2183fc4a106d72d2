#!/usr/bin/env python3
"""The README's commands, run or checked against a built tree.

  readme_test.py --source SRC --tree BUILD_DIR

Every fenced shell block of README.md carries one of three markers on the line before it:

  <!-- readme: run -->     run as written (bash, -e), from a scratch copy of the checkout
  <!-- readme: paths -->   not run (too slow, or it rebuilds); every path it names must exist
                           and every `cmake --build DIR --target T` must name a target of DIR
  <!-- readme: manual -->  not run and not checked: needs root, hardware or the network

A block without a marker fails the test, so a new command is never left unchecked by
accident. Paths written in inline code (`build/test/...`, `build/release/...`) anywhere in
the text must exist too.

The scratch copy stands for a machine after ./install.sh and ./test.sh: build/release and
build/test are both this tree, HOME holds the plug-in in ~/.clap and ~/.vst3 (links to the
tree's module), and docs/ is an empty folder, so screenshot commands do not touch the
checkout. Commands that need X get a private Xvfb. Nothing is built here.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

BLOCK_LIMIT = 60           # seconds for one runnable block
MARKER = re.compile(r"<!--\s*readme:\s*(run|paths|manual)\s*-->")
FENCE = re.compile(r"^```(\w*)\s*$")
PATH = re.compile(r"(?<![\w/.~$-])((?:build/[\w.-]+|tests|scripts|assets|tools|docs|bench|plugin|adapter|sdk)"
                  r"/[\w@.+/-]*[\w/])")
# Trees that ./test.sh makes besides build/test, for its sanitizer passes: named, never used.
OTHER_TREES = ("build/asan/", "build/tsan/")
SCRIPT = re.compile(r"(?<![\w/.-])(\./[\w.-]+\.sh)\b")
TARGET = re.compile(r"cmake --build (\S+) --target (\S+)")


def blocks(text):
    """(line number, marker or None, block text) for every fenced block."""
    lines = text.split("\n")
    out = []
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        start = i
        j = i + 1
        while j < len(lines) and not lines[j].startswith("```"):
            j += 1
        marker = None
        k = start - 1
        while k >= 0 and not lines[k].strip():
            k -= 1
        if k >= 0:
            mm = MARKER.search(lines[k])
            marker = mm.group(1) if mm else None
        out.append((start + 1, marker, "\n".join(lines[start + 1:j])))
        i = j + 1
    return out


def scratch(source, tree, work):
    """The checkout as ./install.sh and ./test.sh leave it, without touching it."""
    root = os.path.join(work, "checkout")
    os.makedirs(os.path.join(root, "build"))
    for name in os.listdir(source):
        if name not in ("build", "docs", ".git"):
            os.symlink(os.path.join(source, name), os.path.join(root, name))
    os.makedirs(os.path.join(root, "docs"))
    for sub in ("test", "release"):
        os.symlink(tree, os.path.join(root, "build", sub))
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".clap"))
    os.makedirs(os.path.join(home, ".vst3"))
    os.symlink(os.path.join(tree, "Sorvane-Q729-II.clap"), os.path.join(home, ".clap", "Sorvane-Q729-II.clap"))
    os.symlink(os.path.join(tree, "Sorvane-Q729-II.vst3"), os.path.join(home, ".vst3", "Sorvane-Q729-II.vst3"))
    return root, home


def start_xvfb():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    if not number.strip():
        xvfb.kill()
        sys.exit("FAIL: Xvfb did not start")
    return xvfb, ":" + number.decode().strip()


def targets_of(tree, cache):
    if tree not in cache:
        p = subprocess.run(["cmake", "--build", tree, "--target", "help"], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
        cache[tree] = set(re.findall(r"^\.\.\. (\S+)", p.stdout, re.M))
    return cache[tree]


def check_paths(text, root, where, cache):
    """Problems with the paths and build targets named in text."""
    problems = []
    for path in PATH.findall(text) + SCRIPT.findall(text):
        if "*" in path or path.startswith("docs/") or path.startswith(OTHER_TREES):
            continue  # a glob (a package's file name), an output the command writes
        if not os.path.exists(os.path.join(root, path)):
            problems.append("%s: %s does not exist" % (where, path))
    for tree, target in TARGET.findall(text):
        full = os.path.join(root, tree)
        if not os.path.isdir(full):
            problems.append("%s: build tree %s does not exist" % (where, tree))
        elif target not in targets_of(os.path.realpath(full), cache):
            problems.append("%s: %s is not a target of %s" % (where, target, tree))
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--tree", required=True)
    args = ap.parse_args()
    source, tree = os.path.realpath(args.source), os.path.realpath(args.tree)
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        text = f.read()

    work = tempfile.mkdtemp(prefix="q729-readme-")
    xvfb = None
    problems = []
    cache = {}
    try:
        root, home = scratch(source, tree, work)
        found = blocks(text)
        counts = {"run": 0, "paths": 0, "manual": 0}
        for line, marker, body in found:
            where = "README.md:%d" % line
            if marker is None:
                problems.append("%s: a code block without a readme marker (run, paths or manual)" % where)
                continue
            counts[marker] += 1
            if marker == "manual":
                continue
            problems += check_paths(body, root, where, cache)
            if marker != "run":
                continue
            if xvfb is None:
                xvfb, display = start_xvfb()
            env = dict(os.environ, HOME=home, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(work, "config"),
                       XDG_DATA_HOME=os.path.join(work, "data"))  # user presets saved by a block stay here
            env.pop("GDK_SCALE", None)
            try:
                p = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", body], cwd=root, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   text=True, errors="replace", timeout=BLOCK_LIMIT)
                if p.returncode != 0:
                    problems.append("%s: exited with %d:\n%s\n%s" % (where, p.returncode, body, p.stdout[-3000:]))
            except subprocess.TimeoutExpired:
                problems.append("%s: did not finish within %d s:\n%s" % (where, BLOCK_LIMIT, body))
        # Paths in the prose: only a fenced block may hold placeholders.
        prose = re.sub(r"^```.*?^```", "", text, flags=re.M | re.S)
        for code in re.findall(r"`([^`\n]+)`", prose):
            problems += check_paths(code, root, "README.md (inline `%s`)" % code, cache)
        print("README.md: %d blocks run, %d checked for paths, %d left to the reader" %
              (counts["run"], counts["paths"], counts["manual"]))
        if counts["run"] == 0:
            problems.append("no runnable block found: the markers are gone?")
    finally:
        if xvfb:
            xvfb.kill()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print("FAIL " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
