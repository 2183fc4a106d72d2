// The adapter's host extras around the scriptable plug-in, driven through the module as a VST3
// host drives it: each interface only with the extension behind it, the host's context menu
// inside the plug-in's menu, channel information, ARA entry points, the gain-reduction meter
// and the preset selector over the plug-in's preset index.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/vst3/fake_plugin.h"
#include "tests/vst3/host_objects.h"
#include "tests/vst3/vst3_module.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace std::chrono_literals;
using vh::Edit;

// The tests expect this one value in two roles: as the parameter id of the preset selector and as
// the id of the program list it is tied to.
constexpr ParamID kSelector = 0xC00000;

// Polls done every 2 ms until it holds or the limit has passed. The condition is tested before the
// clock, so it runs at least once, one that already holds costs no sleep, and one that comes true
// during the last sleep still counts.
template <class F> bool waitFor(F done, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Copies the null-terminated text so that EXPECT_EQ compares characters; two raw pointers would be
// compared by address.
std::u16string str(const TChar* s) { return std::u16string(s); }

/// A plug-in's menu builder that records what it was given.
struct Builder {
    struct Item {
        clap_context_menu_item_kind_t kind;
        std::string label;
        bool enabled = false, checked = false;
        clap_id action = CLAP_INVALID_ID;
        // Covers every field, so comparing two item vectors checks order, labels, flags and action
        // ids in one go.
        bool operator==(const Item& o) const {
            return kind == o.kind && label == o.label && enabled == o.enabled && checked == o.checked && action == o.action;
        }
    };
    std::vector<Item> items;
    bool supportsSeparators = true;
    // The record carries this as its ctx, and add and supports cast it back to reach the items. A
    // copied or moved Builder would still point at the old object, so keep it in place while the
    // record is in use.
    clap_context_menu_builder_t record{this, add, supports};

    static bool CLAP_ABI add(const clap_context_menu_builder_t* b, clap_context_menu_item_kind_t kind, const void* data) {
        auto* self = static_cast<Builder*>(b->ctx);
        // Separators and submenu ends fall through all the branches below: data is not read for
        // them, and the item keeps an empty label, false flags and CLAP_INVALID_ID.
        Item item{kind, ""};
        if (kind == CLAP_CONTEXT_MENU_ITEM_ENTRY) {
            const auto* e = static_cast<const clap_context_menu_entry_t*>(data);
            item = {kind, e->label, e->is_enabled, false, e->action_id};
        } else if (kind == CLAP_CONTEXT_MENU_ITEM_CHECK_ENTRY) {
            const auto* e = static_cast<const clap_context_menu_check_entry_t*>(data);
            item = {kind, e->label, e->is_enabled, e->is_checked, e->action_id};
        } else if (kind == CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU) {
            const auto* e = static_cast<const clap_context_menu_submenu_t*>(data);
            // A submenu has no action of its own, so action stays CLAP_INVALID_ID, which is also
            // what the shorter initialisers in the expected lists produce.
            item = {kind, e->label, e->is_enabled};
        }
        self->items.push_back(item);
        return true;
    }
    static bool CLAP_ABI supports(const clap_context_menu_builder_t* b, clap_context_menu_item_kind_t kind) {
        // Separators follow the flag and any other kind is accepted, so a test can take away just
        // separator support.
        return kind != CLAP_CONTEXT_MENU_ITEM_SEPARATOR || static_cast<Builder*>(b->ctx)->supportsSeparators;
    }
};

// Fixture that loads the module, plays the VST3 host and reads the plug-in's side through Control.
// Members are destroyed in reverse order, so inst goes before the handlers, the application and
// the module it depends on.
struct HostExtras : ::testing::Test {
    vh::Module mod{FAKE_VST3_PATH};
    // Looked up in the loaded module, so the tests script and observe the same Control that the
    // plug-in behind the adapter uses.
    fake::Control* c = mod.symbol<fake::Control*()>("fake_control")();
    vh::Application app{u"Test Host"};
    vh::ComponentHandler3 handler;
    vh::ComponentHandler2 plainHandler; // without IComponentHandler3
    std::unique_ptr<vh::Instance> inst;

    void SetUp() override { mod.symbol<void()>("fake_reset")(); }
    // Undoes start() in reverse: processing off, inactive, terminated, released. It may also be
    // called in the middle of a test; inst is null afterwards, so the automatic call at the end
    // skips the shutdown or handles a newer instance.
    void TearDown() override {
        c->holdMetadata = false; // a crawl held by a failed test must be able to finish
        if (inst) {
            inst->processor->setProcessing(false);
            inst->component->setActive(false);
            inst->component->terminate();
            inst.reset();
        }
    }
    // Brings up an instance in host order: initialize, component handler, active, processing. Set
    // the Control fields that decide which extensions exist before calling it. A second start in
    // one test needs TearDown() first, because replacing inst here would skip terminate.
    vh::Instance& start(IComponentHandler* h = nullptr) {
        inst = std::make_unique<vh::Instance>(mod);
        EXPECT_EQ(inst->component->initialize(&app), kResultOk);
        inst->controller->setComponentHandler(h ? h : &handler);
        EXPECT_EQ(inst->component->setActive(true), kResultOk);
        EXPECT_EQ(inst->processor->setProcessing(true), kResultOk);
        return *inst;
    }
    // Runs one block synchronously on the calling thread; null means that the block carries no
    // parameter changes.
    void runBlock(vh::ParamChanges* changes = nullptr) {
        vh::Block block(32);
        block.data.inputParameterChanges = changes;
        EXPECT_EQ(inst->processor->process(block.data), kResultOk);
    }
    // Sends one selector value at sample offset 0 of a block. With three presets the values 0.0,
    // 0.5 and 1.0 choose the first, second and third.
    void automateSelector(double normalized) {
        vh::ParamChanges changes;
        int32 index = 0;
        // The same index variable receives both the queue index and the point index; neither is
        // used afterwards.
        changes.addParameterData(kSelector, index)->addPoint(0, normalized, index);
        runBlock(&changes);
    }
    // Asks for a host extension the way the plug-in does, through the clap_host_t it was given, so
    // it needs a started instance. The cast is unchecked: T must be the struct that belongs to id.
    template <class T> const T* hostExt(const char* id) { return static_cast<const T*>(c->host->get_extension(c->host, id)); }
    // Tells whether the instance answers a query for I. A successful query adds a reference, which
    // is given back at once; after that the pointer is compared with null but not dereferenced.
    template <class I> bool offers() {
        I* i = inst->query<I>();
        if (i) i->release();
        return i != nullptr;
    }
    // Returns a copy made under the lock, so a test can poll and index the result while the
    // plug-in may be recording another load.
    std::vector<fake::PresetLoad> loads() {
        std::lock_guard<std::mutex> g(c->lock);
        return c->presetLoads;
    }
};

TEST_F(HostExtras, EachInterfaceOnlyWithTheExtensionBehindIt) {
    start();
    EXPECT_FALSE(offers<IContextMenuTarget>());
    EXPECT_FALSE(offers<ChannelContext::IInfoListener>());
    EXPECT_FALSE(offers<ARA::IPlugInEntryPoint>());
    EXPECT_FALSE(offers<ARA::IPlugInEntryPoint2>());
    EXPECT_FALSE(offers<Presonus::IGainReductionInfo>());
    EXPECT_EQ(inst->units->getProgramListCount(), 0); // no preset loading: no selector
    // Shuts the first instance down before the flags change, so the second half checks a new
    // instance that sees the extensions from its start.
    TearDown();

    c->contextMenu = c->trackInfo = c->ara = c->gainMeter = true;
    start();
    EXPECT_TRUE(offers<IContextMenuTarget>());
    EXPECT_TRUE(offers<ChannelContext::IInfoListener>());
    EXPECT_TRUE(offers<ARA::IPlugInEntryPoint>());
    EXPECT_TRUE(offers<ARA::IPlugInEntryPoint2>());
    EXPECT_TRUE(offers<Presonus::IGainReductionInfo>());
}

// Follows a host menu through populate and perform. Action ids are positions in the host's menu,
// while the host's target is run with the item's tag; "Automate" has position 0 and tag 7, so
// mixing the two up would show.
TEST_F(HostExtras, HostMenuItemsBecomePluginMenuItems) {
    c->contextMenu = true;
    vh::MenuTarget target;
    auto& menu = handler.menu;
    menu.add(u"Automate", 7, 0, &target);
    menu.add(u"Lock", 8, IContextMenuItem::kIsChecked, &target);
    menu.add(u"", 0, IContextMenuItem::kIsSeparator, nullptr);
    menu.add(u"More", 0, IContextMenuItem::kIsGroupStart, nullptr);
    menu.add(u"Reset", 9, IContextMenuItem::kIsDisabled, &target);
    menu.add(u"", 0, IContextMenuItem::kIsGroupEnd, nullptr);
    menu.add(u"", 0, IContextMenuItem::kIsGroupEnd, nullptr); // closes nothing
    menu.add(u"Hidden", 11, 0, &target);                      // the menu will not hand it out
    // This 7 is the position of "Hidden", not a tag: "Automate", whose tag is 7, is still expected
    // below.
    menu.undeliverable = {7};
    menu.add(u"Grün", 12, 0, nullptr);                          // placeholder: the adapter's own target
    menu.add(u"Open", 0, IContextMenuItem::kIsGroupStart, nullptr); // never closed
    start();
    auto* own = inst->query<IContextMenuTarget>();
    ASSERT_NE(own, nullptr);
    // The adapter's own target exists only once an instance runs, so entry 8 ("Grün") gets it
    // here, after the menu was built but before it is first populated.
    menu.entries[8].target = own;
    EXPECT_EQ(own->executeMenuItem(5), kResultOk);

    const auto* cm = hostExt<clap_host_context_menu_t>(CLAP_EXT_CONTEXT_MENU);
    ASSERT_NE(cm, nullptr);
    EXPECT_TRUE(cm->can_popup(c->host));
    // The id has its top bit set; the host is expected to be asked about parameter 3, the first
    // value in menuRequests below.
    const clap_context_menu_target_t param{CLAP_CONTEXT_MENU_TARGET_KIND_PARAM, 0x80000003u};
    Builder b;
    ASSERT_TRUE(cm->populate(c->host, &param, &b.record));
    using I = Builder::Item;
    // Ten host entries become nine items. The surplus group end at position 6 and "Hidden" at
    // position 7 are dropped, and a closing item is added for "Open", so submenus stay balanced.
    // Skipped entries still count for the ids: "Grün" keeps 8. kIsGroupStart includes the disabled
    // bit in VST3, yet both submenus are expected to be enabled.
    const std::vector<I> expected = {
        {CLAP_CONTEXT_MENU_ITEM_ENTRY, "Automate", true, false, 0},
        {CLAP_CONTEXT_MENU_ITEM_CHECK_ENTRY, "Lock", true, true, 1},
        {CLAP_CONTEXT_MENU_ITEM_SEPARATOR, ""},
        {CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU, "More", true},
        {CLAP_CONTEXT_MENU_ITEM_ENTRY, "Reset", false, false, 4},
        {CLAP_CONTEXT_MENU_ITEM_END_SUBMENU, ""},
        {CLAP_CONTEXT_MENU_ITEM_ENTRY, "Grün", true, false, 8},
        {CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU, "Open", true},
        {CLAP_CONTEXT_MENU_ITEM_END_SUBMENU, ""},
    };
    EXPECT_EQ(b.items, expected);

    // Performing an entry runs the host's target with the item's tag, then lets go of the menu.
    EXPECT_TRUE(cm->perform(c->host, &param, 0));
    // Action 0 arrives at the host's target as tag 7, the number given to menu.add.
    EXPECT_EQ(target.executed, std::vector<int32>{7});
    // One reference left means that the adapter has released its own and only the handler's
    // remains.
    EXPECT_EQ(menu.refs.load(), 1);
    EXPECT_FALSE(cm->perform(c->host, &param, 0)); // the menu is gone

    // Position 8 is the adapter's own item and can be performed. The others cannot: 2 is a
    // separator, 3 a group start, 7 the undeliverable item, and 99 lies past the end.
    const struct { clap_id action; bool ok; } performs[] = {{8, true}, {2, false}, {3, false}, {7, false}, {99, false}};
    for (const auto& p : performs) {
        Builder again;
        // Performing lets go of the menu, so each round fetches a new one; otherwise a refusal
        // could come from the missing menu instead of the action id.
        ASSERT_TRUE(cm->populate(c->host, nullptr, &again.record));
        EXPECT_EQ(cm->perform(c->host, nullptr, p.action), p.ok) << p.action;
    }
    EXPECT_EQ(target.executed, std::vector<int32>{7}); // the adapter's own item ran nothing on the host
    // One request per populate: 3 for the parameter target, then -1, meaning no parameter, for the
    // first null-target populates, five in all.
    EXPECT_EQ(handler.menuRequests, (std::vector<int64_t>{3, -1, -1, -1, -1, -1}));

    // Kind 7 is neither the global nor the parameter target. Both this and a builder without
    // separators must be refused before the host is asked for a menu, which is why the request
    // count stays at 6 and no item is added.
    const clap_context_menu_target_t odd{7, 0};
    Builder refused;
    EXPECT_FALSE(cm->populate(c->host, &odd, &refused.record));
    refused.supportsSeparators = false;
    EXPECT_FALSE(cm->populate(c->host, nullptr, &refused.record));
    EXPECT_TRUE(refused.items.empty());
    EXPECT_EQ(handler.menuRequests.size(), 6u);
    EXPECT_FALSE(cm->popup(c->host, nullptr, 0, 10, 10));
    own->release();
}

// The extension is still handed out when the host's handler lacks IComponentHandler3, but it has
// nothing behind it: no popup, an empty populate that succeeds, and no action to perform.
TEST_F(HostExtras, WithoutComponentHandler3ThePluginsMenuStaysItsOwn) {
    c->contextMenu = true;
    start(&plainHandler);
    const auto* cm = hostExt<clap_host_context_menu_t>(CLAP_EXT_CONTEXT_MENU);
    EXPECT_FALSE(cm->can_popup(c->host));
    Builder b;
    EXPECT_TRUE(cm->populate(c->host, nullptr, &b.record)); // nothing to add is not a failure
    EXPECT_TRUE(b.items.empty());
    EXPECT_FALSE(cm->perform(c->host, nullptr, 0));
}

TEST_F(HostExtras, ChannelInformationReachesThePlugin) {
    c->trackInfo = true;
    start();
    const auto* ti = hostExt<clap_host_track_info_t>(CLAP_EXT_TRACK_INFO);
    clap_track_info_t info{};
    EXPECT_FALSE(ti->get(c->host, &info)); // nothing heard from the host yet

    auto* listener = inst->query<ChannelContext::IInfoListener>();
    ASSERT_NE(listener, nullptr);
    vh::AttributeList list;
    list.hasColor = list.hasName = true;
    // Packed as alpha, red, green, blue from the top byte down. The four bytes differ, so swapped
    // channels would fail the checks below.
    list.color = 0x80FF4020;
    list.name = u"Bass DI";
    ASSERT_EQ(listener->setChannelContextInfos(&list), kResultOk);
    // The plug-in has been told, and has read the new information back, by the time
    // setChannelContextInfos returns; no waiting is needed.
    EXPECT_EQ(c->trackChanges, 1);
    ASSERT_TRUE(c->trackGot);
    EXPECT_EQ(c->track.flags, uint64_t(CLAP_TRACK_INFO_HAS_TRACK_NAME | CLAP_TRACK_INFO_HAS_TRACK_COLOR));
    EXPECT_STREQ(c->track.name, "Bass DI");
    EXPECT_EQ(c->track.color.alpha, 0x80);
    EXPECT_EQ(c->track.color.red, 0xFF);
    EXPECT_EQ(c->track.color.green, 0x40);
    EXPECT_EQ(c->track.color.blue, 0x20);

    // A later report without colour takes the colour flag away; a long name is cut on a
    // character boundary within CLAP's 256 bytes.
    list.hasColor = false;
    list.name = std::u16string(300, u'é');
    ASSERT_EQ(listener->setChannelContextInfos(&list), kResultOk);
    EXPECT_EQ(c->trackChanges, 2);
    EXPECT_EQ(c->track.flags, uint64_t(CLAP_TRACK_INFO_HAS_TRACK_NAME));
    // "é" takes two bytes in UTF-8. With one of the 256 bytes kept for the terminator, 127
    // characters fit in 254 bytes; a 128th would need 256 and leave no room for it.
    EXPECT_EQ(std::strlen(c->track.name), 254u);
    EXPECT_EQ(std::string(c->track.name).substr(0, 4), "éé");
    EXPECT_EQ(listener->setChannelContextInfos(nullptr), kInvalidArgument);
    listener->release();
}

TEST_F(HostExtras, AraEntryPointsComeFromThePlugin) {
    c->ara = true;
    start();
    auto* entry = inst->query<ARA::IPlugInEntryPoint>();
    auto* entry2 = inst->query<ARA::IPlugInEntryPoint2>();
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry2, nullptr);
    EXPECT_EQ(static_cast<const void*>(entry->getFactory()), c->araFactoryOut);
    // Only the address of this int matters: it has to reach the plug-in unchanged as the
    // controller reference.
    int controller = 0;
    const auto ref = reinterpret_cast<ARA::ARADocumentControllerRef>(&controller);
    EXPECT_EQ(entry->bindToDocumentController(ref), nullptr); // the ARA 1 binding is not offered
    // Known and assigned roles differ on purpose, so exchanged arguments would show: renderer and
    // editor view give 1 + 4 = 5, editor view alone gives 4.
    const auto* bound = entry2->bindToDocumentControllerWithRoles(ref, ARA::kARAPlaybackRendererRole | ARA::kARAEditorViewRole,
                                                                  ARA::kARAEditorViewRole);
    EXPECT_EQ(static_cast<const void*>(bound), c->araInstanceOut);
    EXPECT_EQ(c->araController, &controller);
    EXPECT_EQ(c->araKnown, 5);
    EXPECT_EQ(c->araAssigned, 4);
    entry->release();
    entry2->release();
}

TEST_F(HostExtras, GainReductionIsReadOnTheAudioPathAndPolledFromIt) {
    c->gainMeter = true;
    c->gainDb = -3.5;
    start();
    auto* meter = inst->query<Presonus::IGainReductionInfo>();
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->getGainReductionValueInDb(), 0.0); // nothing processed yet
    runBlock();
    // The value keeps its sign: a reduction is reported as negative decibels.
    EXPECT_EQ(meter->getGainReductionValueInDb(), -3.5);
    c->gainDb = 2.0; // gain added is no reduction
    runBlock();
    EXPECT_EQ(meter->getGainReductionValueInDb(), 0.0);
    c->gainDb = -1.0;
    runBlock();
    inst->processor->setProcessing(false);
    // The last block reported -1.0, so this zero comes from processing having stopped and not from
    // the plug-in.
    EXPECT_EQ(meter->getGainReductionValueInDb(), 0.0); // not processing: no reduction
    // Three blocks ran, so at least three reads are expected, one for each.
    EXPECT_GE(c->gainReads.load(), 3);
    EXPECT_FALSE(c->gainReadOffAudio.load()); // the plug-in was only asked on its audio thread
    meter->release();
}

// Adds a plug-in that can load presets and declares three of them, which gives the instance a
// selector with positions 0 to 2.
struct PresetSelector : HostExtras {
    void SetUp() override {
        // Has to come first: it resets Control and would otherwise wipe the preset settings made
        // below.
        HostExtras::SetUp();
        c->presetLoad = true;
        c->presetLocations = {{"Factory", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "", 0,
                               {{"Clean", "clean"}, {"Drive", "drive"}, {"Fuzz", "fuzz"}}}};
    }
    ProgramListInfo listInfo() {
        ProgramListInfo info{};
        EXPECT_EQ(inst->units->getProgramListInfo(0, info), kResultOk);
        return info;
    }
    // A crawl that finished before the selector was made leaves nothing to announce.
    void waitUntilListed() {
        // A failed ASSERT here leaves only this helper; the calling test carries on with the
        // failure recorded.
        ASSERT_TRUE(waitFor([&] {
            ProgramListInfo info{};
            return inst->units->getProgramListInfo(0, info) == kResultOk && info.programCount == 3;
        }));
    }
    std::vector<Edit> selectorEdits() {
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the idle round delivers them
        std::vector<Edit> out;
        // Taking the edits also clears them, so each call sees those made since the last one.
        // Edits of other parameters and restarts are filtered out.
        for (const Edit& e : handler.take())
            if (e.id == kSelector && e.kind != Edit::Restart) out.push_back(e);
        return out;
    }
};

TEST_F(PresetSelector, BecomesAProgramListOnceTheIndexIsComplete) {
    c->holdMetadata = true; // the crawl is still running when the host first looks
    start();
    // The list is already there while the crawl is held, but it is empty and its parameter hidden,
    // so the host knows the ids before there is anything to choose.
    ASSERT_EQ(inst->units->getProgramListCount(), 1);
    ProgramListInfo info = listInfo();
    EXPECT_EQ(info.id, ProgramListID(kSelector));
    EXPECT_EQ(str(info.name), u"Presets");
    EXPECT_EQ(info.programCount, 0);
    String128 name{};
    EXPECT_EQ(inst->units->getProgramName(kSelector, 0, name), kResultFalse);
    UnitInfo root{};
    inst->units->getUnitInfo(0, root);
    EXPECT_EQ(root.programListId, ProgramListID(kSelector));
    ParameterInfo param{};
    ASSERT_EQ(inst->controller->getParameterInfo(3, param), kResultOk);
    EXPECT_EQ(param.id, kSelector);
    EXPECT_EQ(str(param.title), u"Preset");
    EXPECT_TRUE(param.flags & ParameterInfo::kIsHidden);

    c->holdMetadata = false;
    ASSERT_TRUE(waitFor([&] { return !handler.programListChangesSeen().empty(); }));
    // The -1 tells the host that the whole list has changed, not a single program.
    EXPECT_EQ(handler.programListChangesSeen().front(), (std::pair<ProgramListID, int32>{kSelector, -1}));
    bool restarted = false;
    // Both flags must come in one restart: the recorded value is the combined mask, and two
    // separate restarts would not match.
    for (const Edit& e : handler.take())
        restarted |= e.kind == Edit::Restart && e.value == double(kParamValuesChanged | kParamTitlesChanged);
    EXPECT_TRUE(restarted);
    info = listInfo();
    EXPECT_EQ(info.programCount, 3);
    inst->controller->getParameterInfo(3, param);
    // An exact comparison, so it also proves that kIsHidden is gone once there are presets.
    EXPECT_EQ(param.flags, ParameterInfo::kIsProgramChange | ParameterInfo::kIsList);
    // Steps are one fewer than presets: three presets give 2, and position i is the normalized
    // value i / 2.
    EXPECT_EQ(param.stepCount, 2);
    const char16_t* names[] = {u"Clean", u"Drive", u"Fuzz"};
    for (int32 i = 0; i < 3; ++i) {
        ASSERT_EQ(inst->units->getProgramName(kSelector, i, name), kResultOk);
        EXPECT_EQ(str(name), names[i]);
    }
    EXPECT_EQ(inst->units->getProgramName(kSelector, 3, name), kResultFalse);
    EXPECT_EQ(inst->units->getProgramName(kSelector, -1, name), kResultFalse);
    EXPECT_EQ(inst->units->getProgramListInfo(1, info), kResultFalse);

    // A full rescan rebuilds the selector over the same, already complete index.
    hostExt<clap_host_params_t>(CLAP_EXT_PARAMS)->rescan(c->host, CLAP_PARAM_RESCAN_ALL);
    info = listInfo();
    EXPECT_EQ(info.id, ProgramListID(kSelector));
    EXPECT_EQ(info.programCount, 3);
    inst->units->getUnitInfo(0, root);
    EXPECT_EQ(root.programListId, ProgramListID(kSelector));
}

TEST_F(PresetSelector, AutomationLoadsEachChosenPresetOnce) {
    start();
    waitUntilListed();
    // With two steps, 0.5 x 2 = 1, the second preset, "drive".
    automateSelector(0.5);
    ASSERT_TRUE(waitFor([&] { return loads().size() == 1; }));
    EXPECT_EQ(loads()[0], (fake::PresetLoad{CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "(null)", "drive"}));
    automateSelector(0.5); // the same preset again
    // A load that must not happen cannot be waited for, so the test gives it 60 ms to show up and
    // then counts.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(loads().size(), 1u);
    automateSelector(1.0);
    ASSERT_TRUE(waitFor([&] { return loads().size() == 2; }));
    EXPECT_EQ(loads()[1].key, "fuzz");

    // A refused load is only logged (nowhere); the next choice still goes through.
    c->presetLoadFails = true;
    automateSelector(0.0);
    // The fake records refused loads too, so the count still reaches three.
    ASSERT_TRUE(waitFor([&] { return loads().size() == 3; }));
    EXPECT_EQ(loads()[2].key, "clean");
}

TEST_F(PresetSelector, FirstValueReplayedAfterSetStateIsAdopted) {
    start();
    waitUntilListed();
    vh::MemoryStream s;
    s.bytes = "saved";
    ASSERT_EQ(inst->component->setState(&s), kResultOk);
    // Saved state already holds the sound, including changes made after the preset was chosen.
    // Loading the preset for this first replayed value would overwrite it, so the value is only
    // taken as the current position.
    automateSelector(1.0); // the host restores the selector's saved value
    std::this_thread::sleep_for(60ms);
    EXPECT_TRUE(loads().empty());
    automateSelector(1.0);
    std::this_thread::sleep_for(60ms);
    EXPECT_TRUE(loads().empty()); // it is the current preset now
    // A different value after the adopted one is a real choice and loads as usual.
    automateSelector(0.5);
    ASSERT_TRUE(waitFor([&] { return loads().size() == 1; }));
    EXPECT_EQ(loads()[0].key, "drive");
}

TEST_F(PresetSelector, APresetThePluginLoadsItselfMovesTheSelector) {
    start();
    waitUntilListed();
    // Drops the edits recorded during start-up, so the comparison below sees only the move.
    handler.take();
    const auto* pl = hostExt<clap_host_preset_load_t>(CLAP_EXT_PRESET_LOAD);
    pl->loaded(c->host, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "fuzz");
    // The third of three presets sits at 2 / 2 = 1.0. The move is wrapped in begin and end like a
    // user's gesture, and those two carry the value 0.
    const std::vector<Edit> expected = {{Edit::Begin, kSelector, 0}, {Edit::Perform, kSelector, 1.0}, {Edit::End, kSelector, 0}};
    EXPECT_EQ(selectorEdits(), expected);
    EXPECT_EQ(inst->controller->getParamNormalized(kSelector), 1.0);
    pl->loaded(c->host, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "fuzz"); // already there
    pl->loaded(c->host, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "unknown");
    // Neither call moves the selector: the first names the preset it already shows, the second a
    // key that the index does not hold.
    EXPECT_TRUE(selectorEdits().empty());
    // The host echoing the move back does not load the preset again.
    automateSelector(1.0);
    std::this_thread::sleep_for(60ms);
    EXPECT_TRUE(loads().empty());
}

} // namespace
