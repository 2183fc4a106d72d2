// The instance's cabinet IR behind the functions of cabinet.h: what is loaded, the loader
// thread, and the stage the audio thread runs.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "plugin/cabinet.h"
#include "plugin/cabinet_stage.h"

struct Plugin;
struct CabinetHost;

/// Owned by the instance; created with it.
CabinetHost* cabinetCreate() noexcept;
/// Main thread: stops the loader and frees everything.
void cabinetDestroy(CabinetHost* c) noexcept;
/// Main thread, from activate: a loaded IR is made for `fs` before the first block.
void cabinetActivate(Plugin& p, double fs) noexcept;
void cabinetDeactivate(Plugin& p) noexcept;
/// Main thread, from on_main_thread: a load the loader finished selects the IR (Speaker on,
/// Cabinet "Impulse response", as parameter changes the host hears); retired IRs are freed.
void cabinetMainThread(Plugin& p) noexcept;
/// Main thread: reads and prepares `path` now. False with a one-line message.
bool cabinetLoadNow(Plugin& p, const std::string& path, std::string& error);
/// The loudness-match gains of the IR last made ready (sides, mid); 1 with none.
void cabinetMatchGains(const Plugin& p, double& side, double& mid) noexcept;

/// The audio side, for the process loop.
CabinetStage& cabinetStage(Plugin& p) noexcept;
