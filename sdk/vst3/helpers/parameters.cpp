// Parameter and ParameterContainer.
#include "sdk/vst3/helpers/parameters.h"

#include <cstdlib>

#include "sdk/vst3/helpers/string128.h"

namespace Steinberg::Vst {

Parameter::Parameter() = default;

Parameter::Parameter(const ParameterInfo& i) : info(i), valueNormalized(i.defaultNormalizedValue) {}

Parameter::Parameter(const TChar* title, ParamID tag, const TChar* units, ParamValue defaultValueNormalized,
                     int32 stepCount, int32 flags, UnitID unitID, const TChar* shortTitle) {
    copyTChars(info.title, title);
    if (units) copyTChars(info.units, units);
    if (shortTitle) copyTChars(info.shortTitle, shortTitle);
    info.stepCount = stepCount;
    // The current value starts at the default, so the two agree until setNormalized changes it.
    info.defaultNormalizedValue = valueNormalized = defaultValueNormalized;
    info.flags = flags;
    info.id = tag;
    info.unitId = unitID;
}

// Returns true only when the stored value changes. Clamping comes before the comparison, so 1.5 on
// a parameter already at 1.0 returns false.
bool Parameter::setNormalized(ParamValue v) {
    if (v > 1.0) v = 1.0;
    else if (v < 0.0) v = 0.0;
    if (v == valueNormalized) return false;
    valueNormalized = v;
    return true;
}

void Parameter::toString(ParamValue v, String128 string) const {
    if (info.stepCount == 1) {
        // A two-state parameter shows words instead of a number; exactly 0.5 still reads "Off".
        asciiToString128(string, v > 0.5 ? "On" : "Off");
        return;
    }
    // Capped at 127 characters whatever the magnitude (1e300 with 4 decimals still fits).
    char text[128];
    const int n = std::snprintf(text, sizeof(text), "%.*f", precision, v);
    if (n <= 0) text[0] = 0;
    asciiToString128(string, text);
}

// Takes the leading number and ignores what follows, so "0.5 dB" gives 0.5. The result is not
// clamped here, and v keeps its old value when no number is found.
bool Parameter::fromString(const TChar* string, ParamValue& v) const {
    const std::string text = string128ToAscii(string);
    const char* begin = text.c_str();
    char* end = nullptr;
    const double parsed = std::strtod(begin, &end);
    if (end == begin) return false;
    v = parsed;
    return true;
}

ParameterContainer::~ParameterContainer() { removeAll(); }

void ParameterContainer::init(int32 initialSize, int32 /*resizeDelta*/) {
    // Only reserves capacity, and only before the first parameter; the count stays 0.
    if (params.empty() && initialSize > 0) params.reserve(static_cast<size_t>(initialSize));
}

Parameter* ParameterContainer::addParameter(Parameter* p) {
    if (!p) return nullptr;
    // The size before the push is the new element's position, so this line must come first. A
    // repeated id now points to the newest parameter; the older one stays reachable by index.
    id2index[p->getInfo().id] = params.size();
    // No addRef: the container takes over the caller's reference and releases it in
    // removeParameter or removeAll.
    params.push_back(p);
    return p;
}

Parameter* ParameterContainer::addParameter(const ParameterInfo& info) {
    return addParameter(new Parameter(info));
}

Parameter* ParameterContainer::addParameter(const TChar* title, const TChar* units, int32 stepCount,
                                            ParamValue defaultValueNormalized, int32 flags, int32 tag,
                                            UnitID unitID, const TChar* shortTitle) {
    // Checked before anything is allocated, so a refused call leaves the container unchanged.
    if (!title) return nullptr;
    ParameterInfo info{};
    copyTChars(info.title, title);
    if (units) copyTChars(info.units, units);
    if (shortTitle) copyTChars(info.shortTitle, shortTitle);
    info.stepCount = stepCount;
    info.defaultNormalizedValue = defaultValueNormalized;
    info.flags = flags;
    // A negative tag asks for an automatic id, the current count: with three parameters present,
    // the new one gets id 3.
    info.id = tag >= 0 ? static_cast<ParamID>(tag) : static_cast<ParamID>(getParameterCount());
    info.unitId = unitID;
    return addParameter(info);
}

Parameter* ParameterContainer::getParameterByIndex(int32 index) const {
    if (index < 0 || index >= getParameterCount()) return nullptr;
    return params[static_cast<size_t>(index)];
}

Parameter* ParameterContainer::getParameter(ParamID id) const {
    const auto it = id2index.find(id);
    // Positions in the map stay valid because adding, removing and clearing each update it
    // together with the vector.
    return it == id2index.end() ? nullptr : params[it->second];
}

bool ParameterContainer::removeParameter(ParamID id) {
    const auto it = id2index.find(id);
    if (it == id2index.end()) return false;
    // The pointer is saved first because the erase drops the container's copy, and the release
    // still needs it.
    Parameter* p = params[it->second];
    params.erase(params.begin() + static_cast<std::ptrdiff_t>(it->second));
    p->release();
    // Positions after the removed one moved down: rebuild every lookup.
    rebuildIndex();
    return true;
}

void ParameterContainer::removeAll() {
    for (Parameter* p : params) p->release();
    params.clear();
    id2index.clear();
}

void ParameterContainer::rebuildIndex() {
    id2index.clear();
    // Walks in order, so for a repeated id the last one wins, as in addParameter. After removing
    // position 1 of 4, the old positions 2 and 3 are recorded as 1 and 2.
    for (size_t i = 0; i < params.size(); ++i) id2index[params[i]->getInfo().id] = i;
}

} // namespace Steinberg::Vst
