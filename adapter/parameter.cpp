// Vst3Parameter.
#include "adapter/parameter.h"

#include <algorithm>
#include <cmath>

#include "adapter/host_text.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr uint32_t kPitchBendController = 129;
constexpr uint32_t kProgramChangeController = 130;

int32 clapFlagsToVst3(uint32_t clap) {
    int32 flags = 0;
    if (clap & CLAP_PARAM_IS_AUTOMATABLE) flags |= ParameterInfo::kCanAutomate;
    if (clap & CLAP_PARAM_IS_READONLY) flags |= ParameterInfo::kIsReadOnly;
    if (clap & CLAP_PARAM_IS_HIDDEN) flags |= ParameterInfo::kIsHidden;
    if (clap & CLAP_PARAM_IS_BYPASS) flags |= ParameterInfo::kIsBypass;
    if (clap & CLAP_PARAM_IS_ENUM) flags |= ParameterInfo::kIsList;
    return flags;
}

} // namespace

Vst3Parameter::~Vst3Parameter() = default;

bool Vst3Parameter::setNormalized(ParamValue v) {
    // NaN passes the base's range clamp untouched: no value at all is kept rather than it.
    return std::isfinite(v) && Parameter::setNormalized(v);
}

Vst3Parameter* Vst3Parameter::create(const clap_param_info* clap, std::function<int(const char*)> resolver) {
    if (!clap) return nullptr;
    ParameterInfo info{};
    info.id = clap->id & 0x7FFFFFFF;
    Clap::utf8_to_utf16l(clap->name, info.title, 128);
    Clap::utf8_to_utf16l(clap->name, info.shortTitle, 128);
    info.units[0] = 0;
    const double range = clap->max_value - clap->min_value;
    if (clap->flags & (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM))
        info.stepCount = std::isfinite(range) && range > 0 && range < 2147483647.0 ? static_cast<int32>(range) : 0;
    // An empty range has no meaningful position: report 0 instead of dividing by zero.
    info.defaultNormalizedValue = range > 0 ? (clap->default_value - clap->min_value) / range : 0.0;
    info.unitId = (resolver && clap->module[0]) ? resolver(clap->module) : kRootUnitId;
    info.flags = clapFlagsToVst3(clap->flags);

    auto* p = new Vst3Parameter(info);
    p->clapId = clap->id;
    p->cookie = clap->cookie;
    p->minValue = clap->min_value;
    p->maxValue = clap->max_value;
    return p;
}

Vst3Parameter* Vst3Parameter::create(uint8_t /*bus*/, uint8_t channel, uint8_t controller, uint32_t id) {
    ParameterInfo info{};
    info.id = id;
    Clap::utf8_to_utf16l("MIDI/controller", info.title, 128);
    Clap::utf8_to_utf16l("controller", info.shortTitle, 128);
    info.stepCount = controller == kPitchBendController ? 16383 : 127;
    info.defaultNormalizedValue = 0;
    info.unitId = kRootUnitId;
    info.flags = controller == kProgramChangeController ? (ParameterInfo::kIsProgramChange | ParameterInfo::kCanAutomate) : 0;

    auto* p = new Vst3Parameter(info);
    p->clapId = id;
    p->minValue = 0;
    p->maxValue = controller == kPitchBendController ? 16383 : 127;
    p->isMidi = true;
    p->channel = channel;
    p->controller = controller;
    return p;
}

Vst3Parameter* Vst3Parameter::createPresetSelector(uint32_t id, int count) {
    ParameterInfo info{};
    info.id = id;
    Clap::utf8_to_utf16l("Preset", info.title, 128);
    Clap::utf8_to_utf16l("Preset", info.shortTitle, 128);
    auto* p = new Vst3Parameter(info);
    p->clapId = id;
    p->isPresetSelector = true;
    p->resizePresetSelector(count);
    return p;
}

void Vst3Parameter::resizePresetSelector(int count) {
    const int32 steps = std::max(count - 1, 0);
    info.stepCount = steps;
    maxValue = steps;
    minValue = 0;
    info.flags = ParameterInfo::kIsProgramChange | ParameterInfo::kIsList;
    if (count <= 0) info.flags |= ParameterInfo::kIsHidden;
}

double Vst3Parameter::asClapValue(double normalized) const {
    if (info.stepCount > 0) {
        const double steps = std::clamp(normalized, 0.0, 1.0) * info.stepCount;
        // A plug-in choice is a whole step: the position between steps goes to the nearest one
        // (halves up), so the value played, shown and stored is one and the same choice.
        // MIDI controllers and the preset selector keep their own rounding downstream.
        return minValue + (isMidi || isPresetSelector ? steps : std::round(steps));
    }
    return minValue + normalized * (maxValue - minValue);
}

double Vst3Parameter::asVst3Value(double plain) const {
    if (info.stepCount > 0) {
        // The nearest step, as the plug-in itself reads a fractional choice (a state written by
        // another host may hold one); a value outside the range lands on its end.
        const double step = std::round(plain - minValue);
        if (!(step >= 0)) return 0.0; // also NaN
        return std::min(step, static_cast<double>(info.stepCount)) / info.stepCount;
    }
    const double range = maxValue - minValue;
    return range > 0 ? (plain - minValue) / range : 0.0;
}
