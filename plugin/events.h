// Parameter events between host, editor and audio thread: the editor's callbacks that
// queue its edits, and the two steps every process call and flush begin with.
#pragma once

#include <cstdint>

#include "sdk/clap/clap.h"

struct Plugin;

/// The value clamped into row id's range; a NaN becomes the maximum. id must be a row of PD.
double clampParam(int32_t id, double v) noexcept;

/// Stores v clamped into row id's range and marks the parameters dirty; a non-finite v is
/// ignored (false, the parameter keeps its value). id must be a row of PD. Any thread.
bool storeParam(Plugin& p, int32_t id, double v) noexcept;

/// Main thread (editor). Stores a clamped value and queues it for the host, wrapped in a
/// begin/end pair unless that control's drag is open; asks the host for a flush. A value
/// equal to the current one, or a non-finite one, does nothing. id must be a row of PD.
void setFromEditor(Plugin& p, int32_t id, double v) noexcept;

/// Main thread (editor). Opens (closing any other open one first) or closes a drag gesture.
/// Ending a gesture that is not the open one does nothing. Ids outside PD are ignored.
void gestureFromEditor(Plugin& p, int32_t id, bool begin) noexcept;

/// Main thread (editor). Forgets the tracked input peak of the automatic input reference.
void resetPeakFromEditor(Plugin& p) noexcept;

/// Main thread (editor close). Queues the end of a drag left open and asks for a flush.
void closeGestureFromEditor(Plugin& p) noexcept;

/// Audio thread (or flush). Applies core PARAM_VALUE events for the ids of PD; null list: nothing.
void apply_events(Plugin& p, const clap_input_events* in) noexcept;

/// Applies one event if it is a core PARAM_VALUE for the ids of PD with a finite value.
void apply_event(Plugin& p, const clap_event_header& h) noexcept;

/// Audio thread (or flush). Drains the editor queue into the host's list; a null list drops them.
void emit_gui(Plugin& p, const clap_output_events* out) noexcept;
