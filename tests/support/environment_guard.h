// The process's environment variables and working directory, kept and put back: an
// EnvironmentGuard takes a copy of the whole environment and the working directory when made and,
// when it goes, restores exactly those (variables set since are removed, changed ones get their
// old value back). Every test binary puts one around each
// case (environment_listener.cpp), so a case that sets TMPDIR, KESTREL_* or DTC_LOG_*, or works in
// a folder of its own, leaves the next case the environment it started with, run under CTest or all
// in one process. Not thread safe: the environment is the process's, so make and drop a guard while
// no other thread reads it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace k2test {

class EnvironmentGuard {
  public:
    EnvironmentGuard();
    ~EnvironmentGuard();
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

  private:
    std::map<std::string, std::string> kept_;
    std::filesystem::path workingDirectory_;
};

// The environment now, as name to value.
std::map<std::string, std::string> currentEnvironment();

}  // namespace k2test
