// A DTC whose variable list never ends, for tests of the host's bound on a variable read: a
// loopback peer that speaks just enough of the adapter's framing (the open, the ECOM handshake,
// the name lookup) and then answers every read of the variables with a chunk of `chunkText`
// bytes of variable lines and a continuation that is never 0 (1, 2, 3, ...), up to `chunks`
// chunks (so that a host without a bound still ends, with a list far past it). One connection, its
// own thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace k2test {

class EndlessDtc {
  public:
    EndlessDtc(std::size_t chunkText, std::size_t chunks);
    // Stops serving and waits for the thread.
    ~EndlessDtc();
    EndlessDtc(const EndlessDtc&) = delete;
    EndlessDtc& operator=(const EndlessDtc&) = delete;

    // "127.0.0.1:PORT", for KESTREL_DTC_ADDRESS.
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // The variable reads answered so far.
    std::size_t chunksSent() const { return sent_; }
    // What each read asked with: the length of its block and its continuation (-1 for a field
    // the host left out).
    std::vector<std::pair<std::int64_t, std::int64_t>> requests() const;

  private:
    void serve();

    std::size_t chunkText_;
    std::size_t chunks_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<std::size_t> sent_{0};
    mutable std::mutex lock_;
    std::vector<std::pair<std::int64_t, std::int64_t>> requests_;
    std::thread thread_;
};

}  // namespace k2test
