// Test helpers: run a program as a subprocess, and make and read audio files.
#pragma once

#include <string>
#include <vector>

#include <sndfile.h>

struct RunResult {
    int status = -1;      // exit code, or 128 + signal
    std::string out;
    std::string err;
};

/// Runs `argv` (argv[0] is the program path) in `dir` with stdin closed, capturing
/// stdout and stderr. Never throws; a program that cannot start gives status 127.
RunResult runProgram(const std::vector<std::string>& argv, const std::string& dir);

/// A fresh directory that removes itself (and what is in it) at scope exit.
struct TempDir {
    TempDir();
    ~TempDir();
    std::string path;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    /// Names in the directory, sorted.
    std::vector<std::string> list() const;
};

struct Audio {
    SF_INFO info{};
    std::vector<float> samples;  // interleaved
};

/// A test signal (sum of two sines, different per channel) written with libsndfile.
void writeTone(const std::string& path, int format, int channels, int rate, int frames);
/// The whole file; info.frames is 0 and samples empty if it cannot be read.
Audio readAudio(const std::string& path);
std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);
