// The fake module's CLAP entry and the hooks its tests use to script and observe the plug-in.
#include "adapter/wrapasvst3.h"
#include "tests/vst3/fake_plugin.h"

extern "C" {

__attribute__((visibility("default"))) extern const clap_plugin_entry_t clap_entry;
const clap_plugin_entry_t clap_entry = fake::entry;

__attribute__((visibility("default"))) fake::Control* fake_control() { return &fake::control(); }
__attribute__((visibility("default"))) void fake_reset() { fake::reset(); }

/// What the editor view bridge does when its frame hands over (or takes back) a run loop.
__attribute__((visibility("default"))) void fake_run_loop_changed(Steinberg::Vst::IComponent* component,
                                                                 Steinberg::Linux::IRunLoop* loop) {
    static_cast<ClapAsVst3*>(component)->onRunLoopChanged(loop);
}

} // extern "C"
