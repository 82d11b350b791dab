// CA_QMLog for processors without a tail jump of their own: format first, then pass "%s".

#include <array>
#include <cstdarg>

#include <tessel/log.h>

#include "platform/format.h"
#include "platform/log_hook.h"

void CA_QMLog(const char* format, ...) {
    if (!tessel_log_hook)
        return;
    std::array<char, tessel::platform::kMaxLogMessage + 1> text;
    va_list arguments;
    va_start(arguments, format);
    tessel::platform::FormatText<char>(text, format, arguments);
    va_end(arguments);
    tessel_log_hook("%s", text.data());
}
