// The plug-in's editor in a top-level X11 window of its own: the window follows the editor's
// aspect, resizes it with the window, and reports when the user closes it.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/clap/clap.h"

typedef struct _XDisplay Display;

class EditorWindow {
public:
    /// Opens the display, creates the editor at `width` (its height follows; 0: the size the
    /// editor picks for the screen), and embeds it in a new mapped window. Throws HostError.
    EditorWindow(const clap_plugin_t* plugin, uint32_t width, const std::string& title);
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    void show();
    void setTitle(const std::string& title);
    /// Handles the pending window events; false once the user asked to close the window.
    bool pump();
    /// A button-1 press and release at (x, y) of the editor, as a user's click.
    void click(int x, int y);
    /// Key presses of the text's characters sent to the editor (ASCII; newline is Return).
    void type(const std::string& text);
    /// The window's pixels, editor included, as a PNG file; false if it could not be written.
    bool savePng(const std::string& path);

private:
    const clap_plugin_t* plugin_;
    const clap_plugin_gui_t* gui_ = nullptr;
    Display* dpy_ = nullptr;
    unsigned long win_ = 0;
    unsigned long wmDelete_ = 0;
    uint32_t w_ = 0, h_ = 0;
    bool created_ = false;

    void close() noexcept;
    /// The embedded editor (our window's only child) and the root; 0 when there is none.
    unsigned long embeddedEditor(unsigned long& root) const;
};
