// q729-render as a user runs it: the built tool as a subprocess, loading the built module.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cmath>
#include <thread>

#include "plugin/params_table.h"
#include "tests/tools/cli_run.h"

namespace {

// Held as std::string because later code joins MODULE with + into an expected message and takes
// c_str() of both for execl.
const std::string TOOL = Q729_RENDER_PATH;
const std::string MODULE = Q729_CLAP_PATH;

// Puts the tool path and --plugin MODULE ahead of the caller's arguments and hands over the
// temporary folder, so plain names such as "in.wav" in a test mean files in that folder. args is
// taken by value, which lets the insert leave the caller's vector alone. Tests that need another
// module, or no --plugin at all, call runProgram themselves.
RunResult render(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {TOOL, "--plugin", MODULE});
    return runProgram(args, dir.path);
}

// Root mean square over all interleaved samples of all channels together, summed in double. {0.5,
// -0.5} gives sqrt(0.5 / 2) = 0.5. No samples gives 0 instead of 0/0, so a check for "louder than
// 1e-3" fails plainly on an empty file.
double rmsOf(const Audio& a) {
    double sum = 0.0;
    for (float x : a.samples) sum += static_cast<double>(x) * x;
    return a.samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(a.samples.size()));
}

// rfind with position 0 can only match at the very start, so this is a prefix test. Exactly one
// newline is required: a message without its line end counts 0 and fails, and so does one followed
// by a second line.
bool oneErrorLine(const RunResult& r) {
    return r.err.rfind("q729-render: ", 0) == 0 && std::count(r.err.begin(), r.err.end(), '\n') == 1;
}

}  // namespace

TEST(RenderCli, DemoRendersTenSecondsOfFloatWav) {
    TempDir dir;
    const RunResult r = render(dir, {"--demo", "demo.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress bar when stderr is not a terminal
    EXPECT_NE(r.out.find("wrote demo.wav: 10.00 s, mono, 48000 Hz"), std::string::npos) << r.out;

    const Audio a = readAudio(dir / "demo.wav");
    EXPECT_EQ(a.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(a.info.channels, 1);
    EXPECT_EQ(a.info.samplerate, 48000);
    // 10 s at 48000 Hz. Frames count once per moment, whatever the number of channels.
    EXPECT_EQ(a.info.frames, 480000);
    EXPECT_GT(rmsOf(a), 1e-3);  // the riff comes out of the amp, not silence
    EXPECT_EQ(dir.list(), std::vector<std::string>{"demo.wav"});  // no temporary file left
}

TEST(RenderCli, NoInputFileRendersTheDemoByDefault) {
    TempDir dir;
    // Neither --demo nor a file name is given, so both the demo source and the name q729-demo.wav
    // read below come from the tool's defaults.
    const RunResult r = render(dir, {"--channels", "2", "--seconds", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Audio a = readAudio(dir / "q729-demo.wav");
    EXPECT_EQ(a.info.channels, 2);
    EXPECT_EQ(a.info.frames, 48000);
}

TEST(RenderCli, ReampKeepsLengthChannelsAndRateAndLeavesTheInputAlone) {
    struct Case {
        const char* name;
        int format;
        int channels;
        int rate;
        int frames;
        const char* block;
    };
    // Block sizes are chosen against the lengths: 30001 frames in blocks of 100 make 300 full
    // blocks and a last one of a single frame; 24000 in blocks of 512 make 46 full blocks and a
    // last one of 448.
    const Case cases[] = {
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 30001, "100"},  // short last block
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 48000, 24000, "512"},
        {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 96000, 9000, "4096"},  // block above the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeTone(dir / c.name, c.format, c.channels, c.rate, c.frames);
        // The whole file is kept as bytes, so the comparison at the end of the loop also notices a
        // rewritten header, not just changed samples.
        const std::string before = readBytes(dir / c.name);
        const RunResult r = render(dir, {"--block", c.block, "--set", "Bass=7", c.name, "out.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Audio a = readAudio(dir / "out.wav");
        // The inputs hold 16- or 24-bit integers, yet a .wav output without --bits is float: the
        // sample format does not carry over from the input, while channels, rate and length do.
        EXPECT_EQ(a.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ(a.info.channels, c.channels);
        EXPECT_EQ(a.info.samplerate, c.rate);
        EXPECT_EQ(a.info.frames, c.frames);
        EXPECT_GT(rmsOf(a), 1e-3);
        EXPECT_EQ(readBytes(dir / c.name), before);
    }
}

TEST(RenderCli, SetValuesReachTheSound) {
    // The output level moves the whole output by its dB; the same file rendered twice.
    TempDir dir;
    writeTone(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, 48000);
    // Both runs set the level explicitly, since the default is +17 dB and not 0. The two spellings
    // also cover a value given with a plus sign and with its unit.
    ASSERT_EQ(render(dir, {"--set", "Output level=+0.0 dB", "in.wav", "a.wav"}).status, 0);
    ASSERT_EQ(render(dir, {"--set", "Output level=-12 dB", "in.wav", "b.wav"}).status, 0);
    const double a = rmsOf(readAudio(dir / "a.wav"));
    const double b = rmsOf(readAudio(dir / "b.wav"));
    // Guards the division below: a silent or unreadable reference would make the ratio
    // meaningless.
    ASSERT_GT(a, 1e-3);
    // -12 dB is an amplitude ratio of about 0.251. The 0.05 dB allowance is roughly 0.6 % of
    // amplitude.
    EXPECT_NEAR(20.0 * std::log10(b / a), -12.0, 0.05);
}

TEST(RenderCli, OutputFormatFollowsOptionsAndName) {
    struct Case {
        std::vector<std::string> args;
        const char* out;
        int format;
    };
    // Without --format the file name's ending picks the container, and the container picks the
    // default sample type: 24-bit for FLAC, which has no float samples, and float for AIFF. The
    // last case has an ending that names neither, so only --format can have made it FLAC.
    const Case cases[] = {
        {{}, "o.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {{}, "o.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {{"--bits", "16"}, "o.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {{"--format", "flac", "--bits", "16"}, "o.snd", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        TempDir dir;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--seconds", "0.5", "--demo", c.out});
        const RunResult r = render(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readAudio(dir / c.out).info.format, c.format);
    }
}

// Each case runs in a new folder filled with the same files, so the expected listing is the same
// for all of them and one case cannot affect the next.
TEST(RenderCli, BadInputGetsOneLineAndNoOutput) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // Names and choices may be shortened to a unique start, which is what the ambiguous cases
    // break: "Input" begins more than one parameter name, and "O" begins both Off and On. PD_COUNT
    // serves as an id that no parameter has, and Bass=11 lies just above its range of 0 to 10.
    const Case cases[] = {
        {"missing input", {"nothere.wav", "out.wav"}},
        {"input is a folder", {"sub", "out.wav"}},
        {"not audio", {"notes.txt", "out.wav"}},
        {"three channels", {"three.wav", "out.wav"}},
        {"unknown parameter", {"--set", "Gain=3", "in.wav", "out.wav"}},
        {"ambiguous parameter", {"--set", "Input=1", "in.wav", "out.wav"}},
        {"unknown id", {"--set", std::to_string(PD_COUNT) + "=1", "in.wav", "out.wav"}},
        {"value not a number", {"--set", "Bass=loud", "in.wav", "out.wav"}},
        {"value out of range", {"--set", "Bass=11", "in.wav", "out.wav"}},
        {"unknown choice", {"--set", "Input jack=MEDIUM", "in.wav", "out.wav"}},
        {"ambiguous choice", {"--set", "Speaker=O", "in.wav", "out.wav"}},
        {"choice index too big", {"--set", "Speaker=2", "in.wav", "out.wav"}},
        {"no equals sign", {"--set", "Bass", "in.wav", "out.wav"}},
        {"missing state", {"--state", "none.txt", "in.wav", "out.wav"}},
        {"state too large", {"--state", "big.txt", "in.wav", "out.wav"}},
        {"bad block size", {"--block", "0", "in.wav", "out.wav"}},
        {"bad format", {"--format", "mp3", "in.wav", "out.wav"}},
        {"float flac", {"--bits", "float", "in.wav", "out.flac"}},
        {"output folder missing", {"in.wav", "nofolder/out.wav"}},
        {"output is a folder", {"in.wav", "sub"}},
        {"unknown option", {"--louder", "in.wav", "out.wav"}},
        {"one existing file", {"in.wav"}},
        {"demo option with a file", {"--channels", "2", "in.wav", "out.wav"}},
        {"output named .mp3", {"in.wav", "out.mp3"}},
        {"output named .ogg", {"in.wav", "out.ogg"}},
        {"output is a FIFO", {"in.wav", "fifo"}},
        {"output links to a FIFO", {"in.wav", "fifolink.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeTone(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 4800);
        writeTone(dir / "three.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 48000, 480);
        writeBytes(dir / "notes.txt", "not audio\n");
        writeBytes(dir / "big.txt", std::string(70000, '\n'));
        mkdir((dir / "sub").c_str(), 0755);
        // Opening a FIFO for writing blocks until somebody reads from it, and nobody does here.
        // The tool therefore has to recognise the FIFO before it opens the output, also when it is
        // reached through the link made next.
        ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
        ASSERT_EQ(symlink("fifo", (dir / "fifolink.wav").c_str()), 0);
        const std::string before = readBytes(dir / "in.wav");

        const RunResult r = render(dir, c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(oneErrorLine(r)) << r.err;
        EXPECT_EQ(access((dir / "out.wav").c_str(), F_OK), -1);
        // Comparing the full listing catches what the check for out.wav cannot: a leftover
        // temporary file, or an output under another name such as out.mp3 or out.ogg.
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"big.txt", "fifo", "fifolink.wav", "in.wav", "notes.txt", "sub",
                                                        "three.wav"}));
        struct stat st{};
        // lstat looks at the node itself, so a regular file renamed over the FIFO would be
        // noticed.
        EXPECT_TRUE(lstat((dir / "fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));  // left as it was
        EXPECT_EQ(readBytes(dir / "in.wav"), before);
    }
}

// Every case aims a written file at one that is already in use, mostly under a different spelling.
// Comparing the names as text would catch only the plainest of them.
TEST(RenderCli, OutputThatIsTheInputIsRefused) {
    struct Case {
        const char* name;
        const char* output;
        std::vector<std::string> extra;
    };
    // The hard link is the hardest alias to see: its path differs and there is no link to resolve,
    // so only the identity of the file (device and inode) tells. The last two cases give
    // --save-state the path of the input and of the output.
    const Case cases[] = {
        {"same name", "in.wav", {}},
        {"dot path", "./in.wav", {}},
        {"through a folder and back", "sub/../in.wav", {}},
        {"symbolic link", "link.wav", {}},
        {"hard link", "hard.wav", {}},
        {"state saved over the input", "out.wav", {"--save-state", "in.wav"}},
        {"state saved over the output", "out.wav", {"--save-state", "out.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeTone(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 4800);
        mkdir((dir / "sub").c_str(), 0755);
        ASSERT_EQ(symlink("in.wav", (dir / "link.wav").c_str()), 0);
        ASSERT_EQ(link((dir / "in.wav").c_str(), (dir / "hard.wav").c_str()), 0);
        const std::string before = readBytes(dir / "in.wav");
        std::vector<std::string> args = c.extra;
        args.insert(args.end(), {"in.wav", c.output});
        const RunResult r = render(dir, args);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(oneErrorLine(r)) << r.err;
        EXPECT_EQ(readBytes(dir / "in.wav"), before);
        // Matters most for the --save-state cases, where out.wav is a proper output name: the
        // clash must stop the run without leaving a render behind.
        EXPECT_EQ(access((dir / "out.wav").c_str(), F_OK), -1);
    }
}

// Outputs that are not regular files: a link keeps pointing at its target, which gets the
// render; a character device is written through and stays the device node.
TEST(RenderCli, OutputThroughALinkOrToADeviceKeepsTheLinkAndTheDevice) {
    TempDir dir;
    writeTone(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 4800);
    mkdir((dir / "takes").c_str(), 0755);
    // The old content is not audio, so reading 4800 frames from this file later proves that the
    // render really replaced it.
    writeBytes(dir / "takes/old.wav", "an older take");
    ASSERT_EQ(symlink("takes/old.wav", (dir / "current.wav").c_str()), 0);
    // The link's target does not exist yet. The tool has to create takes/new.wav and not put a
    // file in place of the link.
    ASSERT_EQ(symlink("takes/new.wav", (dir / "dangling.wav").c_str()), 0);
    // A device node of our own where we may make one (root); /dev/null, which an unprivileged
    // run cannot replace even when broken, otherwise.
    std::string device = dir / "null";
    // Major 1, minor 3 is the null device on Linux.
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) device = "/dev/null";
    struct Case {
        const char* name;
        std::string output;
        std::string written;  // the regular file that must hold the render, if any
    };
    const Case cases[] = {
        {"link to a file", "current.wav", dir / "takes/old.wav"},
        {"link to a missing file", "dangling.wav", dir / "takes/new.wav"},
        {"character device", device, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = render(dir, {"--quiet", "in.wav", c.output});
        ASSERT_EQ(r.status, 0) << r.err;
        // The fallback device is an absolute path and is used as it stands; the link names are
        // relative to the test's folder.
        const std::string path = c.output[0] == '/' ? c.output : dir / c.output;
        struct stat st{};
        // lstat, because stat would follow the link and report the target, hiding a link that had
        // been replaced by a regular file.
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        if (c.written.empty()) {
            EXPECT_TRUE(S_ISCHR(st.st_mode));
        } else {
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            EXPECT_EQ(readAudio(c.written).info.frames, 4800);
        }
    }
    for (const std::string& name : dir.list()) EXPECT_EQ(name.find(".XXXX"), std::string::npos);  // no temporary left
    std::vector<std::string> takes;
    for (const auto& e : std::filesystem::directory_iterator(dir / "takes")) takes.push_back(e.path().filename());
    std::sort(takes.begin(), takes.end());
    // The main folder was searched for temporary files above. This does the same for the folder of
    // the link targets, where one could be left beside the real file.
    EXPECT_EQ(takes, (std::vector<std::string>{"new.wav", "old.wav"}));
}

// A file whose header promises more than it holds is rendered as far as it goes, with a warning
// that says how much was read: a WAV without a frame count (the data chunk's size tells) and an
// AIFF (its COMM chunk counts the frames). Cut to 250 of 4800 frames.
TEST(RenderCli, TruncatedInputIsRenderedWithAWarningOfWhatWasRead) {
    struct Case {
        const char* name;
        int format;
    };
    const Case cases[] = {{"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16}, {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeTone(dir / c.name, c.format, 1, 48000, 4800);
        const std::string bytes = readBytes(dir / c.name);
        // 16-bit mono takes 2 bytes a frame, so (4800 - 250) * 2 = 9100 bytes are cut off and 500
        // bytes of samples remain. The header is untouched and still announces 4800 frames.
        // Cutting from the end works only because nothing follows the samples.
        writeBytes(dir / c.name, bytes.substr(0, bytes.size() - (4800 - 250) * 2));  // the samples end the file
        for (const bool quiet : {false, true}) {
            std::vector<std::string> args = {c.name, "out.wav"};
            if (quiet) args.insert(args.begin(), "--quiet");  // a warning still shows
            const RunResult r = render(dir, args);
            // A short file is a warning and not an error: the status stays 0 and the output is
            // kept.
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.err.find(std::string("warning: '") + c.name +
                                 "' is cut short: its header announces 4800 frames, but only 250"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(readAudio(dir / "out.wav").info.frames, 250);
        }
    }
}

// 16- and 24-bit output: TPDF dither of one step unless --no-dither (then plain rounding), and a
// warning with the peak when samples had to be clipped.
TEST(RenderCli, IntegerOutputIsDitheredAndClippingIsReported) {
    TempDir dir;
    // -30 dB keeps the riff well below full scale. A clipped sample would add an error far larger
    // than one step and upset the limits checked below.
    const std::vector<std::string> quietTone = {"--quiet", "--seconds", "0.5", "--set", "Output level=-30"};
    // Shared options first, then the case's own, and the output name last. Every run plays the
    // same riff with the same settings, so the files differ only in how the samples were stored.
    auto renderAs = [&](std::vector<std::string> extra, const std::string& out) {
        std::vector<std::string> args = quietTone;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"--demo", out});
        return render(dir, args);
    };
    // The float file is the reference for the integer files. Comparing sample by sample works only
    // because separate runs of the tool give the same signal.
    ASSERT_EQ(renderAs({}, "float.wav").status, 0);
    for (const char* bits : {"16", "24"}) {
        SCOPED_TRACE(bits);
        // The value of one integer step at full scale 1.0: 2^-15 for 16 bits and 2^-23 for 24.
        const double step = std::string(bits) == "16" ? 1.0 / 32768 : 1.0 / 8388608;
        const RunResult d = renderAs({"--bits", bits}, "d.wav");
        const RunResult p = renderAs({"--bits", bits, "--no-dither"}, "p.wav");
        ASSERT_EQ(d.status, 0) << d.err;
        ASSERT_EQ(p.status, 0) << p.err;
        EXPECT_EQ(d.err + p.err, "");  // nothing clipped
        const Audio f = readAudio(dir / "float.wav"), da = readAudio(dir / "d.wav"), pa = readAudio(dir / "p.wav");
        ASSERT_EQ(da.samples.size(), f.samples.size());
        ASSERT_EQ(pa.samples.size(), f.samples.size());
        size_t differ = 0;
        double worstPlain = 0.0, worstDither = 0.0, sumDither = 0.0;
        for (size_t i = 0; i < f.samples.size(); ++i) {
            worstPlain = std::max(worstPlain, std::fabs(double(pa.samples[i]) - f.samples[i]));
            // Signed, unlike the worst-case figures: the sum must let positive and negative errors
            // cancel, so that a constant offset is what remains.
            const double e = double(da.samples[i]) - f.samples[i];
            worstDither = std::max(worstDither, std::fabs(e));
            sumDither += e;
            differ += da.samples[i] != pa.samples[i];
        }
        EXPECT_LE(worstPlain, 0.5 * step * 1.001);   // rounded to the nearest step
        // Triangular noise reaches at most one step either way and the rounding adds up to half a
        // step, which makes 1.5. For 16 bits that is about 4.6e-5. The factor 1.001 leaves room
        // for float rounding.
        EXPECT_LE(worstDither, 1.5 * step * 1.001);  // one step of triangular noise, then rounding
        // More error than plain rounding can cause, which shows that dither was applied by
        // default.
        EXPECT_GT(worstDither, 0.5 * step * 1.001);
        EXPECT_GT(differ, f.samples.size() / 5);
        // The mean error must stay below a twentieth of a step. Truncating instead of rounding,
        // for example, would shift it by about half a step.
        EXPECT_LT(std::fabs(sumDither / double(f.samples.size())), 0.05 * step);  // no offset
    }
    // Volume and output level are both at the top of their ranges, to drive the samples past full
    // scale. The plus sign in the expected text requires the peak to be reported as a positive
    // figure.
    const RunResult hot = render(dir, {"--quiet", "--seconds", "0.5", "--bits", "16", "--set", "Input reference=fixed",
                                       "--set", "Volume=10", "--set", "Output level=+24", "--demo", "hot.wav"});
    EXPECT_EQ(hot.status, 0) << hot.err;
    EXPECT_NE(hot.err.find("samples were clipped at full scale (peak +"), std::string::npos) << hot.err;
    // The same settings without --bits. An empty stderr shows that the clipping warning belongs to
    // integer output and not to loud signals as such.
    const RunResult hotFloat = render(dir, {"--quiet", "--seconds", "0.5", "--set", "Input reference=fixed",
                                            "--set", "Volume=10", "--set", "Output level=+24", "--demo", "hot.wav"});
    EXPECT_EQ(hotFloat.err, "");  // float keeps what is over full scale
}

TEST(RenderCli, VersionAndVerboseNameTheProgramAndTheModule) {
    TempDir dir;
    // Called without --plugin: the version has to be printed without a module being named.
    const RunResult v = runProgram({TOOL, "--version"}, dir.path);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("q729-render ") + Q729_VERSION_TEXT + "\n");
    const RunResult r = render(dir, {"--verbose", "--list"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Compared whole, so --verbose may add exactly this line to stderr while the parameter list
    // goes to stdout.
    EXPECT_EQ(r.err, "q729-render: loaded " + MODULE + " (Sorvane Q729-II Bass Amp " + Q729_VERSION_TEXT + ")\n");
}

TEST(RenderCli, PluginThatIsNotAClapModuleIsRefused) {
    TempDir dir;
    writeTone(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 480);
    // Three different ways to fail: no file, a file that is not a shared library, and a real
    // library that does not offer a CLAP entry. The explicit std::string gives all elements one
    // type, which the loop needs to deduce the list.
    for (const std::string& module : {dir / "missing.clap", dir / "in.wav", std::string("/lib/x86_64-linux-gnu/libz.so.1")}) {
        SCOPED_TRACE(module);
        const RunResult r = runProgram({TOOL, "--plugin", module, "in.wav", "out.wav"}, dir.path);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(oneErrorLine(r)) << r.err;
        EXPECT_EQ(access((dir / "out.wav").c_str(), F_OK), -1);
    }
}

TEST(RenderCli, ListShowsEveryParameterWithItsCurrentText) {
    TempDir dir;
    // Mixes the ways to name a parameter: any case ("bass"), a unique start ("Power amp", "Blend")
    // and the number ("12"). Choices may be shortened too: LOW selects "LOW (-12 dB)".
    const RunResult r = render(dir, {"--set", "bass=7", "--set", "Input jack=LOW", "--set", "EQ 60 Hz=+3",
                                     "--set", "Power amp=on", "--set", "12=250", "--set", "Blend=40",
                                     "--set", "bypass=on", "--list"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One line for each parameter and one more.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), PD_COUNT + 1) << r.out;
    // Complete lines, ending in the newline, so value, range and default are all checked. Only the
    // start is given for parameter 12.
    for (const char* line : {"  0  Input jack = LOW (-12 dB)    (choices: HIGH, LOW (-12 dB); default HIGH)\n",
                             "  4  Bass = 7.0    (0.0 to 10.0; default 5.0)\n",
                             "  5  EQ 60 Hz = +3.0    (-5.0 to +5.0; default +0.0)\n",
                             " 11  Power amp (MA board, clipping at 42 V) = On    (choices: Off, On; default Off)\n",
                             " 12  Instrument level (mV peak) = 250 mV (-12.8 dBu)",
                             " 14  Output level (dB) = +17.0 dB    (-36.0 dB to +24.0 dB; default +17.0 dB)\n",
                             " 16  Blend (DI / amp) = 40 % amp    (0 % amp to 100 % amp; default 100 % amp)\n",
                             " 17  Bypass = On    (choices: Off, On; default Off)\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    EXPECT_EQ(dir.list(), std::vector<std::string>{});  // listing renders nothing
}

TEST(RenderCli, StateSavedAndLoadedRoundTrips) {
    TempDir dir;
    RunResult r = render(dir, {"--set", "Bass=7", "--set", "Speaker=On", "--set", "Output level=-6.5",
                               "--save-state", "a.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string a = readBytes(dir / "a.txt");
    // State lines are "id=value" with the plain number: 4 is Bass, 13 Speaker (On is 1) and 14
    // Output level. Parameter 15 was not set here, so untouched parameters are saved as well.
    for (const char* line : {"4=7\n", "13=1\n", "14=-6.5\n", "15=0\n"}) EXPECT_NE(a.find(line), std::string::npos) << a;

    r = render(dir, {"--state", "a.txt", "--save-state", "b.txt", "--list"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Byte for byte: loading and saving must lose no digits and keep the order of the lines.
    EXPECT_EQ(readBytes(dir / "b.txt"), a);
    EXPECT_NE(r.out.find("Bass = 7.0"), std::string::npos);

    // A state loaded, changed and saved over itself.
    r = render(dir, {"--state", "a.txt", "--set", "Bass=2", "--save-state", "a.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The tool must have read the state before opening the same file for writing, and applied
    // --set after loading it, or Bass would still be 7.
    EXPECT_NE(readBytes(dir / "a.txt").find("4=2\n"), std::string::npos);
}

TEST(RenderCli, BenchPrintsTheRealTimeFactor) {
    TempDir dir;
    const RunResult r = render(dir, {"--bench", "--quiet", "--seconds", "1", "--demo", "b.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Looked for in stdout: --quiet does not silence the figure that --bench was asked for.
    EXPECT_NE(r.out.find("real-time factor"), std::string::npos) << r.out;
}

TEST(RenderCli, InterruptedRenderLeavesNoFile) {
    TempDir dir;
    // Ten minutes at 8 kHz in one-frame blocks: seconds of work, so the signal lands mid-render.
    writeTone(dir / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 8000 * 600);
    // An earlier output is put in place, so the test can tell an untouched file from a truncated
    // or half-written one.
    writeBytes(dir / "out.wav", "an earlier render\n");
    // Forked by hand instead of through render(), because the test has to act while the tool is
    // still running and needs its pid for the signal.
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leaves with _exit, so that it never runs the test program's own exit handlers.
        // 126 and 127 differ from the expected 130, so a failed start cannot pass as an
        // interrupted render.
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        execl(TOOL.c_str(), TOOL.c_str(), "--plugin", MODULE.c_str(), "--quiet", "--block", "1", "long.wav", "out.wav",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Wait until the temporary output exists, then interrupt.
    bool writing = false;
    // At least 20 s of waiting in steps of 1 ms, ending as soon as a file whose name starts with
    // ".out.wav." shows that writing has begun.
    for (int i = 0; i < 20000 && !writing; ++i) {
        for (const std::string& name : dir.list()) writing |= name.rfind(".out.wav.", 0) == 0;
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Sent even if no temporary file appeared, so the child is stopped and collected before the
    // checks report anything.
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(writing);
    // 130 is 128 plus SIGINT's number 2. WIFEXITED requires the tool to handle the signal and exit
    // by itself, which gives it the chance to remove its temporary file; being killed by the
    // signal would not count.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
    EXPECT_EQ(readBytes(dir / "out.wav"), "an earlier render\n");  // the old output survives whole
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"long.wav", "out.wav"}));
}

TEST(RenderCli, PresetsAreListedAndChosenByAUniqueStartOfTheirName) {
    TempDir dir;
    const RunResult list = render(dir, {"--list-presets"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(dir.list().empty()); // listing renders nothing
    size_t lines = 0;
    // Steps to the character after each newline. The last line must end in one too, so that the
    // position lands on the size of the output and ends the loop.
    for (size_t at = 0; at < list.out.size(); at = list.out.find('\n', at) + 1, ++lines) {
        const std::string line = list.out.substr(at, list.out.find('\n', at) - at);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line; // name, category, description
    }
    EXPECT_GE(lines, 16u);
    EXPECT_EQ(list.out.rfind("1979 Service Setting\tClean\t", 0), 0u) << list.out;

    // Any case, a unique start; the state saved afterwards holds the preset's values.
    const RunResult dub = render(dir, {"--preset", "DUB /", "--save-state", "dub.txt"});
    ASSERT_EQ(dub.status, 0) << dub.err;
    const std::string state = readBytes(dir / "dub.txt");
    // The newline in front ties the match to a whole line: without it "4=9" would also be found in
    // "14=9".
    EXPECT_NE(state.find("\n4=9\n"), std::string::npos) << state;
    EXPECT_NE(state.find("\n998=15\n"), std::string::npos) << state;
    // --set applies after the preset.
    const RunResult over = render(dir, {"--preset", "dub", "--set", "Bass=3", "--save-state", "over.txt"});
    ASSERT_EQ(over.status, 0) << over.err;
    EXPECT_NE(readBytes(dir / "over.txt").find("\n4=3\n"), std::string::npos);

    const struct {
        const char* name;
        const char* says;
    } refused[] = {{"modern", "starts several preset names"}, {"no such amp", "no preset is named 'no such amp'"}};
    // "modern" fits several names and the other fits none. The messages must tell these two apart,
    // since the status is 1 for both.
    for (const auto& c : refused) {
        const RunResult r = render(dir, {"--preset", c.name, "--save-state", "x.txt"});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_TRUE(oneErrorLine(r)) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST(RenderCli, UserPresetsAreSavedListedAfterTheFactoryOnesAndLoaded) {
    TempDir dir;
    // The presets go to a data folder of this test's own; the environment reaches the tool.
    const std::string data = dir / "data";
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards the pointer only
    // tells whether the variable was set at all.
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const RunResult save = render(dir, {"--preset", "dub", "--set", "Bass=3", "--save-preset", "My Dub/Reggae"});
    ASSERT_EQ(save.status, 0) << save.err;
    // A slash cannot be part of a file name, so it becomes a dash on disk. The listing below still
    // shows "My Dub/Reggae", so the name as typed is kept as well.
    const std::string file = data + "/sorvane-q729/presets/My Dub-Reggae.q729preset";
    EXPECT_NE(save.err.find(file), std::string::npos) << save.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "q729-demo.wav")); // saving a preset renders nothing
    EXPECT_NE(readBytes(file).find("\n4=3\n"), std::string::npos);

    const RunResult list = render(dir, {"--list-presets"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_GE(list.out.size(), 2u);
    // Starting the search at size - 2 skips the final newline, so rfind finds the one before the
    // last line. In "a\nbc\n" (size 5) it starts at 3, finds 1, and the line begins at 2.
    const std::string last = list.out.substr(list.out.rfind('\n', list.out.size() - 2) + 1);
    EXPECT_EQ(last, "My Dub/Reggae\tUser\t\n") << list.out; // after the factory presets

    // Found by a unique start; --save-preset over it replaces it with the new settings.
    const RunResult again = render(dir, {"--preset", "my dub", "--set", "Treble=1", "--save-preset", "My Dub/Reggae",
                                         "--save-state", "s.txt"});
    ASSERT_EQ(again.status, 0) << again.err;
    const std::string state = readBytes(dir / "s.txt");
    // Bass 3 can only come from the saved user preset: the factory preset has 9 and the default is
    // 5.
    EXPECT_NE(state.find("\n4=3\n"), std::string::npos) << state;
    // Parameter 2 is Treble. The save went to the same file and replaced what it held.
    EXPECT_NE(readBytes(file).find("\n2=1\n"), std::string::npos);

    const RunResult bad = render(dir, {"--save-preset", "  "});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(oneErrorLine(bad)) << bad.err;
    // The environment is shared by all tests in this process, so the variable is put back, or
    // removed if it was not set before.
    if (saved) ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

// --ir plays a cabinet IR file, keeps it in a saved state that renders the same without the
// file, and a refused file ends the run with one line and no output.
TEST(RenderCli, IrFileIsPlayedAndKeptInTheState) {
    TempDir dir;
    writeTone(dir / "ir.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 44100, 2000);
    // The reference has the speaker switched on but no IR, so the comparison below is between two
    // cabinets and not between cabinet and none.
    RunResult r = render(dir, {"--seconds", "1", "--demo", "model.wav", "--set", "Speaker=On"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = render(dir, {"--seconds", "1", "--ir", "ir.wav", "--save-state", "s.txt", "--list", "--demo", "ir.out.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Cabinet = Impulse response"), std::string::npos) << r.out;
    const std::string state = readBytes(dir / "s.txt");
    // No --set Speaker was given: loading an IR switches the speaker on by itself.
    EXPECT_NE(state.find("\n13=1\n"), std::string::npos);
    EXPECT_NE(state.find("\n3005="), std::string::npos);
    const Audio withIr = readAudio(dir / "ir.out.wav");
    EXPECT_NE(withIr.samples, readAudio(dir / "model.wav").samples);

    // With the file gone, the next run can take the impulse response only from the saved state.
    std::remove((dir / "ir.wav").c_str());
    r = render(dir, {"--seconds", "1", "--state", "s.txt", "--demo", "again.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Exact equality: the IR kept in the state must not lose any precision.
    EXPECT_EQ(readAudio(dir / "again.wav").samples, withIr.samples);

    writeBytes(dir / "notes.wav", "not a sound\n");
    r = render(dir, {"--seconds", "1", "--ir", "notes.wav", "--demo", "no.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(oneErrorLine(r)) << r.err;
    EXPECT_NE(r.err.find("notes.wav"), std::string::npos) << r.err;
    // Expects readAudio to report 0 frames for an output that was not written.
    EXPECT_FALSE(readAudio(dir / "no.wav").info.frames);
}
