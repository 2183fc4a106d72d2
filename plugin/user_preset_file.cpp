// User preset file text. The values use the state's "key=value" form and C number text, so a
// file reads the same on every machine and locale.
#include "plugin/user_preset_file.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plugin/c_numbers.h"
#include "plugin/events.h"
#include "plugin/user_presets.h"

namespace {

// Turns a preset's names, control values and level flag into lines of text and back, and derives
// file names from preset names. presetFileText escapes each text value so that it stays on one
// line; parsePresetFile splits at newlines first and unescapes afterwards, so the two directions
// must stay mirror images. Both ask isPresetParam which ids count, so an excluded control is
// neither written nor taken from a file. No state is kept between calls, and the reader clears its
// result before it starts.
constexpr int KEY_LEVEL_TRUE = 997; // as in the state: the power amp's output at the preamp's scale

bool isControl(unsigned char c) noexcept { return c < 0x20 || c == 0x7f; }

void appendLine(std::string& out, const char* key, const std::string& value) {
    out += key;
    out += '=';
    out += escapePresetText(value);
    out += '\n';
}

int hexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// The range test also guards array access: parsePresetFile indexes value and has with ids read
// from a file once this accepts them.
bool isPresetParam(int32_t id) noexcept {
    return id >= 0 && id < PD_COUNT && id != P_INSTRUMENT_LEVEL && id != P_INPUT_REF && id != P_BYPASS;
}

std::string escapePresetText(const std::string& s) {
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\\') {
            out += "\\\\";
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (isControl(c)) {
            // Two hex digits in every case, so byte 0x1b becomes \x1b. Bytes from 0x80 up are not
            // control bytes here, so UTF-8 text passes through unchanged.
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string unescapePresetText(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the string has nothing to escape and is kept.
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char e = s[++i];
        if (e == 'n') {
            out += '\n';
        } else if (e == 't') {
            out += '\t';
        } else if (e == 'x' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            // For \x1b this is 1 * 16 + 11 = 27. A short or non-hex sequence goes to the last
            // branch and yields a plain x.
            out += char(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += e; // "\\" and any escape this version does not know: the character itself
        }
    }
    return out;
}

std::string tidyPresetName(const std::string& name) {
    std::string s;
    for (const char ch : name)
        if (!isControl(static_cast<unsigned char>(ch))) s += ch;
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    s = s.substr(first, s.find_last_not_of(' ') - first + 1);
    if (s.size() > PRESET_NAME_MAX) {
        // s[cut] is the first byte to be dropped. If a two-byte character fills bytes 119 and 120,
        // s[120] is a continuation byte, so cut moves back to 119 and the whole character goes.
        size_t cut = PRESET_NAME_MAX;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut; // not inside a UTF-8 character
        s.resize(cut);
        // The cut can leave a space at the end that the trim above could not see.
        s.erase(s.find_last_not_of(' ') + 1);
    }
    return s;
}

std::string presetFileName(const std::string& tidyName) {
    std::string f = tidyName;
    for (char& c : f)
        if (c == '/' || c == '\\') c = '-';
    if (!f.empty() && f[0] == '.') f[0] = '_';
    return (f.empty() ? std::string(1, '_') : f) + USER_PRESET_EXT;
}

std::string presetFileText(const PresetFileData& d, const std::string& irLines) {
    std::string out = PRESET_FILE_HEADER;
    out += ' ';
    out += std::to_string(PRESET_FILE_VERSION);
    out += '\n';
    appendLine(out, "name", d.name);
    appendLine(out, "category", d.category);
    appendLine(out, "description", d.description);
    char buf[64];
    for (int32_t id = 0; id < PD_COUNT; ++id) {
        if (!isPresetParam(id) || !d.has[id]) continue;
        // Seventeen significant digits are enough to get the same double back on reading.
        if (formatC(buf, sizeof buf, "%d=%.17g\n", int(id), d.value[id]) > 0) out += buf;
    }
    if (d.levelTrue >= 0 && formatC(buf, sizeof buf, "%d=%d\n", KEY_LEVEL_TRUE, d.levelTrue) > 0) out += buf;
    out += irLines;
    return out;
}

bool parsePresetFile(const std::string& text, PresetFileData& d, std::string& error) {
    d = PresetFileData{};
    size_t start = 0;
    size_t end = text.find('\n');
    // Without a newline the whole text is the header and the loop below never runs, so the text
    // fails for setting no control.
    const std::string header = text.substr(0, end);
    const size_t hl = std::strlen(PRESET_FILE_HEADER);
    // The size test comes before header[hl] is read. Any version from 1 up is accepted, so a file
    // of version 2 still loads the keys known here.
    if (header.compare(0, hl, PRESET_FILE_HEADER) != 0 || header.size() < hl + 2 || header[hl] != ' ' ||
        std::atoi(header.c_str() + hl + 1) < 1) {
        error = "not a Sorvane Q729-II preset file";
        return false;
    }
    bool usable = false;
    while (end != std::string::npos) {
        start = end + 1;
        // The last line counts even without a newline at its end.
        end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back(); // a file that went through an editor elsewhere
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "name") {
            d.name = tidyPresetName(unescapePresetText(value));
        } else if (key == "category") {
            d.category = tidyPresetName(unescapePresetText(value));
        } else if (key == "description") {
            // Not tidied like the two names, so a description keeps its line breaks and tabs.
            d.description = unescapePresetText(value);
        } else if (key.find_first_not_of("0123456789") == std::string::npos && key.size() < 6) {
            // At most five digits reach this point, so atoi cannot overflow.
            const int id = std::atoi(key.c_str());
            const char* numEnd = nullptr;
            const double v = parseC(value.c_str(), &numEnd);
            // Skips a value with no number in it, and also infinity and NaN, before anything is
            // stored.
            if (numEnd == value.c_str() || !std::isfinite(v)) continue;
            if (id == KEY_LEVEL_TRUE) {
                d.levelTrue = v > 0.5 ? 1 : 0;
            } else if (isPresetParam(id)) {
                // If an id appears twice, the later line wins.
                d.value[id] = clampParam(id, v);
                d.has[id] = true;
                usable = true;
            }
        } // any other key belongs to a later version (or the IR lines): skipped here
    }
    if (!usable) {
        error = "the file sets no control";
        return false;
    }
    return true; // without a name line the caller names the preset after its file
}
