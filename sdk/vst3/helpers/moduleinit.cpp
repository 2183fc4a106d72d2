// Priority lists of module initialisers and terminators.
#include "sdk/vst3/helpers/moduleinit.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Steinberg {

namespace {

using FunctionList = std::vector<std::pair<ModulePriority, ModuleInitFunction>>;

// Function-local statics: registration from any unit's static constructors finds them ready.
FunctionList& initList() {
    static FunctionList list;
    return list;
}
FunctionList& termList() {
    static FunctionList list;
    return list;
}

// Sorts the list in place, then calls each function in order. Priorities 10, 5, 5 run as 5, 5, 10,
// the two fives in registration order. An empty list gives true.
bool runAll(FunctionList& list) noexcept {
    try {
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        bool ok = true;
        for (auto& [prio, func] : list) {
            try {
                // An empty std::function would throw when called, so it is skipped and does not
                // count as a failure.
                if (func) func();
            } catch (...) {
                // Caught per function, so one that throws turns the result false but the later
                // ones still run.
                ok = false;
            }
        }
        return ok;
    } catch (...) {
        return false;
    }
}

} // namespace

ModuleInitializer::ModuleInitializer(ModuleInitFunction func, ModulePriority prio) {
    initList().emplace_back(prio, std::move(func));
}

ModuleTerminator::ModuleTerminator(ModuleInitFunction func, ModulePriority prio) {
    termList().emplace_back(prio, std::move(func));
}

bool InitModule() noexcept { return runAll(initList()); }
// Terminators also run lowest number first, not in reverse of the initialisers.
bool DeinitModule() noexcept { return runAll(termList()); }

} // namespace Steinberg
