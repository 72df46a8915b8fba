// A host file written whole or not at all (see replacement_file.h).
#include "replacement_file.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/new_file.h"
#include "platform/platform.h"

namespace kestrel2_tool {
namespace {

namespace fs = std::filesystem;

// ".NAME.kestrel2-PID-N" beside `file`.
std::string temporaryBeside(const fs::path& file, int attempt) {
    const std::string name = "." + file.filename().string() + ".kestrel2-" +
                             std::to_string(ZK_CORE::platform::processId()) + "-" +
                             std::to_string(attempt);
    return (file.parent_path() / name).string();
}

}  // namespace

replacement_file::replacement_file(std::string target) : target_(std::move(target)) {}

replacement_file::~replacement_file() {
    if (temporary_ && !committed_) {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
}

bool replacement_file::create(std::string& error) {
    std::error_code code;
    const fs::file_status status = fs::status(target_, code);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        if (fs::is_directory(status)) {
            error = "cannot write " + target_ + ": Is a directory";
            return false;
        }
        path_ = target_;  // a device or a pipe takes the bytes as they come
        return true;
    }
    final_ = fs::exists(status) ? fs::canonical(target_, code).string() : target_;
    if (code) final_ = target_;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = temporaryBeside(final_, attempt);
        std::string why;
        if (ZK_CORE::platform::createNewFile(path_, why)) {
            temporary_ = true;
            return true;
        }
        if (fs::exists(fs::symlink_status(path_, code))) continue;  // taken: try another name
        error = "cannot write " + target_ + ": " + why;
        return false;
    }
    error = "cannot write " + target_ + ": no free temporary name beside it";
    return false;
}

bool replacement_file::commit(std::string& error) {
    if (!temporary_) return true;
    std::error_code code;
    const fs::file_status old = fs::status(final_, code);
    if (!code && fs::exists(old)) fs::permissions(path_, old.permissions(), code);
    fs::rename(path_, final_, code);
    if (code) {
        error = "cannot write " + target_ + ": " + code.message();
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace kestrel2_tool
