// Vst3Parameter: one CLAP parameter (or an adapter-made MIDI or preset parameter) as the
// VST3 host sees it, with the conversions between plain and normalized values.
#pragma once

#include <cstdint>
#include <functional>

#include "sdk/clap/clap.h"
#include "sdk/vst3/helpers/parameters.h"

class Vst3Parameter : public Steinberg::Vst::Parameter {
public:
    ~Vst3Parameter() override;
    bool setNormalized(Steinberg::Vst::ParamValue v) override;

    /// From the plug-in's info. `resolver` turns a module path into a unit id (may be empty).
    static Vst3Parameter* create(const clap_param_info* info, std::function<int(const char*)> resolver);
    /// A MIDI-mapping parameter for one channel and controller (128 pressure, 129 pitch bend,
    /// 130 program change). The bus is not kept.
    static Vst3Parameter* create(uint8_t bus, uint8_t channel, uint8_t controller, uint32_t id);
    /// The preset selector over `count` presets; hidden while there are none.
    static Vst3Parameter* createPresetSelector(uint32_t id, int count);
    void resizePresetSelector(int count);

    /// Normalized to plain: stepped values are counted from the minimum and, for the plug-in's
    /// own parameters, rounded to the nearest whole step.
    double asClapValue(double normalized) const;
    /// Plain to normalized; a stepped plain value is first rounded to the nearest step and kept
    /// within the range, so the two directions agree. 0 for an empty range.
    double asVst3Value(double plain) const;

    uint32_t paramIndex = 0;    // position in the plug-in's list; 0 for added parameters
    uint32_t clapId = 0;        // the plug-in's id; the VST3 id for added parameters
    void* cookie = nullptr;     // given back in value events
    double minValue = 0.0;
    double maxValue = 0.0;
    bool isMidi = false;
    bool isPresetSelector = false;
    uint8_t channel = 0;
    uint8_t controller = 0;

private:
    explicit Vst3Parameter(const Steinberg::Vst::ParameterInfo& info) : Parameter(info) {}
};
