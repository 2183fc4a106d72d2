/*
 * Pulls audio block by block from a file or the demo riff, runs it through the plug-in and writes
 * the result while measuring it. Source hides which input is in use. Samples arrive interleaved,
 * are split by channel for the plug-in, and are joined again through WordLength for the writer.
 * The output is committed only after the loop ends normally, so an exception passes the commit by.
 */
#include "tools/q729-render/render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "tools/q729-render/demo_riff.h"
#include "tools/q729-render/progress.h"
#include "tools/q729-render/word_length.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

/// The source of input frames: a file, or the demo riff copied to every channel.
class Source {
public:
    // A null reader selects the riff, which is made in full here. The reader is not owned and must
    // outlive this object.
    Source(AudioReader* reader, const Options& o)
        : reader_(reader),
          channels_(reader ? reader->channels() : o.demoChannels),
          rate_(reader ? reader->sampleRate() : o.demoRate) {
        if (!reader_) demo_ = demoRiff(rate_, o.demoSeconds);
    }
    int channels() const { return channels_; }
    int rate() const { return rate_; }
    int64_t frames() const { return reader_ ? reader_->frames() : static_cast<int64_t>(demo_.size()); }

    // Returns the frames delivered, 0 at the end. With 1000 riff frames and blocks of 512 the
    // calls give 512, 488 and 0.
    int64_t read(float* interleaved, int64_t frames) {
        if (reader_) return reader_->read(interleaved, frames);
        const int64_t n = std::min<int64_t>(frames, static_cast<int64_t>(demo_.size()) - pos_);
        for (int64_t i = 0; i < n; ++i)
            for (int c = 0; c < channels_; ++c) interleaved[i * channels_ + c] = demo_[static_cast<size_t>(pos_ + i)];
        pos_ += n;
        return n;
    }

private:
    AudioReader* reader_;
    int channels_;
    int rate_;
    std::vector<float> demo_;
    int64_t pos_ = 0;
};

}  // namespace

RenderStats renderFile(HostedPlugin& plugin, const Options& o, AudioReader* reader, int format,
                       const std::atomic<bool>& stop) {
    const auto wall0 = Clock::now();
    Source source(reader, o);
    const int ch = source.channels();
    const uint32_t block = o.block;

    AtomicAudioWriter writer(o.output, format, ch, source.rate());
    plugin.configureChannels(static_cast<uint32_t>(ch));
    plugin.activate(source.rate(), block);

    std::vector<float> inter(static_cast<size_t>(block) * ch);
    std::vector<float> planarIn(static_cast<size_t>(block) * ch), planarOut(static_cast<size_t>(block) * ch);
    // In mono both pointers share the one channel, since a second one at +block would point past
    // the buffer. In stereo with 512-frame blocks the right channel starts at sample 512.
    float* in[2] = {planarIn.data(), planarIn.data() + (ch > 1 ? block : 0)};
    float* out[2] = {planarOut.data(), planarOut.data() + (ch > 1 ? block : 0)};

    RenderStats st;
    st.channels = ch;
    st.sampleRate = source.rate();
    st.declaredFrames = reader ? reader->declaredFrames() : source.frames();
    const int sub = format & SF_FORMAT_SUBMASK;
    st.integerOutput = sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32;
    WordLength word(format, !o.noDither);
    double sumSquares = 0.0;
    Clock::duration inPlugin{};
    Progress progress(source.frames(), source.rate(), !o.quiet);
    for (;;) {
        // Looked at once per block, so a stop takes effect after the block in hand.
        if (stop.load()) throw Interrupted{};
        const int64_t n = source.read(inter.data(), block);
        if (n <= 0) break;
        for (int64_t i = 0; i < n; ++i)
            for (int c = 0; c < ch; ++c) in[c][i] = inter[static_cast<size_t>(i * ch + c)];
        const auto t0 = Clock::now();
        plugin.process(in, out, static_cast<uint32_t>(ch), static_cast<uint32_t>(n));
        inPlugin += Clock::now() - t0;
        for (int64_t i = 0; i < n; ++i)
            for (int c = 0; c < ch; ++c) {
                // The figures are taken from the plug-in's own sample, before rounding and
                // limiting, so that peak and clipped show how far it really went over.
                const float y = out[c][i];
                inter[static_cast<size_t>(i * ch + c)] = word.apply(y);
                st.peak = std::max(st.peak, static_cast<double>(std::fabs(y)));
                sumSquares += static_cast<double>(y) * y;
                if (std::fabs(y) > 1.0f) ++st.clipped;  // an integer file clips it (float keeps it)
            }
        writer.write(inter.data(), n);
        st.frames += n;
        progress.update(st.frames);
    }
    plugin.deactivate();
    writer.commit();

    // The mean is over samples, not frames, hence the channel factor. An empty input gives 0
    // instead of dividing by zero.
    st.rms = st.frames > 0 ? std::sqrt(sumSquares / (static_cast<double>(st.frames) * ch)) : 0.0;
    st.processSeconds = seconds(inPlugin);
    st.wallSeconds = seconds(Clock::now() - wall0);
    return st;
}
