// The firmware loader writes on their way to the DTC. A write is answered at once: its bytes
// join the pending block when they continue it, and the block travels as one loader frame when
// it is full or when something else is to happen on the connection. The DTC's answers to the
// frames sent are collected when the window of frames in flight fills and before any operation
// that needs an answer (settle); a write the DTC refused fails that settle with its address and
// the DTC's reason. The DTC receives the same bytes at the same addresses in the same order as
// from one exchange per write. Belongs to one connection; one thread at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace kestrel_io {

// How the window reaches the DTC; the connection implements it.
class LoaderLink {
  public:
    // Sends one loader write frame whose payload is `frame` (address word, then the bytes);
    // false with `error` when the socket failed.
    virtual bool sendLoaderWrite(const std::vector<std::uint8_t>& frame, std::string& error) = 0;
    // Waits for the DTC's next loader answer (bounded as every loader exchange): true with
    // `result` (0 success) and `reason` (the text of a refusal); false with `error` when none
    // came.
    virtual bool awaitLoaderAnswer(std::uint32_t& result, std::string& reason,
                                   std::string& error) = 0;

  protected:
    ~LoaderLink() = default;
};

class LoaderWindow {
  public:
    // Queues `length` bytes for `address` (split into frames of at most a loader block); false
    // with `error` only when the link failed while sending or collecting.
    bool write(LoaderLink& link, std::uint32_t address, const std::uint8_t* bytes,
               std::uint32_t length, std::string& error);
    // Sends the pending block and collects every outstanding answer. False with `error` when
    // the link failed, or when a write was refused: "the DTC refused the firmware write at
    // 0xADDRESS: REASON" (the first refusal). Nothing is outstanding afterwards either way.
    bool settle(LoaderLink& link, std::string& error);
    // True when nothing waits to be sent or answered.
    bool idle() const { return pending_.empty() && outstanding_.empty(); }

  private:
    bool flush(LoaderLink& link, std::string& error);
    bool collectOne(LoaderLink& link, std::string& error);

    std::vector<std::uint8_t> pending_;      // the next frame's payload: address word, then bytes
    std::uint32_t pendingEnd_ = 0;           // the address that continues the pending block
    std::deque<std::uint32_t> outstanding_;  // addresses of the frames sent, oldest first
    std::string refusal_;                    // the first refused write's failure text
};

}  // namespace kestrel_io
