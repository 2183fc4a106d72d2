// Parameter and ParameterContainer: the controller's parameter objects, in the SDK's shape.
#pragma once

#include <map>
#include <vector>

#include "sdk/vst3/helpers/fobject.h"
#include "sdk/vst3/vst3.h"

namespace Steinberg::Vst {

/// One parameter: its ParameterInfo and current normalized value. Identity conversions.
class Parameter : public FObject {
public:
    Parameter();
    explicit Parameter(const ParameterInfo& info);
    Parameter(const TChar* title, ParamID tag, const TChar* units = nullptr,
              ParamValue defaultValueNormalized = 0., int32 stepCount = 0,
              int32 flags = ParameterInfo::kCanAutomate, UnitID unitID = kRootUnitId,
              const TChar* shortTitle = nullptr);
    ~Parameter() override = default;

    const ParameterInfo& getInfo() const { return info; }
    ParameterInfo& getInfo() { return info; }
    void setUnitID(UnitID id) { info.unitId = id; }
    UnitID getUnitID() const { return info.unitId; }

    ParamValue getNormalized() const { return valueNormalized; }
    /// Clamps to [0, 1]; true when the stored value changed.
    virtual bool setNormalized(ParamValue v);

    /// "On"/"Off" for a toggle, else the value with `precision` decimals (C locale).
    virtual void toString(ParamValue valueNormalized, String128 string) const;
    /// A leading decimal number, as is. False when the text does not start with one.
    virtual bool fromString(const TChar* string, ParamValue& valueNormalized) const;
    virtual ParamValue toPlain(ParamValue valueNormalized) const { return valueNormalized; }
    virtual ParamValue toNormalized(ParamValue plainValue) const { return plainValue; }

    int32 getPrecision() const { return precision; }
    void setPrecision(int32 p) { precision = p; }

protected:
    ParameterInfo info{};
    ParamValue valueNormalized = 0.;
    int32 precision = 4;
};

/// Owns parameters in insertion order with an id lookup. Main thread.
class ParameterContainer {
public:
    ParameterContainer() = default;
    ~ParameterContainer();
    ParameterContainer(const ParameterContainer&) = delete;
    ParameterContainer& operator=(const ParameterContainer&) = delete;

    /// Reserves room; does nothing once the list exists.
    void init(int32 initialSize = 10, int32 resizeDelta = 100);
    /// Adopts p (the creation reference now belongs to the container). A repeated id makes the
    /// lookup find the newest one; both stay listed.
    Parameter* addParameter(Parameter* p);
    Parameter* addParameter(const ParameterInfo& info);
    /// Null title: nothing added. A negative tag takes the current count as id.
    Parameter* addParameter(const TChar* title, const TChar* units = nullptr, int32 stepCount = 0,
                            ParamValue defaultValueNormalized = 0.,
                            int32 flags = ParameterInfo::kCanAutomate, int32 tag = -1,
                            UnitID unitID = kRootUnitId, const TChar* shortTitle = nullptr);

    int32 getParameterCount() const { return static_cast<int32>(params.size()); }
    Parameter* getParameterByIndex(int32 index) const;
    Parameter* getParameter(ParamID id) const;
    /// Removes one parameter; later lookups still find the others. True when one was removed.
    bool removeParameter(ParamID id);
    void removeAll();

private:
    void rebuildIndex();
    std::vector<Parameter*> params; // each holds one reference
    std::map<ParamID, size_t> id2index;
};

} // namespace Steinberg::Vst
