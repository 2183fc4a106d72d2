// The XDND target: XdndEnter/Position/Leave/Drop from the source, XdndStatus and
// XdndFinished back, the dropped uri-list read through the XdndSelection.
#include "plugin/editor/xdnd.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

#include "plugin/editor/cabinet_ui.h"
#include "plugin/editor/gui.h"

namespace hgui {

namespace {

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

void sendToSource(Display* d, Window source, Window self, const char* type, long l1, long l2, long l3, long l4) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = d;
    ev.xclient.window = source;
    ev.xclient.message_type = atom(d, type);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(self);
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(d, source, False, NoEventMask, &ev);
    XFlush(d);
}

// Whether the source offers a uri-list: among the three types of XdndEnter, or, when it has
// more, in the XdndTypeList property of its window.
bool offersUriList(Display* d, const XClientMessageEvent& m) {
    const Atom uriList = atom(d, "text/uri-list");
    if ((m.data.l[1] & 1) == 0) {
        for (int i = 2; i <= 4; ++i)
            if (Atom(m.data.l[i]) == uriList) return true;
        return false;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(d, Window(m.data.l[0]), atom(d, "XdndTypeList"), 0, 1024, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
        const Atom* types = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i) found = types[i] == uriList;
    }
    if (data) XFree(data);
    return found;
}

std::string takeProperty(Display* d, Window w, Atom property) {
    std::string out;
    long offset = 0;
    for (;;) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, property, offset, 65536, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) != Success) {
            if (data) XFree(data);
            break;
        }
        if (data && format == 8) out.append(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
        if (format != 8 || after == 0 || out.size() > (1u << 20)) break;
        offset += long(count / 4);
    }
    XDeleteProperty(d, w, property);
    return out;
}

} // namespace

void announceDrops(Display* display, unsigned long window) noexcept {
    if (!display || !window) return;
    const long version = XDND_VERSION;
    XChangeProperty(display, window, XInternAtom(display, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    // A program's top-level window may name ours as its XdndProxy; the protocol asks the
    // proxy to name itself too, so sources can tell a stale proxy from a live one.
    const long self = long(window);
    XChangeProperty(display, window, XInternAtom(display, "XdndProxy", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&self), 1);
}

// Returns true when the picture changed.
bool Gui::dropEvent(const XEvent& ev) {
    if (!display || !window) return false;
    Display* d = display;
    DropState& drop = cabinet().drop;
    const Atom actionCopy = atom(d, "XdndActionCopy");
    if (ev.type == SelectionNotify) {
        const XSelectionEvent& s = ev.xselection;
        if (!drop.awaitingData || s.selection != atom(d, "XdndSelection")) return false;
        drop.awaitingData = false;
        const Window source = drop.source;
        drop.source = 0;
        if (!drop.target) drop.target = window;
        std::string path;
        if (s.property != 0) {
            for (const std::string& p : pathsOfUriList(takeProperty(d, window, s.property)))
                if (isIrFileName(p)) {
                    path = p;
                    break;
                }
        }
        bool done = false;
        if (path.empty()) cabinetMessage("the drop holds no IR file (.wav, .aiff, .flac)");
        else done = loadIr(path);
        sendToSource(d, source, drop.target, "XdndFinished", done ? 1 : 0, done ? long(actionCopy) : 0, 0, 0);
        return true;
    }
    const XClientMessageEvent& m = ev.xclient;
    if (m.format != 32) return false;
    // Every client message on this connection was sent to our window; one of XDND may name
    // another (the top-level window we are the proxy of).
    const Window source = Window(m.data.l[0]);
    if (m.message_type == atom(d, "XdndEnter")) {
        drop = DropState{};
        drop.source = source;
        // The window the source aimed at: ours, or a top-level whose XdndProxy we are. The
        // answers name it, as the source expects.
        drop.target = m.window ? m.window : window;
        drop.offersFiles = (m.data.l[1] >> 24) >= 3 && offersUriList(d, m);
    } else if (m.message_type == atom(d, "XdndPosition")) {
        if (source != drop.source) return false;
        // Accepted only while files are offered; an empty rectangle asks for every move.
        sendToSource(d, source, drop.target, "XdndStatus", drop.offersFiles ? 3 : 2, 0, 0,
                     drop.offersFiles ? long(actionCopy) : 0);
    } else if (m.message_type == atom(d, "XdndLeave")) {
        if (source == drop.source) drop = DropState{};
    } else if (m.message_type == atom(d, "XdndDrop")) {
        if (source != drop.source) return false;
        if (!drop.offersFiles) {
            const Window target = drop.target;
            drop = DropState{};
            sendToSource(d, source, target, "XdndFinished", 0, 0, 0, 0);
            return false;
        }
        drop.awaitingData = true;
        drop.time = static_cast<unsigned long>(m.data.l[2]);
        XConvertSelection(d, atom(d, "XdndSelection"), atom(d, "text/uri-list"), atom(d, "SORVANE_Q729_DROP"), window,
                          drop.time ? drop.time : CurrentTime);
        XFlush(d);
    }
    return false;
}

} // namespace hgui
