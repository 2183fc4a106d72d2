// UTF-8 / UTF-16 conversion for names and value texts.
#include "adapter/host_text.h"

namespace Clap {

// Converts text between UTF-8 and UTF-16, decoding one code point at a time and encoding it again.
// One direction fills a caller's buffer counted in units, the other returns a string limited in
// bytes. Both treat null text as empty, and both stop at the first malformed sequence they detect
// or when space runs out, keeping the whole characters before it and no partial one.
void utf8_to_utf16l(const char* text, char16_t* out, uint32_t capacity) {
    if (!out || capacity == 0) return;
    uint32_t n = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*s && n + 2 < capacity) { // capacity - 2 units at most
        uint32_t cp = 0;
        int extra = 0;
        const unsigned char lead = *s;
        if (lead < 0x80) { cp = lead; }
        else if ((lead & 0xE0) == 0xC0) { cp = lead & 0x1F; extra = 1; }
        else if ((lead & 0xF0) == 0xE0) { cp = lead & 0x0F; extra = 2; }
        else if ((lead & 0xF8) == 0xF0) { cp = lead & 0x07; extra = 3; }
        else break; // a byte that starts no sequence
        ++s;
        bool truncated = false;
        for (int i = 0; i < extra; ++i, ++s) {
            // The terminating zero fails this test too, so a text cut off mid-character is not
            // read past its end.
            if ((*s & 0xC0) != 0x80) { truncated = true; break; } // ends (or breaks) mid-sequence
            cp = (cp << 6) | (*s & 0x3F);
        }
        if (truncated) break;
        if (cp >= 0xD800 && cp <= 0xDFFF) break;
        if (extra == 3 && cp > 0x10FFFF) break;
        if (cp > 0xFFFF) {
            if (capacity - n < 3) break; // room for the pair and the terminator
            // U+1F600 becomes 0xF600 here; its upper bits 0x3D give 0xD83D and its lower ten bits
            // 0x200 give 0xDE00.
            cp -= 0x10000;
            out[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out[n++] = static_cast<char16_t>(cp);
        }
    }
    out[n] = 0;
}

std::string utf16_to_utf8(const char16_t* text, size_t maxBytes) {
    std::string out;
    if (!text) return out;
    for (size_t i = 0; text[i]; ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // Reading one unit ahead stays in bounds: after a final high surrogate it is the
            // terminator, which fails the range test.
            const uint32_t lo = text[i + 1];
            if (lo < 0xDC00 || lo > 0xDFFF) break;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            break;
        }
        char buf[4];
        size_t len = 0;
        if (cp < 0x80) { buf[len++] = static_cast<char>(cp); }
        else if (cp < 0x800) {
            buf[len++] = static_cast<char>(0xC0 | (cp >> 6));
            buf[len++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // U+20AC takes this branch and becomes E2 82 AC.
            buf[len++] = static_cast<char>(0xE0 | (cp >> 12));
            buf[len++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            buf[len++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            buf[len++] = static_cast<char>(0xF0 | (cp >> 18));
            buf[len++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            buf[len++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            buf[len++] = static_cast<char>(0x80 | (cp & 0x3F));
        }
        // Checked per character, not per byte: with maxBytes 4, "abc" followed by a two-byte
        // character returns "abc", and nothing after it is tried.
        if (out.size() + len > maxBytes) break;
        out.append(buf, len);
    }
    return out;
}

} // namespace Clap
