// Bus classes.
#include "sdk/vst3/helpers/bus.h"

#include "sdk/vst3/helpers/string128.h"

namespace Steinberg::Vst {

// A null name becomes an empty one.
Bus::Bus(const TChar* n, BusType t, int32 f) : name(n ? n : u""), busType(t), flags(f) {}

bool Bus::getInfo(BusInfo& info) const {
    copyTChars(info.name, name);
    info.busType = busType;
    info.flags = static_cast<uint32>(flags);
    return true;
}

bool AudioBus::getInfo(BusInfo& info) const {
    // Each speaker is one bit, so an arrangement of 0x3 gives 2 channels.
    info.channelCount = static_cast<int32>(__builtin_popcountll(speakerArr));
    return Bus::getInfo(info);
}

bool EventBus::getInfo(BusInfo& info) const {
    info.channelCount = channelCount;
    return Bus::getInfo(info);
}

void BusList::clear() {
    // Gives back the reference taken over in append; a bus held elsewhere survives.
    for (Bus* b : buses) b->release();
    buses.clear();
}

Bus* BusList::at(int32 index) const {
    // The sign test must precede the cast, which would turn -1 into a huge index.
    if (index < 0 || index >= size()) return nullptr;
    return buses[static_cast<size_t>(index)];
}

} // namespace Steinberg::Vst
