// The editor's side of the tuner: opening and closing it, its clicks, and what a paint of
// it depends on.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plugin/editor/gui.h"
#include "plugin/editor/layout.h"
#include "plugin/editor/tuner_view.h"
#include "plugin/tuner_link.h"

namespace hgui {

void Gui::syncTuner() {
    const bool want = tunerShown && tunerLink && window != 0 && mapped;
    if (want && !tunerWorker) {
        // The ring exists before the audio thread is told to fill it.
        if (!tunerLink->ring.allocate()) return;
        // What waits is from the last opening. No thread reads the ring now (the last
        // worker was joined), so this thread may take the reader's part.
        tunerLink->ring.skipAll();
        auto w = std::make_unique<TunerWorker>(*tunerLink);
        if (!w->start()) return;
        tunerWorker = std::move(w);
        tunerLink->open.store(true, std::memory_order_release);
    } else if (!want && tunerWorker) {
        stopTuner();
    }
    if (tunerWorker) tunerView = tunerWorker->reading();
}

void Gui::stopTuner() noexcept {
    if (tunerLink) tunerLink->open.store(false, std::memory_order_release);
    tunerWorker.reset(); // joins the thread
    tunerView = {};
}

TunerPaint Gui::tunerPaint() const {
    TunerPaint tp;
    tp.valid = tunerView.valid;
    tp.hz = tunerView.hz;
    if (tunerLink) {
        tp.refHz = tunerLink->refHz.load();
        tp.mute = tunerLink->mute.load();
    }
    return tp;
}

bool Gui::tunerPress(double x, double y, bool wheelUp, bool wheelDown) {
    const double t = lowerScale();
    if (t <= 0.0) return false;
    const double lx = x / t, ly = (y - PANEL_H * panelScale()) / t;
    const bool wheel = wheelUp || wheelDown;
    if (!wheel && TUNER_BUTTON.contains(lx, ly)) {
        tunerShown = !tunerShown;
        syncTuner();
        return true;
    }
    if (!tunerShown || !tunerLink) return false;
    const auto stepRef = [this](double d) {
        const double ref = tunerLink->refHz.load();
        const double next = std::clamp(std::round(ref + d), TunerLink::REF_MIN, TunerLink::REF_MAX);
        if (next == ref) return;
        tunerLink->refHz.store(next);
        if (tunerStateChanged) tunerStateChanged();
    };
    if (wheel) {
        if (!TUNER_REF_ROW.contains(lx, ly)) return false;
        stepRef(wheelUp ? 1.0 : -1.0);
        return true;
    }
    if (TUNER_REF_DOWN.contains(lx, ly)) stepRef(-1.0);
    else if (TUNER_REF_UP.contains(lx, ly)) stepRef(1.0);
    else if (TUNER_MUTE.contains(lx, ly)) {
        tunerLink->mute.store(!tunerLink->mute.load());
        if (tunerStateChanged) tunerStateChanged();
    } else {
        return false;
    }
    return true;
}

std::string Gui::tunerSignature() const {
    if (!tunerShown) return "|T0";
    const TunerPaint tp = tunerPaint();
    const TunerTexts tx = tunerTexts(tp);
    char buf[160];
    // The needle in fifths of a cent (under two units of the scale), the texts as shown.
    std::snprintf(buf, sizeof buf, "|T1|%.0f|%d|%s%s|%s|%s|%ld", tp.refHz, tp.mute ? 1 : 0, tx.note.c_str(),
                  tx.octave.c_str(), tx.cents.c_str(), tx.hz.c_str(), std::lround(tx.needleCents * 5.0));
    return buf;
}

} // namespace hgui
