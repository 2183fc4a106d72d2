// Clap::IAutomation: edit gestures and preset requests coming out of the audio path.
#pragma once

#include <cstdint>

#include "sdk/clap/clap.h"

namespace Clap {

/// Implemented by ClapAsVst3, called by the process adapter during process or flush (audio
/// thread, or the main thread under the audio-thread override). Must not block or allocate.
class IAutomation {
public:
    virtual void onBeginEdit(uint32_t vstId) = 0;
    virtual void onPerformEdit(const clap_event_param_value* event) = 0;
    virtual void onEndEdit(uint32_t vstId) = 0;
    virtual void onRequestPresetLoad(uint64_t /*index*/) {}
    virtual ~IAutomation() = default;
};

} // namespace Clap
