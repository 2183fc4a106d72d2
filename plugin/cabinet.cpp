// Placeholder until the IR loader lands.
#include "plugin/cabinet.h"

bool cabinetRequestLoad(Plugin&, const std::string& path) { return !path.empty(); }
void cabinetUnload(Plugin&) {}
CabinetInfo cabinetInfo(const Plugin&) { return {}; }
std::string storedIrLines(const Plugin&) { return {}; }
bool parseStoredIr(const std::string&, StoredIr&) { return true; }
void cabinetAdopt(Plugin&, StoredIr&&) {}
