// The CLAP feature to VST3 category table and the sub-category text built from it.
#include "adapter/categories.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Clap {

namespace {

// One row pairs a CLAP feature with the '|'-joined VST3 categories it adds. A feature may own
// several rows, because the lookup scans the whole table and does not stop at the first match.
struct Translation {
    const char* clapFeature;
    const char* vst3Categories;
};

// Table order matters: a feature's categories are appended in this order.
const Translation translationTable[] = {
    {"instrument", "Instrument"},
    {"audio-effect", "Fx"},
    {"note-effect", "Instrument|Synth"},
    {"drum", "Instrument|Drum"},
    {"analyzer", "Fx|Analyzer"},
    {"synthesizer", "Synth"},
    {"sampler", "Sampler"},
    {"drum", "Drum"},
    {"drum-machine", "Drum"},
    {"filter", "Filter"},
    {"phaser", "Modulation"},
    {"equalizer", "EQ"},
    {"de-esser", "Restoration"},
    {"phase-vocoder", "Modulation"},
    {"granular", "Synth"},
    {"frequency-shifter", "Modulator"},
    {"pitch-shifter", "Pitch Shifter"},
    {"distortion", "Distortion"},
    {"transient-shaper", "Distortion"},
    {"compressor", "Dynamics"},
    {"limiter", "Dynamics"},
    {"flanger", "Modulation"},
    {"chorus", "Modulation"},
    {"delay", "Delay"},
    {"reverb", "Reverb"},
    {"tremolo", "Modulation"},
    {"glitch", "Modulation"},
    {"utility", "Tools"},
    {"pitch-correction", "Pitch Shift"},
    {"restoration", "Restoration"},
    {"multi-effects", "Tools"},
    {"mixing", "Mixing"},
    {"mastering", "Mastering"},
    {"ara:required", "OnlyARA"},
    {"external", "External"},
};

constexpr size_t kSubCategoriesSize = 128; // the class info's field, terminator included

} // namespace

// The match is exact and case-sensitive, so any name not listed here, such as "Synth", ranks 1 and
// sorts between the two listed groups.
int categoryRank(const std::string& c) {
    if (c == "Fx" || c == "Instrument") return 0;
    if (c == "Mono" || c == "Stereo" || c == "OnlyRT" || c == "OnlyARA" || c == "OnlyOfflineProcess" ||
        c == "External")
        return 2;
    return 1;
}

// Collects the categories, sorts them by rank, then joins them. {"synthesizer", "instrument"}
// collects Synth, Instrument and returns "Instrument|Synth"; a feature without a row adds nothing.
std::string clapCategoriesToVST3(const char* const* features) {
    if (!features) return {};
    std::vector<std::string> found;
    for (const char* const* f = features; *f; ++f) {
        for (const Translation& row : translationTable) {
            if (std::strcmp(*f, row.clapFeature) != 0) continue;
            const char* p = row.vst3Categories;
            // Splits the row at each '|': "Fx|Analyzer" yields Fx, then Analyzer, whose missing
            // bar ends the loop.
            while (*p) {
                const char* bar = std::strchr(p, '|');
                std::string piece = bar ? std::string(p, bar) : std::string(p);
                // A repeated category keeps the place of its first appearance.
                if (!piece.empty() && std::find(found.begin(), found.end(), piece) == found.end())
                    found.push_back(std::move(piece));
                if (!bar) break;
                p = bar + 1;
            }
        }
    }
    // The sort must be stable: within a rank, the order of the feature list and then of the table
    // survives.
    std::stable_sort(found.begin(), found.end(),
                     [](const std::string& a, const std::string& b) { return categoryRank(a) < categoryRank(b); });
    std::string out;
    for (const std::string& piece : found) {
        const size_t grown = out.size() + (out.empty() ? 0 : 1) + piece.size();
        // 127 characters still fit with the terminator. The first piece that does not fit ends the
        // text, so shorter ones after it are left out too.
        if (grown >= kSubCategoriesSize) break; // never cut inside a category
        if (!out.empty()) out += '|';
        out += piece;
    }
    return out;
}

} // namespace Clap
