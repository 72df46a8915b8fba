// What a child process's two halves share (see child_process.h): its output kept and read by
// lines, and the environment it is given.
#include "platform/child_process.h"

#include <algorithm>
#include <cctype>

#include "platform/environment.h"
#include "platform/socket.h"

namespace ZK_CORE::platform {
namespace {

// Whether `entry` ("NAME=value") sets the name of `prefix` ("NAME=").
bool setsName(const std::string& entry, const std::string& prefix, bool anyCase) {
    if (entry.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), entry.begin(), [anyCase](char a, char b) {
        return anyCase ? std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b))
                       : a == b;
    });
}

// One word as the C runtime's command-line splitting reads it back: backslashes are literal
// except before a quote.
std::string quoted(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) return word;
    std::string result = "\"";
    size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        result.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        result += c;
    }
    result.append(backslashes * 2, '\\');
    return result + "\"";
}

}  // namespace

std::string commandLineOf(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) line += (line.empty() ? "" : " ") + quoted(word);
    return line;
}

std::vector<std::string> environmentWith(const std::vector<std::string>& overrides, bool anyCase) {
    std::vector<std::string> entries;
    for (const auto& [name, value] : environmentStartingWith(""))
        entries.push_back(name + "=" + value);
    for (const std::string& override : overrides) {
        const std::string prefix = override.substr(0, override.find('=') + 1);
        bool replaced = false;
        for (std::string& entry : entries)
            if (setsName(entry, prefix, anyCase)) {
                entry = override;
                replaced = true;
            }
        if (!replaced) entries.push_back(override);
    }
    return entries;
}

bool ChildProcess::readLine(std::string& line, int waitMs) {
    const std::int64_t deadline = monotonicMilliseconds() + waitMs;
    for (;;) {
        const auto end = out_.find('\n');
        if (end != std::string::npos) {
            line = withLineFeeds(out_.substr(0, end + 1));
            line.pop_back();
            out_.erase(0, end + 1);
            return true;
        }
        const std::int64_t left = deadline - monotonicMilliseconds();
        if (fromOut_ < 0 || left <= 0) return false;
        collect(static_cast<int>(left));
    }
}

std::string ChildProcess::takeOutput() {
    std::string text = withLineFeeds(out_);
    out_.clear();
    return text;
}

std::string ChildProcess::takeErrors() {
    std::string text = withLineFeeds(err_);
    err_.clear();
    return text;
}

bool ChildProcess::reapWithin(ChildEnd& end, int waitMs) {
    // Short collects, so that an end is seen soon after it comes even while nothing is written.
    constexpr std::int64_t kStepMs = 5;
    const std::int64_t deadline = monotonicMilliseconds() + waitMs;
    while (!reap(end, false)) {
        const std::int64_t left = deadline - monotonicMilliseconds();
        if (left < 0) return false;
        collect(static_cast<int>(std::min(left, kStepMs)));
    }
    return true;
}

bool ChildProcess::stop(int how, int graceMs, ChildEnd& end) {
    if (!running()) return true;
    signal(how);
    if (reapWithin(end, graceMs)) return true;
    signal(kKillSignal);
    reap(end, true);
    return false;
}

ChildProcess::~ChildProcess() {
    if (running()) {
        signal(kKillSignal);
        ChildEnd ignored;
        reap(ignored, true);
    }
    closeAll();
}

void ChildProcess::closeAll() {
    closeInput();
    closeOutput();
    closeErrors();
}

}  // namespace ZK_CORE::platform
