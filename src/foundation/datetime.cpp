#include <cstdlib>
#include <ctime>

#include <tessel/system.h>

#include "platform/system.h"

namespace {

tessel::platform::LocalTime Now() {
    return tessel::platform::ToLocalTime(std::time(nullptr));
}

CCA_Datetime ToDatetime(const std::tm& time) {
    constexpr int kFirstYear = 1900;
    const auto field = [](int value) { return static_cast<unsigned short>(value); };
    return {field(time.tm_year + kFirstYear),
            field(time.tm_mon + 1),
            field(time.tm_mday),
            field(time.tm_hour),
            field(time.tm_min),
            field(time.tm_sec),
            time.tm_isdst};
}

}  // namespace

CCA_Datetime CA_GetSystemDateTime() {
    return ToDatetime(Now().fields);
}

CCA_String CA_GetSystemDateString() {
    const CCA_Datetime now = CA_GetSystemDateTime();
    CCA_String text;
    text.Format("%04d-%02d-%02d", now.year, now.month, now.day);
    return text;
}

CCA_String CA_GetSystemDatetimeString() {
    const auto [fields, offset] = Now();
    const CCA_Datetime now = ToDatetime(fields);
    const int minutes = std::abs(offset) / 60;
    CCA_String text;
    text.Format("%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second, offset > 0 ? '+' : '-', minutes / 60, minutes % 60);
    return text;
}
