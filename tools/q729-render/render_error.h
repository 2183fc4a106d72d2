// The renderer's errors are the host kit's: one line to print.
#pragma once

#include "tools/hostkit/host_error.h"

using RenderError = HostError;
