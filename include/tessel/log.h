/// @file
/// Logging through one process-wide hook.
#pragma once

#include <tessel/base.h>

extern "C" {

/// A log hook, called like `printf` on whichever thread logs.
using CA_LogHook = void (*)(const char* format, ...);

/// Formats a message, cut at 511 bytes, and writes it to standard error and to the hook. The hook
/// gets it as its only argument with each '%' doubled, so printing it as a format gives the text.
TESSEL_API void CA_Log(const char* format, ...);
/// Hands its arguments to the hook unformatted. Without a hook it does nothing.
TESSEL_API void CA_QMLog(const char* format, ...);
/// Installs the hook; null removes it. It outlives the context, and must not be changed while
/// another thread logs.
TESSEL_API void SetQMLog(CA_LogHook hook);

}  // extern "C"
