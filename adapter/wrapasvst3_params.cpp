// ClapAsVst3: the parameter mapping, units, MIDI mapping and note expressions, and the
// plug-in's edits on their way to the host (edit ring and its drain).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "adapter/host_text.h"
#include "adapter/parameter.h"
#include "adapter/wrapasvst3.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Builds the parameter list the host sees from the plug-in's own parameters and answers the host's
// questions about it. setupParameters fills units, plug-in parameters, MIDI parameters, note
// expressions and the preset selector in that order, and a full rescan runs it again, so the
// methods the host calls take stateMutex before they read those tables. Edits from the audio path
// go the other way: they are pushed into editRing, and drainEditRing later turns their plain
// values into normalized ones and hands them to notices. Preset requests travel apart from the
// ring, through the single slot pendingPreset.
constexpr ParamID kFirstMidiParamId = 0xB00000;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A decimal number at the start of the text (after blanks), in the C notation: sign, digits,
// a point. Infinity and NaN words do not count.
bool startsWithNumber(const char* s) {
    while (isSpace(*s)) ++s;
    // One sign and then one point may precede the digit, so "-.5" counts; "-inf" does not, because
    // an 'i' follows the sign.
    if (*s == '+' || *s == '-') ++s;
    if (*s == '.') ++s;
    return *s >= '0' && *s <= '9';
}

// Only ASCII letters are folded; bytes of multi-byte UTF-8 characters must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text names the value (ignoring case and surrounding blanks) when it is the start of
// the plug-in's name for it, the start of one of that name's words ("fixed" in
// "0 dBFS (fixed, ...)"), or the whole name with more after it.
bool sameLabel(const char* text, const char* named) {
    while (isSpace(*text)) ++text;
    while (isSpace(*named)) ++named;
    size_t n = std::strlen(text);
    while (n > 0 && isSpace(text[n - 1])) --n;
    // Without this test an empty text would match every name, since matchesAt succeeds as soon as
    // n characters are matched.
    if (n == 0 || !*named) return false;
    auto matchesAt = [&](const char* at) {
        size_t i = 0;
        while (i < n && at[i] && lower(text[i]) == lower(at[i])) ++i;
        // The first case is the text used up: "fix" matches "fixed". The second is the name used
        // up, allowed only from its very start: "Sine wave" matches "Sine", but a later word of
        // the name cannot match a longer text this way.
        return i == n || (at == named && at[i] == 0);
    };
    // The cast matters: std::isalnum is undefined for negative values, which UTF-8 bytes become
    // where char is signed.
    auto isAlnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    // A match may start only at the name's beginning or after a character that is not
    // alphanumeric. In "0 dBFS (fixed" the text "fixed" is tried at the 'f' after the bracket,
    // while "BFS" is refused because a 'd' stands before it.
    for (const char* at = named; *at; ++at)
        if ((at == named || !isAlnum(at[-1])) && isAlnum(*at) == isAlnum(*text) && matchesAt(at)) return true;
    return false;
}

} // namespace

// Gives null for an unknown id, which callers must test. The cast is unchecked, so a parameter of
// another class added to the list would break every caller.
Vst3Parameter* ClapAsVst3::vstParameter(ParamID id) const {
    // Every parameter this controller adds is a Vst3Parameter.
    return static_cast<Vst3Parameter*>(parameters.getParameter(id));
}

// ---- building the list ----

int ClapAsVst3::getOrCreateUnitInfo(const char* path) {
    // The map holds single component names, so "Osc" can be found here at once while a path such
    // as "Osc/Filter" goes on to the walk below.
    if (const auto it = modulePathToUnit.find(path); it != modulePathToUnit.end()) return it->second;
    std::string rest(path);
    // An empty path, or one of slashes only, gives npos here, skips the loop and ends in the root
    // unit.
    size_t start = rest.find_first_not_of('/');
    int parent = kRootUnitId;
    while (start != std::string::npos && start < rest.size()) {
        // Each round handles one component and makes it the parent of the next. With only the root
        // present, "Osc/Filter" creates Osc as unit 1 under the root, then Filter as unit 2 under
        // unit 1. A doubled slash yields an empty component, which is skipped.
        const size_t end = rest.find('/', start);
        const std::string component = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!component.empty()) {
            // Components are looked up by their own name: equal names share one unit.
            if (const auto it = modulePathToUnit.find(component); it != modulePathToUnit.end()) {
                parent = it->second;
            } else {
                // The id is the unit count before the new unit is added, so ids equal list
                // positions. That holds only while the root is added first and units are removed
                // all together.
                const int id = getUnitCount();
                String128 name{};
                Clap::utf8_to_utf16l(component.c_str(), name, 128);
                addUnit(new Unit(name, id, parent, kNoProgramListId));
                modulePathToUnit[component] = id;
                parent = id;
            }
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parent;
}

void ClapAsVst3::setupParameters(const clap_plugin_t* p, const clap_plugin_params_t* params) {
    // Without the extension the previous list stays as it was.
    if (!params) return;
    // The map has to go together with the units: an entry left over would give new parameters the
    // id of a unit that no longer exists. No lock is held across the rebuild here, so a caller
    // that can run beside host calls must hold stateMutex.
    modulePathToUnit.clear();
    removeAllUnits();
    removeAllProgramLists();
    addUnit(new Unit(u"Root", kRootUnitId, kNoParentUnitId, kNoProgramListId));

    parameters.removeAll();
    const uint32_t count = params->count(p);
    parameters.init(static_cast<int32>(count));
    const auto resolver = [this](const char* path) { return getOrCreateUnitInfo(path); };
    for (uint32_t i = 0; i < count; ++i) {
        clap_param_info_t info{};
        if (!params->get_info(p, i, &info)) continue; // that parameter is simply missing
        Vst3Parameter* param = Vst3Parameter::create(&info, resolver);
        // The plug-in's own index is kept because it differs from the list position once a
        // get_info has failed: if index 1 fails, index 2 sits at position 1. param_rescan needs it
        // to ask for the same parameter again.
        param->paramIndex = i;
        parameters.addParameter(param);
    }
    // Must follow the loop above: the search for free ids sees only parameters already in the
    // list, so a plug-in parameter added later could collide with a MIDI one.
    if (supportsMidiDialect) addMIDIParameters();
    addNoteExpressionTypes();
    // Comes last for the same reason, and because it attaches its program list to the root unit.
    // It can block for up to two seconds while the preset index completes.
    setupPresets();
}

void ClapAsVst3::addMIDIParameters() {
    channelUnits.clear();
    ParamID next = kFirstMidiParamId;
    // Hands out rising ids and steps over those the plug-in uses. Without a clash, channel 0 takes
    // 0xB00000 to 0xB00081 for its 130 controllers and 0xB00082 for program change, and channel 1
    // starts at 0xB00083.
    const auto freeId = [&] {
        while (parameters.getParameter(next)) ++next;
        return next++;
    };
    for (uint8_t c = 0; c < numMidiChannels && c < 16; ++c) {
        char unitName[32];
        std::snprintf(unitName, sizeof unitName, "MIDI Channel %d", c + 1);
        // This id is used before its unit exists; the unit is added at the end of the round, so
        // nothing in between may add another one.
        const int32 unitId = getUnitCount();
        // VST3 numbers the MIDI controllers 0 to 127, channel aftertouch 128 and pitch bend 129.
        for (uint8_t k = 0; k < 130; ++k) {
            Vst3Parameter* param = Vst3Parameter::create(0, c, k, freeId());
            param->setUnitID(unitId);
            parameters.addParameter(param);
            midiMapping[c][k] = param->getInfo().id;
        }
        // Number 130 is program change. It is left out of midiMapping and reaches the host through
        // the unit's program list instead.
        Vst3Parameter* programChange = Vst3Parameter::create(0, c, 130, freeId());
        programChange->setUnitID(unitId);
        // Pushed once per channel in order, so the position in channelUnits is the channel number
        // that getUnitByBus looks up.
        channelUnits.push_back(unitId);
        parameters.addParameter(programChange);
        // Reusing the parameter's id as the list id keeps list ids distinct, as parameter ids
        // already are; the preset selector does the same.
        const ParamID listId = programChange->getInfo().id;

        auto* list = new ProgramList(u"Program Changes", static_cast<ProgramListID>(listId), unitId);
        for (int i = 1; i <= 128; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "Program %d", i);
            String128 name{};
            Clap::utf8_to_utf16l(text, name, 128);
            list->addProgram(name);
        }
        addProgramList(list);
        String128 name{};
        Clap::utf8_to_utf16l(unitName, name, 128);
        addUnit(new Unit(name, unitId, kRootUnitId, static_cast<ProgramListID>(listId)));
    }
}

void ClapAsVst3::addNoteExpressionTypes() {
    noteExpressions.removeAll();
    static const struct { const char16_t* title; const char16_t* shortTitle; } kTypes[6] = {
        {u"Volume", u"Vol"}, {u"Panorama", u"Pan"}, {u"Tuning", u"Tun"},
        {u"Vibrato", u"Vibr"}, {u"Expression", u"Expr"}, {u"Brightness", u"Brit"},
    };
    // The bit number is also the VST3 type id (volume 0 to brightness 5), so the table's order
    // must not change. A mask of 5 has bits 0 and 2 set and offers Volume and Tuning.
    for (uint32_t bit = 0; bit < 6; ++bit)
        if (noteExpressionMask & (1u << bit))
            noteExpressions.addNoteExpressionType(
                new NoteExpressionType(bit, kTypes[bit].title, kTypes[bit].shortTitle, nullptr, 0, 0.5, 0.0, 1.0, 0));
}

// ---- value texts ----

tresult PLUGIN_API ClapAsVst3::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) {
    // No exception may cross into the host, so a failure such as exhausted memory becomes
    // kResultFalse.
    try {
        std::lock_guard<std::recursive_mutex> lock(stateMutex);
        Vst3Parameter* param = vstParameter(id);
        if (!param || !string) return kResultFalse;
        const double plain = param->asClapValue(valueNormalized);
        char text[128] = {};
        if (param->isPresetSelector && !presetName(plain).empty()) {
            std::snprintf(text, sizeof(text), "%s", presetName(plain).c_str()); // the preset, not its number
        } else if (param->getInfo().flags & ParameterInfo::kIsProgramChange) {
            // Fractions are cut, not rounded: 64.9 shows as 64.
            std::snprintf(text, sizeof(text), "Program %lld", static_cast<long long>(std::trunc(plain)));
        } else if (param->isMidi) {
            std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(std::trunc(plain)));
        } else {
            const clap_plugin_params_t* params = extParams();
            bool ok = false;
            if (params && plug()) {
                auto main = proxy->AlwaysMainThread();
                ok = params->value_to_text(plug(), param->clapId, plain, text, 127);
            }
            // The plug-in is told of 127 bytes only, so this last byte ends the text even if it
            // filled them all.
            text[127] = 0;
            // Reached when the extension or the plug-in is absent as well as when the plug-in
            // refuses the value.
            if (!ok) {
                param->toString(valueNormalized, string); // the plain default text
                return kResultOk;
            }
        }
        Clap::utf8_to_utf16l(text, string, 128);
        return kResultOk;
    } catch (...) {
        return kResultFalse;
    }
}

tresult PLUGIN_API ClapAsVst3::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
    try {
        std::lock_guard<std::recursive_mutex> lock(stateMutex);
        Vst3Parameter* param = vstParameter(id);
        if (!param || !string) return kResultFalse;
        if (param->isMidi) return kResultFalse;
        const std::string text = Clap::utf16_to_utf8(string, 128);
        if (param->isPresetSelector) { // the selector's texts are the presets' names
            const int32 steps = param->getInfo().stepCount;
            // stepCount is one less than the number of presets, hence the inclusive bound. When
            // two presets share a name, the first one wins.
            for (int32 i = 0; i <= steps; ++i)
                if (!text.empty() && presetName(i) == text) {
                    // With five presets there are 4 steps, so index 1 becomes 0.25. A single
                    // preset has no steps and sits at 0, which also avoids dividing by zero.
                    valueNormalized = steps > 0 ? static_cast<double>(i) / steps : 0.0;
                    return kResultOk;
                }
            return kResultFalse;
        }
        const clap_plugin_params_t* params = extParams();
        if (!params || !plug()) return kResultFalse;
        double plain = 0;
        auto main = proxy->AlwaysMainThread();
        if (!params->text_to_value(plug(), param->clapId, text.c_str(), &plain)) return kResultFalse;
        // Has to come before the clamp below, which would let NaN through.
        if (!std::isfinite(plain)) return kResultFalse;
        // A plug-in may answer any text with some value (its number parser reads "abc" as 0):
        // only text that starts with a number, or that the plug-in names the value it read
        // with, is taken as a value.
        if (!startsWithNumber(text.c_str())) {
            // The value is turned back into text and compared. If "abc" was read as 0 and 0 is
            // named "0.0 dB", the text is refused; "off" is accepted when the value read is named
            // "Off".
            char named[128] = {};
            if (!params->value_to_text(plug(), param->clapId, plain, named, 127)) return kResultFalse;
            named[127] = 0;
            if (!sameLabel(text.c_str(), named)) return kResultFalse;
        }
        // A value beyond the parameter's range lands on its nearer end instead of being refused.
        valueNormalized = std::clamp(param->asVst3Value(plain), 0.0, 1.0);
        return kResultOk;
    } catch (...) {
        return kResultFalse;
    }
}

int32 PLUGIN_API ClapAsVst3::getParameterCount() {
    // The base class reads the list that setupParameters empties and refills; the lock keeps the
    // host from seeing it half built. The wrappers below lock for the same reason.
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    return SingleComponentEffect::getParameterCount();
}

tresult PLUGIN_API ClapAsVst3::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    return SingleComponentEffect::getParameterInfo(paramIndex, info);
}

ParamValue PLUGIN_API ClapAsVst3::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    return SingleComponentEffect::normalizedParamToPlain(id, valueNormalized);
}

ParamValue PLUGIN_API ClapAsVst3::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    return SingleComponentEffect::plainParamToNormalized(id, plainValue);
}

ParamValue PLUGIN_API ClapAsVst3::getParamNormalized(ParamID id) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    return SingleComponentEffect::getParamNormalized(id);
}

tresult PLUGIN_API ClapAsVst3::setParamNormalized(ParamID id, ParamValue value) {
    // A NaN stored here would compare unequal even to itself and reach the plug-in as a value.
    if (!std::isfinite(value)) return kResultFalse;
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    return SingleComponentEffect::setParamNormalized(id, value);
}

int32 PLUGIN_API ClapAsVst3::getUnitCount() {
    // getOrCreateUnitInfo and addMIDIParameters call this during a rebuild, possibly with
    // stateMutex already held, which works because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    return SingleComponentEffect::getUnitCount();
}

tresult PLUGIN_API ClapAsVst3::getUnitInfo(int32 unitIndex, UnitInfo& info) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    return SingleComponentEffect::getUnitInfo(unitIndex, info);
}

void ClapAsVst3::syncParameterValuesFromClap() {
    const clap_plugin_params_t* params = extParams();
    if (!params || !plug()) return;
    for (int32 i = 0; i < parameters.getParameterCount(); ++i) {
        auto* param = static_cast<Vst3Parameter*>(parameters.getParameterByIndex(i));
        // These parameters were made by this adapter, so the plug-in has no value to report for
        // them.
        if (param->isMidi || param->isPresetSelector) continue;
        double plain = 0;
        // When the plug-in cannot give a value, the last known one stays.
        if (!params->get_value(plug(), param->clapId, &plain)) continue;
        const double normalized = param->asVst3Value(plain);
        if (normalized != param->getNormalized()) param->setNormalized(normalized);
    }
}

// ---- rescans and flushes ----

void ClapAsVst3::param_rescan(clap_param_rescan_flags flags) {
    // Collects what the host must be told, so that one restartComponent call at the end covers it
    // all.
    int32 restart = (flags & CLAP_PARAM_RESCAN_VALUES) ? kParamValuesChanged : 0;
    const bool all = flags & CLAP_PARAM_RESCAN_ALL;
    const bool info = flags & CLAP_PARAM_RESCAN_INFO;
    if (all) {
        setupParameters(plug(), extParams());
        // MIDI ids are chosen around the plug-in's own ids, so a changed list can move them and
        // the host has to ask for the assignments again.
        restart |= kMidiCCAssignmentChanged;
    }
    if (info) {
        paramsRescanned = true;
        syncParameterValuesFromClap();
        if (const clap_plugin_params_t* params = extParams()) {
            for (int32 i = 0; i < parameters.getParameterCount(); ++i) {
                auto* param = static_cast<Vst3Parameter*>(parameters.getParameterByIndex(i));
                if (param->isMidi || param->isPresetSelector) continue;
                clap_param_info_t clapInfo{};
                // Asks by the plug-in's index, not by the list position i; on failure the old
                // title stays.
                if (params->get_info(plug(), param->paramIndex, &clapInfo))
                    Clap::utf8_to_utf16l(clapInfo.name, param->getInfo().title, 128);
            }
        }
        restart |= kParamValuesChanged | kParamTitlesChanged;
    } else if (all || (flags & CLAP_PARAM_RESCAN_VALUES)) {
        paramsRescanned = true;
        syncParameterValuesFromClap();
    } else {
        return; // text alone, or nothing: the host's cached texts are refreshed on demand
    }
    // Inside setState the host is loading the values itself and reads them afterwards (Ardour
    // does); told again later it would take them for the plug-in's own edits and mark the
    // preset it just loaded as changed. Titles and assignments it cannot know are still told.
    if (loadingState) restart &= ~kParamValuesChanged;
    // May be 0 by now: a rescan of values alone during setState has nothing left to tell.
    if (restart) restartComponent(restart);
}

// Only raises a flag, so the plug-in gets control back at once and no parameter is touched inside
// its call.
void ClapAsVst3::param_request_flush() { flushRequested = true; }

// ---- Clap::IAutomation: audio path writers ----

void ClapAsVst3::onBeginEdit(uint32_t vstId) { editRing.pushBegin(vstId); }
void ClapAsVst3::onPerformEdit(const clap_event_param_value* event) { editRing.pushPerform(*event); }
void ClapAsVst3::onEndEdit(uint32_t vstId) { editRing.pushEnd(vstId); }

void ClapAsVst3::onRequestPresetLoad(uint64_t index) {
    // pendingPreset is -2 while replayed automation is awaited, -1 when nothing waits, and
    // otherwise the index to load. In state -2 the first request is only noted as the current
    // preset, not loaded. Afterwards, with lastPreset at 3, a request for 3 is dropped, 5 is
    // stored, and a 7 arriving before servePresetRequests runs replaces the 5.
    const auto requested = static_cast<int64_t>(index);
    int64_t pending = pendingPreset.load();
    for (;;) {
        if (pending == -2) {
            // A failed exchange puts the current value into pending, so the loop decides afresh,
            // for example when endReplayWindow has just closed the window.
            if (pendingPreset.compare_exchange_weak(pending, -1)) { lastPreset = requested; return; }
        } else if (requested == lastPreset) {
            return;
        } else if (pendingPreset.compare_exchange_weak(pending, requested)) {
            return;
        }
    }
}

// Main thread (or the idle thread standing in for it): into the notices for the host.
void ClapAsVst3::drainEditRing() {
    Clap::EditMessage m;
    while (editRing.pop(m)) {
        switch (m.kind) {
        case Clap::EditMessage::kBegin:
            notices.edit(Clap::HostEdit::kBegin, m.vstId);
            break;
        case Clap::EditMessage::kPerform:
            // The top bit is cleared because VST3 reserves ids from 0x80000000 up for the host:
            // 0x80000005 is looked up as 5. An edit of an id not in the list is dropped.
            if (Vst3Parameter* param = vstParameter(m.event.param_id & 0x7FFFFFFF)) {
                notices.edit(Clap::HostEdit::kPerform, param->getInfo().id, param->asVst3Value(m.event.value));
                if (!param->isPresetSelector) lastPreset = -1; // moved away: a pick of it applies again
            }
            break;
        case Clap::EditMessage::kEnd:
            notices.edit(Clap::HostEdit::kEnd, m.vstId);
            break;
        default:
            break;
        }
    }
}

// ---- units, MIDI mapping and note expressions ----

int32 PLUGIN_API ClapAsVst3::getProgramListCount() {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    // The preset list is not among the base class's lists; it is counted as one extra entry at the
    // end.
    return EditControllerEx1::getProgramListCount() + (presetSelectorId >= 0 ? 1 : 0);
}

tresult PLUGIN_API ClapAsVst3::getProgramListInfo(int32 listIndex, ProgramListInfo& info) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    const int32 own = EditControllerEx1::getProgramListCount();
    if (listIndex >= 0 && listIndex < own) return EditControllerEx1::getProgramListInfo(listIndex, info);
    // With 16 channel lists at 0 to 15, the presets answer at index 16.
    if (listIndex == own && presetSelectorId >= 0) {
        info = {};
        info.id = presetSelectorId;
        Clap::utf8_to_utf16l("Presets", info.name, 128);
        const Vst3Parameter* selector = vstParameter(static_cast<ParamID>(presetSelectorId));
        const bool visible = selector && !(selector->getInfo().flags & ParameterInfo::kIsHidden);
        // A stepCount of 0 alone could not tell one preset from none, so the hidden flag decides:
        // hidden means 0 programs, otherwise 4 steps mean 5.
        info.programCount = visible ? selector->getInfo().stepCount + 1 : 0;
        return kResultOk;
    }
    return kResultFalse;
}

tresult PLUGIN_API ClapAsVst3::getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                            UnitID& unitId) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex); // a full rescan rebuilds the tables read below
    if (type == kEvent && dir == kInput && busIndex == 0 && channel >= 0 &&
        channel < static_cast<int32>(channelUnits.size())) {
        unitId = channelUnits[static_cast<size_t>(channel)];
        return kResultOk;
    }
    return kResultFalse;
}

tresult PLUGIN_API ClapAsVst3::getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber controller,
                                                           ParamID& id) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    // The table below is indexed directly, so this check is what keeps host values inside it.
    if (busIndex != 0 || controller < 0 || controller > 129 || channel < 0 || channel > 15) return kResultFalse;
    id = midiMapping[channel][controller];
    return kResultOk;
}

int32 PLUGIN_API ClapAsVst3::getNoteExpressionCount(int32 busIndex, int16 channel) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    // The same types are offered once, on the first bus and channel; getNoteExpressionInfo refuses
    // all others to match.
    return busIndex == 0 && channel == 0 ? noteExpressions.getNoteExpressionCount() : 0;
}

tresult PLUGIN_API ClapAsVst3::getNoteExpressionInfo(int32 busIndex, int16 channel, int32 index,
                                                     NoteExpressionTypeInfo& info) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    if (busIndex != 0 || channel != 0) return kResultFalse;
    return noteExpressions.getNoteExpressionInfo(index, info);
}

tresult PLUGIN_API ClapAsVst3::getNoteExpressionStringByValue(int32, int16, NoteExpressionTypeID id,
                                                              NoteExpressionValue v, String128 string) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    // Bus and channel are ignored in both text conversions, since the type id alone selects the
    // entry.
    return noteExpressions.getNoteExpressionStringByValue(id, v, string);
}

tresult PLUGIN_API ClapAsVst3::getNoteExpressionValueByString(int32, int16, NoteExpressionTypeID id,
                                                              const TChar* string, NoteExpressionValue& v) {
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    return noteExpressions.getNoteExpressionValueByString(id, string, v);
}
