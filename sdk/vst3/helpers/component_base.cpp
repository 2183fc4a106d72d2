// ComponentBase, EditController and EditControllerEx1.
#include "sdk/vst3/helpers/component_base.h"

namespace Steinberg::Vst {

// One value shared by all controllers in the loaded module, circular until something changes it.
KnobMode EditController::hostKnobMode = kCircularMode;

namespace {

// Takes the pointer by reference so that the member itself becomes null. That makes a second call
// do nothing, which terminate and the destructors rely on when both run.
template <class I> void dropRef(I*& p) {
    if (p) p->release();
    p = nullptr;
}

} // namespace

// ---- ComponentBase ----

ComponentBase::~ComponentBase() {
    // Covers an object destroyed without terminate; after terminate both members are already null.
    dropRef(hostContext);
    dropRef(peerConnection);
}

tresult PLUGIN_API ComponentBase::initialize(FUnknown* context) {
    // The test looks at the stored context, so terminate, which clears it, makes a new initialize
    // possible.
    if (hostContext) return kResultFalse; // initialised once only
    hostContext = context;
    if (hostContext) hostContext->addRef();
    return kResultOk;
}

tresult PLUGIN_API ComponentBase::terminate() {
    dropRef(hostContext);
    if (peerConnection) {
        // The peer is told while our reference still keeps it alive. If it answers by calling our
        // disconnect, peerConnection is already null afterwards and the dropRef below does
        // nothing.
        peerConnection->disconnect(this);
        dropRef(peerConnection);
    }
    return kResultOk;
}

tresult PLUGIN_API ComponentBase::connect(IConnectionPoint* other) {
    if (!other) return kInvalidArgument;
    // One peer at a time: a second connect fails until disconnect or terminate has cleared the
    // first.
    if (peerConnection) return kResultFalse;
    peerConnection = other;
    peerConnection->addRef();
    return kResultOk;
}

tresult PLUGIN_API ComponentBase::disconnect(IConnectionPoint* other) {
    // Only the pointer stored by connect is accepted; a stranger or a repeated call gets
    // kResultFalse and changes nothing.
    if (peerConnection && other == peerConnection) {
        dropRef(peerConnection);
        return kResultOk;
    }
    return kResultFalse;
}

tresult PLUGIN_API ComponentBase::notify(IMessage* message) {
    // The base class handles no messages, so a real one is reported as not handled and null as a
    // bad argument.
    return message ? kResultFalse : kInvalidArgument;
}

tresult PLUGIN_API ComponentBase::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    // The cast selects the base subobject whose vtable fits the requested id; storing plain this
    // could hand out the wrong vtable. The reference added here belongs to the caller. Unmatched
    // ids travel down the chain to FObject.
    if (iidIs<IPluginBase>(iid)) { addRef(); *obj = static_cast<IPluginBase*>(this); return kResultOk; }
    if (iidIs<IConnectionPoint>(iid)) { addRef(); *obj = static_cast<IConnectionPoint*>(this); return kResultOk; }
    return FObject::queryInterface(iid, obj);
}

// ---- EditController ----

EditController::~EditController() {
    dropRef(componentHandler);
    dropRef(componentHandler2);
}

// Releases the controller's own state first, then lets ComponentBase drop the host context and the
// peer.
tresult PLUGIN_API EditController::terminate() {
    parameters.removeAll();
    dropRef(componentHandler);
    dropRef(componentHandler2);
    return ComponentBase::terminate();
}

tresult PLUGIN_API EditController::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    // Looks up by position in the list, whereas the methods below look up by ParamID.
    const Parameter* p = parameters.getParameterByIndex(paramIndex);
    if (!p) return kResultFalse;
    info = p->getInfo();
    return kResultTrue;
}

tresult PLUGIN_API EditController::getParamStringByValue(ParamID id, ParamValue v, String128 string) {
    Parameter* p = getParameterObject(id);
    if (!p || !string) return kResultFalse;
    // Formats the value passed in, not the parameter's current one, so a host can show text for a
    // value it has not set.
    p->toString(v, string);
    return kResultTrue;
}

tresult PLUGIN_API EditController::getParamValueByString(ParamID id, TChar* string, ParamValue& v) {
    Parameter* p = getParameterObject(id);
    if (!p || !string) return kResultFalse;
    // The parsed result goes to v and the parameter itself is not set.
    return p->fromString(string, v) ? kResultTrue : kResultFalse;
}

ParamValue PLUGIN_API EditController::normalizedParamToPlain(ParamID id, ParamValue v) {
    const Parameter* p = getParameterObject(id);
    // An unknown id returns the input unchanged, as does the reverse conversion below.
    return p ? p->toPlain(v) : v;
}

ParamValue PLUGIN_API EditController::plainParamToNormalized(ParamID id, ParamValue plain) {
    const Parameter* p = getParameterObject(id);
    return p ? p->toNormalized(plain) : plain;
}

ParamValue PLUGIN_API EditController::getParamNormalized(ParamID id) {
    const Parameter* p = getParameterObject(id);
    // An unknown id gives 0.0, which a caller cannot tell from a parameter standing at zero.
    return p ? p->getNormalized() : 0.0;
}

tresult PLUGIN_API EditController::setParamNormalized(ParamID id, ParamValue value) {
    Parameter* p = getParameterObject(id);
    if (!p) return kResultFalse;
    // Makes no call to the component handler here; edits to be reported to the host go through
    // beginEdit, performEdit and endEdit.
    p->setNormalized(value);
    return kResultTrue;
}

tresult PLUGIN_API EditController::setComponentHandler(IComponentHandler* handler) {
    if (handler == componentHandler) return kResultTrue;
    // The new handler is retained before the old one is released, in case the old one holds the
    // last reference to it.
    if (handler) handler->addRef();
    dropRef(componentHandler);
    componentHandler = handler;
    // This pointer came from the previous handler and must not outlive the switch; it stays null
    // if the new handler lacks the interface.
    dropRef(componentHandler2);
    if (handler) {
        void* obj = nullptr;
        // A successful query already returns a counted reference, so no addRef follows; dropRef
        // gives it back later.
        if (handler->queryInterface(IComponentHandler2::iid, &obj) == kResultOk)
            componentHandler2 = static_cast<IComponentHandler2*>(obj);
    }
    return kResultTrue;
}

tresult EditController::beginEdit(ParamID id) {
    // An edit is a bracket: beginEdit, then any number of performEdit calls, then endEdit with the
    // same id. Without a handler all three return kResultFalse.
    return componentHandler ? componentHandler->beginEdit(id) : kResultFalse;
}

tresult EditController::performEdit(ParamID id, ParamValue v) {
    return componentHandler ? componentHandler->performEdit(id, v) : kResultFalse;
}

tresult EditController::endEdit(ParamID id) {
    return componentHandler ? componentHandler->endEdit(id) : kResultFalse;
}

tresult EditController::startGroupEdit() {
    // Needs the optional second handler interface. kNotImplemented tells the caller that the host
    // does not offer it, unlike the kResultFalse of a missing handler above.
    return componentHandler2 ? componentHandler2->startGroupEdit() : kNotImplemented;
}

tresult EditController::finishGroupEdit() {
    return componentHandler2 ? componentHandler2->finishGroupEdit() : kNotImplemented;
}

tresult EditController::setDirty(TBool state) {
    return componentHandler2 ? componentHandler2->setDirty(state) : kNotImplemented;
}

tresult EditController::requestOpenEditor(FIDString name) {
    return componentHandler2 ? componentHandler2->requestOpenEditor(name) : kNotImplemented;
}

tresult PLUGIN_API EditController::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (iidIs<IEditController>(iid)) { addRef(); *obj = static_cast<IEditController*>(this); return kResultOk; }
    if (iidIs<IEditController2>(iid)) { addRef(); *obj = static_cast<IEditController2*>(this); return kResultOk; }
    return ComponentBase::queryInterface(iid, obj);
}

// ---- EditControllerEx1 ----

EditControllerEx1::~EditControllerEx1() {
    // Does nothing after terminate, since both lists are then empty.
    removeAllUnits();
    removeAllProgramLists();
}

tresult PLUGIN_API EditControllerEx1::terminate() {
    removeAllUnits();
    removeAllProgramLists();
    return EditController::terminate();
}

void EditControllerEx1::removeAllUnits() {
    // The null test is needed because addUnit stores whatever it is given.
    for (Unit* u : units) if (u) u->release();
    units.clear();
}

void EditControllerEx1::removeAllProgramLists() {
    // No null test here, because addProgramList refuses null.
    for (ProgramList* l : programLists) l->release();
    programLists.clear();
    // The map holds positions in programLists and would point past its end if it were kept.
    programIndexMap.clear();
}

bool EditControllerEx1::addUnit(Unit* unit) {
    // Takes over the caller's reference: there is no addRef here, yet removeAllUnits releases.
    units.push_back(unit);
    return true;
}

bool EditControllerEx1::addProgramList(ProgramList* list) {
    if (!list) return false;
    // The size before push_back is the slot the list is about to get: the first list maps to 0,
    // the second to 1. So this line must stay ahead of the push. With a repeated ID the map points
    // to the newer list, while the older one is still reachable by index and still released.
    programIndexMap[list->getID()] = programLists.size();
    programLists.push_back(list);
    return true;
}

ProgramList* EditControllerEx1::getProgramList(ProgramListID id) const {
    const auto it = programIndexMap.find(id);
    // Turns an ID into a list without adding a reference; the pointer is good until
    // removeAllProgramLists.
    return it == programIndexMap.end() ? nullptr : programLists[it->second];
}

tresult EditControllerEx1::notifyProgramListChange(ProgramListID listId, int32 programIndex) {
    if (!componentHandler) return kResultFalse;
    void* obj = nullptr;
    // The unit interface is optional and is not cached, so it is queried for each notification and
    // released again below.
    if (componentHandler->queryInterface(IUnitHandler::iid, &obj) != kResultOk || !obj) return kResultFalse;
    auto* handler = static_cast<IUnitHandler*>(obj);
    // The result is kept in r so that the queried reference can be released before returning.
    const tresult r = handler->notifyProgramListChange(listId, programIndex);
    handler->release();
    return r;
}

tresult EditControllerEx1::notifyUnitSelection() {
    if (!componentHandler) return kResultFalse;
    void* obj = nullptr;
    if (componentHandler->queryInterface(IUnitHandler::iid, &obj) != kResultOk || !obj) return kResultFalse;
    auto* handler = static_cast<IUnitHandler*>(obj);
    // Reports the selectedUnit member, so that has to be updated before this method is called.
    const tresult r = handler->notifyUnitSelection(selectedUnit);
    handler->release();
    return r;
}

tresult PLUGIN_API EditControllerEx1::getUnitInfo(int32 unitIndex, UnitInfo& info) {
    if (unitIndex < 0 || unitIndex >= getUnitCount()) return kResultFalse;
    const Unit* u = units[static_cast<size_t>(unitIndex)];
    // A null unit still occupies an index, so the positions of later units do not shift.
    if (!u) return kResultFalse;
    info = u->getInfo();
    return kResultTrue;
}

tresult PLUGIN_API EditControllerEx1::getProgramListInfo(int32 listIndex, ProgramListInfo& info) {
    // listIndex is a position from 0 to size - 1, not the ProgramListID the methods below expect.
    if (listIndex < 0 || listIndex >= static_cast<int32>(programLists.size())) return kResultFalse;
    info = programLists[static_cast<size_t>(listIndex)]->getInfo();
    return kResultTrue;
}

tresult PLUGIN_API EditControllerEx1::getProgramName(ProgramListID listId, int32 programIndex, String128 name) {
    // An unknown ID ends in kResultFalse; otherwise the list itself judges programIndex. The three
    // methods below follow the same pattern.
    const ProgramList* l = getProgramList(listId);
    return l ? l->getProgramName(programIndex, name) : kResultFalse;
}

tresult PLUGIN_API EditControllerEx1::getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                                     String128 attributeValue) {
    const ProgramList* l = getProgramList(listId);
    return l ? l->getProgramInfo(programIndex, attributeId, attributeValue) : kResultFalse;
}

tresult PLUGIN_API EditControllerEx1::hasProgramPitchNames(ProgramListID listId, int32 programIndex) {
    const ProgramList* l = getProgramList(listId);
    return l ? l->hasPitchNames(programIndex) : kResultFalse;
}

tresult PLUGIN_API EditControllerEx1::getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                          String128 name) {
    const ProgramList* l = getProgramList(listId);
    return l ? l->getPitchName(programIndex, midiPitch, name) : kResultFalse;
}

tresult PLUGIN_API EditControllerEx1::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    // Adds only IUnitInfo; other ids go on to EditController, then ComponentBase, then FObject.
    if (iidIs<IUnitInfo>(iid)) { addRef(); *obj = static_cast<IUnitInfo*>(this); return kResultOk; }
    return EditController::queryInterface(iid, obj);
}

} // namespace Steinberg::Vst
