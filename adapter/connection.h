// One open connection of the adapter to the DTC simulator: the socket, its frame reader, the
// device state the DTC reported at the open and the firmware loader table of a DTC that waits
// for its firmware, the window of pipelined firmware writes (loader_window.h) and the gathered
// RPC calls (send_gather.h, whose flusher thread is the only other thread that touches the
// socket). Used by the exported functions in kestrel_io.cpp; one thread at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "frame.h"
#include "kestrel2/dtc_io.h"
#include "loader_window.h"
#include "send_gather.h"
#include "settings.h"

namespace kestrel_io {

class Connection final : private LoaderLink {
  public:
    // Connects to `address` and asks the DTC for `service` on `name`; null with `error` when
    // the DTC cannot be reached, refuses, or does not answer within the open bound.
    static std::unique_ptr<Connection> open(const std::string& address, const std::string& name,
                                            const std::string& service, std::string& error);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The DTC_IO_* operations: 0 on success, DTC_IO_NO_MESSAGE from receive/ready when nothing
    // arrived, DTC_IO_ERROR with `error` set otherwise. A receive without limit (negative
    // time-out) ends at the wait bound, counted over the whole wait for a reply; when the bound
    // ends it, or a message cannot be delivered, the connection is closed and every later
    // operation fails at once with a text that says why.
    std::int32_t send(std::uint32_t peer, std::uint32_t port, const void* data,
                      std::uint32_t length, std::string& error);
    std::int32_t receive(std::uint32_t* sender, std::uint32_t* port, void* buffer,
                         std::uint32_t capacity, std::uint32_t* length, std::int32_t timeoutMs,
                         std::string& error);
    std::int32_t ready(std::string& error);

    // Before the close: sends the loader writes still pending and collects their answers, so a
    // close right after a write neither loses it nor hides its refusal. 0 when nothing was
    // pending or all of it was taken, else DTC_IO_ERROR with `error`.
    std::int32_t finish(std::string& error);

    std::uint32_t localId() const { return localId_; }
    std::int32_t state() const { return state_; }
    // The loader table while the DTC waits for its firmware on a "dtc_io" connection, else null.
    loader_ops* loaderTable();
    // Fills the table's words; `context` identifies this connection to the table's functions.
    void setLoaderContext(void* context);

    // One firmware loader operation; `reply` (may be null) receives the data of a read, which
    // must be exactly `replyLength` bytes. 0 on success, else the DTC's or the socket's failure.
    // Writes and fills settle the window of pipelined writes first (loader_window.h), so a
    // refused write fails the next of them.
    std::int32_t loaderCall(LoaderOperation operation, const std::vector<std::uint8_t>& arguments,
                            void* reply, std::uint32_t replyLength, std::string& error);
    // A firmware write: 0 once queued in the window; a failure of the link, or a refusal of an
    // earlier write, answers DTC_IO_ERROR.
    std::int32_t loaderWrite(std::uint32_t address, const std::uint8_t* bytes, std::uint32_t length,
                             std::string& error);

  private:
    struct Held {
        std::uint32_t port;
        std::vector<std::uint8_t> bytes;
    };
    Connection(ZK_CORE::platform::SocketHandle socket, std::string address, std::string service,
               int waitBound, int exchangeBound);
    // The deadline of an exchange started now: an open's answer, a loader operation's.
    std::int64_t exchangeDeadline() const;
    bool sendLoaderWrite(const std::vector<std::uint8_t>& frame, std::string& error) override;
    bool awaitLoaderAnswer(std::uint32_t& result, std::string& reason, std::string& error) override;
    // Collects the answers of pipelined loader writes before anything else uses the stream.
    bool settleLoader(std::string& error);
    // Sends the gathered RPC calls before the connection waits or sends anything else.
    bool flushGathered(std::string& error);
    bool awaitFrame(FrameKind kind, std::int64_t deadline, FrameHeader& header,
                    const std::uint8_t*& payload, std::string& error);
    std::int32_t deliver(std::uint32_t port, const std::uint8_t* bytes, std::uint32_t size,
                         std::uint32_t* sender, std::uint32_t* portOut, void* buffer,
                         std::uint32_t capacity, std::uint32_t* length, bool endless,
                         std::string& error);
    // The end of a receive that got no message before its deadline.
    std::int32_t nothingCame(bool endless, std::int32_t timeoutMs, std::string& error);
    std::int32_t fail(const std::string& text, std::string& error);
    // Closes the socket; every later operation fails with `reason`.
    void closeBecause(const std::string& reason);
    // Records why the stream is unusable after a read that answered closed or failed.
    void noteBroken(FrameReader::Status status);
    // Keeps the bound of the wait running across a call from the DTC that the host serves.
    void noteDelivered(const std::uint8_t* bytes, std::uint32_t size);

    ZK_CORE::platform::SocketHandle socket_;
    FrameReader reader_;
    std::string address_;
    std::string service_;
    std::uint32_t localId_ = 0;
    std::int32_t state_ = 0;
    int waitBound_ = -1;  // KESTREL_DTC_WAIT_MS, -1 for no bound
    // How long one exchange of this connection (an open's answer, a loader operation) may wait
    // for the DTC: the wait bound when set, else KESTREL_DTC_EXCHANGE_MS (settings.h).
    int exchangeBound_ = kExchangeBoundMs;
    // The deadline of the wait for a reply, set by its first receive without limit and kept
    // while the DTC's own calls are served in between (see noteDelivered and send).
    bool waitArmed_ = false;
    std::int64_t waitDeadline_ = 0;
    bool answering_ = false;  // the last message was a call from the DTC, not yet answered
    std::string broken_;      // why the connection is unusable; empty while it works
    std::deque<Held> held_;   // messages that came while a loader reply was awaited
    LoaderWindow loaderWindow_;
    std::unique_ptr<SendGather> gather_;
    bool inBurst_ = false;  // the last send was a call and no wait came since
    loader_ops table_{};
};

}  // namespace kestrel_io
