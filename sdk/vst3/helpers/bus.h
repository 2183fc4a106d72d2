// Bus, AudioBus, EventBus and BusList: the component's buses, in the SDK's shape.
#pragma once

#include <string>
#include <vector>

#include "sdk/vst3/helpers/fobject.h"
#include "sdk/vst3/vst3.h"

namespace Steinberg::Vst {

class Bus : public FObject {
public:
    Bus(const TChar* name, BusType busType, int32 flags);
    bool isActive() const { return active; }
    void setActive(bool state) { active = state; }
    void setName(const TChar* n) { name = n ? n : u""; }
    const std::u16string& getName() const { return name; }
    void setBusType(BusType t) { busType = t; }
    void setFlags(uint32 f) { flags = static_cast<int32>(f); }
    /// Name (cut to 127 units and terminated), type and flags; the caller sets the rest.
    virtual bool getInfo(BusInfo& info) const;

protected:
    std::u16string name;
    BusType busType;
    int32 flags;
    bool active = false; // the host's activation; kDefaultActive does not set it
};

class AudioBus : public Bus {
public:
    AudioBus(const TChar* name, BusType busType, int32 flags, SpeakerArrangement arr)
        : Bus(name, busType, flags), speakerArr(arr) {}
    SpeakerArrangement getArrangement() const { return speakerArr; }
    void setArrangement(SpeakerArrangement arr) { speakerArr = arr; }
    bool getInfo(BusInfo& info) const override; // channel count = speakers in the arrangement

private:
    SpeakerArrangement speakerArr;
};

class EventBus : public Bus {
public:
    EventBus(const TChar* name, BusType busType, int32 flags, int32 channelCount)
        : Bus(name, busType, flags), channelCount(channelCount) {}
    bool getInfo(BusInfo& info) const override;

private:
    int32 channelCount;
};

/// An ordered list of buses of one media type and direction; holds one reference to each.
class BusList : public FObject {
public:
    BusList(MediaType type, BusDirection dir) : type(type), direction(dir) {}
    ~BusList() override { clear(); }
    MediaType getType() const { return type; }
    BusDirection getDirection() const { return direction; }

    /// Adopts the bus.
    void append(Bus* bus) { buses.push_back(bus); }
    void clear();
    int32 size() const { return static_cast<int32>(buses.size()); }
    bool empty() const { return buses.empty(); }
    /// Null for any index outside the list, negative ones included.
    Bus* at(int32 index) const;

private:
    MediaType type;
    BusDirection direction;
    std::vector<Bus*> buses;
};

} // namespace Steinberg::Vst
