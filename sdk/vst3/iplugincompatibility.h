// The object of a "Plugin Compatibility Class": writes the class replacement list.
#pragma once

#include "sdk/vst3/ibstream.h"

namespace Steinberg {

class IPluginCompatibility : public FUnknown {
public:
    virtual tresult PLUGIN_API getCompatibilityJSON(IBStream* stream) = 0; // 3
    Q729_VST3_IID(0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);
};

} // namespace Steinberg
