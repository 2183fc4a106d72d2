// Unit and ProgramList: the controller's unit tree and program lists, in the SDK's shape.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sdk/vst3/helpers/fobject.h"
#include "sdk/vst3/vst3.h"

namespace Steinberg::Vst {

class Unit : public FObject {
public:
    /// The default parent is the root unit; the root itself must be given kNoParentUnitId.
    Unit(const TChar* name, UnitID unitId, UnitID parentUnitId = kRootUnitId,
         ProgramListID programListId = kNoProgramListId);
    explicit Unit(const UnitInfo& info) : info(info) {}

    const UnitInfo& getInfo() const { return info; }
    UnitID getID() const { return info.id; }
    void setID(UnitID id) { info.id = id; }
    const TChar* getName() const { return info.name; }
    void setName(const TChar* name);
    ProgramListID getProgramListID() const { return info.programListId; }
    void setProgramListID(ProgramListID id) { info.programListId = id; }

private:
    UnitInfo info{};
};

/// Named programs with per-program attributes. Pitch names are not kept.
class ProgramList : public FObject {
public:
    ProgramList(const TChar* name, ProgramListID listId, UnitID unitId);
    ProgramList(const ProgramList& other); // copies the attributes too

    const ProgramListInfo& getInfo() const { return info; }
    ProgramListID getID() const { return info.id; }
    const TChar* getName() const { return info.name; }
    int32 getCount() const { return info.programCount; }
    UnitID getUnitId() const { return unitId; }

    /// Appends a program; returns its index.
    int32 addProgram(const TChar* name);
    tresult setProgramName(int32 index, const TChar* name);
    tresult getProgramName(int32 index, String128 name) const;
    /// Keeps an existing value for the attribute; true for any index in range.
    bool setProgramInfo(int32 index, const char* attributeId, const TChar* value);
    /// kResultFalse unless the attribute exists and is non-empty.
    tresult getProgramInfo(int32 index, const char* attributeId, String128 value) const;
    tresult hasPitchNames(int32) const { return kResultFalse; }
    tresult getPitchName(int32, int16, String128) const { return kResultFalse; }
    void clearPrograms();

private:
    bool inRange(int32 index) const { return index >= 0 && index < info.programCount; }
    ProgramListInfo info{};
    UnitID unitId = kRootUnitId;
    std::vector<std::u16string> names;
    std::vector<std::map<std::string, std::u16string>> attributes;
};

} // namespace Steinberg::Vst
