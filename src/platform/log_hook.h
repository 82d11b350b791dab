// Where log messages end up.
#pragma once

#include <cstddef>

// The installed hook, or null. It has C linkage because the assembler form of CA_QMLog reads it.
extern "C" void (*tessel_log_hook)(const char* format, ...);

namespace tessel::platform {

// The longest message that is formatted before it is logged.
inline constexpr std::size_t kMaxLogMessage = 511;

void WriteDebugOutput(const char* text);

}  // namespace tessel::platform
