// A loader_io that forwards every operation to another and reports the bytes written and filled
// so far as the progress of a bring-up step (load firmware, interface download). One thread.
#pragma once

#include <cstdint>

#include "frontend/bringup_report.h"
#include "loader/loader_io.h"

namespace ZK_CORE::DTC {

class counting_loader_io : public loader_io {
  public:
    counting_loader_io(loader_io& inner, BringupStep step) : inner_(inner), step_(step) {}

    bool connect() override { return inner_.connect(); }
    uint32_t allocate(const char* memoryClass, uint32_t size, uint32_t alignment) override {
        return inner_.allocate(memoryClass, size, alignment);
    }
    bool read(void* buffer, uint32_t address, uint32_t length) override {
        return inner_.read(buffer, address, length);
    }
    bool write(const void* buffer, uint32_t address, uint32_t length) override {
        return moved(inner_.write(buffer, address, length), length);
    }
    bool fill(uint32_t address, uint32_t length, uint32_t value) override {
        return moved(inner_.fill(address, length, value), length);
    }
    int call(uint32_t address) override { return inner_.call(address); }
    int callList(uint32_t address, uint32_t count) override {
        return inner_.callList(address, count);
    }
    void disconnect() override { inner_.disconnect(); }

  private:
    bool moved(bool ok, uint32_t length) {
        if (ok) {
            done_ += length;
            reportStepProgress(step_, done_, 0);
        }
        return ok;
    }

    loader_io& inner_;
    BringupStep step_;
    uint64_t done_ = 0;
};

}  // namespace ZK_CORE::DTC
