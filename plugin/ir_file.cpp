// IR files through libsndfile. Every sample format it reads comes out as float.
#include "plugin/ir_file.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <sys/stat.h>

#include "plugin/ir_text.h"

namespace {

// Turns a sound file into a StoredIr or refuses it with a one-line message. The checks go from
// cheap to costly: the file system, then the header's channels, rate and length, and last the
// samples themselves. Each refusal starts with the bare file name and returns at once. The result
// is written only after the last check, so a refused file leaves the caller's IR as it was.
std::string fileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool readIrFile(const std::string& path, StoredIr& ir, std::string& error) {
    const std::string name = fileName(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = name + ": cannot open the file";
        return false;
    }
    // stat follows links, so a link to a regular file passes. A folder or pipe stops here, before
    // sf_open could wait on it.
    if (!S_ISREG(st.st_mode)) {
        error = name + ": not a file";
        return false;
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        error = name + ": not an audio file this plug-in can read";
        return false;
    }
    // Closes the file on every return below. It is made after the null test, so sf_close always
    // gets an open handle.
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{f};
    const double rate = double(info.samplerate);
    if (info.channels < 1 || info.channels > 2) {
        error = name + ": " + std::to_string(info.channels) + " channels; a cabinet IR is mono or stereo";
        return false;
    }
    if (!(rate >= IR_RATE_MIN && rate <= IR_RATE_MAX)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", rate / 1000.0);
        error = name + ": sample rate " + buf + " kHz; 22.05 to 192 kHz are taken";
        return false;
    }
    if (info.frames <= 0) {
        error = name + ": the file holds no sound";
        return false;
    }
    // Also bounds the buffer allocated below: at 48 kHz a 2 s limit accepts 96000 frames and
    // refuses 96001.
    if (double(info.frames) > IR_MAX_SECONDS * rate) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", double(info.frames) / rate);
        error = name + ": " + buf + " s long; a cabinet IR may be up to 2 s";
        return false;
    }
    // Integer files are read at full scale: a 16-bit IR peaking at 32767 reads as ~1.0.
    sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    std::vector<float> s(size_t(info.frames) * size_t(info.channels));
    // Counts frames, not floats: a stereo frame fills two entries of s.
    const sf_count_t got = sf_readf_float(f, s.data(), info.frames);
    if (got != info.frames || sf_error(f) != SF_ERR_NO_ERROR) {
        error = name + ": the file could not be read to its end";
        return false;
    }
    bool heard = false;
    for (float& v : s) {
        if (!std::isfinite(v)) {
            error = name + ": the file holds samples that are not numbers";
            return false;
        }
        // Silent means every sample is exactly zero; one non-zero value, however small, is enough
        // to pass.
        heard |= v != 0.0f;
    }
    if (!heard) {
        error = name + ": the file is silent";
        return false;
    }
    ir.path = path;
    ir.rate = rate;
    ir.channels = info.channels;
    ir.samples = std::move(s);
    return true;
}
