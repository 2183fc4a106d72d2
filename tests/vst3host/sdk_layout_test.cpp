// Guards the project's VST3 declarations against the measured ABI: ids, vtable slots, record layouts
// and constants. Every expected number below is copied from the ABI facts sheet, not from sdk/vst3.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "sdk/vst3/vst3.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Turns binary facts about the declarations into plain values and compares them with literal
// tables. hex16 renders the 16 raw bytes of an id as 32 upper-case hex digits, and slotOf reads a
// vtable position out of a member function pointer; sizes, offsets and constants need no helper.
// Each of the four tests builds its own local Row table and walks it with EXPECT_EQ, adding the
// row's name to the failure message. The tests call nothing through an interface and share no
// state that they modify, so their order does not matter.
std::string hex16(const void* p) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        // Read as unsigned char because plain char is signed on common platforms: a byte such as
        // 0xC0 would turn negative, and the shift below would then index before the start of
        // digits.
        const auto b = static_cast<const unsigned char*>(p)[i];
        // High half first, so the byte 0xC0 becomes "C0" and the text reads in memory order.
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the byte offset of its vtable slot.
template <class M>
long slotOf(M pm) {
    // In this ABI on a 64-bit target, such a pointer is two 8-byte words: the function word and an
    // adjustment of the this pointer. An ABI with another representation and size stops here at
    // compile time instead of yielding meaningless slots.
    static_assert(sizeof(M) == 16);
    long v = 0;
    // Copies just the first word. A member function pointer cannot be cast to an integer, so its
    // bytes are copied, and long must be 8 bytes wide for the whole word to fit.
    std::memcpy(&v, &pm, sizeof v);
    // Undoes the encoding, with 8 bytes for each vtable entry. Slot 5 lies at offset 40 and is
    // stored as 41, and (41 - 1) / 8 gives 5 again. This relies on the form that keeps the virtual
    // marker in the lowest bit of the first word, as on x86-64. For a non-virtual function the
    // word would be a code address, so the result would be a huge number that matches no expected
    // slot.
    return (v - 1) / 8;
}

} // namespace

// A query compares all 16 bytes of an id, so one wrong or swapped byte makes an interface
// impossible to find, although everything still compiles. The expected layout stores the four
// words high byte first: the FUnknown row ends in C000000000000046, which is the words 0xC0000000
// and 0x00000046. On Windows the SDK follows the GUID layout, which orders the first eight bytes
// differently, so this table would not hold there.
TEST(Vst3Ids, EveryInterfaceIdHasTheLinuxByteLayout) {
    struct Row {
        const char* name;
        // A reference, so the row reads the interface's own static id and not a copy of it.
        const FUID& iid;
        // Must be exactly 32 upper-case hex digits, since hex16 produces that form and the
        // comparison is by text.
        const char* bytes;
    };
    // The table is kept by hand: an interface added to the headers is not checked until it gets a
    // row here. Interfaces from nested namespaces appear under their short name in failure
    // messages.
    const Row rows[] = {
        {"FUnknown", FUnknown::iid, "0000000000000000C000000000000046"},
        {"IPluginBase", IPluginBase::iid, "22888DDB156E45AE8358B34808190625"},
        {"IPluginFactory", IPluginFactory::iid, "7A4D811C52114A1FAED9D2EE0B43BF9F"},
        {"IPluginFactory2", IPluginFactory2::iid, "0007B650F24B4C0BA464EDB9F00B2ABB"},
        {"IPluginFactory3", IPluginFactory3::iid, "4555A2ABC1234E579B12291036878931"},
        {"IPluginCompatibility", IPluginCompatibility::iid, "4AFD4B6A35D7C240A5C31414FB7D15E6"},
        {"IBStream", IBStream::iid, "C3BF6EA2309947529B6BF9901EE33E9B"},
        {"ISizeableStream", ISizeableStream::iid, "04F9549EE02F4E6E87E86A8747F4E17F"},
        {"IPlugView", IPlugView::iid, "5BC32507D06049EAA6151B522B755B29"},
        {"IPlugFrame", IPlugFrame::iid, "367FAF01AFA946938D4DA2A0ED0882A3"},
        {"IPlugViewContentScaleSupport", IPlugViewContentScaleSupport::iid, "65ED96908AC445258AADEF7A72EA703F"},
        {"IRunLoop", Linux::IRunLoop::iid, "18C3536697764F1A9C5B83857A871389"},
        {"IEventHandler", Linux::IEventHandler::iid, "561E65C913A0496F813A2C35654D7983"},
        {"ITimerHandler", Linux::ITimerHandler::iid, "10BDD94F41424774821FAD8FECA72CA9"},
        {"IComponent", IComponent::iid, "E831FF31F2D54301928EBBEE25697802"},
        {"IAudioProcessor", IAudioProcessor::iid, "42043F99B7DA453CA569E79D9AAEC33D"},
        {"IAudioPresentationLatency", IAudioPresentationLatency::iid, "309ECE78EB7D4FAE8B2225D909FD08B6"},
        {"IProcessContextRequirements", IProcessContextRequirements::iid, "2A654303EF764E3D95B5FE83730EF6D0"},
        {"IEditController", IEditController::iid, "DCD7BBE37742448DA874AACC979C759E"},
        {"IEditController2", IEditController2::iid, "7F4EFE59F3204967AC27A3AEAFB63038"},
        {"IEditControllerHostEditing", IEditControllerHostEditing::iid, "C127120870594098B9DD34B36BB0195E"},
        {"IMidiMapping", IMidiMapping::iid, "DF0FF9F749B74669B63AB7327ADBF5E5"},
        {"IMidiLearn", IMidiLearn::iid, "6B2449CC419740B5AB3C79DAC5FE5C86"},
        {"INoteExpressionController", INoteExpressionController::iid, "B7F8F85941234872911695814F3721A3"},
        {"IKeyswitchController", IKeyswitchController::iid, "1F2F76D3BFFB4B96B99527A55EBCCEF4"},
        {"INoteExpressionPhysicalUIMapping", INoteExpressionPhysicalUIMapping::iid, "B03078FF94D24AC890CCD303D4133324"},
        {"IComponentHandler", IComponentHandler::iid, "93A0BEA30BD045DB8E890B0CC1E46AC6"},
        {"IComponentHandler2", IComponentHandler2::iid, "F040B4B3A36045ECABCDC045B4D5A2CC"},
        {"IComponentHandler3", IComponentHandler3::iid, "69F11617D26B400DA4B6B9647B6EBBAB"},
        {"IComponentHandlerBusActivation", IComponentHandlerBusActivation::iid, "067D02C15B4E274DA92D90FD6EAF7240"},
        {"IProgress", IProgress::iid, "00C9DC5B9D90425491A388C8B4E91B69"},
        {"IComponentHandlerSystemTime", IComponentHandlerSystemTime::iid, "F9E53056D1554CD5B7695E1B7B0F7745"},
        {"IContextMenu", IContextMenu::iid, "2E93C8630C9C458897DBECF5AD17817D"},
        {"IContextMenuTarget", IContextMenuTarget::iid, "3CDF2E7585D34144BF86D36BD7C4894D"},
        {"IUnitInfo", IUnitInfo::iid, "3D4BD6B5913A4FD2A886E768A5EB92C1"},
        {"IUnitHandler", IUnitHandler::iid, "4B5147F84654486B8DAB30BA163A3C56"},
        {"IUnitHandler2", IUnitHandler2::iid, "F89F8CDF699E4BA596AAC9A481452B01"},
        {"IProgramListData", IProgramListData::iid, "8683B01F7B354F70A2651DEC353AF4FF"},
        {"IUnitData", IUnitData::iid, "6C389611D391455DB870B83394A0EFDD"},
        {"IHostApplication", IHostApplication::iid, "58E595CCDB2D49698B6AAF8C36A664E5"},
        {"IPlugInterfaceSupport", IPlugInterfaceSupport::iid, "4FB58B9E9EAA4E0FAB361C1CCCB56FEA"},
        {"IVst3ToVst2Wrapper", IVst3ToVst2Wrapper::iid, "29633AEC1D1C47E2BB85B97BD36EAC61"},
        {"IVst3ToAUWrapper", IVst3ToAUWrapper::iid, "A3B8C6C5C0954688B0916F0BB697AA44"},
        {"IVst3ToAAXWrapper", IVst3ToAAXWrapper::iid, "6D319DC660C56242B32C951B93BEF4C6"},
        {"IVst3WrapperMPESupport", IVst3WrapperMPESupport::iid, "4414906742CF4BF98800B750F7359FE3"},
        {"IAttributeList", IAttributeList::iid, "1E5F0AEBCC7F4533A254401138AD5EE4"},
        {"IStreamAttributes", IStreamAttributes::iid, "D6CE2FFCEFAF4B8C9E74F1BB12DA44B4"},
        {"IMessage", IMessage::iid, "936F033BC6C047DBBB0882F813C1E613"},
        {"IConnectionPoint", IConnectionPoint::iid, "70A4156F6E6E4026989148BFAA60D8D1"},
        {"IInfoListener", ChannelContext::IInfoListener::iid, "0F1947818D984ADABBA0C1EFC011D8D0"},
        {"IParameterChanges", IParameterChanges::iid, "A47796630BB64A56B44384A8466FEB9D"},
        {"IParamValueQueue", IParamValueQueue::iid, "01263A18ED074F6F98C9D3564686F9BA"},
        {"IEventList", IEventList::iid, "3A2C4214346349FEB2C4F397B9695A44"},
        {"IParameterFinder", IParameterFinder::iid, "0F618302215D4587A512073C77B9D383"},
        {"IPrefetchableSupport", IPrefetchableSupport::iid, "8AE54FDAE93046B9A28555BCDC98E21E"},
        {"IAutomationState", IAutomationState::iid, "B4E8287F1BB346AA83A4666768937BAB"},
        {"IRemapParamID", IRemapParamID::iid, "2B88021E6286B646B49DF76A5663061C"},
        {"IParameterFunctionName", IParameterFunctionName::iid, "6D21E1DC91199D4BA2A02FEF6C1AE55C"},
        {"IMainFactory", ARA::IMainFactory::iid, "DB2A1669FAFD42A5A82F864F7B6872EA"},
        {"IPlugInEntryPoint", ARA::IPlugInEntryPoint::iid, "12814E54A1CE407682B9681316950BD6"},
        {"IPlugInEntryPoint2", ARA::IPlugInEntryPoint2::iid, "CD9A5913C9EB46D796CA53ADD1DB89F5"},
        {"IGainReductionInfo", Presonus::IGainReductionInfo::iid, "8E3C292C95924F9DB2590B1E100E4198"},
    };
    // hex16 returns a std::string, so the comparison with the literal is by content and not by
    // address. EXPECT lets the loop go on after a mismatch, so one run lists all the wrong ids.
    for (const Row& r : rows) EXPECT_EQ(hex16(r.iid.data), r.bytes) << r.name;
}

// A caller in another binary reaches a method by its position in the vtable and not by its name,
// so reordering declarations or inserting a virtual method would silently make it call something
// else. Slots 0 to 2 belong to FUnknown, which is why the first method of an interface derived
// directly from it is expected at 3. IPluginBase adds slots 3 and 4, so IComponent and
// IEditController start at 5. The numbered successors differ: IPluginFactory2 continues its
// predecessor's table at 7, while IEditController2 starts again at 3.
TEST(Vst3Slots, EveryMethodSitsInItsMeasuredSlot) {
    struct Row {
        const char* name;
        // Computed by slotOf from the declaration; the literal to compare it with is the next
        // field.
        long slot;
        long expected;
    };
// Builds the row from the names themselves, so label and method cannot drift apart: SLOT(IBStream,
// seek, 5) gives the label "IBStream::seek" and the slot of &IBStream::seek. A qualified interface
// such as Linux::IRunLoop works as well. The method name must not be overloaded, because &I::m
// would then be ambiguous and slotOf could not deduce its type. The macro is removed again right
// after the table.
#define SLOT(I, m, n) Row{#I "::" #m, slotOf(&I::m), n}
    // As a worked row, IComponent::getBusCount is expected in slot 7: its offset is 7 * 8 = 56,
    // the pointer holds 57, and slotOf returns (57 - 1) / 8 = 7. Rows of one interface follow its
    // declaration order, so a gap in the numbers would point to a method without a row. Only the
    // position is compared; parameter and return types play no part in it.
    const Row rows[] = {
        SLOT(FUnknown, queryInterface, 0), SLOT(FUnknown, addRef, 1), SLOT(FUnknown, release, 2),
        SLOT(IPluginBase, initialize, 3), SLOT(IPluginBase, terminate, 4),
        SLOT(IPluginFactory, getFactoryInfo, 3), SLOT(IPluginFactory, countClasses, 4),
        SLOT(IPluginFactory, getClassInfo, 5), SLOT(IPluginFactory, createInstance, 6),
        SLOT(IPluginFactory2, getClassInfo2, 7), SLOT(IPluginFactory3, getClassInfoUnicode, 8),
        SLOT(IPluginFactory3, setHostContext, 9),
        SLOT(IPluginCompatibility, getCompatibilityJSON, 3),
        SLOT(IBStream, read, 3), SLOT(IBStream, write, 4), SLOT(IBStream, seek, 5), SLOT(IBStream, tell, 6),
        SLOT(ISizeableStream, getStreamSize, 3), SLOT(ISizeableStream, setStreamSize, 4),
        SLOT(IComponent, getControllerClassId, 5), SLOT(IComponent, setIoMode, 6),
        SLOT(IComponent, getBusCount, 7), SLOT(IComponent, getBusInfo, 8), SLOT(IComponent, getRoutingInfo, 9),
        SLOT(IComponent, activateBus, 10), SLOT(IComponent, setActive, 11), SLOT(IComponent, setState, 12),
        SLOT(IComponent, getState, 13),
        SLOT(IAudioProcessor, setBusArrangements, 3), SLOT(IAudioProcessor, getBusArrangement, 4),
        SLOT(IAudioProcessor, canProcessSampleSize, 5), SLOT(IAudioProcessor, getLatencySamples, 6),
        SLOT(IAudioProcessor, setupProcessing, 7), SLOT(IAudioProcessor, setProcessing, 8),
        SLOT(IAudioProcessor, process, 9), SLOT(IAudioProcessor, getTailSamples, 10),
        SLOT(IAudioPresentationLatency, setAudioPresentationLatencySamples, 3),
        SLOT(IProcessContextRequirements, getProcessContextRequirements, 3),
        SLOT(IParameterChanges, getParameterCount, 3), SLOT(IParameterChanges, getParameterData, 4),
        SLOT(IParameterChanges, addParameterData, 5),
        SLOT(IParamValueQueue, getParameterId, 3), SLOT(IParamValueQueue, getPointCount, 4),
        SLOT(IParamValueQueue, getPoint, 5), SLOT(IParamValueQueue, addPoint, 6),
        SLOT(IEventList, getEventCount, 3), SLOT(IEventList, getEvent, 4), SLOT(IEventList, addEvent, 5),
        SLOT(IEditController, setComponentState, 5), SLOT(IEditController, setEditorState, 6),
        SLOT(IEditController, getEditorState, 7), SLOT(IEditController, getParameterCount, 8),
        SLOT(IEditController, getParameterInfo, 9), SLOT(IEditController, getParamStringByValue, 10),
        SLOT(IEditController, getParamValueByString, 11), SLOT(IEditController, normalizedParamToPlain, 12),
        SLOT(IEditController, plainParamToNormalized, 13), SLOT(IEditController, getParamNormalized, 14),
        SLOT(IEditController, setParamNormalized, 15), SLOT(IEditController, setComponentHandler, 16),
        SLOT(IEditController, createView, 17),
        SLOT(IEditController2, setKnobMode, 3), SLOT(IEditController2, openHelp, 4),
        SLOT(IEditController2, openAboutBox, 5),
        SLOT(IEditControllerHostEditing, beginEditFromHost, 3), SLOT(IEditControllerHostEditing, endEditFromHost, 4),
        SLOT(IMidiMapping, getMidiControllerAssignment, 3), SLOT(IMidiLearn, onLiveMIDIControllerInput, 3),
        SLOT(INoteExpressionController, getNoteExpressionCount, 3),
        SLOT(INoteExpressionController, getNoteExpressionInfo, 4),
        SLOT(INoteExpressionController, getNoteExpressionStringByValue, 5),
        SLOT(INoteExpressionController, getNoteExpressionValueByString, 6),
        SLOT(IKeyswitchController, getKeyswitchCount, 3), SLOT(IKeyswitchController, getKeyswitchInfo, 4),
        SLOT(INoteExpressionPhysicalUIMapping, getPhysicalUIMapping, 3),
        SLOT(IComponentHandler, beginEdit, 3), SLOT(IComponentHandler, performEdit, 4),
        SLOT(IComponentHandler, endEdit, 5), SLOT(IComponentHandler, restartComponent, 6),
        SLOT(IComponentHandler2, setDirty, 3), SLOT(IComponentHandler2, requestOpenEditor, 4),
        SLOT(IComponentHandler2, startGroupEdit, 5), SLOT(IComponentHandler2, finishGroupEdit, 6),
        SLOT(IComponentHandler3, createContextMenu, 3),
        SLOT(IComponentHandlerBusActivation, requestBusActivation, 3),
        SLOT(IProgress, start, 3), SLOT(IProgress, update, 4), SLOT(IProgress, finish, 5),
        SLOT(IComponentHandlerSystemTime, getSystemTime, 3),
        SLOT(IContextMenu, getItemCount, 3), SLOT(IContextMenu, getItem, 4), SLOT(IContextMenu, addItem, 5),
        SLOT(IContextMenu, removeItem, 6), SLOT(IContextMenu, popup, 7),
        SLOT(IContextMenuTarget, executeMenuItem, 3),
        SLOT(IUnitInfo, getUnitCount, 3), SLOT(IUnitInfo, getUnitInfo, 4), SLOT(IUnitInfo, getProgramListCount, 5),
        SLOT(IUnitInfo, getProgramListInfo, 6), SLOT(IUnitInfo, getProgramName, 7),
        SLOT(IUnitInfo, getProgramInfo, 8), SLOT(IUnitInfo, hasProgramPitchNames, 9),
        SLOT(IUnitInfo, getProgramPitchName, 10), SLOT(IUnitInfo, getSelectedUnit, 11),
        SLOT(IUnitInfo, selectUnit, 12), SLOT(IUnitInfo, getUnitByBus, 13), SLOT(IUnitInfo, setUnitProgramData, 14),
        SLOT(IUnitHandler, notifyUnitSelection, 3), SLOT(IUnitHandler, notifyProgramListChange, 4),
        SLOT(IUnitHandler2, notifyUnitByBusChange, 3),
        SLOT(IProgramListData, programDataSupported, 3), SLOT(IProgramListData, getProgramData, 4),
        SLOT(IProgramListData, setProgramData, 5),
        SLOT(IUnitData, unitDataSupported, 3), SLOT(IUnitData, getUnitData, 4), SLOT(IUnitData, setUnitData, 5),
        SLOT(IHostApplication, getName, 3), SLOT(IHostApplication, createInstance, 4),
        SLOT(IPlugInterfaceSupport, isPlugInterfaceSupported, 3),
        SLOT(IVst3WrapperMPESupport, enableMPEInputProcessing, 3),
        SLOT(IVst3WrapperMPESupport, setMPEInputDeviceSettings, 4),
        SLOT(IAttributeList, setInt, 3), SLOT(IAttributeList, getInt, 4), SLOT(IAttributeList, setFloat, 5),
        SLOT(IAttributeList, getFloat, 6), SLOT(IAttributeList, setString, 7), SLOT(IAttributeList, getString, 8),
        SLOT(IAttributeList, setBinary, 9), SLOT(IAttributeList, getBinary, 10),
        SLOT(IStreamAttributes, getFileName, 3), SLOT(IStreamAttributes, getAttributes, 4),
        SLOT(IMessage, getMessageID, 3), SLOT(IMessage, setMessageID, 4), SLOT(IMessage, getAttributes, 5),
        SLOT(IConnectionPoint, connect, 3), SLOT(IConnectionPoint, disconnect, 4), SLOT(IConnectionPoint, notify, 5),
        SLOT(ChannelContext::IInfoListener, setChannelContextInfos, 3),
        SLOT(IPlugView, isPlatformTypeSupported, 3), SLOT(IPlugView, attached, 4), SLOT(IPlugView, removed, 5),
        SLOT(IPlugView, onWheel, 6), SLOT(IPlugView, onKeyDown, 7), SLOT(IPlugView, onKeyUp, 8),
        SLOT(IPlugView, getSize, 9), SLOT(IPlugView, onSize, 10), SLOT(IPlugView, onFocus, 11),
        SLOT(IPlugView, setFrame, 12), SLOT(IPlugView, canResize, 13), SLOT(IPlugView, checkSizeConstraint, 14),
        SLOT(IPlugFrame, resizeView, 3),
        SLOT(IPlugViewContentScaleSupport, setContentScaleFactor, 3),
        SLOT(IParameterFinder, findParameter, 3),
        SLOT(Linux::IRunLoop, registerEventHandler, 3), SLOT(Linux::IRunLoop, unregisterEventHandler, 4),
        SLOT(Linux::IRunLoop, registerTimer, 5), SLOT(Linux::IRunLoop, unregisterTimer, 6),
        SLOT(Linux::IEventHandler, onFDIsSet, 3), SLOT(Linux::ITimerHandler, onTimer, 3),
        SLOT(IPrefetchableSupport, getPrefetchableSupport, 3), SLOT(IAutomationState, setAutomationState, 3),
        SLOT(IRemapParamID, getCompatibleParamID, 3),
        SLOT(IParameterFunctionName, getParameterIDFromFunctionName, 3),
        SLOT(ARA::IMainFactory, getFactory, 3), SLOT(ARA::IPlugInEntryPoint, getFactory, 3),
        SLOT(ARA::IPlugInEntryPoint, bindToDocumentController, 4),
        SLOT(ARA::IPlugInEntryPoint2, bindToDocumentControllerWithRoles, 3),
        SLOT(Presonus::IGainReductionInfo, getGainReductionValueInDb, 3),
    };
#undef SLOT
    // The pattern of failures helps to find the cause. Two swapped methods give two mismatches,
    // while a virtual method inserted too early shifts each later method of that interface, and of
    // those derived from it, by one.
    for (const Row& r : rows) EXPECT_EQ(r.slot, r.expected) << r.name;
}

// These records cross the binary boundary as raw memory, so both sides must agree on each offset
// and on the total size. A size alone could hide two fields that changed places, and offsets alone
// could hide a missing tail, so most larger records are checked both ways. Alignment has its own
// row because it decides the padding when a record is embedded in another or stored in an array.
TEST(Vst3Records, SizesAlignmentsAndOffsetsMatchTheMeasurement) {
    struct Row {
        const char* name;
        size_t got;
        size_t expected;
    };
// Expands to two rows joined by a comma, so it works only inside a braced list. sizeof includes
// the padding at the end of the record, and alignof is checked separately because a packing change
// can alter it while the size stays the same.
#define SIZE(T, s, a) Row{#T " size", sizeof(T), s}, Row{#T " align", alignof(T), a}
// The label takes the form "BusInfo.name". offsetof needs the field's real name, so renaming a
// field breaks the build here and does not go unnoticed.
#define OFF(T, f, o) Row{#T "." #f, offsetof(T, f), o}
    // The numbers follow from field widths plus padding. PFactoryInfo is 64 + 256 + 128 bytes of
    // text and 4 of flags, 452 in all. ProcessSetup has three 4-byte fields ending at 12, then 4
    // bytes of padding so that sampleRate starts at 16. Both channel pointers of AudioBusBuffers
    // share offset 16, as do the Event payloads at 24, because they are union members. Event is 24
    // + 24 = 48, its largest payload being NoteExpressionTextEvent. The last row expects 8 bytes:
    // an interface holds one vtable pointer and no data.
    const Row rows[] = {
        SIZE(PFactoryInfo, 452, 4), OFF(PFactoryInfo, vendor, 0), OFF(PFactoryInfo, url, 64),
        OFF(PFactoryInfo, email, 320), OFF(PFactoryInfo, flags, 448),
        SIZE(PClassInfo, 116, 4), OFF(PClassInfo, cid, 0), OFF(PClassInfo, cardinality, 16),
        OFF(PClassInfo, category, 20), OFF(PClassInfo, name, 52),
        SIZE(PClassInfo2, 440, 4), OFF(PClassInfo2, classFlags, 116), OFF(PClassInfo2, subCategories, 120),
        OFF(PClassInfo2, vendor, 248), OFF(PClassInfo2, version, 312), OFF(PClassInfo2, sdkVersion, 376),
        SIZE(PClassInfoW, 696, 4), OFF(PClassInfoW, category, 20), OFF(PClassInfoW, name, 52),
        OFF(PClassInfoW, classFlags, 180), OFF(PClassInfoW, subCategories, 184), OFF(PClassInfoW, vendor, 312),
        OFF(PClassInfoW, version, 440), OFF(PClassInfoW, sdkVersion, 568),
        SIZE(BusInfo, 276, 4), OFF(BusInfo, mediaType, 0), OFF(BusInfo, direction, 4),
        OFF(BusInfo, channelCount, 8), OFF(BusInfo, name, 12), OFF(BusInfo, busType, 268), OFF(BusInfo, flags, 272),
        SIZE(RoutingInfo, 12, 4), OFF(RoutingInfo, busIndex, 4), OFF(RoutingInfo, channel, 8),
        SIZE(ProcessSetup, 24, 8), OFF(ProcessSetup, symbolicSampleSize, 4), OFF(ProcessSetup, maxSamplesPerBlock, 8),
        OFF(ProcessSetup, sampleRate, 16),
        SIZE(AudioBusBuffers, 24, 8), OFF(AudioBusBuffers, silenceFlags, 8),
        OFF(AudioBusBuffers, channelBuffers32, 16), OFF(AudioBusBuffers, channelBuffers64, 16),
        SIZE(ProcessData, 80, 8), OFF(ProcessData, numSamples, 8), OFF(ProcessData, numInputs, 12),
        OFF(ProcessData, numOutputs, 16), OFF(ProcessData, inputs, 24), OFF(ProcessData, outputs, 32),
        OFF(ProcessData, inputParameterChanges, 40), OFF(ProcessData, outputParameterChanges, 48),
        OFF(ProcessData, inputEvents, 56), OFF(ProcessData, outputEvents, 64), OFF(ProcessData, processContext, 72),
        SIZE(ProcessContext, 112, 8), OFF(ProcessContext, sampleRate, 8), OFF(ProcessContext, projectTimeSamples, 16),
        OFF(ProcessContext, systemTime, 24), OFF(ProcessContext, continousTimeSamples, 32),
        OFF(ProcessContext, projectTimeMusic, 40), OFF(ProcessContext, barPositionMusic, 48),
        OFF(ProcessContext, cycleStartMusic, 56), OFF(ProcessContext, cycleEndMusic, 64),
        OFF(ProcessContext, tempo, 72), OFF(ProcessContext, timeSigNumerator, 80),
        OFF(ProcessContext, timeSigDenominator, 84), OFF(ProcessContext, chord, 88),
        OFF(ProcessContext, smpteOffsetSubframes, 92), OFF(ProcessContext, frameRate, 96),
        OFF(ProcessContext, samplesToNextClock, 104),
        SIZE(FrameRate, 8, 4), SIZE(Chord, 4, 2), OFF(Chord, rootNote, 1), OFF(Chord, chordMask, 2),
        SIZE(Event, 48, 8), OFF(Event, sampleOffset, 4), OFF(Event, ppqPosition, 8), OFF(Event, flags, 16),
        OFF(Event, type, 18), OFF(Event, noteOn, 24), OFF(Event, noteExpressionText, 24), OFF(Event, midiCCOut, 24),
        SIZE(NoteOnEvent, 20, 4), OFF(NoteOnEvent, tuning, 4), OFF(NoteOnEvent, velocity, 8),
        OFF(NoteOnEvent, length, 12), OFF(NoteOnEvent, noteId, 16),
        SIZE(NoteOffEvent, 16, 4), OFF(NoteOffEvent, velocity, 4), OFF(NoteOffEvent, noteId, 8),
        OFF(NoteOffEvent, tuning, 12),
        SIZE(DataEvent, 16, 8), OFF(DataEvent, bytes, 8),
        SIZE(PolyPressureEvent, 12, 4), OFF(PolyPressureEvent, noteId, 8),
        SIZE(NoteExpressionValueEvent, 16, 8), OFF(NoteExpressionValueEvent, value, 8),
        SIZE(NoteExpressionTextEvent, 24, 8), OFF(NoteExpressionTextEvent, textLen, 8),
        OFF(NoteExpressionTextEvent, text, 16),
        SIZE(ChordEvent, 16, 8), OFF(ChordEvent, textLen, 6), OFF(ChordEvent, text, 8),
        SIZE(ScaleEvent, 16, 8), OFF(ScaleEvent, textLen, 4), OFF(ScaleEvent, text, 8),
        SIZE(LegacyMIDICCOutEvent, 4, 1), OFF(LegacyMIDICCOutEvent, value2, 3),
        SIZE(ParameterInfo, 792, 8), OFF(ParameterInfo, title, 4), OFF(ParameterInfo, shortTitle, 260),
        OFF(ParameterInfo, units, 516), OFF(ParameterInfo, stepCount, 772),
        OFF(ParameterInfo, defaultNormalizedValue, 776), OFF(ParameterInfo, unitId, 784), OFF(ParameterInfo, flags, 788),
        SIZE(NoteExpressionTypeInfo, 816, 8), OFF(NoteExpressionTypeInfo, units, 516),
        OFF(NoteExpressionTypeInfo, unitId, 772), OFF(NoteExpressionTypeInfo, valueDesc, 776),
        OFF(NoteExpressionTypeInfo, associatedParameterId, 808), OFF(NoteExpressionTypeInfo, flags, 812),
        SIZE(NoteExpressionValueDescription, 32, 8), OFF(NoteExpressionValueDescription, stepCount, 24),
        SIZE(KeyswitchInfo, 536, 4), OFF(KeyswitchInfo, keyswitchMin, 516), OFF(KeyswitchInfo, flags, 532),
        SIZE(PhysicalUIMap, 8, 4), SIZE(PhysicalUIMapList, 16, 8), OFF(PhysicalUIMapList, map, 8),
        SIZE(IContextMenuItem, 264, 4), OFF(IContextMenuItem, tag, 256), OFF(IContextMenuItem, flags, 260),
        SIZE(UnitInfo, 268, 4), OFF(UnitInfo, parentUnitId, 4), OFF(UnitInfo, name, 8),
        OFF(UnitInfo, programListId, 264),
        SIZE(ProgramListInfo, 264, 4), OFF(ProgramListInfo, name, 4), OFF(ProgramListInfo, programCount, 260),
        SIZE(ViewRect, 16, 4), OFF(ViewRect, top, 4), OFF(ViewRect, right, 8), OFF(ViewRect, bottom, 12),
        Row{"String128", sizeof(String128), 256}, Row{"TBool", sizeof(TBool), 1},
        Row{"interface object", sizeof(IComponent), 8},
    };
#undef SIZE
#undef OFF
    // A field of the wrong width usually moves those behind it too, so the first failing offset of
    // a record is the place to start looking.
    for (const Row& r : rows) EXPECT_EQ(r.got, r.expected) << r.name;
}

// Constants travel as bare numbers between separately built modules, so a changed value compiles
// without complaint and is simply misread on the other side. The table is a selection and not a
// full list: it takes samples from the result codes, flags, ids and speaker masks.
TEST(Vst3Constants, ValuesMatchTheMeasurement) {
    struct Row {
        const char* name;
        // Signed and 64 bits wide, so that -1 and 0xFFFFFFFF remain different values. In 32 bits
        // kNoInterface and kInfiniteTail would have the same bit pattern, and a mistake in
        // signedness would pass. The largest speaker mask here, 0x1800000000000000, still fits
        // below the sign bit.
        long long got;
        long long expected;
    };
    // kResultOk and kResultTrue are both 0 and kResultFalse is 1, so a result must be compared by
    // name and not used as a bool. The group flags are pairs of bits: 10 is 8 + 2 and 17 is 16 +
    // 1. A speaker arrangement has one bit for each speaker, so the channel count is the number of
    // set bits: 0x2D63F has 1 + 3 + 2 + 2 + 4 = 12. A speaker's index is the number of set bits
    // below its own: in 0x3F, R at bit 1 has index 1 and Ls at bit 4 has index 4.
    const Row rows[] = {
        {"kNoInterface", kNoInterface, -1}, {"kResultOk", kResultOk, 0}, {"kResultTrue", kResultTrue, 0},
        {"kResultFalse", kResultFalse, 1}, {"kInvalidArgument", kInvalidArgument, 2},
        {"kNotImplemented", kNotImplemented, 3}, {"kInternalError", kInternalError, 4},
        {"kNotInitialized", kNotInitialized, 5}, {"kOutOfMemory", kOutOfMemory, 6},
        {"kUnicode", PFactoryInfo::kUnicode, 16}, {"kManyInstances", PClassInfo::kManyInstances, 0x7FFFFFFF},
        {"kComponentNonDiscardable", PFactoryInfo::kComponentNonDiscardable, 8},
        {"kDefaultActive", BusInfo::kDefaultActive, 1}, {"kIsControlVoltage", BusInfo::kIsControlVoltage, 2},
        {"kSample64", kSample64, 1}, {"kOffline", kOffline, 2}, {"kInfiniteTail", kInfiniteTail, 0xFFFFFFFFll},
        {"kPlaying", ProcessContext::kPlaying, 2}, {"kContTimeValid", ProcessContext::kContTimeValid, 131072},
        {"kTempoValid", ProcessContext::kTempoValid, 1024}, {"kChordValid", ProcessContext::kChordValid, 262144},
        {"kClockValid", ProcessContext::kClockValid, 32768}, {"kBarPositionValid", ProcessContext::kBarPositionValid, 2048},
        {"kNeedTransportState", IProcessContextRequirements::kNeedTransportState, 1024},
        {"kNeedFrameRate", IProcessContextRequirements::kNeedFrameRate, 512},
        {"kLegacyMIDICCOutEvent", Event::kLegacyMIDICCOutEvent, 65535}, {"kScaleEvent", Event::kScaleEvent, 7},
        {"kCanAutomate", ParameterInfo::kCanAutomate, 1}, {"kIsList", ParameterInfo::kIsList, 8},
        {"kIsHidden", ParameterInfo::kIsHidden, 16}, {"kIsProgramChange", ParameterInfo::kIsProgramChange, 32768},
        {"kIsBypass", ParameterInfo::kIsBypass, 65536}, {"kNoParamId", kNoParamId, 0xFFFFFFFFll},
        {"kLatencyChanged", kLatencyChanged, 8}, {"kParamIDMappingChanged", kParamIDMappingChanged, 2048},
        {"kMidiCCAssignmentChanged", kMidiCCAssignmentChanged, 32}, {"kIoTitlesChanged", kIoTitlesChanged, 128},
        {"kIsGroupStart", IContextMenuItem::kIsGroupStart, 10}, {"kIsGroupEnd", IContextMenuItem::kIsGroupEnd, 17},
        {"kNoProgramListId", kNoProgramListId, -1}, {"kNoParentUnitId", kNoParentUnitId, -1},
        {"kCustomStart", kCustomStart, 100000}, {"kAssociatedParameterIDValid", NoteExpressionTypeInfo::kAssociatedParameterIDValid, 8},
        {"kCtrlProgramChange", kCtrlProgramChange, 130}, {"kCtrlQuarterFrame", kCtrlQuarterFrame, 132},
        {"kControlKey", kControlKey, 8},
        {"SpeakerArr::kMono", static_cast<long long>(SpeakerArr::kMono), 0x80000},
        {"SpeakerArr::kStereo", static_cast<long long>(SpeakerArr::kStereo), 0x3},
        {"SpeakerArr::k51", static_cast<long long>(SpeakerArr::k51), 0x3F},
        {"SpeakerArr::k61Music", static_cast<long long>(SpeakerArr::k61Music), 0x63B},
        {"SpeakerArr::k80Music", static_cast<long long>(SpeakerArr::k80Music), 0x737},
        {"SpeakerArr::k81Cine", static_cast<long long>(SpeakerArr::k81Cine), 0x1FF},
        {"SpeakerArr::k71_2", static_cast<long long>(SpeakerArr::k71_2), 0x300063F},
        {"SpeakerArr::k71_4", static_cast<long long>(SpeakerArr::k71_4), 0x2D63F},
        {"SpeakerArr::k51_2", static_cast<long long>(SpeakerArr::k51_2), 0x503F},
        {"SpeakerArr::kStereoWide", static_cast<long long>(SpeakerArr::kStereoWide), 0x1800000000000000ll},
        {"SpeakerArr::kAmbi1stOrderACN", static_cast<long long>(SpeakerArr::kAmbi1stOrderACN), 0xF00000},
        {"kSpeakerACN4", static_cast<long long>(kSpeakerACN4), 0x4000000000ll},
        {"kSpeakerPr", static_cast<long long>(kSpeakerPr), 0x100000000ll},
        {"channels of 7.1.4", SpeakerArr::getChannelCount(SpeakerArr::k71_4), 12},
        {"index of R in 5.1", SpeakerArr::getSpeakerIndex(kSpeakerR, SpeakerArr::k51), 1},
        {"index of Ls in 5.1", SpeakerArr::getSpeakerIndex(kSpeakerLs, SpeakerArr::k51), 4},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.expected) << r.name;
    // Text constants cannot go into the numeric table. EXPECT_STREQ compares the characters, which
    // is what matters when the strings come from different modules, where equal texts have
    // different addresses. Case and spacing count as well.
    EXPECT_STREQ(kVstAudioEffectClass, "Audio Module Class");
    EXPECT_STREQ(PlugType::kFxEQ, "Fx|EQ");
    EXPECT_STREQ(kPlatformTypeX11EmbedWindowID, "X11EmbedWindowID");
}
