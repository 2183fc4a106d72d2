// The factory bank. Output levels are set so that each preset plays dry bass lines (sampled
// finger, pick, fretless and slap basses and the built-in demo riff, recorded at -20 to
// -3 dBFS peak) around the DI's integrated loudness: each is centred on the range of its
// loudness over that set (tests/tools/level_true_test.cpp measures them).
#include "plugin/factory_presets.h"

#include <cmath>
#include <cstring>

#include "plugin/params_table.h"

namespace {

// Only the fields that differ from the service setting are written.
const FactoryPreset BANK[] = {
    {1, "service-1979", "1979 Service Setting", "Clean",
     "Volume, treble, middle and bass at 10, EQ flat, HIGH input: the service manual's setting",
     {.volume = 10.0, .treble = 10.0, .middle = 10.0, .bass = 10.0, .outputDb = -1.7}},
    {2, "clean-studio", "Clean Studio DI", "Clean",
     "Neutral and quiet, a touch more lows and highs, for a clean recorded line",
     {.treble = 5.5, .bass = 5.5, .eq60 = 0.5, .eq1250 = 0.5, .outputDb = 16.7}},
    {3, "clean-sparkle", "Clean Hi-Fi Sparkle", "Clean",
     "Open top and firm low end for chords, harmonics and bright roundwounds",
     {.treble = 7.5, .middle = 4.5, .bass = 6.0, .eq60 = 1.0, .eq1250 = 2.5, .taper = 2.0, .outputDb = 5.1}},
    {4, "active-low-input", "Active Bass, LOW Input", "Clean",
     "LOW jack for hot active pickups, slightly scooped, hi-fi and uncompressed",
     {.jack = 1.0, .volume = 8.0, .treble = 6.0, .middle = 4.5, .bass = 5.5, .eq320 = -1.0, .outputDb = 19.4}},
    {5, "vintage-round", "Vintage Round Fingerstyle", "Vintage",
     "Warm, round fingerstyle tone through the 15\" speaker, lows forward, highs soft",
     {.treble = 4.0, .middle = 5.5, .bass = 6.5, .eq150 = 1.5, .eq1250 = -1.0, .speaker = 1.0, .outputDb = 16.2}},
    {6, "old-school-thump", "Old-School Thump", "Vintage",
     "Treble rolled off and lows pushed: the dull, deep thump of flats and a foam mute",
     {.treble = 1.0, .middle = 6.0, .bass = 7.5, .eq60 = 2.0, .eq150 = 1.5, .eq640 = -1.0, .eq1250 = -3.5,
      .speaker = 1.0, .outputDb = 14.9}},
    {7, "motown-flats", "Motown Flatwound", "Vintage",
     "Mid-heavy flatwound punch that sits under a horn section, highs tamed",
     {.treble = 2.5, .middle = 6.5, .bass = 6.5, .eq150 = 2.0, .eq320 = 1.0, .eq640 = 1.0, .eq1250 = -2.0,
      .speaker = 1.0, .outputDb = 15.6}},
    {8, "fretless", "Fretless Singing Mids", "Vintage",
     "Vocal upper mids for the fretless 'mwah', low end kept tidy",
     {.treble = 5.5, .middle = 6.5, .bass = 5.0, .eq60 = -1.0, .eq640 = 2.5, .eq1250 = 2.0, .speaker = 1.0,
      .outputDb = 17.7}},
    {9, "modern-slap", "Modern Scooped Slap", "Modern",
     "Deep lows, scooped mids and bright top for slap and pop",
     {.treble = 7.5, .middle = 2.5, .bass = 7.0, .eq60 = 3.0, .eq320 = -3.0, .eq640 = -2.0, .eq1250 = 3.0,
      .taper = 2.0, .outputDb = 5.2}},
    {10, "five-string-tight-b", "Five-String Tight Low B", "Modern",
     "Low B kept tight (60 Hz trimmed), low mids for definition: for five- and six-strings",
     {.treble = 6.0, .middle = 5.5, .bass = 4.5, .eq60 = -2.5, .eq150 = 1.0, .eq640 = 1.5, .eq1250 = 1.0,
      .outputDb = 18.5}},
    {11, "modern-growl-fingers", "Modern Growl Fingers", "Modern",
     "Upper-mid bark for fingerstyle that cuts through a dense mix",
     {.treble = 6.0, .middle = 7.0, .bass = 5.5, .eq320 = -1.0, .eq640 = 3.0, .eq1250 = 1.5, .outputDb = 16.1}},
    {12, "pick-rock", "Pick Rock, Power Amp Driven", "Drive",
     "Volume up into the MA board's clipping, mids forward for a picked rock part",
     {.volume = 8.5, .treble = 6.5, .middle = 6.5, .bass = 5.5, .eq640 = 2.0, .eq1250 = 1.0, .powerAmp = 1.0,
      .speaker = 1.0, .outputDb = 6.6}},
    {13, "overdriven-growl", "Overdriven Growl", "Drive",
     "Power amp pushed hard with low-mid weight: a gritty, growling overdrive",
     {.volume = 10.0, .treble = 5.5, .middle = 7.5, .bass = 6.0, .eq320 = 2.0, .eq640 = 3.0, .taper = 2.0,
      .powerAmp = 1.0, .speaker = 1.0, .outputDb = 4.0}},
    {14, "warm-saturation", "Warm Power Amp Saturation", "Drive",
     "Just into clipping on the peaks: thicker and compressed, still clean when played softly",
     {.volume = 7.0, .treble = 4.5, .middle = 5.5, .bass = 6.0, .eq150 = 1.0, .powerAmp = 1.0, .speaker = 1.0,
      .outputDb = 10.3}},
    {15, "dub-sub", "Dub / Reggae Sub", "Dub",
     "Huge round sub, highs and upper mids rolled away, for dub and reggae lines",
     {.treble = 0.5, .middle = 4.0, .bass = 9.0, .eq60 = 4.0, .eq150 = 2.0, .eq640 = -2.5, .eq1250 = -4.5,
      .speaker = 1.0, .outputDb = 12.7}},
    {16, "real-cabinet", "Into a Real Cabinet (Speaker Off)", "Live",
     "Amp and power amp without the speaker model, for a real bass cabinet or an IR",
     {.volume = 6.0, .treble = 5.5, .middle = 5.5, .bass = 5.5, .powerAmp = 1.0, .outputDb = 13.6}},
    {17, "live-foh-di", "Live DI to Front of House", "Live",
     "Clean DI for the PA: the lowest lows trimmed and mids clear, speaker off",
     {.treble = 5.5, .middle = 5.5, .bass = 5.0, .eq60 = -2.0, .eq320 = -0.5, .eq640 = 1.0, .outputDb = 17.8}},
};

// Derived from the table, so a new row extends the count and both searches without another edit.
// It is signed like the positions it is compared with, which use -1 for "none".
constexpr int32_t BANK_SIZE = int32_t(sizeof BANK / sizeof BANK[0]);

} // namespace

int32_t factoryPresetCount() noexcept { return BANK_SIZE; }

// The pointer refers to the static table, so the caller must not free it. With 17 rows the valid
// positions are 0 to 16; the -1 of a failed search gives null here, so a search result can be
// passed straight in.
const FactoryPreset* factoryPreset(int32_t index) noexcept {
    return index >= 0 && index < BANK_SIZE ? &BANK[index] : nullptr;
}

// Returns a position, not the preset's number: "fretless" has number 8 but sits at position 7. The
// match is exact and case-sensitive, and the first row wins, so a duplicated key would hide the
// later row.
int32_t factoryPresetByKey(const char* key) noexcept {
    // strcmp needs a real string, so a null key is answered as not found.
    if (!key) return -1;
    for (int32_t i = 0; i < BANK_SIZE; ++i)
        if (std::strcmp(BANK[i].key, key) == 0) return i;
    return -1;
}

// The comparison is made in double, which holds every int32_t exactly. Converting the argument to
// an integer instead would be undefined for NaN or a huge value and would let 8.5 pass as 8. Here
// 8.0 gives position 7, and 8.5, NaN or a negative number gives -1.
int32_t factoryPresetByNumber(double number) noexcept {
    for (int32_t i = 0; i < BANK_SIZE; ++i)
        if (double(BANK[i].number) == number) return i;
    return -1;
}

// On false, value is left as the caller had it. A field that a row does not name still returns
// true with its PresetTone default, so a preset describes the whole tone and not just its
// differences: "clean-studio" names no volume, yet P_VOLUME yields 5.0.
bool presetValue(const FactoryPreset& preset, int32_t id, double& value) noexcept {
    const PresetTone& t = preset.tone;
    // Ids are tied to fields by name, so the order of the parameters and that of the struct may
    // change independently. A new tone control needs both a field in PresetTone and a case here.
    switch (id) {
    // Only "active-low-input" names the jack; for each other preset this yields 0, the HIGH input.
    case P_INPUT_JACK: value = t.jack; return true;
    case P_VOLUME: value = t.volume; return true;
    case P_TREBLE: value = t.treble; return true;
    case P_MIDDLE: value = t.middle; return true;
    case P_BASS: value = t.bass; return true;
    case P_EQ60: value = t.eq60; return true;
    case P_EQ150: value = t.eq150; return true;
    case P_EQ320: value = t.eq320; return true;
    case P_EQ640: value = t.eq640; return true;
    case P_EQ1250: value = t.eq1250; return true;
    // Three rows (3, 9 and 13) ask for 2, the linear taper; the rest give 0. The same volume
    // figure therefore need not mean the same gain in two presets.
    case P_TAPER: value = t.taper; return true;
    case P_POWER_AMP: value = t.powerAmp; return true;
    // Rows 16 and 17, described as having the speaker off, do not name the field: they rely on its
    // default of 0. Changing that default would alter them and the other rows that leave it out.
    case P_SPEAKER: value = t.speaker; return true;
    // Tied to the rest of its row: the service setting at volume 10 has -1.7 dB, while the clean
    // studio row at volume 5 has 16.7 dB. A change to another tone field shifts the loudness, so
    // this figure has to be measured again with it.
    case P_OUTPUT_LEVEL: value = t.outputDb; return true;
    // No row names the blend, so each preset gives 100, amp only.
    case P_BLEND: value = t.blendPct; return true;
    // Comes from no field of PresetTone, so it is the same for every row. True rather than false
    // marks it as a value the preset sets, not one it leaves alone.
    case P_CABINET: value = 0.0; return true; // the model: a factory preset needs no user's file
    // Unknown ids land here too, so a parameter added without a case is reported as left alone.
    default: break;
    }
    return false; // instrument level, input reference, bypass: the player's and the host's;
                  // the IR's level and cuts belong to the user's IR
}
