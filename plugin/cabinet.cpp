// Placeholder until the IR loader lands.
#include "plugin/cabinet.h"

bool cabinetRequestLoad(Plugin&, const std::string& path) { return !path.empty(); }
void cabinetUnload(Plugin&) {}
CabinetInfo cabinetInfo(const Plugin&) { return {}; }
