// The editor's cabinet section through real input on the embedded editor: the file browser
// (listing, navigation, loading by click and double click, closing), previous/next through
// a folder, what the band shows of the loaded IR, and a file dropped from an XDND source.
// Loads go to a recording double of the instance's loader, so these tests do not depend on
// the files being audio.
#include "tests/editor/x_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "plugin/editor/cabinet_ui.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using xt::Editor;

// A scratch home with an IR folder; HOME and XDG_CONFIG_HOME point into it for the test.
struct ScratchHome {
    fs::path root;
    std::string oldHome, oldConfig, oldMusic;
    bool hadConfig = false;
    ScratchHome() {
        char tmpl[] = "/tmp/q729-cabinet-XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(root / "irs" / "sub");
        for (const char* f : {"Mesa 4x12.wav", "ampeg 8x10.flac", "Zed.AIFF", "notes.txt", ".hidden.wav", "sub/in.wav"})
            std::ofstream(root / "irs" / f) << "x";
        oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        hadConfig = std::getenv("XDG_CONFIG_HOME") != nullptr;
        if (hadConfig) oldConfig = std::getenv("XDG_CONFIG_HOME");
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        if (const char* m = std::getenv("XDG_MUSIC_DIR")) oldMusic = m;
        ::unsetenv("XDG_MUSIC_DIR");
    }
    ~ScratchHome() {
        ::setenv("HOME", oldHome.c_str(), 1);
        if (hadConfig) ::setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        if (!oldMusic.empty()) ::setenv("XDG_MUSIC_DIR", oldMusic.c_str(), 1);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string irs(const std::string& name = "") const {
        return name.empty() ? (root / "irs").string() : (root / "irs" / name).string();
    }
};

class EditorCabinet : public xt::XFixture {
  protected:
    std::unique_ptr<ScratchHome> home;
    std::unique_ptr<Editor> e;
    std::vector<std::string> requested;
    CabinetInfo info;
    bool realLoader = false;  // the instance's own loader in place of the recording double

    void SetUp() override {
        XFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        home = std::make_unique<ScratchHome>();
        e = std::make_unique<Editor>(mod);
        open(*e, parent);
        if (realLoader) return;
        e->obj()->requestIr = [this](const std::string& path) {
            requested.push_back(path);
            return true;
        };
        e->obj()->cabinetState = [this] { return info; };
        e->flush();
        e->obj()->repaint();
    }
    void TearDown() override {
        e.reset();
        home.reset();
        XFixture::TearDown();
    }
    hgui::CabinetUi& ui() { return e->obj()->cabinet(); }
    hgui::FileBrowser& browser() { return ui().browser; }
    // Lower-area units to the 1200 x 601 window: t = 1, the area starts at y 227 * 2/3.
    void clickLower(double lx, double ly) { click(*e, int(std::lround(lx)), int(std::lround(227.0 * 2.0 / 3.0 + ly))); }
    void clickPart(const std::vector<hgui::HitBox>& boxes, int32_t id) {
        const auto it = std::find_if(boxes.begin(), boxes.end(), [&](const hgui::HitBox& b) { return b.id == id; });
        ASSERT_NE(it, boxes.end()) << "no part " << id << " on screen";
        clickLower((it->x0 + it->x1) / 2.0, (it->y0 + it->y1) / 2.0);
    }
    void clickBand(int32_t part) { clickPart(ui().bandHits, part); }
    void clickRow(const std::string& name) {
        const auto& rows = browser().rows;
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const hgui::FolderEntry& r) { return r.name == name; });
        ASSERT_NE(it, rows.end()) << name << " is not listed";
        clickPart(ui().browserHits, hgui::BR_ROW + int32_t(it - rows.begin()));
    }
    // Past the double-click time, so the next click is a new one.
    static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }
    std::vector<std::string> rowNames() {
        std::vector<std::string> out;
        for (const auto& r : browser().rows) out.push_back(r.name);
        return out;
    }
    std::vector<std::string> painted() { return e->painted(); }
    bool shows(const std::string& s) { return e->shows(s); }
    std::string lastFolderFile() const {
        std::ifstream in(home->root / "config" / "sorvane-q729" / "last-ir-folder");
        std::string line;
        std::getline(in, line);
        return line;
    }
    // What loading from the editor tells the host: speaker on, cabinet on the IR.
    void expectIrChosen(const std::string& events) {
        EXPECT_NE(events.find("value 13=1"), std::string::npos) << events;
        if (hgui::P_CABINET < PD_COUNT) {
            EXPECT_NE(events.find("value 18=1"), std::string::npos) << events;
        }
    }
};

TEST_F(EditorCabinet, TheBrowserListsFoldersThenIrFilesNavigatesAndLoadsByClick) {
    clickBand(hgui::CAB_BROWSE);
    ASSERT_TRUE(browser().open);
    EXPECT_EQ(browser().dir, home->root.string());  // nothing loaded, no folder kept: home
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"..", "irs"}));
    clickRow("irs");
    pause();
    EXPECT_EQ(browser().dir, home->irs());
    // Folders first, then IR files in name order whatever their case; other and hidden files left out.
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"..", "sub", "ampeg 8x10.flac", "Mesa 4x12.wav", "Zed.AIFF"}));
    const std::vector<std::string> t = painted();
    EXPECT_NE(std::find(t.begin(), t.end(), "sub/"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "~/irs"), t.end());  // the folder, under home

    clickRow("sub");
    pause();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"..", "in.wav"}));
    clickRow("..");
    pause();
    EXPECT_EQ(browser().dir, home->irs());

    // One click loads and keeps the browser open for the next try; the folder is kept.
    clickRow("Mesa 4x12.wav");
    EXPECT_EQ(requested, std::vector<std::string>{home->irs("Mesa 4x12.wav")});
    EXPECT_TRUE(browser().open);
    expectIrChosen(e->flush());
    EXPECT_EQ(lastFolderFile(), home->irs());
    // A double click loads and closes.
    pause();
    clickRow("Zed.AIFF");
    clickRow("Zed.AIFF");
    EXPECT_FALSE(browser().open);
    EXPECT_EQ(requested.back(), home->irs("Zed.AIFF"));

    // A fresh editor opens where the last one left off, with the place listed.
    e.reset();
    e = std::make_unique<Editor>(mod);
    open(*e, parent);
    clickBand(hgui::CAB_NAME);
    ASSERT_TRUE(browser().open);
    EXPECT_EQ(browser().dir, home->irs());
    const auto& places = browser().places;
    EXPECT_TRUE(std::any_of(places.begin(), places.end(), [&](const hgui::Place& p) { return p.path == home->irs(); }));
}

TEST_F(EditorCabinet, TheBrowserClosesByEscapeByItsButtonAndByAClickOutside) {
    const auto openIt = [&] {
        clickBand(hgui::CAB_BROWSE);
        ASSERT_TRUE(browser().open);
    };
    // The keyboard comes to the open browser, and goes back where it was when it closes.
    XSetInputFocus(dpy, parent, RevertToParent, CurrentTime);
    XSync(dpy, False);
    openIt();
    Window focus = 0;
    int revert = 0;
    syncEditor(*e);
    XGetInputFocus(dpy, &focus, &revert);
    EXPECT_EQ(focus, e->obj()->window);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Escape), True, CurrentTime);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Escape), False, CurrentTime);
    settle(*e);
    EXPECT_FALSE(browser().open);
    syncEditor(*e);
    XGetInputFocus(dpy, &focus, &revert);
    EXPECT_EQ(focus, parent);
    openIt();
    clickPart(ui().browserHits, hgui::BR_CLOSE);
    EXPECT_FALSE(browser().open);
    openIt();
    clickLower(1180.0, 446.0);
    EXPECT_FALSE(browser().open);
    // None of those clicks reached the controls under the browser.
    EXPECT_TRUE(requested.empty());
    EXPECT_EQ(e->flush(), "");
}

TEST_F(EditorCabinet, PreviousAndNextStepThroughTheIrFilesOfTheFolderInNameOrder) {
    info.loaded = true;
    struct Case {
        const char* from;
        int32_t part;
        const char* to;
    };
    // Files: ampeg 8x10.flac, Mesa 4x12.wav, Zed.AIFF; both ends wrap round.
    const Case cases[] = {
        {"Mesa 4x12.wav", hgui::CAB_NEXT, "Zed.AIFF"},       {"Mesa 4x12.wav", hgui::CAB_PREV, "ampeg 8x10.flac"},
        {"Zed.AIFF", hgui::CAB_NEXT, "ampeg 8x10.flac"},     {"ampeg 8x10.flac", hgui::CAB_PREV, "Zed.AIFF"},
        {"gone.wav", hgui::CAB_NEXT, "Mesa 4x12.wav"},       // a missing file: its place in the order
    };
    for (const Case& c : cases) {
        info.path = home->irs(c.from);
        requested.clear();
        clickBand(c.part);
        ASSERT_EQ(requested.size(), 1u) << c.from;
        EXPECT_EQ(requested[0], home->irs(c.to)) << c.from;
    }
    expectIrChosen(e->flush());
    // Nothing loaded: from the folder used last.
    info = CabinetInfo{};
    requested.clear();
    clickBand(hgui::CAB_NEXT);
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0], home->irs("ampeg 8x10.flac"));
}

TEST_F(EditorCabinet, TheBandShowsTheIrTheStoredCopyAndARefusal) {
    EXPECT_TRUE(shows("no IR loaded \u2014 browse, or drop a file here"));
    info.loaded = true;
    info.path = home->irs("Mesa 4x12.wav");
    info.name = "Mesa 4x12.wav";
    info.rate = 48000.0;
    info.frames = 9600;
    info.channels = 2;
    info.serial = 1;
    std::vector<std::string> t = painted();
    EXPECT_NE(std::find(t.begin(), t.end(), "Mesa 4x12.wav"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "48 kHz \u00b7 200 ms \u00b7 stereo"), t.end());
    info.fileMissing = true;
    info.serial = 2;
    EXPECT_TRUE(shows("file missing \u2014 the stored copy plays"));
    // A refusal met after the editor opened stays on show for a while, then the name returns.
    info.fileMissing = false;
    info.error = "not an audio file: notes.txt";
    info.serial = 3;
    e->tick();
    EXPECT_TRUE(shows("not an audio file: notes.txt"));
    ui().errorUntil = 0.0;
    EXPECT_TRUE(shows("Mesa 4x12.wav"));
}

TEST_F(EditorCabinet, OffModelAndIrSetTheSpeakerAndTheCabinetChoice) {
    if (hgui::P_CABINET >= PD_COUNT) GTEST_SKIP() << "the cabinet choice is not in this build";
    // IR with nothing loaded opens the browser and changes nothing yet.
    clickBand(hgui::CAB_IR);
    EXPECT_TRUE(browser().open);
    EXPECT_EQ(e->flush(), "");
    clickPart(ui().browserHits, hgui::BR_CLOSE);
    info.loaded = true;
    info.path = home->irs("Zed.AIFF");
    struct Case {
        int32_t part;
        double speaker, cabinet;
    };
    const Case cases[] = {{hgui::CAB_IR, 1, 1}, {hgui::CAB_OFF, 0, 1}, {hgui::CAB_MODEL, 1, 0}, {hgui::CAB_IR, 1, 1}};
    for (const Case& c : cases) {
        clickBand(c.part);
        EXPECT_EQ(e->inst->value(P_SPEAKER), c.speaker) << c.part;
        EXPECT_EQ(e->inst->value(hgui::P_CABINET), c.cabinet) << c.part;
        const std::string events = e->flush();  // every change as a gesture the host records
        EXPECT_NE(events.find("begin "), std::string::npos) << events;
        EXPECT_NE(events.find("end "), std::string::npos) << events;
    }
    EXPECT_FALSE(browser().open);
}

TEST_F(EditorCabinet, TheValueFieldsMoveTheIrLevelAndCutsAsGestures) {
    if (hgui::P_IR_HIGH_CUT >= PD_COUNT) GTEST_SKIP() << "the IR level and cut parameters are not in this build";
    const auto box = [&](int32_t part) {
        for (const auto& b : ui().bandHits)
            if (b.id == part) return b;
        return hgui::HitBox{-1, 0, 0, 0, 0};
    };
    const hgui::HitBox level = box(hgui::CAB_LEVEL);
    ASSERT_GE(level.id, 0);
    const int x = int((level.x0 + level.x1) / 2.0), y = int(227.0 * 2.0 / 3.0 + (level.y0 + level.y1) / 2.0);
    movePointer(x, y);
    button(Button1, true);
    settle(*e);
    movePointer(x, y - 60);  // 60 units up: +6 dB
    settle(*e);
    button(Button1, false);
    settle(*e);
    EXPECT_NEAR(e->inst->value(hgui::P_IR_LEVEL), 6.0, 0.05);
    const std::string events = e->flush();
    EXPECT_EQ(events.rfind("begin 19", 0), 0u) << events;
    EXPECT_NE(events.find("end 19"), std::string::npos) << events;
    pause();
    const hgui::HitBox low = box(hgui::CAB_LOW_CUT);
    click(*e, int((low.x0 + low.x1) / 2.0), int(227.0 * 2.0 / 3.0 + (low.y0 + low.y1) / 2.0), Button4);
    EXPECT_GT(e->inst->value(hgui::P_IR_LOW_CUT), 20.0);
    clickPart(ui().bandHits, hgui::CAB_LOW_CUT);
    clickPart(ui().bandHits, hgui::CAB_LOW_CUT);  // a double click: back to off
    EXPECT_EQ(e->inst->value(hgui::P_IR_LOW_CUT), 20.0);
}

// A 16-bit mono WAV file of a decaying noise burst.
void writeWav(const std::string& path, int rate, int frames) {
    std::ofstream f(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f << "RIFF";
    u32(36 + 2 * uint32_t(frames));
    f << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(rate));
    u32(2 * uint32_t(rate));
    u16(2);
    u16(16);
    f << "data";
    u32(2 * uint32_t(frames));
    uint32_t seed = 1;
    for (int i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double n = (double(seed >> 8) / double(1u << 24) - 0.5) * std::exp(-i / 800.0);
        u16(uint16_t(int16_t(std::lround(20000.0 * n))));
    }
}

class EditorCabinetLoader : public EditorCabinet {
  protected:
    EditorCabinetLoader() { realLoader = true; }
    // Ticks the editor until the instance's loader has finished, or three seconds pass.
    CabinetInfo settled() {
        CabinetInfo i;
        for (int n = 0; n < 300; ++n) {
            e->tick();
            i = e->obj()->cabinetState();
            if (!i.loading && i.serial > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return i;
    }
};

TEST_F(EditorCabinetLoader, AFileChosenInTheBrowserPlaysAndTheBandNamesItOrTheRefusal) {
    writeWav(home->irs("Mesa 4x12.wav"), 48000, 9600);
    clickBand(hgui::CAB_BROWSE);
    clickRow("irs");
    pause();
    clickRow("Mesa 4x12.wav");
    CabinetInfo i = settled();
    ASSERT_TRUE(i.loaded) << i.error;
    EXPECT_EQ(i.path, home->irs("Mesa 4x12.wav"));
    EXPECT_EQ(e->inst->value(P_SPEAKER), 1.0);
    EXPECT_EQ(e->inst->value(hgui::P_CABINET), 1.0);
    std::vector<std::string> t = painted();
    EXPECT_NE(std::find(t.begin(), t.end(), "Mesa 4x12.wav"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "48 kHz \u00b7 200 ms \u00b7 mono"), t.end());
    // The plot leaves out the speaker model that the IR replaces.
    EXPECT_NE(std::find(t.begin(), t.end(), "FREQUENCY RESPONSE  (small signal, re 1 kHz)"), t.end());
    // A file that is not audio is refused: the band says why, the IR stays.
    pause();
    clickRow("Zed.AIFF");
    i = settled();
    EXPECT_TRUE(i.loaded);
    EXPECT_EQ(i.path, home->irs("Mesa 4x12.wav"));
    ASSERT_FALSE(i.error.empty());
    EXPECT_TRUE(shows(i.error));
}

// A minimal XDND source on the test's own connection: owns the XdndSelection, offers the
// given types, sends Enter/Position/Drop to the target, answers the SelectionRequest with
// `data`, and waits for XdndStatus and XdndFinished, ticking the editor meanwhile.
class DndSource {
  public:
    /// `addressed` is the window the messages name: the target, or a window it is the proxy of.
    DndSource(Display* d, Window target, Window addressed = 0) : d_(d), target_(target), addressed_(addressed ? addressed : target) {
        win_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d, atom("XdndSelection"), win_, CurrentTime);
        XSync(d, False);
    }
    ~DndSource() { XDestroyWindow(d_, win_); }

    long accepted = -1;  // XdndStatus bit 0; -1: none came
    Window statusFrom = 0; // the target XdndStatus names
    long finished = -1;  // XdndFinished bit 0; -1: none came
    int requests = 0;    // SelectionRequests answered

    void enter(const std::vector<std::string>& types) {
        long l[5] = {long(win_), 5L << 24, 0, 0, 0};
        for (size_t i = 0; i < types.size() && i < 3; ++i) l[2 + i] = long(atom(types[i].c_str()));
        send("XdndEnter", l);
    }
    void position(int x, int y) {
        long l[5] = {long(win_), 0, (long(x) << 16) | y, CurrentTime, long(atom("XdndActionCopy"))};
        send("XdndPosition", l);
    }
    void drop() {
        long l[5] = {long(win_), 0, CurrentTime, 0, 0};
        send("XdndDrop", l);
    }
    /// Serves the editor until `done` holds or two seconds pass.
    template <class Tick, class Done> bool serve(Tick tick, Done done, const std::string& data) {
        for (int i = 0; i < 200 && !done(); ++i) {
            tick();
            while (XPending(d_) > 0) {
                XEvent ev;
                XNextEvent(d_, &ev);
                if (ev.type == ClientMessage && ev.xclient.message_type == atom("XdndStatus")) {
                    accepted = ev.xclient.data.l[1] & 1;
                    statusFrom = Window(ev.xclient.data.l[0]);
                }
                if (ev.type == ClientMessage && ev.xclient.message_type == atom("XdndFinished")) finished = ev.xclient.data.l[1] & 1;
                if (ev.type == SelectionRequest) answer(ev.xselectionrequest, data);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

  private:
    Display* d_;
    Window target_, addressed_, win_ = 0;
    Atom atom(const char* n) const { return XInternAtom(d_, n, False); }
    void send(const char* type, const long l[5]) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = addressed_;
        ev.xclient.message_type = atom(type);
        ev.xclient.format = 32;
        for (int i = 0; i < 5; ++i) ev.xclient.data.l[i] = l[i];
        XSendEvent(d_, target_, False, NoEventMask, &ev);
        XSync(d_, False);
    }
    void answer(const XSelectionRequestEvent& r, const std::string& data) {
        ++requests;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = 0;
        if (r.target == atom("text/uri-list")) {
            XChangeProperty(d_, r.requestor, r.property, r.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
            reply.xselection.property = r.property;
        }
        XSendEvent(d_, r.requestor, False, NoEventMask, &reply);
        XSync(d_, False);
    }
};

TEST_F(EditorCabinet, AFileDroppedFromAFileManagerLoadsTheFirstIrFileOfTheList) {
    // The window says it takes drops, in the protocol's version 5.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(dpy, e->obj()->window, XInternAtom(dpy, "XdndAware", False), 0, 1, False, XA_ATOM,
                                 &type, &format, &count, &after, &data),
              Success);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(*reinterpret_cast<long*>(data), 5);
    XFree(data);

    const auto tick = [&] {
        syncEditor(*e);
        e->tick();
    };
    DndSource src(dpy, e->obj()->window);
    src.enter({"text/plain", "text/uri-list"});
    src.position(600, 400);
    ASSERT_TRUE(src.serve(tick, [&] { return src.accepted >= 0; }, ""));
    EXPECT_EQ(src.accepted, 1);
    src.drop();
    const std::string list = "# from a file manager\r\nfile:///tmp/not-audio.txt\r\nfile://" + home->irs() +
                             "/My%20Cab%20%231.wav\r\nfile://" + home->irs("Zed.AIFF") + "\r\n";
    ASSERT_TRUE(src.serve(tick, [&] { return src.finished >= 0; }, list));
    EXPECT_EQ(src.finished, 1);
    EXPECT_EQ(src.requests, 1);
    EXPECT_EQ(requested, std::vector<std::string>{home->irs("My Cab #1.wav")});
    expectIrChosen(e->flush());
}

TEST_F(EditorCabinet, ADropOnAProgramsWindowReachesTheEditorThroughXdndProxy) {
    // What the standalone program does for sources that only look at top-level windows.
    const Window editor = e->obj()->window;
    const long version = 5, proxy = long(editor);
    XChangeProperty(dpy, parent, XInternAtom(dpy, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XChangeProperty(dpy, parent, XInternAtom(dpy, "XdndProxy", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&proxy), 1);
    // The proxy names itself, as a source checks before using it.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(dpy, editor, XInternAtom(dpy, "XdndProxy", False), 0, 1, False, XA_WINDOW, &type,
                                 &format, &count, &after, &data),
              Success);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(Window(*reinterpret_cast<long*>(data)), editor);
    XFree(data);

    const auto tick = [&] {
        syncEditor(*e);
        e->tick();
    };
    DndSource src(dpy, editor, parent);
    src.enter({"text/uri-list"});
    src.position(600, 400);
    ASSERT_TRUE(src.serve(tick, [&] { return src.accepted >= 0; }, ""));
    EXPECT_EQ(src.accepted, 1);
    EXPECT_EQ(src.statusFrom, parent);  // answered in the name of the window aimed at
    src.drop();
    ASSERT_TRUE(src.serve(tick, [&] { return src.finished >= 0; }, "file://" + home->irs("Zed.AIFF") + "\r\n"));
    EXPECT_EQ(src.finished, 1);
    EXPECT_EQ(requested, std::vector<std::string>{home->irs("Zed.AIFF")});
}

TEST_F(EditorCabinet, ADragWithoutFilesIsRefusedAndADropOfNoIrFileLoadsNothing) {
    const auto tick = [&] {
        syncEditor(*e);
        e->tick();
    };
    {
        DndSource src(dpy, e->obj()->window);
        src.enter({"text/plain", "UTF8_STRING"});
        src.position(600, 400);
        ASSERT_TRUE(src.serve(tick, [&] { return src.accepted >= 0; }, ""));
        EXPECT_EQ(src.accepted, 0);
        src.drop();
        ASSERT_TRUE(src.serve(tick, [&] { return src.finished >= 0; }, ""));
        EXPECT_EQ(src.finished, 0);
        EXPECT_EQ(src.requests, 0);
    }
    {
        DndSource src(dpy, e->obj()->window);
        src.enter({"text/uri-list"});
        src.position(600, 400);
        ASSERT_TRUE(src.serve(tick, [&] { return src.accepted >= 0; }, ""));
        src.drop();
        ASSERT_TRUE(src.serve(tick, [&] { return src.finished >= 0; }, "file://" + home->irs("notes.txt") + "\r\n"));
        EXPECT_EQ(src.finished, 0);
    }
    EXPECT_TRUE(requested.empty());
    EXPECT_TRUE(shows("the drop holds no IR file (.wav, .aiff, .flac)"));
    EXPECT_EQ(e->flush(), "");
}

} // namespace
