// The DTC's configuration variables as the simulator keeps them: an ordered list of (name,
// value) texts, the defaults that "restore" brings back, and the text form both ends use (one
// "name=value" line per variable, each ended by a line feed). The configuration service reads
// them in chunks of whole lines and writes them from the host's blocks. One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dtcsim {

class ConfVariables {
  public:
    using Pair = std::pair<std::string, std::string>;

    // The DTC's built-in vocabulary with plausible values ("epkRev" "1.6.0.0", "_error" "none",
    // "_quietPeriod" "1", ...), both as defaults and as the current list.
    ConfVariables();

    // Sets a variable, appending it when it is new. False with `error` when the name is empty or
    // holds "=", a line feed or a zero byte, when the value holds a line feed or a zero byte, or
    // when the line would not fit one chunk.
    bool set(const std::string& name, const std::string& value, std::string& error);
    // Removes a variable; false when there was none.
    bool unset(const std::string& name);
    // The value, or null when there is no such variable.
    const std::string* find(const std::string& name) const;
    const std::vector<Pair>& list() const { return current_; }

    // Makes the current list the defaults (the simulator's command line shapes both).
    void keepAsDefaults() { defaults_ = current_; }
    // Brings the defaults back.
    void restoreDefaults() { current_ = defaults_; }

    // Whole lines from the `first` variable on, at most `limit` bytes in all; `next` is the index
    // of the variable that follows, or 0 when the list ends with this chunk.
    std::string chunk(std::size_t first, std::size_t limit, std::size_t& next) const;
    // Applies the "name=value" lines of a block, up to its first zero byte; lines without "="
    // or with an empty name are skipped. Answers the pairs that were set, in order.
    std::vector<Pair> applyLines(const std::uint8_t* bytes, std::size_t length);

    // "_error": the text of the DTC's last failure.
    void setError(const std::string& text);
    // The version of newly started firmware: "epkRev" and "swRev", in the current list and in
    // the defaults (a "restore" does not bring the old firmware's version back). False with
    // `error` when `version` is no variable value.
    bool setFirmwareVersion(const std::string& version, std::string& error);

  private:
    std::vector<Pair> current_;
    std::vector<Pair> defaults_;
};

// The longest variable line (name, "=", value, line feed) the DTC keeps: one chunk.
constexpr std::size_t kLongestVariableLine = 32768;

}  // namespace dtcsim
