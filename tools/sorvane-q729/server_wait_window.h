// The window shown while no JACK server runs, for a user who started the program from the
// desktop menu and would never see its terminal output: what is missing, what to do, and a
// Retry button (the program also retries by itself every few seconds).
#pragma once

#include <string>

typedef struct _XDisplay Display;
typedef struct _cairo_surface cairo_surface_t;

class ServerWaitWindow {
public:
    /// Opens the display and maps the window. Throws HostError when there is no display.
    ServerWaitWindow(const std::string& title, const std::string& problem);
    ~ServerWaitWindow();
    ServerWaitWindow(const ServerWaitWindow&) = delete;
    ServerWaitWindow& operator=(const ServerWaitWindow&) = delete;

    enum class Action { Wait, Retry, Quit };
    /// Handles the pending window events: Retry for the button (or Return), Quit when the window
    /// is closed (or Escape).
    Action pump();
    /// The line under the message: when it last tried.
    void setStatus(const std::string& status);

private:
    Display* dpy_ = nullptr;
    unsigned long win_ = 0;
    unsigned long wmDelete_ = 0;
    cairo_surface_t* surface_ = nullptr;
    std::string problem_;
    std::string status_;

    void paint();
};
