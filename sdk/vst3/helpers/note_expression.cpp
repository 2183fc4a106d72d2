// NoteExpressionType and NoteExpressionTypeContainer.
#include "sdk/vst3/helpers/note_expression.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "sdk/vst3/helpers/string128.h"

namespace Steinberg::Vst {

NoteExpressionType::NoteExpressionType(NoteExpressionTypeID typeId, const TChar* title, const TChar* shortTitle,
                                       const TChar* units, int32 unitId, NoteExpressionValue defaultValue,
                                       NoteExpressionValue minimum, NoteExpressionValue maximum,
                                       int32 stepCount, int32 flags, int32 p)
    : precision(p) {
    info.typeId = typeId;
    // Null texts are skipped, which leaves those fields as the zeroed info started them.
    if (title) copyTChars(info.title, title);
    if (shortTitle) copyTChars(info.shortTitle, shortTitle);
    if (units) copyTChars(info.units, units);
    info.unitId = unitId;
    info.valueDesc.defaultValue = defaultValue;
    info.valueDesc.minimum = minimum;
    info.valueDesc.maximum = maximum;
    info.valueDesc.stepCount = stepCount;
    info.flags = flags;
}

tresult NoteExpressionType::getStringByValue(NoteExpressionValue v, String128 string) const {
    if (!string) return kResultFalse;
    char text[128];
    const int32 steps = info.valueDesc.stepCount;
    if (steps > 0) {
        // Splits 0..1 into steps + 1 equal bands. With 4 steps, 0.5 gives trunc(2.5) = 2; 1.0
        // gives 5, which the min brings back to the last index, 4.
        const double index = std::min<double>(steps, std::trunc(v * (steps + 1)));
        std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(index));
    } else if (std::snprintf(text, sizeof(text), "%.*f", precision, v) <= 0) {
        // An encoding error or empty output becomes an empty string, so the copy below never reads
        // an unset buffer.
        text[0] = 0;
    }
    asciiToString128(string, text);
    return kResultTrue;
}

namespace {

// Skips leading text that cannot start a number, as the original scanner does.
const char* skipToNumber(const std::string& s) {
    // The result points into s, so it is usable only while that string lives unchanged. Without a
    // number it stops at the terminating zero, and the caller's scan then consumes nothing.
    const char* p = s.c_str();
    while (*p && !((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.')) ++p;
    return p;
}

} // namespace

// Inverse of getStringByValue. Text after the number is ignored, and v is written only on success.
tresult NoteExpressionType::getValueByString(const TChar* string, NoteExpressionValue& v) const {
    std::string text = string128ToAscii(string);
    const int32 steps = info.valueDesc.stepCount;
    if (steps > 0) {
        const char* begin = skipToNumber(text);
        char* end = nullptr;
        const long value = std::strtol(begin, &end, 10);
        if (end == begin || value > steps) return kResultFalse;
        // Index to normalized value: 2 of 4 steps gives 0.5, which getStringByValue turns back
        // into 2.
        v = static_cast<double>(value) / steps;
        return kResultTrue;
    }
    // Done only on this path, since step indices are whole numbers. "0,25" is scanned as 0.25.
    std::replace(text.begin(), text.end(), ',', '.'); // a decimal comma is accepted
    const char* begin = skipToNumber(text);
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin) return kResultFalse; // nothing scanned: no value to report
    // Out-of-range numbers are refused, not clamped; both limits themselves are accepted.
    if (value < info.valueDesc.minimum || value > info.valueDesc.maximum) return kResultFalse;
    v = value;
    return kResultTrue;
}

bool NoteExpressionTypeContainer::addNoteExpressionType(NoteExpressionType* type) {
    if (!type) return false;
    // Stored without addRef: the caller's reference passes to the container, and
    // removeNoteExpressionType or removeAll gives it back. Repeated ids are not checked for.
    types.push_back(type);
    return true;
}

bool NoteExpressionTypeContainer::removeNoteExpressionType(NoteExpressionTypeID typeId) {
    for (auto it = types.begin(); it != types.end(); ++it) {
        // Only the first entry with this id goes; a later duplicate stays and becomes the one
        // lookups find.
        if ((*it)->getInfo().typeId != typeId) continue;
        (*it)->release();
        // Erasing invalidates the iterator, so the loop must be left right after it.
        types.erase(it);
        return true;
    }
    return false;
}

void NoteExpressionTypeContainer::removeAll() {
    for (NoteExpressionType* t : types) t->release();
    types.clear();
}

// Linear search in insertion order, so the oldest of several equal ids wins. The pointer is
// borrowed: no reference is added for the caller.
NoteExpressionType* NoteExpressionTypeContainer::getNoteExpressionType(NoteExpressionTypeID typeId) const {
    for (NoteExpressionType* t : types)
        if (t->getInfo().typeId == typeId) return t;
    return nullptr;
}

tresult NoteExpressionTypeContainer::getNoteExpressionInfo(int32 index, NoteExpressionTypeInfo& info) const {
    // A bad index answers kInvalidArgument, while an unknown id in the two lookups below answers
    // kResultFalse.
    if (index < 0 || index >= getNoteExpressionCount()) return kInvalidArgument;
    info = types[static_cast<size_t>(index)]->getInfo();
    return kResultTrue;
}

tresult NoteExpressionTypeContainer::getNoteExpressionStringByValue(NoteExpressionTypeID id, NoteExpressionValue v,
                                                                    String128 s) const {
    const NoteExpressionType* t = getNoteExpressionType(id);
    return t ? t->getStringByValue(v, s) : kResultFalse;
}

tresult NoteExpressionTypeContainer::getNoteExpressionValueByString(NoteExpressionTypeID id, const TChar* s,
                                                                    NoteExpressionValue& v) const {
    const NoteExpressionType* t = getNoteExpressionType(id);
    return t ? t->getValueByString(s, v) : kResultFalse;
}

} // namespace Steinberg::Vst
