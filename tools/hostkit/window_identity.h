// What the desktop reads from a program's top-level window to show and manage it: the class the
// desktop entry names (StartupWMClass), the icon (_NET_WM_ICON, for task bars and window
// switchers), and the process and machine behind it (_NET_WM_PID, WM_CLIENT_MACHINE).
#pragma once

typedef struct _XDisplay Display;

/// Sets the class, the icon and the process of `window`.
void setWindowIdentity(Display* dpy, unsigned long window);
