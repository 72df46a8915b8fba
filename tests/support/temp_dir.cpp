/*
 * Makes and removes a test's temporary folder and reads and writes whole files as raw bytes. The
 * folder goes under the system's temporary directory, so where TMPDIR decides that, a folder made
 * after a test sets it lands inside the test's own.
 */
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace k2test {

TempDir::TempDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("k2test-" + std::to_string(random()));
        std::error_code error;
        // False also when the name is already taken, so another random name is tried and an
        // existing folder is never adopted.
        if (fs::create_directory(candidate, error)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    // With an error code remove_all doesn't throw a filesystem error out of the destructor.
    std::error_code error;
    fs::remove_all(path_, error);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool fileExists(const std::string& path) { return fs::exists(path); }

}  // namespace k2test
