// ComponentBase, EditController and EditControllerEx1: the controller half of a plug-in, in
// the SDK's shape (host context, component handler, parameters, units and program lists).
#pragma once

#include <map>
#include <vector>

#include "sdk/vst3/helpers/parameters.h"
#include "sdk/vst3/helpers/units.h"
#include "sdk/vst3/helpers/fobject.h"
#include "sdk/vst3/vst3.h"

namespace Steinberg::Vst {

/// True when the 16 bytes of `iid` name interface I.
template <class I> inline bool iidIs(const TUID iid) { return FUnknownPrivate::iidEqual(iid, I::iid); }

/// Host context and peer connection. The peer connection exists for separate-object
/// plug-ins; a single-component effect refuses IConnectionPoint, so hosts never connect it.
class ComponentBase : public FObject, public IPluginBase, public IConnectionPoint {
public:
    ComponentBase() = default;
    ~ComponentBase() override;

    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;
    tresult PLUGIN_API connect(IConnectionPoint* other) override;
    tresult PLUGIN_API disconnect(IConnectionPoint* other) override;
    /// Messages are not used by this adapter: kInvalidArgument for null, else kResultFalse.
    tresult PLUGIN_API notify(IMessage* message) override;

    FUnknown* getHostContext() const { return hostContext; }
    IConnectionPoint* getPeer() const { return peerConnection; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return FObject::addRef(); }
    uint32 PLUGIN_API release() override { return FObject::release(); }

protected:
    FUnknown* hostContext = nullptr;          // one reference while set
    IConnectionPoint* peerConnection = nullptr; // one reference while set
};

class EditController : public ComponentBase, public IEditController, public IEditController2 {
public:
    EditController() = default;
    ~EditController() override;

    tresult PLUGIN_API initialize(FUnknown* context) override { return ComponentBase::initialize(context); }
    tresult PLUGIN_API terminate() override;

    tresult PLUGIN_API setComponentState(IBStream*) override { return kNotImplemented; }
    tresult PLUGIN_API setEditorState(IBStream*) override { return kNotImplemented; }
    tresult PLUGIN_API getEditorState(IBStream*) override { return kNotImplemented; }
    int32 PLUGIN_API getParameterCount() override { return parameters.getParameterCount(); }
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
    tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue PLUGIN_API getParamNormalized(ParamID id) override;
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override;
    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override;
    IPlugView* PLUGIN_API createView(FIDString) override { return nullptr; }

    tresult PLUGIN_API setKnobMode(KnobMode mode) override { hostKnobMode = mode; return kResultTrue; }
    tresult PLUGIN_API openHelp(TBool) override { return kResultFalse; }
    tresult PLUGIN_API openAboutBox(TBool) override { return kResultFalse; }

    /// Every id-based call above looks its parameter up through this.
    virtual Parameter* getParameterObject(ParamID id) { return parameters.getParameter(id); }

    /// Forwarded to the component handler; kResultFalse without one. performEdit only informs
    /// the host; the stored value is not changed here.
    virtual tresult beginEdit(ParamID id);
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized);
    virtual tresult endEdit(ParamID id);
    /// Forwarded to IComponentHandler2; kNotImplemented without it.
    virtual tresult startGroupEdit();
    virtual tresult finishGroupEdit();
    virtual tresult setDirty(TBool state);
    virtual tresult requestOpenEditor(FIDString name = "editor");

    IComponentHandler* getComponentHandler() const { return componentHandler; }
    static KnobMode getHostKnobMode() { return hostKnobMode; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return FObject::addRef(); }
    uint32 PLUGIN_API release() override { return FObject::release(); }

protected:
    IComponentHandler* componentHandler = nullptr;   // one reference while set
    IComponentHandler2* componentHandler2 = nullptr; // the reference its query produced
    ParameterContainer parameters;
    static KnobMode hostKnobMode;
};

class EditControllerEx1 : public EditController, public IUnitInfo {
public:
    EditControllerEx1() = default;
    ~EditControllerEx1() override;

    tresult PLUGIN_API terminate() override;

    /// Adopts the unit.
    bool addUnit(Unit* unit);
    /// Adopts the list; a repeated id makes lookups find the newest.
    bool addProgramList(ProgramList* list);
    ProgramList* getProgramList(ProgramListID id) const;
    tresult notifyProgramListChange(ProgramListID listId, int32 programIndex = kAllProgramInvalid);
    tresult notifyUnitSelection();
    void removeAllUnits();
    void removeAllProgramLists();

    int32 PLUGIN_API getUnitCount() override { return static_cast<int32>(units.size()); }
    tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) override;
    int32 PLUGIN_API getProgramListCount() override { return static_cast<int32>(programLists.size()); }
    tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) override;
    tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) override;
    tresult PLUGIN_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                      String128 attributeValue) override;
    tresult PLUGIN_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) override;
    tresult PLUGIN_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                           String128 name) override;
    UnitID PLUGIN_API getSelectedUnit() override { return selectedUnit; }
    tresult PLUGIN_API selectUnit(UnitID unitId) override { selectedUnit = unitId; return kResultTrue; }
    tresult PLUGIN_API getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) override { return kResultFalse; }
    tresult PLUGIN_API setUnitProgramData(int32, int32, IBStream*) override { return kResultFalse; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return FObject::addRef(); }
    uint32 PLUGIN_API release() override { return FObject::release(); }

protected:
    std::vector<Unit*> units;               // one reference each (null slots allowed)
    std::vector<ProgramList*> programLists; // one reference each
    std::map<ProgramListID, size_t> programIndexMap;
    UnitID selectedUnit = kRootUnitId;
};

} // namespace Steinberg::Vst
