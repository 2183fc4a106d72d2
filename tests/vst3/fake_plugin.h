// A scriptable CLAP plug-in for driving the adapter through cases the real plug-in cannot
// produce on demand (editor gestures, refused init or state, rescans, timers, thread checks).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/clap/clap.h"

namespace fake {

/// One scripted output event, pushed at the next flush or process call.
struct Out {
    uint16_t type;   // CLAP_EVENT_PARAM_GESTURE_BEGIN / _END / CLAP_EVENT_PARAM_VALUE
    clap_id param;
    double value;
};

/// What the plug-in does and what it saw. Reset with reset() before each test.
struct Control {
    // behaviour
    bool failInit = false;
    bool failActivate = false;
    uint32_t latency = 0;
    uint32_t timerPeriod = 0;        // registers a timer in init when non-zero
    uint32_t rescanDuringLoad = 0;   // param rescan flags sent from inside state load
    bool midiInput = false;          // offers one note input port that accepts MIDI
    bool gui = false;                // offers "clap.gui": embedded x11, aspect 2:1, 400 x 200 at first
    bool guiX11 = true;              // ...supporting "x11" (else only "win32")
    bool guiCanResize = true;
    std::string state = "fake-state";
    std::vector<Out> script;         // pushed (and cleared) at the next flush/process
    double values[3] = {0.0, 0.0, 1.0};

    // observations
    const clap_host_t* host = nullptr;
    std::string hostName;
    clap_id timerId = CLAP_INVALID_ID;
    std::atomic<int> flushes{0};
    std::atomic<int> processes{0};
    std::atomic<int> mainThreadCallbacks{0};
    std::atomic<int> timerFires{0};
    std::atomic<uint64_t> lastTimerMs{0};
    std::vector<uint64_t> timerTimesMs; // guarded by lock
    bool loadSawMain = false, loadSawAudio = true;
    bool processSawAudio = false;
    double activateRate = 0;
    uint32_t activateMin = 0, activateMax = 0;
    std::vector<clap_event_param_value_t> received; // values the plug-in got, in order
    std::vector<clap_event_midi_t> midiReceived;     // MIDI events the plug-in got, in order
    std::vector<int64_t> steadyTimes;                // steady_time of each process call
    std::vector<std::string> guiCalls;               // "create", "set_parent 42", "set_size 800x400", ...
    uint32_t guiWidth = 400, guiHeight = 200;
    std::mutex lock;
};

Control& control();
void reset();

/// The plug-in's entry record.
extern const clap_plugin_entry_t entry;

/// Host extension helpers for tests.
const void* hostExtension(const char* id);

} // namespace fake
