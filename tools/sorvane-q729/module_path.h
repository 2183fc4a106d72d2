// Where the application finds the plug-in module it hosts.
#pragma once

#include <string>

/// The module beside this program's installation (<prefix>/lib/clap/ for <prefix>/bin/), else
/// the user's ~/.clap. Throws HostError naming both places when neither has it.
std::string findModule();
