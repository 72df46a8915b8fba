// The simulator's journal: one JSON object per line for every thing the DTC saw or did, each
// with "event" naming it, "seq" counting from 1 and "ms" the milliseconds since the journal was
// opened. Written and flushed line by line so a test
// can read it while the simulator runs. Without a file nothing is written. One thread.
#pragma once

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace dtcsim {

class Journal {
  public:
    Journal() = default;
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Opens (truncating) the journal file; false with `error` when it cannot be written.
    bool open(const std::string& path, std::string& error);
    // True when a journal file is open; callers on the message path build events only then.
    bool enabled() const { return file_ != nullptr; }
    // Writes `fields` with "event" set to `event`.
    void record(const char* event, nlohmann::json fields = nlohmann::json::object());

  private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool failed_ = false;  // a write failed; said once on standard error
    unsigned long long sequence_ = 0;
    std::int64_t openedMs_ = 0;
};

// Bytes as lower-case hexadecimal text, for journal fields.
std::string hexText(const std::uint8_t* bytes, std::size_t length);

}  // namespace dtcsim
