#include <array>
#include <cstdarg>
#include <string_view>

#include <tessel/log.h>

#include "platform/format.h"
#include "platform/log_hook.h"

using tessel::platform::kMaxLogMessage;

void CA_Log(const char* format, ...) {
    std::array<char, kMaxLogMessage + 1> text;
    va_list arguments;
    va_start(arguments, format);
    tessel::platform::FormatText<char>(text, format, arguments);
    va_end(arguments);

    tessel::platform::WriteDebugOutput(text.data());
    if (!tessel_log_hook)
        return;

    // The hook takes the text for a format.
    std::array<char, 2 * kMaxLogMessage + 1> escaped{};
    auto end = escaped.begin();
    for (const char c : std::string_view(text.data())) {
        *end++ = c;
        if (c == '%')
            *end++ = c;
    }
    tessel_log_hook(escaped.data());
}

void SetQMLog(CA_LogHook hook) {
    tessel_log_hook = hook;
}
