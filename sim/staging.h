// The DTC's staging directory "/tmp/", held in a real folder of the simulator's own: either the
// folder given with --staging (kept at exit) or a fresh private folder under the temporary
// directory, made on first use and removed with its contents when the simulator ends.
//
// Every DTC path is mapped here before it is used. A path is accepted only when it is "/tmp" or
// lies below "/tmp/", names no ".." component and crosses no link: anything that would leave the
// folder is refused with an error text and never followed.
//
// A transfer's chunks go to one open file: a store that appends to the file the previous store
// wrote reuses it. Every write goes straight to the file (no buffer of ours), so its contents are
// whole after each store; the file is closed and the close checked when another file is stored,
// when any other operation uses the staging directory, or at closeStore (the host's connection
// ended). A failed deferred close fails the operation that makes it. One thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace dtcsim {

class StagingArea {
  public:
    // `root` empty: a fresh temporary folder on first use.
    explicit StagingArea(std::string root = {});
    ~StagingArea();
    StagingArea(const StagingArea&) = delete;
    StagingArea& operator=(const StagingArea&) = delete;

    // Uses `root` instead (made when missing, kept at exit); before the first use only.
    void setRoot(std::string root) {
        root_ = std::move(root);
        made_ = ready_ = false;
    }

    // The host folder that stands for "/tmp/" (made now if it does not exist yet); empty with
    // `error` when it cannot be made.
    const std::filesystem::path& folder(std::string& error);

    // Maps a DTC path to its host path; false with `error` when it is outside "/tmp/", names
    // "..", or crosses a link.
    bool resolve(const std::string& dtcPath, std::filesystem::path& hostPath, std::string& error);
    // As resolve, and the path must be an existing regular file.
    bool resolveFile(const std::string& dtcPath, std::filesystem::path& hostPath,
                     std::string& error);

    // Closes the file that stores keep open, if any; false with `error` when its close failed.
    bool closeStore(std::string& error);

    // Writes `bytes` to a staged file: mode "w", "wb", "w+" or "wb+" creates or truncates it,
    // "a", "ab", "a+" or "ab+" appends (creating it when missing).
    bool store(const std::string& dtcPath, const std::uint8_t* bytes, std::uint32_t length,
               const std::string& mode, std::string& error);
    // Up to `limit` bytes of a staged file from `offset` on (none at or past its end).
    bool fetch(const std::string& dtcPath, std::uint64_t offset, std::uint32_t limit,
               std::vector<std::uint8_t>& bytes, std::string& error);
    // CRC-32 (IEEE) of a staged file's bytes.
    bool checksum(const std::string& dtcPath, std::uint32_t& crc, std::string& error);
    bool remove(const std::string& dtcPath, std::string& error);
    // The names in a staged directory, sorted as "ls" lists them.
    bool list(const std::string& dtcPath, std::vector<std::string>& names, std::string& error);
    // Renames a staged file; into the directory when `to` is one.
    bool move(const std::string& from, const std::string& to, std::string& error);
    // The whole of a staged file.
    bool readAll(const std::string& dtcPath, std::vector<std::uint8_t>& bytes, std::string& error);
    // Writes a whole staged file, making the directories on the way.
    bool writeFile(const std::string& dtcPath, const std::vector<std::uint8_t>& bytes,
                   std::string& error);
    // Makes a staged directory and the ones above it.
    bool makeDirectory(const std::string& dtcPath, std::string& error);

  private:
    // The path checks of resolve, without closing the open store.
    bool resolvePath(const std::string& dtcPath, std::filesystem::path& hostPath,
                     std::string& error);
    bool openStore(const std::string& dtcPath, const std::filesystem::path& path, bool append,
                   std::string& error);

    std::filesystem::path root_;
    // The file the last store wrote, kept open for the transfer's next chunk.
    std::FILE* storeFile_ = nullptr;
    std::filesystem::path storePath_;
    std::string storeName_;  // its DTC path
    bool made_ = false;      // made by us: removed at the end
    bool ready_ = false;
};

}  // namespace dtcsim
