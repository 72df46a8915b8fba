#include "utilities/u_time.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/env.h"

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
    // Days of the months before month m (index m - 1), in a leap and a common year.
    static const int kLeapBefore[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
    static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = year % 4 == 0;
    if (month < 1) return day;
    if (month > 12) return day + (leap ? 366 : 365);  // every month counted, as a whole year
    return day + (leap ? kLeapBefore : kBefore)[month - 1];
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

uTime uTime::now() { return capture(platform::env().localTime()); }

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

namespace {

struct tm brokenDown() {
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
    return parts;
}

// The format with "%s" and "%#s" expanded to the captured milliseconds, then strftime'd.
char* formatDirect(char* output, int size, const char* format) {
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
    const struct tm parts = brokenDown();
    if (std::strftime(output, static_cast<size_t>(size), expanded.c_str(), &parts) == 0) {
        output[0] = '\0';
    }
    return output;
}

// Log lines stamp many times per second with the same format: the strftime part is computed once
// per second and format, with markers where the milliseconds go, and only they change per call.
constexpr char kPadded = '\x01';    // "%s": three digits
constexpr char kUnpadded = '\x02';  // "%#s": no padding

using SecondKey = std::array<int, 6>;

SecondKey secondOfRecord() {
    return {record.year, record.month, record.day, record.hour, record.minute, record.second};
}

// Fixed arrays, so that the per-thread cache has nothing to destroy at thread exit (a thread-local
// object with a destructor would keep the driver library from being unloaded).
constexpr size_t kCachedText = 256;
// Formats with more millisecond conversions than this are formatted directly.
constexpr size_t kMostMarkers = 8;

struct StampCache {
    char format[kCachedText];
    size_t formatLength;  // kNotCached when the format is too long to keep
    SecondKey second;
    size_t markedLength;     // the format with one marker for each millisecond conversion
    char text[kCachedText];  // strftime result of the marked format
    size_t textLength;
    size_t padded, unpadded;
    // Where each marker stands in `text`, in order, so that a stamp is copied in pieces.
    size_t markers;
    size_t markerAt[kMostMarkers];
    bool usable;
};
constexpr size_t kNotCached = ~size_t(0);
// One per thread: two threads formatting at once (two loggers with different stamp formats)
// would otherwise rewrite the same cache under each other's hands.
thread_local StampCache cache{};

std::mutex& stampLock() {
    static std::mutex lock;
    return lock;
}

// Fills the cache for `format` and the captured second; false when the format is not cacheable.
bool refill(const char* format) {
    cache.usable = false;
    cache.second = secondOfRecord();
    const size_t length = std::strlen(format);
    if (length >= kCachedText) {
        cache.formatLength = kNotCached;
        return false;
    }
    std::memcpy(cache.format, format, length + 1);
    cache.formatLength = length;
    std::string marked = format;
    if (marked.find(kPadded) != std::string::npos || marked.find(kUnpadded) != std::string::npos) {
        return false;
    }
    const size_t before = marked.size();
    expand(marked, "%s", std::string(1, kPadded).c_str());
    cache.padded = before - marked.size();
    const size_t middle = marked.size();
    expand(marked, "%#s", std::string(1, kUnpadded).c_str());
    cache.unpadded = (middle - marked.size()) / 2;
    // A '%' right before a marker would be read differently once digits stand there.
    if (marked.find(std::string("%") + kPadded) != std::string::npos ||
        marked.find(std::string("%") + kUnpadded) != std::string::npos) {
        return false;
    }
    cache.markedLength = marked.size();
    const struct tm parts = brokenDown();
    const size_t written = std::strftime(cache.text, sizeof cache.text, marked.c_str(), &parts);
    if (written == 0) return false;
    cache.textLength = written;
    cache.markers = 0;
    for (size_t at = 0; at < written; ++at) {
        if (cache.text[at] != kPadded && cache.text[at] != kUnpadded) continue;
        if (cache.markers == kMostMarkers) return false;
        cache.markerAt[cache.markers++] = at;
    }
    cache.usable = true;
    return true;
}

bool cacheMatches(const char* format) {
    return cache.formatLength != kNotCached && cache.second == secondOfRecord() &&
           std::strncmp(cache.format, format, cache.formatLength + 1) == 0;
}

char* formatCached(char* output, int size, const char* format) {
    if (record.milliseconds < 0 || record.milliseconds > 999) {
        return formatDirect(output, size, format);
    }
    if (!cacheMatches(format)) refill(format);
    if (!cache.usable) return formatDirect(output, size, format);
    const int ms = record.milliseconds;
    const char digits[3] = {static_cast<char>('0' + ms / 100),
                            static_cast<char>('0' + ms / 10 % 10),
                            static_cast<char>('0' + ms % 10)};
    const int unpaddedLength = ms >= 100 ? 3 : ms >= 10 ? 2 : 1;
    const char* unpadded = digits + 3 - unpaddedLength;
    // What each marker grows by once its digits stand in its place.
    const size_t growth =
        2 * cache.padded + cache.unpadded * (static_cast<size_t>(unpaddedLength) - 1);
    const size_t room = static_cast<size_t>(size);
    if (cache.markedLength + growth + 1 > room || cache.textLength + growth + 1 > room) {
        output[0] = '\0';
        return output;
    }
    char* out = output;
    size_t from = 0;
    for (size_t m = 0; m < cache.markers; ++m) {
        const size_t at = cache.markerAt[m];
        std::memcpy(out, cache.text + from, at - from);
        out += at - from;
        if (cache.text[at] == kPadded) {
            std::memcpy(out, digits, 3);
            out += 3;
        } else {
            std::memcpy(out, unpadded, static_cast<size_t>(unpaddedLength));
            out += unpaddedLength;
        }
        from = at + 1;
    }
    std::memcpy(out, cache.text + from, cache.textLength - from);
    out[cache.textLength - from] = '\0';
    return output;
}

}  // namespace

char* uTime::format(char* output, int size, const char* format) const {
    if (!output || size <= 0) return nullptr;
    if (!record.valid) {
        std::snprintf(output, static_cast<size_t>(size), "%s", "Invalid time");
        return output;
    }
    if (!format) format = "";
    return formatCached(output, size, format);
}

char* uTime::stamp(char* output, int size, const char* format) {
    if (!output || size <= 0) return nullptr;
    std::lock_guard<std::mutex> hold(stampLock());
    return now().format(output, size, format);
}

}  // namespace ZK_CORE
