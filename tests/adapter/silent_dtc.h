// A DTC that accepts connections and never answers, or answers only the open (with a device
// state) and nothing after it: for tests of the adapter's bounds on opens and loader operations.
// A loopback listener of its own thread; what the host sends is read and dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace k2test {

class SilentDtc {
  public:
    // With `openState` of 0 or more the open is answered with that device state; with a negative
    // one nothing is ever answered.
    explicit SilentDtc(std::int32_t openState);
    ~SilentDtc();
    SilentDtc(const SilentDtc&) = delete;
    SilentDtc& operator=(const SilentDtc&) = delete;

    // "127.0.0.1:PORT", for KESTREL_DTC_ADDRESS.
    const std::string& address() const { return address_; }

  private:
    void serve();

    std::int32_t openState_;
    std::intptr_t listener_ = -1;  // a platform socket
    std::string address_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace k2test
