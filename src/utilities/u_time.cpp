#include "utilities/u_time.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace ZK_CORE {
namespace {

struct TimeRecord {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
    int dayOfYear = 0;  // 1-based, as computed at capture
    int dayOfWeek = 0;
    bool valid = false;
};

TimeRecord record;

int computeDayOfYear(int year, int month, int day) {
    static const int kLeapMonths[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    static const int kMonths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int* lengths = (year % 4 == 0) ? kLeapMonths : kMonths;
    int days = day;
    for (int m = 1; m < month && m <= 12; ++m) days += lengths[m - 1];
    return days;
}

// Replaces every occurrence of `pattern` in `text` by `replacement`.
void expand(std::string& text, const char* pattern, const char* replacement) {
    const size_t length = std::strlen(pattern);
    const size_t replacementLength = std::strlen(replacement);
    for (size_t at = text.find(pattern); at != std::string::npos;
         at = text.find(pattern, at + replacementLength)) {
        text.replace(at, length, replacement);
    }
}

}  // namespace

uTime uTime::now() { return capture(platform::localTime()); }

uTime uTime::capture(const platform::LocalTime& t) {
    record.year = t.year;
    record.month = t.month;
    record.day = t.day;
    record.hour = t.hour;
    record.minute = t.minute;
    record.second = t.second;
    record.milliseconds = t.milliseconds;
    record.dayOfWeek = t.dayOfWeek;
    record.dayOfYear = computeDayOfYear(t.year, t.month, t.day);
    record.valid = true;
    return uTime();
}

int uTime::dayOfYear() { return record.valid ? record.dayOfYear - 1 : 0; }

char* uTime::format(char* output, int size, const char* format) const {
    if (!output || size <= 0) return nullptr;
    if (!record.valid) {
        std::snprintf(output, static_cast<size_t>(size), "%s", "Invalid time");
        return output;
    }
    std::string expanded = format ? format : "";
    char milliseconds[16];
    std::snprintf(milliseconds, sizeof milliseconds, "%03d", record.milliseconds);
    expand(expanded, "%s", milliseconds);
    std::snprintf(milliseconds, sizeof milliseconds, "%d", record.milliseconds);
    expand(expanded, "%#s", milliseconds);
    if (expanded.size() + 1 > static_cast<size_t>(size)) {
        output[0] = '\0';
        return output;
    }
    struct tm parts {};
    parts.tm_sec = record.second;
    parts.tm_min = record.minute;
    parts.tm_hour = record.hour;
    parts.tm_mday = record.day;
    parts.tm_mon = record.month - 1;
    parts.tm_year = record.year - 1900;
    parts.tm_wday = record.dayOfWeek;
    parts.tm_yday = record.dayOfYear - 1;
    parts.tm_isdst = 0;
    if (std::strftime(output, static_cast<size_t>(size), expanded.c_str(), &parts) == 0) {
        output[0] = '\0';
    }
    return output;
}

}  // namespace ZK_CORE
