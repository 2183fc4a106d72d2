/* "clap.tail" lives with "clap.latency". */
#pragma once

#include "sdk/clap/ext/latency.h"
