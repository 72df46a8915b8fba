// uFile: one standard I/O stream, opened through the Env in place (platform/env.h), in a mode that
// lets other programs read and write the same file while it is open. It holds log files, so a final
// symbolic link in the file's name is not followed: the open fails instead. close, flush, write and
// writeFlushed are serialised by the file's own lock; open and openShared take no lock and are
// called by the owner before other threads use the file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "utilities/u_mutex.h"

namespace ZK_CORE {

class uFile {
  public:
    // The mode text is kept by pointer and must outlive the uFile. The file is not opened.
    uFile(const char* name, const char* mode);
    // Does not close the stream: the owner closes the file first.
    virtual ~uFile() = default;
    uFile(const uFile&) = delete;
    uFile& operator=(const uFile&) = delete;

    // Stores the name (null clears it) and the mode, then opens them with openShared.
    bool open(const char* name, const char* mode);
    // Opens `name` with `mode`, shared with other openers; the stored name and mode stay.
    bool openShared(const char* name, const char* mode);
    // Marks the file closed; false when there was no stream, else closes it and answers true.
    bool close();
    // False when not open, else whether flushing the stream succeeded.
    bool flush();
    // Bytes written; 0 when not open.
    size_t write(const void* data, size_t count);
    // write, then flush, under one hold of the lock (a log line costs one lock round, not two).
    // False when not open, else whether the flush succeeded.
    bool writeFlushed(const void* data, size_t count);

    bool isOpen() const { return open_; }
    const char* getName() const { return name_.c_str(); }
    const char* getMode() const { return mode_; }

  private:
    bool open_ = false;
    std::string name_;
    const char* mode_;
    std::FILE* stream_ = nullptr;
    uMutex lock_;
};

}  // namespace ZK_CORE
