// The staging directory "/tmp/" in a folder of the simulator's own (see staging.h).
#include "staging.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <system_error>

#include <zlib.h>

#include "platform/platform.h"

namespace dtcsim {

namespace fs = std::filesystem;

namespace {

// Maps the paths the DTC uses under "/tmp" to a host folder and carries out the file operations
// there. The public operations pass through resolve or resolveFile, which check a path component
// by component and refuse links and "..". The folder itself is chosen or made on first use and
// then kept for the life of the object. Failures come back as false with a text that in most cases
// names the DTC path, not the host path.
constexpr const char* kStagingName = "/tmp";

// Closes a file however the operation ends.
struct File {
    std::FILE* file = nullptr;
    ~File() {
        if (file) std::fclose(file);
    }
};

// Tells truncating modes from appending ones; a read mode or any unknown text is refused. The
// comma expressions set `append` and return true.
bool isWriteMode(const std::string& mode, bool& append) {
    static const char* const kTruncating[] = {"w", "wb", "w+", "wb+", "w+b"};
    static const char* const kAppending[] = {"a", "ab", "a+", "ab+", "a+b"};
    for (const char* m : kTruncating)
        if (mode == m) return append = false, true;
    for (const char* m : kAppending)
        if (mode == m) return append = true, true;
    return false;
}

}  // namespace

StagingArea::StagingArea(std::string root) : root_(std::move(root)) {}

StagingArea::~StagingArea() {
    std::string ignoredError;
    closeStore(ignoredError);
    std::error_code ignored;
    if (made_) fs::remove_all(root_, ignored);
}

// Returns an empty path with `error` set on failure, which callers must test. Success is cached, a
// failure is not, so the next call tries again.
const fs::path& StagingArea::folder(std::string& error) {
    static const fs::path none;
    if (ready_) return root_;
    std::error_code code;
    if (!root_.empty()) {
        fs::create_directories(root_, code);
        fs::path canonical = fs::canonical(root_, code);
        if (code || !fs::is_directory(canonical)) {
            error = "cannot use the staging folder " + root_.string();
            return none;
        }
        // The root is stored with its links resolved. Otherwise a root that is itself a link would
        // fail the directory check in resolve, which does not follow links.
        root_ = canonical;
        return ready_ = true, root_;
    }
    const std::string base = ZK_CORE::platform::temporaryDirectory();
    std::random_device random;
    for (int attempt = 0; !base.empty() && attempt < 100; ++attempt) {
        // The process id and 24 random bits make a clash unlikely; if the name exists, another is
        // tried, up to 100 times.
        fs::path candidate = base + "kestrel2-dtcsim-" +
                             std::to_string(ZK_CORE::platform::processId()) + "-" +
                             std::to_string(random() & 0xFFFFFF);
        // create_directory answers false when the name exists: only a new folder is ours.
        if (fs::create_directory(candidate, code)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, code);
            root_ = candidate;
            made_ = ready_ = true;
            return root_;
        }
    }
    error = "cannot make a staging folder under the temporary directory";
    return none;
}

bool StagingArea::closeStore(std::string& error) {
    if (!storeFile_) return true;
    const bool closed = std::fclose(storeFile_) == 0;
    storeFile_ = nullptr;
    storePath_.clear();
    if (!closed) error = storeName_ + ": cannot be written";
    return closed;
}

bool StagingArea::resolve(const std::string& dtcPath, fs::path& hostPath, std::string& error) {
    return closeStore(error) && resolvePath(dtcPath, hostPath, error);
}

bool StagingArea::resolvePath(const std::string& dtcPath, fs::path& hostPath, std::string& error) {
    const fs::path& root = folder(error);
    if (root.empty()) return false;
    const std::size_t prefix = std::char_traits<char>::length(kStagingName);
    if (dtcPath.compare(0, prefix, kStagingName) != 0 ||
        (dtcPath.size() > prefix && dtcPath[prefix] != '/')) {
        error = dtcPath + ": not in /tmp/";
        return false;
    }
    fs::path path = root;
    std::size_t start = prefix;
    while (start < dtcPath.size()) {
        std::size_t end = dtcPath.find('/', start);
        if (end == std::string::npos) end = dtcPath.size();
        const std::string component = dtcPath.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            error = dtcPath + ": leaves /tmp/";
            return false;
        }
        if (!fs::is_directory(fs::symlink_status(path))) {
            error = dtcPath + ": not a directory on the way";
            return false;
        }
        path /= component;
        std::error_code code;
        if (fs::is_symlink(fs::symlink_status(path, code))) {
            error = dtcPath + ": is a link, not followed";
            return false;
        }
    }
    hostPath = path;
    return true;
}

bool StagingArea::resolveFile(const std::string& dtcPath, fs::path& hostPath, std::string& error) {
    if (!resolve(dtcPath, hostPath, error)) return false;
    std::error_code code;
    if (!fs::is_regular_file(fs::symlink_status(hostPath, code))) {
        error = dtcPath + ": no such file";
        return false;
    }
    return true;
}

bool StagingArea::store(const std::string& dtcPath, const std::uint8_t* bytes, std::uint32_t length,
                        const std::string& mode, std::string& error) {
    bool append = false;
    if (!isWriteMode(mode, append)) {
        error = dtcPath + ": bad open mode \"" + mode + "\"";
        return false;
    }
    fs::path path;
    if (!resolvePath(dtcPath, path, error)) return false;
    std::error_code code;
    if (path == folder(error) || fs::is_directory(fs::symlink_status(path, code))) {
        error = dtcPath + ": is a directory";
        return false;
    }
    // The next chunk of the same transfer appends to the file the last chunk went to.
    if (!(append && storeFile_ && path == storePath_) && !openStore(dtcPath, path, append, error))
        return false;
    if (length > 0 && std::fwrite(bytes, 1, length, storeFile_) != length) {
        std::string ignored;
        closeStore(ignored);
        error = dtcPath + ": cannot be written";
        return false;
    }
    return true;
}

bool StagingArea::openStore(const std::string& dtcPath, const fs::path& path, bool append,
                            std::string& error) {
    if (!closeStore(error)) return false;
    storeFile_ = std::fopen(path.c_str(), append ? "ab" : "wb");
    // Unbuffered: each store's bytes are in the file when it answers, a full disk or a
    // file-size limit shows at that store, and the deferred close only releases the file.
    if (!storeFile_ || std::setvbuf(storeFile_, nullptr, _IONBF, 0) != 0) {
        std::string ignored;
        closeStore(ignored);
        error = dtcPath + ": cannot be written";
        return false;
    }
    storePath_ = path;
    storeName_ = dtcPath;
    return true;
}

bool StagingArea::fetch(const std::string& dtcPath, std::uint64_t offset, std::uint32_t limit,
                        std::vector<std::uint8_t>& bytes, std::string& error) {
    fs::path path;
    if (!resolveFile(dtcPath, path, error)) return false;
    std::error_code code;
    const std::uint64_t size = fs::file_size(path, code);
    File file{std::fopen(path.c_str(), "rb")};
    if (code || !file.file) {
        error = dtcPath + ": cannot be read";
        return false;
    }
    bytes.clear();
    // An offset at or past the end is a success with no bytes, so a caller reading in pieces can
    // tell the end from an error.
    if (offset >= size) return true;
    // The count is limited to what remains: with size 1000, offset 900 and limit 256 it is 100. A
    // shorter read is then an error.
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, size - offset)));
    if (std::fseek(file.file, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, bytes.size(), file.file) != bytes.size()) {
        error = dtcPath + ": cannot be read";
        return false;
    }
    return true;
}

bool StagingArea::checksum(const std::string& dtcPath, std::uint32_t& crc, std::string& error) {
    fs::path path;
    if (!resolveFile(dtcPath, path, error)) return false;
    File file{std::fopen(path.c_str(), "rb")};
    if (!file.file) {
        error = dtcPath + ": cannot be read";
        return false;
    }
    std::vector<std::uint8_t> chunk(1 << 16);
    crc = 0;
    // Each 64 KiB piece continues from the CRC so far, so the result equals that of the whole file
    // at once; an empty file gives 0.
    for (std::size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), file.file)) > 0;)
        crc = static_cast<std::uint32_t>(::crc32(crc, chunk.data(), static_cast<uInt>(got)));
    // A zero count from fread means either the end or an error, and only this check tells them
    // apart.
    if (std::ferror(file.file)) {
        error = dtcPath + ": cannot be read";
        return false;
    }
    return true;
}

bool StagingArea::remove(const std::string& dtcPath, std::string& error) {
    fs::path path;
    if (!resolveFile(dtcPath, path, error)) return false;
    std::error_code code;
    if (!fs::remove(path, code)) {
        error = dtcPath + ": cannot be removed";
        return false;
    }
    return true;
}

bool StagingArea::list(const std::string& dtcPath, std::vector<std::string>& names,
                       std::string& error) {
    fs::path path;
    if (!resolve(dtcPath, path, error)) return false;
    std::error_code code;
    if (!fs::is_directory(fs::symlink_status(path, code))) {
        error = dtcPath + ": no such directory";
        return false;
    }
    names.clear();
    for (const auto& entry : fs::directory_iterator(path, code))
        names.push_back(entry.path().filename().string());
    if (code) {
        error = dtcPath + ": cannot be listed";
        return false;
    }
    // Directory iteration has no defined order; sorting makes the listing repeatable.
    std::sort(names.begin(), names.end());
    return true;
}

bool StagingArea::move(const std::string& from, const std::string& to, std::string& error) {
    fs::path source, target;
    if (!resolveFile(from, source, error) || !resolve(to, target, error)) return false;
    std::error_code code;
    // Moving to an existing directory keeps the file name: "/tmp/a.bin" to "/tmp/pkg" ends as
    // "/tmp/pkg/a.bin".
    if (fs::is_directory(fs::symlink_status(target, code))) target /= source.filename();
    fs::rename(source, target, code);
    if (code) {
        error = from + ": cannot be moved to " + to;
        return false;
    }
    return true;
}

bool StagingArea::readAll(const std::string& dtcPath, std::vector<std::uint8_t>& bytes,
                          std::string& error) {
    return fetch(dtcPath, 0, UINT32_MAX, bytes, error);
}

bool StagingArea::makeDirectory(const std::string& dtcPath, std::string& error) {
    fs::path path;
    if (!resolve(dtcPath, path, error)) return false;
    std::error_code code;
    fs::create_directories(path, code);
    // Judged by what is there afterwards, because create_directories also answers false for a
    // directory that already exists, which counts as success here.
    if (code || !fs::is_directory(fs::symlink_status(path, code))) {
        error = dtcPath + ": cannot make the directory";
        return false;
    }
    return true;
}

bool StagingArea::writeFile(const std::string& dtcPath, const std::vector<std::uint8_t>& bytes,
                            std::string& error) {
    const std::size_t slash = dtcPath.rfind('/');
    // For "/tmp/a/b.bin" the parent is "/tmp/a"; a parent that exists already is no error.
    if (slash != std::string::npos && slash > 0 && !makeDirectory(dtcPath.substr(0, slash), error))
        return false;
    return store(dtcPath, bytes.data(), static_cast<std::uint32_t>(bytes.size()), "wb", error);
}

}  // namespace dtcsim
