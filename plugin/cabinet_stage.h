// The cabinet IR on the audio thread: the convolution in the speaker's place, its level and
// cuts, and the cross-fades (model <-> IR, old IR -> new IR). Audio thread unless said
// otherwise; no allocation, no lock, nothing freed.
#pragma once

#include <atomic>
#include <cstdint>

#include "plugin/prepared_ir.h"

class CabinetStage {
public:
    static constexpr uint32_t MAX_BLOCK = 1024; // the process loop's chunk
    static constexpr int RETIRE_SLOTS = 8;

    CabinetStage();
    ~CabinetStage(); // main thread: deletes everything it still holds

    // --- Main and worker threads.
    /// Offers `ir` to the audio thread; an earlier offer it has not taken yet is deleted.
    void offer(std::unique_ptr<PreparedIr> ir);
    /// Deletes what the audio thread has let go of.
    void collect();
    /// Inactive instance only (main thread): plays `ir` from the first block on, no fade.
    void install(std::unique_ptr<PreparedIr> ir);
    const PreparedIr* installed() const { return cur_; } // inactive instance only
    std::unique_ptr<PreparedIr> release() { // inactive instance only
        PreparedIr* c = cur_;
        cur_ = nullptr;
        return std::unique_ptr<PreparedIr>(c);
    }

    // --- Audio thread.
    /// At a block's start: takes an offered IR. It is fed for a while before it is heard
    /// (WARM_S at most, so it does not start from silence), then cross-faded in.
    void take(double fs) noexcept;
    /// An IR is ready to be heard: with the IR chosen the engines leave out their speaker.
    /// (One replacing another is ready at once: the old one plays while the new one warms up.)
    bool hasIr() const noexcept { return cur_ && cur_->channels > 0 && (warm_ == 0 || old_); }
    /// What is heard next jumps to its targets (a restart, a loaded state). `clear` also
    /// forgets the input history.
    void jump(bool clear) noexcept;
    /// Frames [0, n) of the engines' output in place. `useIr`: Speaker on with the IR chosen.
    /// `levelDb`, `lowCutHz`, `highCutHz`: the parameters.
    /// True when hasIr() changed in this call (the engines' speaker must follow).
    bool run(float* s0, float* s1, uint32_t n, bool stereo, bool useIr, double levelDb, double lowCutHz,
             double highCutHz, double fs) noexcept;

private:
    struct Cut {                       // 2nd-order state-variable filter, one per channel
        double ic1[2] = {}, ic2[2] = {};
        double hz = 0.0;               // cutoff in use (glides)
        double mix = 0.0;              // 0 bypassed .. 1 filtering
        double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    };
    void retire(PreparedIr* ir) noexcept;
    void convolve(PreparedIr* ir, const float* x0, const float* x1, float* y0, float* y1, uint32_t n,
                  bool stereo) noexcept;
    static void design(Cut& c, double fs) noexcept;
    void runCut(Cut& c, bool high, float* y0, float* y1, uint32_t n, bool stereo, double targetHz, bool on,
                double fs) noexcept;

    std::atomic<PreparedIr*> offered_{nullptr};
    std::atomic<PreparedIr*> retired_[RETIRE_SLOTS];
    PreparedIr* cur_ = nullptr;
    PreparedIr* old_ = nullptr;        // fading out toward cur_
    double swap_ = 1.0;                // 0..1: cur_'s share while old_ fades
    double wIr_ = 0.0;                 // the IR's share against the engines' output
    double level_ = -1.0;              // user level as a factor; negative: jump to the target
    bool jumpNext_ = true;
    uint32_t warm_ = 0;                // frames cur_ is still fed unheard before its fade
    Cut low_, high_;
    alignas(64) float a_[2][MAX_BLOCK];
    alignas(64) float b_[2][MAX_BLOCK];
};
