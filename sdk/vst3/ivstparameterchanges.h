// Parameter change queues of one process block (host objects).
#pragma once

#include "sdk/vst3/funknown.h"
#include "sdk/vst3/vsttypes.h"

namespace Steinberg::Vst {

// Parameter automation for one process block is held as one queue per parameter, each with points
// placed by sample offset. A processor walks the queues by index and then the points within each;
// to report its own changes it adds a queue and then adds points to it.
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID PLUGIN_API getParameterId() = 0;                                                // 3
    virtual int32 PLUGIN_API getPointCount() = 0;                                                   // 4
    virtual tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;   // 5
    // The index is an output: it returns the point's position in the queue.
    virtual tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;    // 6
    Q729_VST3_IID(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
};

class IParameterChanges : public FUnknown {
public:
    virtual int32 PLUGIN_API getParameterCount() = 0;                                 // 3
    virtual IParamValueQueue* PLUGIN_API getParameterData(int32 index) = 0;           // 4
    /// The id travels by pointer (a reference in the declaration).
    virtual IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) = 0; // 5
    Q729_VST3_IID(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
};

} // namespace Steinberg::Vst
