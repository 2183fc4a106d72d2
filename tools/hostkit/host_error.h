// The one error type of the host-side tools: a message fit to print as a single line.
#pragma once

#include <stdexcept>
#include <string>

struct HostError : std::runtime_error {
    explicit HostError(const std::string& what) : std::runtime_error(what) {}
};
