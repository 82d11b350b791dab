/*
 * Defines the log hook, null until set, and writes debug text unchanged to stderr.
 */
#include "platform/log_hook.h"

#include <cstdio>

void (*tessel_log_hook)(const char* format, ...) = nullptr;

namespace tessel::platform {

void WriteDebugOutput(const char* text) {
    std::fputs(text, stderr);
}

}  // namespace tessel::platform
