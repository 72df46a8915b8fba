// IOConnectionLogfile: the IOConnection that turns every record a DTC_Logger sends into one
// time-stamped line of a text file, through a uLogger sink. It writes only (receive is not
// supported). It has no lock of its own: it is opened before any record can reach it and closed
// only at teardown; concurrent sends are serialised by the sink.
#pragma once

#include <cstdint>
#include <string>

#include "logging/io_connection.h"
#include "logging/u_logger.h"

namespace ZK_CORE::DTC {

class IOConnectionLogfile : public IOConnection {
  public:
    // `name` may be null (the name is then given to open); `store` may be null (the connection
    // then uses its own store without a size limit). `stamp` is the uLogger stamp format of
    // every record line.
    IOConnectionLogfile(const char* name, IOMemoryFactory* store, uint32_t stamp);
    ~IOConnectionLogfile() override;

    // Makes the sink: "" writes the uLogger's default file, "stdio" the same with console echo,
    // any other name that file (emptied with its header). Writes the two header lines.
    int open(const char* name, uint32_t mode) override;
    int close() override;
    int receive(IOBuffer** out, uint32_t argument) override;
    int send(IOBuffer* record) override;
    int getHandle(void** out) override;
    int allocBuffer(IOBuffer** out, uint32_t size) override;
    int freeBuffer(IOBuffer* buffer) override;
    int setContext(uint32_t value) override;

    bool isOpen() const { return open_; }
    const std::string& name() const { return name_; }

  private:
    uint32_t context_ = 0;
    uLogger* sink_ = nullptr;
    uint32_t stamp_;
    IOMemoryFactory* store_;
    bool open_ = false;
    std::string name_;
    IOMemoryFactory ownStore_{0};
};

}  // namespace ZK_CORE::DTC
