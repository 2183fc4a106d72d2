// The tuner's thread: ring in, pitch reading out.
#include "plugin/editor/tuner_worker.h"

#include <chrono>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "plugin/dsp/pitch_tracker.h"
#include "plugin/tuner_link.h"

namespace hgui {

namespace {
constexpr auto PERIOD = std::chrono::milliseconds(10);
constexpr uint32_t CHUNK = 4096;
} // namespace

TunerWorker::~TunerWorker() {
    {
        // Set under the mutex, so the change cannot fall between the worker's check of stop_ and
        // its going to sleep; the notify then ends the wait without the rest of PERIOD.
        std::lock_guard<std::mutex> lk(m_);
        stop_ = true;
    }
    wake_.notify_all();
    // Not joinable when start() was never called or failed.
    if (thread_.joinable()) thread_.join();
}

bool TunerWorker::start() {
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        return false;
    }
    return true;
}

TunerReading TunerWorker::reading() {
    std::lock_guard<std::mutex> lk(m_);
    return reading_;
}

void TunerWorker::run() {
#if defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | 0x8040u); // flush denormals: long silences decay in the filters
#endif
    try {
        std::vector<float> chunk(CHUNK);
        tune::PitchTracker tracker(link_.rate.load() > 0.0 ? link_.rate.load() : 48000.0);
        std::unique_lock<std::mutex> lk(m_);
        while (!stop_) {
            wake_.wait_for(lk, PERIOD, [this] { return stop_; });
            if (stop_) break;
            // Unlocked while analysing, so reading() waits only for the short copy below and never
            // for the tracker.
            lk.unlock();
            const double rate = link_.rate.load(std::memory_order_relaxed);
            if (rate > 0.0 && rate != tracker.rate()) tracker.reset(rate);
            uint32_t got;
            // Reads until the ring is empty, so a backlog longer than CHUNK is caught up in one
            // pass.
            while ((got = link_.ring.read(chunk.data(), CHUNK)) > 0) {
                tracker.push(chunk.data(), got);
            }
            const TunerReading r{tracker.valid(), tracker.hz()};
            lk.lock();
            reading_ = r;
            // Stored after reading_, so whoever sees this count gets that reading or a newer one
            // from reading().
            analysed_.store(link_.ring.taken(), std::memory_order_release);
        }
    } catch (...) {
        // Nothing to show; the tuner stays blank until it is opened again.
    }
}

} // namespace hgui
