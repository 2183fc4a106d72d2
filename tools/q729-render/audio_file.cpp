#include "tools/q729-render/audio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "tools/hostkit/small_file.h"
#include "tools/q729-render/render_error.h"

namespace {

std::string errnoText() { return std::strerror(errno); }

std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

/// The frames the header of a cut-short WAV or AIFF file announces. libsndfile notes in its log
/// "data : 96000 (should be 464)" (or "SSND : ...") and counts only the frames present; the
/// frame count the header states ("Frames : 9600" of AIFF's COMM chunk, "frames : 24000" of a
/// WAV's fact chunk) is the announcement, else the data chunk's stated size in frames. A
/// streamed file (a length of all ones) states none.
int64_t announcedFrames(SNDFILE* file, int64_t present) {
    char log[8192] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    long long stated = 0, actual = 0, counted = 0;
    bool cut = false;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        long long a = 0, b = 0;
        if (std::sscanf(line.c_str(), " data : %lld (should be %lld)", &a, &b) == 2 ||
            std::sscanf(line.c_str(), " SSND : %lld (should be %lld)", &a, &b) == 2) {
            cut = b >= 0 && a > b && a < 0xFFFFFFFFLL;
            stated = a;
            actual = b;
        } else if (std::sscanf(line.c_str(), " Frames : %lld", &a) == 1 || std::sscanf(line.c_str(), " frames : %lld", &a) == 1) {
            counted = a;
        }
    }
    if (!cut) return present;
    if (counted > present) return counted;
    if (actual <= 0 || present <= 0) return present;
    return static_cast<int64_t>(static_cast<double>(present) * double(stated) / double(actual) + 0.5);
}

}  // namespace

int outputFormat(const std::string& path, const std::string& format, const std::string& bits) {
    std::string kind = format;
    if (kind.empty()) {
        const std::string ext = lowerExtension(path);
        if (ext == "flac") kind = "flac";
        else if (ext == "aif" || ext == "aiff" || ext == "aifc") kind = "aiff";
        else if (ext.empty() || ext == "wav" || ext == "wave") kind = "wav";
        // A WAV named .mp3 or .ogg would mislead every program that opens it later.
        else throw RenderError("cannot write ." + ext + " files; name the output .wav, .flac or .aiff (or force one with --format)");
    }
    int major = 0;
    if (kind == "wav") major = SF_FORMAT_WAV;
    else if (kind == "flac") major = SF_FORMAT_FLAC;
    else if (kind == "aiff") major = SF_FORMAT_AIFF;
    else throw RenderError("unknown output format '" + format + "' (wav, flac or aiff)");

    const std::string b = bits.empty() ? (major == SF_FORMAT_FLAC ? "24" : "float") : bits;
    int sub = 0;
    if (b == "16") sub = SF_FORMAT_PCM_16;
    else if (b == "24") sub = SF_FORMAT_PCM_24;
    else if (b == "32") sub = SF_FORMAT_PCM_32;
    else if (b == "float") sub = SF_FORMAT_FLOAT;
    else throw RenderError("unknown sample format '" + bits + "' (16, 24, 32 or float)");

    SF_INFO probe{};
    probe.samplerate = 48000;
    probe.channels = 2;
    probe.format = major | sub;
    if (!sf_format_check(&probe)) throw RenderError(kind + " files cannot hold " + b + "-bit samples");
    return major | sub;
}

AudioReader::AudioReader(const std::string& path) : path_(path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) throw RenderError("cannot open '" + path + "': " + errnoText());
    if (S_ISDIR(st.st_mode)) throw RenderError("cannot open '" + path + "': it is a directory");
    if (access(path.c_str(), R_OK) != 0) throw RenderError("cannot open '" + path + "': " + errnoText());
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (!file_)
        throw RenderError("'" + path + "' is not a readable audio file (WAV, FLAC or AIFF): " + sf_strerror(nullptr));
    std::string problem;
    if (info_.channels < 1 || info_.channels > 2)
        problem = "has " + std::to_string(info_.channels) + " channels; only mono and stereo files can be rendered";
    else if (info_.samplerate < 1000 || info_.samplerate > 768000)
        problem = "has an unusable sample rate of " + std::to_string(info_.samplerate) + " Hz";
    if (!problem.empty()) {
        sf_close(file_);  // the destructor does not run for a throwing constructor
        file_ = nullptr;
        throw RenderError("'" + path + "' " + problem);
    }
    declared_ = announcedFrames(file_, info_.frames);
}

AudioReader::~AudioReader() {
    if (file_) sf_close(file_);
}

int64_t AudioReader::read(float* interleaved, int64_t frames) {
    const sf_count_t n = sf_readf_float(file_, interleaved, frames);
    if (n < 0 || (n == 0 && sf_error(file_) != SF_ERR_NO_ERROR))
        throw RenderError("cannot read '" + path_ + "': " + sf_strerror(file_));
    return n;
}

AtomicAudioWriter::AtomicAudioWriter(const std::string& path, int format, int channels, int sampleRate)
    : path_(path) {
    // Only a regular file (or a new one) is replaced through a temporary file and a rename: a
    // symbolic link keeps pointing at its target, which is replaced; a character device such as
    // /dev/null is written in place; anything else is refused and left alone.
    const std::string target = followLinks(path);
    const FileKind kind = fileKind(target);
    int fd = -1;
    if (kind == FileKind::CharDevice) {
        fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) throw RenderError("cannot write '" + path + "': " + errnoText());
    } else if (kind == FileKind::Regular || kind == FileKind::Missing) {
        fd = makeTempBeside(target, temp_);
        final_ = target;
    } else {
        throw RenderError("cannot write '" + path + "': it is " + kindName(target) +
                          ", and audio files are written to regular files or character devices");
    }
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
        const std::string why = sf_strerror(nullptr);
        close(fd);
        unlink(temp_.c_str());
        temp_.clear();
        throw RenderError("cannot write '" + path + "': " + why);
    }
    // Integer files clip overs instead of wrapping them around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AtomicAudioWriter::~AtomicAudioWriter() {
    if (file_) sf_close(file_);
    if (!temp_.empty()) unlink(temp_.c_str());
}

void AtomicAudioWriter::write(const float* interleaved, int64_t frames) {
    if (sf_writef_float(file_, interleaved, frames) != frames)
        throw RenderError("cannot write '" + path_ + "': " + sf_strerror(file_));
}

void AtomicAudioWriter::commit() {
    sf_write_sync(file_);
    const int err = sf_close(file_);
    file_ = nullptr;
    if (err != 0) throw RenderError("cannot write '" + path_ + "': " + sf_error_number(err));
    if (!temp_.empty()) moveInto(temp_, final_);
    temp_.clear();
}
