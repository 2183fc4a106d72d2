// Unit and ProgramList.
#include "sdk/vst3/helpers/units.h"

#include "sdk/vst3/helpers/string128.h"

namespace Steinberg::Vst {

// Fills the fixed-size records that describe a unit tree and its program lists. A ProgramList
// keeps two parallel vectors, names and attributes, whose lengths must equal info.programCount.
// addProgram and clearPrograms change all three together, and the indexed methods check the count
// before they touch a vector.
Unit::Unit(const TChar* name, UnitID unitId, UnitID parentUnitId, ProgramListID programListId) {
    info.id = unitId;
    info.parentUnitId = parentUnitId;
    info.programListId = programListId;
    setName(name);
}

void Unit::setName(const TChar* name) { copyTChars(info.name, name); }

ProgramList::ProgramList(const TChar* name, ProgramListID listId, UnitID unit) : unitId(unit) {
    copyTChars(info.name, name);
    info.id = listId;
}

// The base is default-constructed, so the copy takes over none of other's FObject state, only the
// list data.
ProgramList::ProgramList(const ProgramList& other)
    : FObject(), info(other.info), unitId(other.unitId), names(other.names), attributes(other.attributes) {}

int32 ProgramList::addProgram(const TChar* name) {
    ++info.programCount;
    names.emplace_back(name ? name : u"");
    attributes.emplace_back();
    // The count is already raised here, so the first program added returns 0.
    return info.programCount - 1;
}

tresult ProgramList::setProgramName(int32 index, const TChar* name) {
    if (!inRange(index)) return kResultFalse;
    names[static_cast<size_t>(index)] = name ? name : u"";
    return kResultTrue;
}

tresult ProgramList::getProgramName(int32 index, String128 name) const {
    if (!inRange(index) || !name) return kResultFalse;
    copyTChars(name, names[static_cast<size_t>(index)]);
    return kResultTrue;
}

bool ProgramList::setProgramInfo(int32 index, const char* attributeId, const TChar* value) {
    if (!inRange(index) || !attributeId) return false;
    attributes[static_cast<size_t>(index)].emplace(attributeId, value ? value : u"");
    return true;
}

tresult ProgramList::getProgramInfo(int32 index, const char* attributeId, String128 value) const {
    if (!inRange(index) || !attributeId || !value) return kResultFalse;
    const auto& map = attributes[static_cast<size_t>(index)];
    const auto it = map.find(attributeId);
    // A null value was stored as empty text, so it reads back as kResultFalse, just like an absent
    // attribute.
    if (it == map.end() || it->second.empty()) return kResultFalse;
    copyTChars(value, it->second);
    return kResultTrue;
}

void ProgramList::clearPrograms() {
    info.programCount = 0;
    names.clear();
    attributes.clear();
}

} // namespace Steinberg::Vst
