// CLAP feature list -> VST3 sub-category text.
#pragma once

#include <string>

namespace Clap {

/// '|'-joined VST3 sub-categories for a null-terminated CLAP feature list: main type first,
/// restrictive tags last, never longer than 127 characters. Null gives the empty text.
std::string clapCategoriesToVST3(const char* const* features);

/// Sort rank: 0 main types, 2 restrictive tags, 1 everything else.
int categoryRank(const std::string& category);

} // namespace Clap
