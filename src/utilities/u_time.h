// uTime: the local wall-clock time with milliseconds, formatted with strftime conversions plus
// "%s" (milliseconds, three digits) and "%#s" (milliseconds, no padding). The time is the Env's in
// place (platform::env()), so a test's fake clock stamps the log lines.
//
// All uTime objects share one process-wide time record: now() captures into it and format()
// formats the most recent capture. The record has no lock of its own; a capture and the format
// that follows it must not be separated by another capture. stamp() does both under one lock
// that all its callers share, so every utility logger, on any thread, stamps its lines with it.
#pragma once

#include "platform/platform.h"

namespace ZK_CORE {

class uTime {
  public:
    virtual ~uTime() = default;

    // Captures the current local time into the process-wide record.
    static uTime now();
    // Puts a given time into the process-wide record, as now() does with the clock's time.
    static uTime capture(const platform::LocalTime& time);

    // Formats the captured time into `output` (`size` characters with the terminating zero).
    // Answers `output`, or null for a null output or a size of 0 or less. Before the first
    // capture the text is "Invalid time"; a result that does not fit leaves `output` empty.
    char* format(char* output, int size, const char* format) const;

    // Captures the current local time and formats it (as now().format), under the lock shared
    // by every caller of stamp(). Answers as format does.
    static char* stamp(char* output, int size, const char* format);

    // Day of the year of the captured time, counted from 0 for January 1; 0 before a capture.
    static int dayOfYear();
};

}  // namespace ZK_CORE
