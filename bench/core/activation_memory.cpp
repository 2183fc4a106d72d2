// Heap taken by activating one instance, for host-declared maximum block sizes from 64 frames
// to INT32_MAX, and what stays after deactivation. Prints one line per size.
//   build/rel/bench/core/q729_activation_memory
#include <malloc.h>

#include <cstdint>
#include <cstdio>

#include "tests/host/clap_test_host.h"

namespace {

int64_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return int64_t(m.uordblks + m.hblkhd);
}

} // namespace

int main() {
    th::Module mod;
    std::printf("%12s %14s %18s\n", "max frames", "activate KiB", "after deactivate");
    for (uint32_t maxFrames : {64u, 512u, 8192u, 1u << 20, 1u << 26, uint32_t(INT32_MAX)}) {
        th::TestHost host;
        th::Instance plug(mod, host);
        th::Audio audio({{2, 32}}, {{2, 32}}, 4096);
        audio.fillIn(0.1);
        const int64_t before = heapInUse();
        if (!plug.activate(48000.0, 1, maxFrames)) {
            std::printf("%12u %14s\n", maxFrames, "refused");
            continue;
        }
        plug.start();
        plug.process(audio, 4096); // a block longer than the internal piece
        const int64_t active = heapInUse() - before;
        plug.deactivate();
        const int64_t stays = heapInUse() - before;
        std::printf("%12u %14.1f %14.1f KiB\n", maxFrames, double(active) / 1024.0, double(stays) / 1024.0);
    }
    return 0;
}
