// A Clap::IHost that records every callback, for proxy tests.
#pragma once

#include <string>
#include <vector>

#include "adapter/clap_proxy.h"

// Stands in for the host side of the wrapper, so a test can drive a proxy and then compare which
// callbacks arrived, in what order and with which numbers. Most overrides append one line to the
// shared calls vector through note and return a fixed answer. The name getters,
// supportsContextMenu and context_menu_can_popup answer without leaving an entry. Nothing is
// carried out or called back, so a true result means only that the request was accepted.
struct RecordingHost : Clap::IHost {
    std::vector<std::string> calls;
    // Answers both supportsContextMenu and context_menu_can_popup. Populate, perform and popup
    // ignore it and are recorded either way.
    bool contextMenus = false;
    // The vector has no lock, so callbacks from two threads at once would race.
    void note(std::string s) { calls.push_back(std::move(s)); }

    void mark_dirty() override { note("mark_dirty"); }
    void restartPlugin() override { note("restartPlugin"); }
    void request_process() override { note("request_process"); }
    void request_callback() override { note("request_callback"); }
    void setupWrapperSpecifics(const clap_plugin_t*) override { note("setupWrapperSpecifics"); }
    void setupAudioBusses(const clap_plugin_t*, const clap_plugin_audio_ports_t*) override { note("setupAudioBusses"); }
    void setupMIDIBusses(const clap_plugin_t*, const clap_plugin_note_ports_t*) override { note("setupMIDIBusses"); }
    void setupParameters(const clap_plugin_t*, const clap_plugin_params_t*) override { note("setupParameters"); }
    // The flags are written as a decimal number: bits 0 and 2 together give "param_rescan 5".
    void param_rescan(clap_param_rescan_flags f) override { note("param_rescan " + std::to_string(f)); }
    void param_clear(clap_id, clap_param_clear_flags) override { note("param_clear"); }
    void param_request_flush() override { note("param_request_flush"); }
    void latency_changed() override { note("latency_changed"); }
    void tail_changed() override { note("tail_changed"); }
    bool gui_can_resize() override { note("gui_can_resize"); return true; }
    bool gui_request_resize(uint32_t w, uint32_t h) override {
        note("gui_request_resize " + std::to_string(w) + "x" + std::to_string(h));
        return true;
    }
    bool gui_request_show() override { note("gui_request_show"); return true; }
    bool gui_request_hide() override { note("gui_request_hide"); return true; }
    bool register_timer(uint32_t ms, clap_id* id) override {
        note("register_timer " + std::to_string(ms));
        // The id is the same for each timer, so two registrations cannot be told apart by it. A
        // null id pointer is tolerated.
        if (id) *id = 1000;
        return true;
    }
    bool unregister_timer(clap_id id) override { note("unregister_timer " + std::to_string(id)); return true; }
    // Returning false means the struct was left unfilled.
    bool track_info_get(clap_track_info_t*) override { note("track_info_get"); return false; }
    const char* host_get_name() override { return "Test Host (CLAP-as-VST3)"; }
    const char* wrapper_flavor() override { return "vst3"; }
    const char* underlying_host_name() override { return "Test Host"; }
    bool supportsContextMenu() const override { return contextMenus; }
    bool context_menu_populate(const clap_context_menu_target_t*, const clap_context_menu_builder_t*) override {
        note("context_menu_populate");
        return false;
    }
    bool context_menu_perform(const clap_context_menu_target_t*, clap_id a) override {
        note("context_menu_perform " + std::to_string(a));
        return true;
    }
    bool context_menu_can_popup() override { return contextMenus; }
    bool context_menu_popup(const clap_context_menu_target_t*, int32_t, int32_t x, int32_t y) override {
        note("context_menu_popup " + std::to_string(x) + "," + std::to_string(y));
        return true;
    }
    // The flags are dropped, so the entry shows the descriptor but not the events asked for.
    bool register_fd(int fd, clap_posix_fd_flags_t) override { note("register_fd " + std::to_string(fd)); return true; }
    bool modify_fd(int fd, clap_posix_fd_flags_t) override { note("modify_fd " + std::to_string(fd)); return true; }
    bool unregister_fd(int fd) override { note("unregister_fd " + std::to_string(fd)); return true; }
};
