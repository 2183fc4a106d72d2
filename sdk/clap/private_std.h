/* Common includes and the C/C++ linkage wrapper for the CLAP declarations. */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define CLAP_BEGIN_DECLS extern "C" {
#define CLAP_END_DECLS }
#else
#define CLAP_BEGIN_DECLS
#define CLAP_END_DECLS
#endif

/* The calling-convention macro is empty on Linux: plain System V C function pointers. */
#define CLAP_ABI
