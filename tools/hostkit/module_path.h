// Where the programs find the plug-in module they host, when no --plugin names one.
#pragma once

#include <string>

/// The module of this program's own installation (<prefix>/lib/clap/ for <prefix>/bin/) first,
/// so that a program and its module come from one package or one install; then the user's
/// ~/.clap. Throws HostError naming both places when neither has it.
std::string findModule();
