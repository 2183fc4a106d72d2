// A CLAP entry for adapter tests, built in variants (FAKE_VARIANT): it counts init/deinit and offers
// what the real plug-in does not (a skipped descriptor, VST3 information overrides, compatibility
// JSON, an ARA factory), or misbehaves (major version 0, a refused init).
#include <cstring>

#include "adapter/fsutil.h"
#include "sdk/clap/clap.h"

// Serves fixed tables to a loader, which goes from clap_entry through init to getFactory and from
// there, by id, to the plug-in, VST3 information or ARA records. FAKE_VARIANT changes only the
// entry's major version and the answer of init; the tables are the same in each build. The
// exported counters show how often the loader entered and left.
#define FAKE_FULL 1
#define FAKE_V0 2
#define FAKE_INIT_FAILS 3

extern "C" {
// C linkage and default visibility let a test look the counters up by their plain names.
__attribute__((visibility("default"))) int fake_init_count = 0;
__attribute__((visibility("default"))) int fake_deinit_count = 0;
}

namespace {

const char* const SYNTH_FEATURES[] = {"stereo", "instrument", "drum", nullptr};
const char* const FX_FEATURES[] = {"audio-effect", "reverb", nullptr};

// The middle entry has CLAP major version 0. Once it is skipped, the plug-in at index 2 here is
// second in the reader's list, so the two numberings differ.
const clap_plugin_descriptor DESCS[] = {
    {{1, 2, 10}, "test.fake.synth", "Fake Synth", "", nullptr, nullptr, nullptr, "0.9", nullptr, SYNTH_FEATURES},
    {{0, 9, 0}, "test.fake.old", "Old Draft", "Someone", nullptr, nullptr, nullptr, "0.1", nullptr, FX_FEATURES},
    {{1, 2, 0}, "test.fake.verb", "Fake Verb", "Verb Maker", nullptr, nullptr, nullptr, nullptr, nullptr, FX_FEATURES},
};

// Must match the length of DESCS and the bound in descriptor.
uint32_t count(const clap_plugin_factory*) { return 3; }
const clap_plugin_descriptor* descriptor(const clap_plugin_factory*, uint32_t i) { return i < 3 ? &DESCS[i] : nullptr; }
const clap_plugin* create(const clap_plugin_factory*, const clap_host*, const char*) { return nullptr; }
const clap_plugin_factory FACTORY = {count, descriptor, create};

// 16 class-id bytes in the GUID layout; the factory stores them with the first eight reordered.
const uint8_t SYNTH_ID[16] = {0x03, 0x02, 0x01, 0x00, 0x05, 0x04, 0x07, 0x06,
                              0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
// Supplies a vendor where the synth's own descriptor has an empty one.
const Clap::PluginInfoAsVst3 SYNTH_INFO = {"Synth House", SYNTH_ID, "Instrument|Synth|Mono"};
const Clap::PluginInfoAsVst3* vst3Info(const Clap::PluginFactoryAsVst3*, uint32_t index) {
    return index == 0 ? &SYNTH_INFO : nullptr;
}
const char* compatibility(const Clap::PluginFactoryAsVst3*) {
    return "[{\"New\": \"00000000000000000000000000000001\", \"Old\": []}]";
}
const Clap::PluginFactoryAsVst3 VST3_INFO = {"Fake Vendor", "https://fake.example", nullptr, vst3Info, compatibility};

const int ARA_FACTORY_RECORD = 42;
uint32_t araCount(const Clap::AraFactory*) { return 2; }
const void* araFactory(const Clap::AraFactory*, uint32_t) { return &ARA_FACTORY_RECORD; }
// The second id matches no descriptor, which gives a lookup by id a case without a result.
const char* araPluginId(const Clap::AraFactory*, uint32_t i) { return i == 0 ? "test.fake.verb" : "not.here"; }
const Clap::AraFactory ARA = {araCount, araFactory, araPluginId};

bool init(const char*) {
    // Counted before the answer, so a refused init counts as well.
    ++fake_init_count;
    return FAKE_VARIANT != FAKE_INIT_FAILS;
}
void deinit() { ++fake_deinit_count; }
const void* getFactory(const char* id) {
    if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0) return &FACTORY;
    if (std::strcmp(id, Clap::kPluginFactoryInfoVst3V1) == 0) return &VST3_INFO;
    if (std::strcmp(id, Clap::kAraFactoryId) == 0) return &ARA;
    return nullptr;
}

} // namespace

extern "C" {
// A const object has internal linkage by default; extern keeps this symbol visible to the loader.
__attribute__((visibility("default"))) extern const clap_plugin_entry clap_entry = {
    {FAKE_VARIANT == FAKE_V0 ? 0u : 1u, 2, 10}, init, deinit, getFactory};
}
