// The editor view, the host's frame, and the Linux run loop with its handlers.
#pragma once

#include "sdk/vst3/funknown.h"

namespace Steinberg {

/// 16 bytes; physical pixels on X11.
struct ViewRect {
    // The order of the four fields is the binary layout shared with the host.
    int32 left = 0;
    int32 top = 0;
    int32 right = 0;
    int32 bottom = 0;

    constexpr ViewRect() = default;
    constexpr ViewRect(int32 l, int32 t, int32 r, int32 b) : left(l), top(t), right(r), bottom(b) {}
    // right and bottom are exclusive: left 10 and right 110 give a width of 100. Nothing is
    // checked, so swapped edges give a negative size.
    constexpr int32 getWidth() const { return right - left; }
    constexpr int32 getHeight() const { return bottom - top; }
};

// The type text tells attached how to read its void* parent. For this one the pointer value
// carries the X11 window id itself; for "HWND" it is the window handle.
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
inline constexpr const char* kPlatformTypeHWND = "HWND";
inline constexpr const char* kPlatformTypeNSView = "NSView";
inline constexpr const char* kPlatformTypeHIView = "HIView";
inline constexpr const char* kPlatformTypeUIView = "UIView";

// Bits to be combined in the modifiers argument: Shift with Control is 1 | 8 = 9.
enum KeyModifier : int16 { kShiftKey = 1 << 0, kAlternateKey = 1 << 1, kCommandKey = 1 << 2, kControlKey = 1 << 3 };

// Needed because IPlugView::setFrame takes an IPlugFrame while IPlugFrame::resizeView takes an
// IPlugView.
class IPlugFrame;

// Sizing runs both ways. The host hands over its frame with setFrame, the view asks for a new size
// through resizeView on that frame, and the host reports the size to use with onSize. attached and
// removed bracket the time in which the parent window may be used.
class IPlugView : public FUnknown {
public:
    virtual tresult PLUGIN_API isPlatformTypeSupported(FIDString type) = 0;             // 3
    virtual tresult PLUGIN_API attached(void* parent, FIDString type) = 0;              // 4
    virtual tresult PLUGIN_API removed() = 0;                                           // 5
    virtual tresult PLUGIN_API onWheel(float distance) = 0;                             // 6
    virtual tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0; // 7
    virtual tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0; // 8
    virtual tresult PLUGIN_API getSize(ViewRect* size) = 0;                             // 9
    virtual tresult PLUGIN_API onSize(ViewRect* newSize) = 0;                           // 10
    virtual tresult PLUGIN_API onFocus(TBool state) = 0;                                // 11
    virtual tresult PLUGIN_API setFrame(IPlugFrame* frame) = 0;                         // 12
    virtual tresult PLUGIN_API canResize() = 0;                                         // 13
    // rect is both input and output: the view may change the proposed size in place to one it
    // accepts.
    virtual tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) = 0;                 // 14
    Q729_VST3_IID(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
};

class IPlugFrame : public FUnknown {
public:
    virtual tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) = 0; // 3
    Q729_VST3_IID(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
};

namespace Linux {

using TimerInterval = uint64; // milliseconds
using FileDescriptor = int;

// One handler can serve several descriptors, since onFDIsSet receives the one that is ready.
class IEventHandler : public FUnknown {
public:
    virtual void PLUGIN_API onFDIsSet(FileDescriptor fd) = 0; // 3
    Q729_VST3_IID(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
};

class ITimerHandler : public FUnknown {
public:
    virtual void PLUGIN_API onTimer() = 0; // 3
    Q729_VST3_IID(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
};

// Lets a plug-in on Linux have its descriptors and timers served by the host's event loop. The
// plug-in gets it by querying the host's frame object.
class IRunLoop : public FUnknown {
public:
    virtual tresult PLUGIN_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0; // 3
    // The handler pointer alone is the key, so a single descriptor of a handler cannot be named
    // for removal.
    virtual tresult PLUGIN_API unregisterEventHandler(IEventHandler* handler) = 0;                  // 4
    // An interval of 20 asks for about 50 onTimer calls a second.
    virtual tresult PLUGIN_API registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0; // 5
    virtual tresult PLUGIN_API unregisterTimer(ITimerHandler* handler) = 0;                         // 6
    Q729_VST3_IID(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
};

} // namespace Linux

class IPlugViewContentScaleSupport : public FUnknown {
public:
    using ScaleFactor = float;
    // The factor is relative to normal size: 1.0 is 100 percent and 1.5 is 150 percent.
    virtual tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) = 0; // 3
    Q729_VST3_IID(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
};

} // namespace Steinberg
