// Placeholder until the preset files land.
#include "plugin/user_presets.h"

std::string userPresetFolder() { return {}; }
std::vector<UserPreset> listUserPresets(std::vector<std::string>*) { return {}; }
bool saveUserPreset(Plugin&, const std::string&, bool, std::string& error) {
    error = "not yet";
    return false;
}
bool renameUserPreset(Plugin&, const std::string&, const std::string&, std::string& error) {
    error = "not yet";
    return false;
}
bool deleteUserPreset(Plugin&, const std::string&, std::string& error) {
    error = "not yet";
    return false;
}
bool loadUserPreset(Plugin&, const std::string&, std::string& error) {
    error = "not yet";
    return false;
}
std::string currentUserPreset(const Plugin&) { return {}; }
