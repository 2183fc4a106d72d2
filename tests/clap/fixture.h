// Shared set-up of the core tests: the module loaded once per test binary, a fresh host and
// instance per test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "plugin/params_table.h"
#include "tests/host/clap_test_host.h"

namespace ct {

/// The module stays loaded for the whole binary, as in a DAW session.
inline th::Module& module() {
    static th::Module mod;
    return mod;
}

class Core : public ::testing::Test {
protected:
    th::TestHost host;
    std::unique_ptr<th::Instance> plug = std::make_unique<th::Instance>(module(), host);

    const clap_plugin* p() const { return plug->plugin(); }
    const clap_plugin_params& params() const { return *plug->params(); }
};

} // namespace ct
