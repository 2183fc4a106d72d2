// ClapAsVst3: the host's channel (track) information for a plug-in with "clap.track-info/1".
#include <cmath>
#include <cstring>

#include "adapter/host_text.h"
#include "adapter/wrapasvst3.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

// Keeps the latest track name and colour reported by the host and copies them out when the plug-in
// asks. The setter fills the stored copy first and then tells the plug-in of the change. The
// getter fails until a first set has arrived. Both hold stateMutex.
tresult PLUGIN_API ClapAsVst3::setChannelContextInfos(IAttributeList* list) {
    try {
        std::lock_guard<std::recursive_mutex> lock(stateMutex);
        const clap_plugin_track_info_t* ext = plug() ? proxy->ext.trackinfo : nullptr;
        if (!ext) return kResultFalse;
        if (!list) return kInvalidArgument;
        if (!trackInfo) trackInfo = std::make_unique<clap_track_info_t>();
        clap_track_info_t& info = *trackInfo;
        // Only the flags are reset: a colour or name the host leaves out this time keeps its old
        // bytes but is no longer marked as present.
        info.flags = 0;

        int64 color = 0;
        if (list->getInt(ChannelContext::kChannelColorKey, color) == kResultOk) {
            // The host's colour is 0xAARRGGBB; CLAP keeps the channels as bytes in that order.
            const auto argb = static_cast<uint32_t>(color);
            // 0xFF336699 gives 0xFF, 0x33, 0x66, 0x99.
            info.color = {static_cast<uint8_t>(argb >> 24), static_cast<uint8_t>(argb >> 16),
                          static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb)};
            info.flags |= CLAP_TRACK_INFO_HAS_TRACK_COLOR;
        }
        TChar name[256] = {};
        if (list->getString(ChannelContext::kChannelNameKey, name, sizeof(name)) == kResultOk) {
            name[255] = 0; // a host that filled the buffer may not have terminated it
            const std::string utf8 = Clap::utf16_to_utf8(name, sizeof(info.name) - 1);
            std::memset(info.name, 0, sizeof(info.name));
            std::memcpy(info.name, utf8.data(), utf8.size());
            info.flags |= CLAP_TRACK_INFO_HAS_TRACK_NAME;
        }
        // Comes after the fields are filled. The held mutex is recursive, so the plug-in may call
        // track_info_get from inside this callback.
        if (ext->changed) ext->changed(plug());
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

bool ClapAsVst3::track_info_get(clap_track_info_t* info) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    if (!trackInfo || !info) return false;
    *info = *trackInfo;
    return true;
}
