// A deliberate data race: two threads write one plain integer without any ordering. Run under
// ThreadSanitizer it must be reported; a build where it is not has no working sanitizer.
#include <cstdio>
#include <thread>

namespace {
int shared = 0;
void bump() {
    for (int i = 0; i < 1000; ++i) shared = shared + 1;
}
} // namespace

int main() {
    std::thread a(bump), b(bump);
    a.join();
    b.join();
    std::printf("%d\n", shared);
    return 0;
}
