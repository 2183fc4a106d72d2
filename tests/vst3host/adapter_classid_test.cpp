// Guards the class-id derivation and the category translation: a wrong namespace, byte order or
// version/variant mask would change every saved VST3 project's reference to the plug-in.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <cctype>

#include "adapter/categories.h"
#include "adapter/sha1.h"

namespace {

// Zero padding gives two digits for a byte, so n bytes give 2n characters and byte k starts at
// character 2k. The nibble checks further down index by that rule: 0x07 must print as "07".
std::string hex(const uint8_t* b, size_t n) {
    std::string s;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", b[i]);
        s += two;
    }
    return s;
}

// Hashes the name and then reorders the GUID, since the two steps give different bytes. The
// results here are compared with UUID text, which matches the reordered form.
std::string storedClassId(const std::string& name) {
    const auto guid = Crypto::create_sha1_guid_from_name(name.data(), name.size());
    const auto id = Crypto::guidToNetworkOrder(guid);
    return hex(id.data(), 16);
}

/// uuidgen (uuid-runtime) as the independent reference, without dashes.
std::string uuidgenSha1(const std::string& name) {
    // The shell sees the name inside single quotes, so it must not contain one itself.
    const std::string cmd = "uuidgen --sha1 --namespace @dns --name '" + name + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    char buf[64] = {};
    // A 36-character UUID and its newline fit in the 64 bytes. If the tool is missing nothing is
    // read, the result is empty and the caller's comparison fails.
    const bool ok = std::fgets(buf, sizeof buf, p) != nullptr;
    pclose(p);
    std::string s;
    if (ok)
        for (char c : std::string(buf))
            if (std::isxdigit(static_cast<unsigned char>(c))) s += c;
    return s;
}

} // namespace

TEST(Sha1, FipsExamples) {
    struct Case {
        std::string message;
        const char* digest;
    };
    // The lengths pick out padding cases. With 56 bytes, the marker byte and the 8-byte length no
    // longer fit in the first 64-byte block (56 + 1 + 8 = 65). A million bytes fill exactly 15625
    // blocks, so the padding needs a block of its own.
    const Case cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        Crypto::Sha1 sha;
        sha.input(c.message.data(), c.message.size());
        const auto d = sha.hash();
        EXPECT_EQ(hex(d.data(), 20), c.digest) << c.message.size() << " bytes";
    }
    Crypto::Sha1 pieces; // fed in two parts, and hash() leaves it ready for a new message
    pieces.input("ab", 2);
    pieces.input("c", 1);
    EXPECT_EQ(hex(pieces.hash().data(), 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // No input came since the last hash(), so this must be the digest of the empty message; any
    // state left from "abc" would show.
    EXPECT_EQ(hex(pieces.hash().data(), 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(ClassId, AbcExampleInBothLayouts) {
    const auto guid = Crypto::create_sha1_guid_from_name("abc", 3);
    EXPECT_EQ(hex(guid.data(), 16), "07e7b86cc50f555f88d4d4fed43e64a8");
    // The first three fields are byte-swapped: 07e7b86c becomes 6cb8e707, c50f becomes 0fc5 and
    // 555f becomes 5f55. The last eight bytes stay as they are.
    EXPECT_EQ(storedClassId("abc"), "6cb8e7070fc55f5588d4d4fed43e64a8");
    EXPECT_EQ(Crypto::swapOrder32(0x01020304u), 0x04030201u);
    EXPECT_EQ(Crypto::swapOrder16(0x0102u), 0x0201u);
}

TEST(ClassId, EqualsTheVersion5UuidOfAnIndependentTool) {
    // Reference values from Python: uuid.uuid5(uuid.NAMESPACE_DNS, name).
    struct Case {
        const char* name;
        const char* uuid;
    };
    const Case cases[] = {
        {"com.brenlow.sorvane-q729-ii", "41693e75176c58889cc9886434d87889"},
        {"Com.Brenlow.Sorvane-Q729-II", "b03cf7cf538f5bcfa4949e5bcf164c8a"}, // case matters
        {"", "4ebd020883285d698c44ec50939c0967"},                             // the namespace alone
        {"com.brenlow.sorvane-q729-ii-compatibility", "8a8ccf5d18c7537283f8e1777ae7e21a"},
        {"com.brenlow.sorvane-q729-ii-ARA", "278dbb826cb85cec99359fea325c3caf"},
    };
    for (const Case& c : cases) {
        const std::string got = storedClassId(c.name);
        EXPECT_EQ(got, c.uuid) << c.name;
        // The empty name is checked against the table alone.
        if (*c.name) {
            EXPECT_EQ(got, uuidgenSha1(c.name)) << c.name;
        }
        // Character 12 is the high half of byte 6.
        EXPECT_EQ(got[12], '5') << "version nibble of " << c.name;
        // Character 16 is the high half of byte 8. The mask keeps its top two bits, so 8, 9, a and
        // b pass.
        EXPECT_EQ(std::stoi(got.substr(16, 1), nullptr, 16) & 0xC, 0x8) << "variant bits of " << c.name;
    }
}

TEST(Categories, TranslationExamples) {
    struct Case {
        std::vector<const char*> features;
        const char* expected;
    };
    const Case cases[] = {
        {{"audio-effect", "equalizer", "stereo"}, "Fx|EQ"},
        {{"audio-effect", "analyzer", "stereo"}, "Fx|Analyzer"},
        {{"stereo", "instrument", "drum"}, "Instrument|Drum"},
        {{"ara:required", "audio-effect"}, "Fx|OnlyARA"},
        {{"note-effect", "synthesizer"}, "Instrument|Synth"},        // duplicates appear once
        {{"external", "delay", "instrument"}, "Instrument|Delay|External"}, // restrictive tags last
        {{"mono", "surround"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // The translator gets a bare pointer and no count, so the list must end in a null. For the
        // empty row the null is the whole list, unlike the null list tested below.
        std::vector<const char*> list = c.features;
        list.push_back(nullptr);
        EXPECT_EQ(Clap::clapCategoriesToVST3(list.data()), c.expected);
    }
    EXPECT_EQ(Clap::clapCategoriesToVST3(nullptr), "");
    // Lower ranks come first in the text, which is why "ara:required" ahead of "audio-effect"
    // still gives "Fx|OnlyARA".
    EXPECT_EQ(Clap::categoryRank("Fx"), 0);
    EXPECT_EQ(Clap::categoryRank("OnlyRT"), 2);
    EXPECT_EQ(Clap::categoryRank("Reverb"), 1);
}

TEST(Categories, LongListsAreCutBetweenCategories) {
    // Every table row once: far more than 127 characters of categories.
    const char* all[] = {"instrument", "audio-effect", "note-effect", "drum", "analyzer", "synthesizer", "sampler",
                         "drum-machine", "filter", "phaser", "equalizer", "de-esser", "frequency-shifter",
                         "pitch-shifter", "distortion", "compressor", "delay", "reverb", "utility",
                         "pitch-correction", "mixing", "mastering", "ara:required", "external", nullptr};
    // Synth precedes Drum because note-effect already brings it in; the later synthesizer adds
    // nothing new.
    const std::string text = Clap::clapCategoriesToVST3(all);
    // Worked by hand: main types first, then the rest in feature order without repeats; adding
    // "|Reverb" would make 131 characters, so the text stops after "Delay" (124).
    EXPECT_EQ(text, "Instrument|Fx|Synth|Drum|Analyzer|Sampler|Filter|Modulation|EQ|Restoration|Modulator|"
                    "Pitch Shifter|Distortion|Dynamics|Delay");
}
