// The instance record of the plug-in and the names every layer of it shares.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/clap/clap.h"
#include "plugin/dsp/dry_mix.h"
#include "plugin/dsp/q729_setting.h"
#include "plugin/params_table.h"
#include "plugin/tuner_link.h"
#include "plugin/user_presets.h"

struct _XDisplay;  // Xlib's Display, without pulling Xlib's macros into every unit
namespace hgui { struct Gui; }
namespace q729 { class HCore; }
namespace aor { class ModalWorker; }
struct CabinetHost;

// One running instance. A plain aggregate: every CLAP callback finds it through
// plugin.plugin_data. Thread ownership is written beside each group of fields.
struct Plugin {
    // Shared between the audio thread and the main thread (editor, state). Atomics.
    std::atomic<double> inPeak{0.0};
    std::atomic<bool> peakReset{false};
    std::atomic<int32_t> inChannels{2};
    std::atomic<int32_t> outChannels{2};

    clap_plugin plugin{};            // the record the host holds; plugin_data points here
    const clap_host* host = nullptr; // not owned

    double sampleRate = 48000.0;     // written in pl_activate only
    // Owned engines, present exactly while active. Replaced only in activate/deactivate.
    q729::HCore* cores[2] = {nullptr, nullptr};
    // Owned thread that decomposes the engines' still preamps, present while active (absent
    // if it could not be started: the engines then decompose in place).
    aor::ModalWorker* worker = nullptr;

    // Parameter values in plain units. Writers: host events (audio thread or flush),
    // editor and state load (main thread). Readers use atomic loads.
    std::atomic<double> params[PD_COUNT];
    std::atomic<bool> paramsDirty{true};
    std::atomic<double> cpuLoad{0.0};
    std::atomic<double> paMeter{0.0};

    // Audio thread only while active; sized in pl_activate.
    int32_t meterFrames = 0;
    std::vector<float> scratch[2];
    std::vector<float> dry[2];       // the clean input of the chunk, for the blend and bypass
    q729::DryMix mix;
    double outGainTarget = 1.0;
    double outGain = -1.0;           // negative: the next block starts at the target
    bool core1Synced = false;
    q729::HSetting setting{};
    int64_t silentFrames = 0;

    std::atomic<bool> idle{false};
    std::atomic<bool> restartReq{false};
    int64_t lastProcessEnd = 0;      // steady clock, ns; 0 before the first call
    int64_t nextSteadyTime = -1;     // host sample time the next call continues at; -1 unknown
    bool retargetedIdle = false;     // the setting changed while asleep: settle on waking
    std::atomic<bool> stateLoaded{false}; // a state load waits to be heard at once
    std::atomic<int32_t> presetIndex{-1};  // factory preset last loaded (bank position), -1 none
    // The power amp's output back at the preamp's scale (HSetting::levelTrue). New instances
    // and factory presets; a state without the key that says so plays as before (42 V scale).
    std::atomic<bool> levelTrue{true};

    // Main thread only: the user preset last loaded or saved, for its name and changed mark.
    UserPresetMark userPreset;

    // Main thread only: the editor and its own X connection, guarded by guiLock.
    hgui::Gui* gui = nullptr;        // owned
    _XDisplay* display = nullptr;    // owned connection
    uint32_t timerId = CLAP_INVALID_ID;

    // evLock guards guiEvents and gestureParam: the editor appends (main thread),
    // emit_gui drains (audio thread in process, any thread in a flush).
    struct GuiEv {
        int32_t param;
        double value;
        int32_t kind;                // 0 value, 1 gesture begin, 2 gesture end
    };
    std::mutex evLock;
    std::recursive_mutex guiLock;
    std::deque<GuiEv> guiEvents;
    int32_t gestureParam = -1;

    double guiWidth = 1200.0;        // device pixels
    double guiHeight = 0.0;
    double guiScale = 0.0;           // device pixels per default-size pixel; 0: not decided yet
    std::string statusTail;
    int32_t statusTicks = 0;
    std::string statusLine;

    // The editor's tuner: input ring (audio thread to tuner thread) and its kept switches.
    TunerLink tuner;

    // The cabinet IR (cabinet.h): owned, made with the instance.
    CabinetHost* cabinet = nullptr;

    /// The amp's control setting from the current parameter values (control laws). No side effects.
    q729::HSetting target() const;
};

/// Recovers the instance from the record the host holds; null for a null record.
inline Plugin* self(const clap_plugin* p) noexcept {
    return p ? static_cast<Plugin*>(p->plugin_data) : nullptr;
}
