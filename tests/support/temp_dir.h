// A real temporary folder for one test: made fresh under the system's temporary directory and
// removed with everything in it when the object goes away.
#pragma once

#include <string>

namespace k2test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's path, without a trailing separator.
    const std::string& path() const { return path_; }
    // path() joined with `name`.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The whole contents of a file as bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
// Writes `bytes` to a file, replacing it; answers whether that worked.
bool writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

}  // namespace k2test
