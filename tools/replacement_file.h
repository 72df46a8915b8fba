// A host file written whole or not at all: the bytes go to a temporary file in the target's
// folder (created exclusively, so nothing there can be redirected), and commit() renames it
// over the target only when everything was written; otherwise the target stays as it was and
// the temporary file is removed. A target that is not a regular file (a device such as
// /dev/null, a pipe) cannot be replaced by a rename and is written directly; a symbolic link is
// followed, so the file it names is replaced and the link kept. Used by the tool for every file
// it writes (upload, coff link --ihex). One thread.
#pragma once

#include <string>

namespace kestrel2_tool {

class replacement_file {
  public:
    explicit replacement_file(std::string target);
    // Removes the temporary file unless it was committed.
    ~replacement_file();
    replacement_file(const replacement_file&) = delete;
    replacement_file& operator=(const replacement_file&) = delete;

    // Creates the temporary file (empty); false with the reason in `error`.
    bool create(std::string& error);
    // Where to write: the temporary file, or the target itself when it cannot be replaced.
    const std::string& path() const { return path_; }
    // Renames the written temporary file over the target, keeping the target's permissions
    // when it existed; false with the reason in `error`.
    bool commit(std::string& error);

  private:
    std::string target_;  // the given path
    std::string final_;   // the file replaced (the target, links followed)
    std::string path_;
    bool temporary_ = false;
    bool committed_ = false;
};

}  // namespace kestrel2_tool
