"""The x86-64 level whose versions of the module's loops this machine runs (the module picks
them at load time), so that recorded sample digests are compared only on a machine that runs
the same code."""

V3 = {"avx", "avx2", "bmi1", "bmi2", "f16c", "fma", "movbe", "xsave"}
V4 = V3 | {"avx512f", "avx512bw", "avx512cd", "avx512dq", "avx512vl"}


def cpu_level():
    flags = set()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("flags"):
                    flags = set(line.split(":", 1)[1].split())
                    break
    except OSError:
        pass
    if V4 <= flags:
        return "x86-64-v4"
    if V3 <= flags:
        return "x86-64-v3"
    return "x86-64"
