// NoteExpressionType and its container: the note expressions a controller announces.
#pragma once

#include <vector>

#include "sdk/vst3/helpers/fobject.h"
#include "sdk/vst3/vst3.h"

namespace Steinberg::Vst {

class NoteExpressionType : public FObject {
public:
    NoteExpressionType() = default;
    explicit NoteExpressionType(const NoteExpressionTypeInfo& info) : info(info) {}
    /// Unlike the original helper, `units` lands in the units field (not over the short title).
    NoteExpressionType(NoteExpressionTypeID typeId, const TChar* title, const TChar* shortTitle,
                       const TChar* units, int32 unitId, NoteExpressionValue defaultValue,
                       NoteExpressionValue minimum, NoteExpressionValue maximum, int32 stepCount,
                       int32 flags = 0, int32 precision = 4);

    NoteExpressionTypeInfo& getInfo() { return info; }
    const NoteExpressionTypeInfo& getInfo() const { return info; }

    /// Stepped: the step index; else the normalized value with `precision` decimals.
    tresult getStringByValue(NoteExpressionValue valueNormalized, String128 string) const;
    /// kResultFalse when the text holds no number or the number is out of range.
    tresult getValueByString(const TChar* string, NoteExpressionValue& valueNormalized) const;

    int32 getPrecision() const { return precision; }
    void setPrecision(int32 p) { precision = p; }

private:
    NoteExpressionTypeInfo info{};
    int32 precision = 4;
};

class NoteExpressionTypeContainer : public FObject {
public:
    ~NoteExpressionTypeContainer() override { removeAll(); }

    /// Adopts the type (its creation reference now belongs to the container).
    bool addNoteExpressionType(NoteExpressionType* type);
    bool removeNoteExpressionType(NoteExpressionTypeID typeId);
    void removeAll();
    NoteExpressionType* getNoteExpressionType(NoteExpressionTypeID typeId) const;

    int32 getNoteExpressionCount() const { return static_cast<int32>(types.size()); }
    tresult getNoteExpressionInfo(int32 index, NoteExpressionTypeInfo& info) const;
    tresult getNoteExpressionStringByValue(NoteExpressionTypeID id, NoteExpressionValue v, String128 s) const;
    tresult getNoteExpressionValueByString(NoteExpressionTypeID id, const TChar* s, NoteExpressionValue& v) const;

private:
    std::vector<NoteExpressionType*> types; // each holds one reference
};

} // namespace Steinberg::Vst
