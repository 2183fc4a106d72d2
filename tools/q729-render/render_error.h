// The one error type of q729-render: a message fit to print as a single line.
#pragma once

#include <stdexcept>
#include <string>

struct RenderError : std::runtime_error {
    explicit RenderError(const std::string& what) : std::runtime_error(what) {}
};
