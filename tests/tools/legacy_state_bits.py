#!/usr/bin/env python3
"""States written before the power amp's output came back to the preamp's scale play to the
bit as they did: each state below, loaded by q729-render into the built module, renders the
demo riff into exactly the samples recorded from the version that wrote such states (their
SHA-256 in legacy_state_bits.txt).

  legacy_state_bits.py --render q729-render --plugin M.clap [--make-golden]

--make-golden (run with the older build's tool and module) rewrites the recorded digests.
The samples depend on the instruction set the module picks at load time (x86-64-v3 or -v4
versions of its loops), so the digests name the level they were recorded on, and a machine of
another level skips the comparison.
"""
import argparse
import hashlib
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from cpu_level import cpu_level  # noqa: E402

SKIP = 77   # ctest's SKIP_RETURN_CODE: the digests were recorded on another kind of processor
GOLDEN = os.path.join(HERE, "legacy_state_bits.txt")

# Parameter lines only, as the older versions wrote them (no key 997).
STATES = {
    # Power amp and speaker, the automatic reference with a peak remembered, driven hard.
    "driven-auto": "0=0\n1=8.5\n2=6.5\n3=6.5\n4=5.5\n5=0\n6=0\n7=0\n8=2\n9=1\n10=0\n11=1\n12=300\n"
                   "13=1\n14=-6\n15=0\n16=100\n17=0\n999=0.5\n",
    # Power amp without the speaker, the fixed full-scale reference, linear taper, LOW jack.
    "fixed-linear": "0=1\n1=6\n2=8.5\n3=5\n4=9\n5=0\n6=0\n7=-3\n8=0\n9=0\n10=2\n11=1\n12=800\n"
                    "13=0\n14=0\n15=1\n16=100\n17=0\n999=0\n",
    # The DI blended into a driven power amp.
    "blend-driven": "0=0\n1=7\n2=5\n3=5\n4=5\n5=0\n6=0\n7=0\n8=0\n9=0\n10=0\n11=1\n12=100\n"
                    "13=1\n14=0\n15=0\n16=60\n17=0\n999=0\n",
    # The sixteen-parameter state of the first release: no reference key (fixed), no blend.
    "sixteen": "0=0\n1=5\n2=5\n3=5\n4=5\n5=0\n6=0\n7=0\n8=0\n9=0\n10=0\n11=1\n12=100\n13=1\n14=0\n999=0\n",
    # Power amp off and no Output level line: 0 dB, as those versions started.
    "clean-no-output": "0=0\n1=7\n2=5\n3=5\n4=5\n5=0\n6=0\n7=0\n8=0\n9=0\n10=0\n11=0\n12=100\n13=0\n15=0\n999=0\n",
}


def samples_digest(path):
    """SHA-256 of the data chunk of a RIFF/WAVE file (the header may carry a time stamp)."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        sys.exit("%s is not a WAV file" % path)
    at = 12
    while at + 8 <= len(blob):
        tag, size = blob[at:at + 4], struct.unpack("<I", blob[at + 4:at + 8])[0]
        if tag == b"data":
            return hashlib.sha256(blob[at + 8:at + 8 + size]).hexdigest()
        at += 8 + size + (size & 1)
    sys.exit("%s has no data chunk" % path)


def render(args, work, name, text):
    state = os.path.join(work, name + ".txt")
    out = os.path.join(work, name + ".wav")
    with open(state, "w") as f:
        f.write(text)
    cmd = [args.render, "--quiet", "--plugin", args.plugin, "--state", state, "--seconds", "3",
           "--channels", "2", "--demo", out]
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    if r.returncode != 0:
        sys.exit("q729-render failed for %s: %s" % (name, r.stdout.decode(errors="replace")))
    return samples_digest(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--render", required=True)
    ap.add_argument("--plugin", required=True)
    ap.add_argument("--make-golden", action="store_true")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as work:
        got = dict((name, render(args, work, name, text)) for name, text in STATES.items())
    if args.make_golden:
        with open(GOLDEN, "w") as f:
            f.write("isa %s\n" % cpu_level())
            for name in STATES:
                f.write("%s %s\n" % (name, got[name]))
        print("recorded %d digests in %s" % (len(got), GOLDEN))
        return
    want = dict(line.split() for line in open(GOLDEN) if line.strip())
    if want.get("isa") != cpu_level():
        print("SKIP: the digests are of a %s machine's loops, this one runs %s"
              % (want.get("isa"), cpu_level()))
        sys.exit(SKIP)
    bad = [name for name in STATES if want.get(name) != got[name]]
    for name in STATES:
        print("%-16s %s %s" % (name, got[name][:16], "same" if name not in bad else "DIFFERS"))
    if bad:
        sys.exit("FAIL: %s no longer play to the bit as before" % ", ".join(bad))
    print("PASS: every older state plays to the bit as before")


if __name__ == "__main__":
    main()
