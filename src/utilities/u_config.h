// uConfig: the named variables of one configuration file, answered by name.
//
// The file is a text of `name=value` lines, the DTC's own variable form: the first "=" separates
// name and value, nothing is trimmed, blank lines, lines starting with "#" and lines without "="
// are skipped, and a line's end (LF or CR LF) is not part of its value. Setting a path empties the
// list; the file is read on the first lookup after that, and a missing or unreadable file is an
// empty list.
// A uConfig has no lock: one thread makes, fills and reads it.
#pragma once

#include <string>
#include <vector>

#include "utilities/u_string.h"

namespace ZK_CORE {

class uConfig {
  public:
    class error : public source_utilities_error {
      public:
        explicit error(const std::string& message) : source_utilities_error(message) {}
    };

    struct Variable {
        std::string name;
        std::string value;
    };

    uConfig() = default;
    virtual ~uConfig() = default;

    // Stores a copy of the path and empties the list; the file is read with the next lookup.
    // Throws on a null path and keeps the earlier path and list.
    void setPath(const char* path);
    const std::string& getPath() const { return path_; }

    // Answers the first variable whose name equals `name` exactly (case matters). The reference
    // stays valid until the list changes. Throws on a null name or when no variable has it.
    const Variable& getVariable(const char* name);

    // Adds a variable at the end of the list (for callers that fill the store themselves).
    void addVariable(const std::string& name, const std::string& value);

  private:
    void load();

    std::string path_;
    std::vector<Variable> variables_;
    bool loaded_ = true;  // nothing to read until a path is set
};

// Parses the `name=value` text form described above into `out` (appending).
void parseConfigText(const std::string& text, std::vector<uConfig::Variable>& out);

}  // namespace ZK_CORE
