// Stored IR lines. Keys: 3001 path (escaped), 3002 rate, 3003 channels, 3004 frames, 3005
// the samples (interleaved float32, little-endian, base64), 3006 a checksum of those bytes
// (FNV-1a, 64 bits, hex) so a damaged copy is refused instead of played.
#include "plugin/ir_text.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plugin/c_numbers.h"

namespace {

// A key's offset from KEY_FIRST is its slot in irFromText's arrays, so 3004 (frames) lands in
// value[3]. irText writes the same numbers as literals, so both must change together.
constexpr int KEY_FIRST = 3001;
constexpr int KEY_COUNT = 6;
constexpr char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

uint64_t fnv1a(const unsigned char* d, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) {
        h ^= d[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Shifting the bits out from the low end gives little-endian bytes on a host of either byte order:
// 1.0f is 0x3f800000 and becomes 00 00 80 3f.
std::string sampleBytes(const std::vector<float>& s) {
    std::string b(s.size() * 4, '\0');
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t u;
        std::memcpy(&u, &s[i], 4);
        for (int k = 0; k < 4; ++k) b[4 * i + k] = char((u >> (8 * k)) & 0xff);
    }
    return b;
}

// Three bytes form a 24-bit number that is read out as four 6-bit digits from the top. The bytes
// of 1.0f, 00 00 80 3f, become "AACA" and then "Pw==".
std::string base64(const std::string& in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        // The uint8_t casts matter where char is signed: a byte such as 0x80 would otherwise widen
        // to a negative number and set the bits of its neighbours.
        const uint32_t v = uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
        for (int k = 3; k >= 0; --k) out += B64[(v >> (6 * k)) & 63];
    }
    // One byte left over gives two digits and "==", two give three digits and "=", with the absent
    // bytes taken as zero.
    if (i < in.size()) {
        uint32_t v = uint32_t(uint8_t(in[i])) << 16;
        if (i + 1 < in.size()) v |= uint32_t(uint8_t(in[i + 1])) << 8;
        out += B64[(v >> 18) & 63];
        out += B64[(v >> 12) & 63];
        out += i + 1 < in.size() ? B64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

int b64value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The strict inverse of base64: no blanks or line breaks are skipped. Empty input gives empty
// output and true; after a false, out may hold the groups decoded so far.
bool unbase64(const std::string& in, std::string& out) {
    if (in.size() % 4 != 0) return false;
    out.clear();
    out.reserve(in.size() / 4 * 3);
    for (size_t i = 0; i < in.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = in[i + k];
            // Padding counts only in the last two places of the final group. Once it is seen, the
            // `pad` test below refuses a digit after it, so "AB=C" fails.
            if (c == '=' && i + 4 == in.size() && k >= 2) {
                v[k] = 0;
                ++pad;
            } else if (pad || (v[k] = b64value(c)) < 0) {
                return false;
            }
        }
        const uint32_t w = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        out += char((w >> 16) & 0xff);
        if (pad < 2) out += char((w >> 8) & 0xff);
        if (pad < 1) out += char(w & 0xff);
    }
    return true;
}

/// A whole decimal integer, nothing else on the line.
bool wholeNumber(const std::string& s, long long& v) {
    // Eighteen digits stay below the largest long long (about 9.2e18), so atoll cannot overflow.
    if (s.empty() || s.size() > 18) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    v = std::atoll(s.c_str());
    return true;
}

} // namespace

// A newline in the path becomes %0A and so cannot end the stored line early. '%' itself becomes
// %25, which lets unescapePath take each '%' as the start of an escape.
std::string escapePath(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        if (c >= 0x20 && c < 0x7f && c != '%') {
            out += char(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool unescapePath(const std::string& text, std::string& path) {
    path.clear();
    auto nib = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            path += text[i];
            continue;
        }
        // Both hex digits must lie inside the text, so a path ending in "%4" is refused before
        // text[i + 2] is read.
        if (i + 2 >= text.size()) return false;
        const int a = nib(text[i + 1]), b = nib(text[i + 2]);
        if (a < 0 || b < 0) return false;
        path += char(a * 16 + b);
        i += 2;
    }
    return true;
}

std::string irText(const StoredIr& ir) {
    if (ir.channels <= 0 || ir.samples.empty()) return {};
    const std::string bytes = sampleBytes(ir.samples);
    char num[64];
    std::string t;
    // Base64 grows the bytes by a third, an escaped path byte takes up to three characters, and
    // the 200 covers keys, numbers and rounding. It is only a reservation.
    t.reserve(bytes.size() / 3 * 4 + ir.path.size() * 3 + 200);
    t += "3001=" + escapePath(ir.path) + "\n";
    // 17 significant digits are enough for a double to read back as exactly the same value.
    formatC(num, sizeof num, "3002=%.17g\n", ir.rate);
    t += num;
    formatC(num, sizeof num, "3003=%d\n", int(ir.channels));
    t += num;
    // The division drops a remainder, so samples must hold whole frames: with 5 stereo samples
    // this says 2 frames, and irFromText refuses the text because the sample line is too long.
    formatC(num, sizeof num, "3004=%zu\n", ir.samples.size() / size_t(ir.channels));
    t += num;
    t += "3005=" + base64(bytes) + "\n";
    formatC(num, sizeof num, "3006=%016llx\n",
            static_cast<unsigned long long>(fnv1a(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())));
    t += num;
    return t;
}

// A text without IR lines is a success that leaves ir empty. A repeated key returns before ir is
// touched; the later failures leave it empty.
bool irFromText(const std::string& text, StoredIr& ir) {
    std::string value[KEY_COUNT];
    bool has[KEY_COUNT] = {};
    bool any = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Only "30NN=" lines are read here; the rest of the text is the caller's.
        if (end - start > 5 && text.compare(start, 2, "30") == 0 && text[start + 4] == '=') {
            // atoi stops at the first character that is not a digit, so "30x1=" reads as 30 and
            // falls outside the key range.
            const int key = std::atoi(text.substr(start, 4).c_str());
            if (key >= KEY_FIRST && key < KEY_FIRST + KEY_COUNT) {
                const int k = key - KEY_FIRST;
                if (has[k]) return false; // twice: not a text we wrote
                has[k] = true;
                any = true;
                value[k] = text.substr(start + 5, end - start - 5);
                // A copy with CRLF line ends leaves a '\r' here, which would fail the number,
                // length and checksum tests below.
                if (!value[k].empty() && value[k].back() == '\r') value[k].pop_back();
            }
        }
        start = end + 1;
    }
    ir = StoredIr{};
    if (!any) return true;
    for (bool h : has)
        if (!h) return false;
    // Everything is read into r and moved to ir only after the last check, so the caller never
    // gets a half-read IR.
    StoredIr r;
    if (!unescapePath(value[0], r.path)) return false;
    const char* end = nullptr;
    r.rate = parseC(value[1].c_str(), &end);
    // The range is tested in negated form so that NaN, for which both comparisons are false, is
    // refused too.
    if (end != value[1].c_str() + value[1].size() || !(r.rate >= IR_RATE_MIN && r.rate <= IR_RATE_MAX)) return false;
    long long channels = 0, frames = 0;
    if (!wholeNumber(value[2], channels) || channels < 1 || channels > 2) return false;
    // This limit keeps the count and the allocations below small: 192000 Hz allows 384000 frames,
    // in stereo 768000 samples or 3072000 bytes, which are the 4096000 base64 characters in
    // IR_TEXT_MAX.
    if (!wholeNumber(value[3], frames) || frames < 1 || double(frames) > IR_MAX_SECONDS * r.rate) return false;
    const size_t count = size_t(frames) * size_t(channels);
    // The length is checked before anything is decoded: one mono frame is 4 bytes, and (4 + 2) / 3
    // * 4 = 8 characters. Since 5 or 6 bytes also take 8, the decoded size is tested again below.
    if (value[4].size() != (count * 4 + 2) / 3 * 4) return false;
    std::string bytes;
    if (!unbase64(value[4], bytes) || bytes.size() != count * 4) return false;
    char sum[32];
    formatC(sum, sizeof sum, "%016llx",
            static_cast<unsigned long long>(fnv1a(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())));
    // The sums are compared as text, so only sixteen lowercase digits with their leading zeros
    // match.
    if (value[5] != sum) return false;
    r.channels = int32_t(channels);
    r.samples.resize(count);
    bool heard = false;
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = 0;
        for (int k = 0; k < 4; ++k) u |= uint32_t(uint8_t(bytes[4 * i + k])) << (8 * k);
        float f;
        std::memcpy(&f, &u, 4);
        // One NaN or infinity in the response would spread through the convolution into the
        // output.
        if (!std::isfinite(f)) return false;
        // -0.0f compares equal to 0.0f, so a response of zeros of either sign counts as silent and
        // is refused after the loop.
        heard |= f != 0.0f;
        r.samples[i] = f;
    }
    if (!heard) return false;
    ir = std::move(r);
    return true;
}
