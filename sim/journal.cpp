// The JSON-lines journal (see journal.h).
#include "journal.h"

#include <cerrno>
#include <cstring>

#include "platform/socket.h"

namespace dtcsim {

// Closing can still fail, for instance on a full disk; it is reported only if no write error was
// reported before.
Journal::~Journal() {
    if (file_ && std::fclose(file_) != 0 && !failed_)
        std::fprintf(stderr, "kestrel2-dtcsim: the journal %s could not be closed: %s\n",
                     path_.c_str(), std::strerror(errno));
}

bool Journal::open(const std::string& path, std::string& error) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) error = "cannot write the journal " + path + ": " + std::strerror(errno);
    openedMs_ = ZK_CORE::platform::monotonicMilliseconds();
    return file_ != nullptr;
}

// `fields` is a copy, so the stamps below do not reach the caller's object; they replace fields of
// the same name.
void Journal::record(const char* event, nlohmann::json fields) {
    if (!file_) return;
    fields["event"] = event;
    // Counted before the write, so a line that fails to be written leaves a gap in the numbers.
    fields["seq"] = ++sequence_;
    fields["ms"] = ZK_CORE::platform::monotonicMilliseconds() - openedMs_;
    // Text that is not valid UTF-8, such as a name read from target memory, gets replacement
    // characters; the default handler would throw. Indent -1 keeps the object on one line.
    std::string line = fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line += '\n';
    const bool written =
        std::fwrite(line.data(), 1, line.size(), file_) == line.size() && std::fflush(file_) == 0;
    // The simulator goes on without its record rather than stopping; tests then miss events.
    if (!written && !failed_) {
        // Silences further messages only; later records are still attempted.
        failed_ = true;
        std::fprintf(stderr, "kestrel2-dtcsim: the journal %s cannot be written: %s\n",
                     path_.c_str(), std::strerror(errno));
    }
}

std::string hexText(const std::uint8_t* bytes, std::size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

}  // namespace dtcsim
