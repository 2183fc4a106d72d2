// The preamp's frequency response against ngspice: an independent simulator solves the
// same netlist, exported as a SPICE deck, with its own AC analysis.
#include <gtest/gtest.h>

#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/dsp/amp_circuit.h"
#include "plugin/dsp/response.h"
#include "crosscheck_settings.h"
#include "spice_deck.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The ngspice executable on PATH, or empty when it is not installed.
std::string findNgspice() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const std::string exe = dir + "/ngspice";
        if (::access(exe.c_str(), X_OK) == 0) return exe;
    }
    return {};
}

// A private scratch directory, removed with its contents at the end of the test.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "q729-spice-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

struct Point { double hz; std::complex<double> h; };

// Runs ngspice in batch mode on the deck (no shell involved) and reads its AC data.
std::vector<Point> runNgspice(const std::string& exe, const aor::LinNet& net, const TempDir& dir) {
    const std::string deckPath = (dir.path / "amp.cir").string();
    const std::string dataPath = (dir.path / "amp.dat").string();
    const std::string logPath = (dir.path / "amp.log").string();
    std::ofstream(deckPath) << q729test::spiceDeck(net, "o", 40, dataPath);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::string a0 = "ngspice", a1 = "-b", a2 = deckPath;
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    std::vector<Point> pts;
    if (rc != 0) return pts;
    int status = 0;
    ::waitpid(pid, &status, 0);      // ngspice's exit code is 1 after a .control run; the data decides

    std::ifstream in(dataPath);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        double f, re, im;
        if (ls >> f >> re >> im) pts.push_back({f, {re, im}});
    }
    return pts;
}

} // namespace

TEST(SpiceCrossCheck, PreampResponseAgreesWithNgspiceFrom20HzTo20kHz) {
    const std::string exe = findNgspice();
    if (exe.empty()) GTEST_SKIP() << "ngspice is not installed (Debian package ngspice); cross-check skipped";
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const q729test::SettingCase& c : q729test::crossCheckSettings()) {
        SCOPED_TRACE(c.name);
        const aor::LinNet net = q729::netH(q729::STANDARD_PARTS, c.s, 48000.0);
        const std::vector<Point> pts = runNgspice(exe, net, dir);
        ASSERT_GE(pts.size(), 120u) << "ngspice produced no AC data";
        double worstDb = 0.0, worstDeg = 0.0;
        for (const Point& p : pts) {
            const std::complex<double> ours = aor::responseAt(net, p.hz, "o");
            const double dDb = 20.0 * std::log10(std::abs(ours) / std::abs(p.h));
            const double dDeg = std::arg(ours / p.h) * 180.0 / M_PI;
            worstDb = std::max(worstDb, std::fabs(dDb));
            worstDeg = std::max(worstDeg, std::fabs(dDeg));
        }
        EXPECT_LT(worstDb, 0.01);
        EXPECT_LT(worstDeg, 0.1);
        if (std::getenv("Q729_PRINT")) std::printf("%-32s %.3g dB %.3g deg\n", c.name, worstDb, worstDeg);
    }
}
