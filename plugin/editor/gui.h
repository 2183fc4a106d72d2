// The editor object: one per open editor, owned by the instance, main thread only.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugin/cabinet.h"
#include "plugin/editor/curve_worker.h"
#include "plugin/editor/preset_actions.h"
#include "plugin/editor/tuner_view.h"
#include "plugin/editor/tuner_worker.h"
#include "plugin/editor/layout.h"
#include "plugin/editor/widgets.h"

struct _XDisplay;  // Xlib's Display; Xlib's macros stay out of this header
union _XEvent;
struct TunerLink;

namespace hgui {

struct CabinetUi;

/// Everything drawTo reads, copied once at the start of a paint.
struct PaintSnapshot {
    double p[PARAMS_SHOWN] = {};        // parameter values by id
    double inputPeakDb = -999.0;
    double paPeakVolts = 0.0;
    bool paActive = false;
    int32_t hoverKnob = -1;
    int32_t dragKnob = -1;
    bool showReadout = false;
    std::string status;
    int32_t preset = -1;                // factory preset last loaded, -1 none
    bool presetModified = false;        // a control moved away from it
    bool presetListOpen = false;
    int32_t presetHover = -1;           // preset under the pointer in the open list
    UserPresetView user;                // the user presets, the one on the bar, the dialog
};

struct Gui {
    _XDisplay* display = nullptr;       // the instance's connection; not owned
    unsigned long window = 0;           // our child window; 0 when none
    unsigned long parent = 0;           // the host's window
    cairo_surface_t* surface = nullptr; // Xlib surface on window (owned)
    cairo_surface_t* panel = nullptr;   // decoded photo, RGB24 1800 x 227 or 3600 x 454 (owned)
    int32_t width = 0;
    int32_t height = 0;
    double uiScale = 1.0;               // device pixels per pixel of the 1x editor

    std::function<double(int32_t)> getParam;
    std::function<void(int32_t, double)> setParam;
    std::function<std::string()> statusText;
    std::function<void(int32_t, bool)> gesture;
    double inputPeakDb = -999.0;        // dBFS; -999: no peak tracked yet
    std::function<void()> resetPeak;
    std::function<void(int32_t)> loadPreset;      // a bank position; tells the host
    std::function<int32_t()> currentPreset;       // -1: none
    std::function<bool()> presetModified;
    bool presetListOpen = false;
    int32_t presetHover = -1;
    UserPresetCalls userCalls;
    PresetUi presetUi;
    double paPeakVolts = 0.0;           // decaying peak hold of the power-amp meter
    bool paActive = false;
    CurveFill computeCurves;            // in place, on the calling thread
    std::function<CurveFill()> curveJob; // a self-contained job for the current values
    std::vector<double> curveCurrent;   // dB re 1 kHz, 120 points
    std::vector<double> curveService;
    std::string plotKey;
    double plotTime = 0.0;              // steady clock, seconds
    bool plotStale = false;

    int32_t dragKnob = -1;
    double dragStartY = 0.0;
    double dragStartPos = 0.0;
    int32_t hoverKnob = -1;
    bool showReadout = false;
    double lastClickTime = 0.0;
    int32_t lastClickKnob = -2;         // -2: no press yet, so the first is never a double click
    cairo_surface_t* panelCache = nullptr; // photo scaled to the window width (owned)
    double panelCacheScale = 0.0;
    std::string lastSignature;

    bool mapped = false;                // shown by the host; a hidden editor paints nothing
    std::unique_ptr<CurveWorker> worker; // made on the first background recompute
    uint64_t paints = 0;                // presents so far
    bool frameInFlight = false;         // the server has not yet drawn the last paint
    double frameSentAt = 0.0;           // steady clock, seconds
    bool repaintDue = false;            // a repaint asked for while a frame was in flight
    uint64_t curvesSerial = 0;          // counts changes of the two curves
    cairo_surface_t* plotCache = nullptr; // the drawn plot region, like the target (owned)
    std::string plotCacheKey;           // width, speaker and curves it was drawn for
    std::unique_ptr<std::vector<qsw::TextBox>> plotTexts; // texts in plotCache, for textLog
    std::vector<qsw::TextBox>* textLog = nullptr; // when set, each paint lists its texts here

    // The tuner: TUNER on the strip shows its display in place of the response plot.
    TunerLink* tunerLink = nullptr;           // the instance's; not owned
    std::function<void()> tunerStateChanged;  // reference or mute changed: the host saves anew
    bool tunerShown = false;
    std::unique_ptr<TunerWorker> tunerWorker; // runs while shown in a mapped window
    TunerReading tunerView;                   // the reading on display, copied each tick

    // The cabinet section, its file browser and file drops (cabinet_ui.h).
    std::function<bool(const std::string&)> requestIr; // queues a load; false: refused at once
    std::function<CabinetInfo()> cabinetState;
    std::unique_ptr<CabinetUi> cabinetUi;              // made on first use

    Gui();  // out of line: members of types only declared here
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;
    ~Gui();

    /// Paints the whole editor. Throws std::bad_function_call without getParam.
    void drawTo(cairo_t* cr);
    /// Timer tick: drains the connection's events, repaints when something visible changed.
    void pump();
    /// Repaints the window through an offscreen group, then flushes the connection.
    void present();
    /// present, and records the painted state so the next pump does not paint it again.
    void repaint();

    int32_t hitKnob(double x, double y) const;
    int32_t hitSwitch(double x, double y, int32_t* half) const;
    double knobVal(int32_t k) const;
    void setKnob(int32_t k, double position);
    /// One wheel notch on knob k: 0.2 positions, and always to a new value while one
    /// exists in that direction.
    void wheelKnob(int32_t k, bool up);
    void moveSwitch(int32_t param, int32_t delta);

    /// Starts or stops the tuner's thread and the audio thread's copy to match what is shown
    /// (shown, with a mapped window), and copies its latest reading. Main thread, each tick.
    void syncTuner();
    void stopTuner() noexcept;
    /// A button-1 press (or a wheel notch) on the TUNER button or the tuner display. True
    /// when it was the tuner's.
    bool tunerPress(double x, double y, bool wheelUp = false, bool wheelDown = false);
    TunerPaint tunerPaint() const;
    /// What a paint of the tuner depends on, for the repaint decision.
    std::string tunerSignature() const;

    CabinetUi& cabinet();
    /// An IR chosen in the editor: queued for loading, then the speaker on with the IR as
    /// the cabinet, as edits the host records. False when the load was refused at once.
    bool loadIr(const std::string& path);
    /// Opens the file browser at the loaded IR's folder, else the last one used, else home.
    void openBrowser();
    void closeBrowser();
    /// Selects key presses on the window (while the browser is open) or not.
    void keyEvents(bool on);
    /// Shows a one-line message in the cabinet section for a few seconds.
    void cabinetMessage(const std::string& text);

    /// Releases the surface and photo cache and destroys the window (the photo stays).
    void dropWindow() noexcept;
    /// Decodes into panel the embedded photo that suits the window's width (the 2x one above
    /// 1800 pixels) unless it is there already. False on failure.
    bool loadPanel() noexcept;

    /// Follows the instance's current user preset (loaded by the host, say); lists the
    /// folder on first use. Each tick.
    void syncUserPresets();

    double panelScale() const noexcept { return width / 1800.0; }
    double lowerScale() const noexcept { return width / 1200.0; }

  private:
    PaintSnapshot snapshot() const;
    void paintPhoto(cairo_t* cr, double s);
    void paintPlot(cairo_t* cr, const PaintSnapshot& snap);
    void updateCurves(const std::string& key, double now);
    bool handle(const _XEvent& ev);
    /// A press on the preset bar or, while the list or the dialog is open, anywhere (they
    /// take it; the wheel scrolls the list's user presets).
    bool presetPress(unsigned button, double x, double y, unsigned long time);
    /// A key press or a lost keyboard while the preset dialog is open; true to repaint.
    bool presetKey(const _XEvent& ev);
    bool presetFocus(const _XEvent& ev);
    UserPresetView userView() const;
    void relistUserPresets();
    int32_t orderedCurrent() const;
    void loadOrdered(int32_t index);
    void openDialog(DialogKind kind, unsigned long time);
    void confirmDialog();
    void closeDialog();
    void showMessage(const std::string& title, const std::string& error);
    void afterChange();
    void takeKeyboard(unsigned long time);
    void releaseKeyboard();
    /// Pointer motion over the open list; true when the highlighted preset changed.
    bool presetMotion(double x, double y);
    std::string signature() const;
    /// Pointer, key and drop events of the cabinet section and the browser. True when they
    /// took the event; repaint tells whether the picture changed.
    bool cabinetEvent(const _XEvent& ev, bool& repaint);
    bool browserPress(double lx, double ly, int button, double timeS);
    bool dropEvent(const _XEvent& ev);
    void paintCabinet(cairo_t* cr, const PaintSnapshot& snap);
    void paintBrowser(cairo_t* cr);
    /// The browser's clickable parts for its present state, without waiting for a paint.
    void layoutBrowser();
    /// What the cabinet section's picture depends on beyond the parameters of signature().
    std::string cabinetSignature() const;
};

} // namespace hgui
