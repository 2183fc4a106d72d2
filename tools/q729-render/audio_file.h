// Audio files through libsndfile: a reader for the input and a writer that never leaves a
// half-written output behind (it writes a temporary file beside the output and renames it;
// a character device is written in place).
#pragma once

#include <cstdint>
#include <string>

#include <sndfile.h>

/// The output encoding: container and sample format as one libsndfile format word.
/// `format` is "", "wav", "flac" or "aiff" ("" chooses by the file name, WAV by default);
/// `bits` is "", "16", "24", "32" or "float" ("" gives float, or 24 for FLAC).
int outputFormat(const std::string& path, const std::string& format, const std::string& bits);

class AudioReader {
public:
    explicit AudioReader(const std::string& path);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    int channels() const { return info_.channels; }
    int sampleRate() const { return info_.samplerate; }
    int64_t frames() const { return info_.frames; }
    /// The frames the header announces: more than frames() when the file was cut short
    /// (libsndfile then counts only what is there).
    int64_t declaredFrames() const { return declared_; }
    /// Interleaved frames; returns how many were read (0 at the end).
    int64_t read(float* interleaved, int64_t frames);

private:
    std::string path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    int64_t declared_ = 0;
};

class AtomicAudioWriter {
public:
    AtomicAudioWriter(const std::string& path, int format, int channels, int sampleRate);
    ~AtomicAudioWriter();  // removes the temporary file unless commit() succeeded
    AtomicAudioWriter(const AtomicAudioWriter&) = delete;
    AtomicAudioWriter& operator=(const AtomicAudioWriter&) = delete;

    void write(const float* interleaved, int64_t frames);
    /// Closes the file and moves it over the output path.
    void commit();

private:
    std::string path_;
    std::string final_;  // the regular file the temporary one replaces (a link's target)
    std::string temp_;
    SNDFILE* file_ = nullptr;
};
