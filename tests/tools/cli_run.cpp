/*
 * Runs a program to completion with its output captured, and creates, writes and reads the files
 * such a run works on. A child's stdout and stderr go to two temporary files, which the parent
 * reads back by name after the child has ended. Audio passes through libsndfile as interleaved
 * floats, while plain bytes pass through file streams unchanged.
 */
#include "tests/tools/cli_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

RunResult runProgram(const std::vector<std::string>& argv, const std::string& dir) {
    RunResult r;
    char outName[] = "/tmp/q729-run-out.XXXXXX";
    char errName[] = "/tmp/q729-run-err.XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    if (outFd < 0 || errFd < 0) return r;
    // Files rather than pipes take the output, so a child that writes a lot to either stream can't
    // block while the parent sits in waitpid.
    const pid_t pid = fork();
    if (pid == 0) {
        const int nullFd = open("/dev/null", O_RDONLY);
        dup2(nullFd, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        // A directory that can't be entered gives 126, which keeps it apart from the 127 of a
        // failed execv. _exit leaves the stdio buffers copied from the parent unflushed.
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    // A child killed by SIGSEGV (11) gives 139; a failed fork gives -1.
    r.status = pid < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    close(outFd);
    close(errFd);
    r.out = readBytes(outName);
    r.err = readBytes(errName);
    unlink(outName);
    unlink(errName);
    return r;
}

TempDir::TempDir() {
    char name[] = "/tmp/q729-render-test.XXXXXX";
    path = mkdtemp(name) ? name : "/tmp";
}

TempDir::~TempDir() {
    std::error_code ec;
    // When mkdtemp failed, path is the shared /tmp itself, which must not be deleted.
    if (path != "/tmp") std::filesystem::remove_all(path, ec);
}

std::vector<std::string> TempDir::list() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

void writeTone(const std::string& path, int format, int channels, int rate, int frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return;
    std::vector<float> data(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // Channel 0 carries 55 Hz and channel 1 75 Hz, so swapped channels show. The
            // amplitudes add up to at most 0.4, clear of clipping in integer formats.
            const double t = static_cast<double>(i) / rate;
            data[static_cast<size_t>(i) * channels + c] = static_cast<float>(
                0.3 * std::sin(2 * std::numbers::pi * (55.0 + 20.0 * c) * t) +
                0.1 * std::sin(2 * std::numbers::pi * 660.0 * t));
        }
    sf_writef_float(f, data.data(), frames);
    sf_close(f);
}

Audio readAudio(const std::string& path) {
    Audio a;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &a.info);
    if (!f) {
        a.info = SF_INFO{};
        return a;
    }
    a.samples.resize(static_cast<size_t>(a.info.frames) * a.info.channels);
    sf_readf_float(f, a.samples.data(), a.info.frames);
    sf_close(f);
    return a;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
