// Module initialisers and terminators, run by the Linux module entry (ModuleEntry/ModuleExit).
#pragma once

#include <cstdint>
#include <functional>

namespace Steinberg {

using ModuleInitFunction = std::function<void()>;
using ModulePriority = std::uint32_t;
inline constexpr ModulePriority DefaultModulePriority = 0x7FFFFFFF;

/// A static object of this type registers func to run when the module is first entered.
struct ModuleInitializer {
    explicit ModuleInitializer(ModuleInitFunction func, ModulePriority prio = DefaultModulePriority);
};

/// A static object of this type registers func to run when the module's last exit arrives.
struct ModuleTerminator {
    explicit ModuleTerminator(ModuleInitFunction func, ModulePriority prio = DefaultModulePriority);
};

/// Run every registered function in ascending priority (equal priorities keep registration order);
/// the lists are kept, so a later entry/exit cycle runs them again. True unless one threw.
bool InitModule() noexcept;
bool DeinitModule() noexcept;

/// The handle given to the first ModuleEntry; null outside an entry/exit pair.
void* getPlatformModuleHandle() noexcept;

/// False once the C++ runtime has begun destroying the module's statics (process exit, final
/// unload); entry points then do no more work. A still outstanding exit has run its
/// terminators by then.
bool moduleStaticsAlive() noexcept;

} // namespace Steinberg
