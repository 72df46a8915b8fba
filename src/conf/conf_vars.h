// CONF::Vars: the host's copy of the DTC's configuration variables, a list of (name, value)
// pairs in the order received. Holds a reference on the shared configuration connection for its
// life. One thread.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ZK_CORE::DTC::CONF {

class Vars : public std::vector<std::pair<std::string, std::string>> {
  public:
    // Opens (or shares) the configuration connection on `url`; its errors propagate.
    explicit Vars(const std::string& url);
    virtual ~Vars();
    Vars(const Vars&) = delete;
    Vars& operator=(const Vars&) = delete;

    // Replaces the list with the DTC's variables, read in chunks. Throws code 14 when a chunk
    // fails, or when the DTC sends more than kReadTextLimit bytes of variable text or more than
    // kReadChunkLimit chunks (a list that never ends); the pairs read so far stay.
    virtual void read();

    // Far above what any DTC holds (a few kilobytes), far below what hurts a host.
    static constexpr size_t kReadTextLimit = size_t(64) << 20;
    static constexpr size_t kReadChunkLimit = 65536;
    // Sends every pair with a name and a value, in chunks of 32,768 bytes. Throws code 14 (with
    // the DTC's error text) or code 1 for a line that fits no chunk.
    virtual void write();
    // Asks the DTC to reset its variables to their defaults. Throws code 14.
    virtual void restore();
    // The value of the first pair named `name`. Throws code 4 (null) or 5 (not found).
    virtual std::string& lookup(const char* name);

    const std::string& url() const { return url_; }

    // Appends " : " and the DTC's "_error" text to `message` unless it is "none"; reads the
    // list again to learn it. Failures here leave the message as it was.
    std::string withDtcError(std::string message);

  private:
    std::string url_;
};

// The "epkRev" value of `vars` into `version`; on failure leaves it and logs a warning.
void readFirmwareVersion(std::string& version, Vars& vars);
// Whether the four-part version w.x.y.z is at least a.b.c.d. Throws code 17 for a version that
// does not read as four numbers.
bool versionAtLeast(const std::string& version, int a, int b, int c, int d);

// The pairs of one chunk of variable lines: up to the first zero byte (at most `length` bytes),
// line by line, each split at its first "="; a line without "=" ends the chunk. Answers the
// bytes of text the chunk held.
size_t parseVariables(const char* text, size_t length,
                      std::vector<std::pair<std::string, std::string>>& out);
// Fills a chunk of `size` bytes from the pairs at `position` onwards (skipping pairs with an
// empty name or value), cleans it, and advances the position (0 once the list is exhausted).
// Throws code 1 when not even one line fits.
void fillVariableChunk(const std::vector<std::pair<std::string, std::string>>& pairs,
                       size_t& position, char* chunk, size_t size);

}  // namespace ZK_CORE::DTC::CONF
