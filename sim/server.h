// The simulator's event loop and its host connections: the ECOM listener and its sessions (one
// per adapter connection), the control listener and its clients, and the queue of replies held
// back by the reply delay. What a session's frames mean is in session.cpp; the jobs behind them
// are the services (services.h, conf_service.h, memory_service.h), the firmware loader
// (firmware_loader.h) and the control commands (control_commands.h), all over the shared Dtc.
// Single-threaded: everything runs in run(), which returns once a stop signal or the control
// command "quit" arrives.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "control_commands.h"
#include "dtc.h"
#include "frame.h"
#include "session.h"
#include "xdr/rpc_header.h"

namespace dtcsim {

using ZK_CORE::DTC::RpcHeader;

class Server {
  public:
    explicit Server(Dtc& dtc) : dtc_(dtc), commands_(dtc, *this) {}
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens for adapters on `listen` and for control clients on `control`; false with `error`.
    bool start(const std::string& listen, const std::string& control, std::string& error);
    const std::string& address() const { return address_; }
    const std::string& controlAddress() const { return controlAddress_; }
    void run();
    // One turn of the loop: waits at most `timeoutMs` (less when a held reply is due), then
    // serves what arrived. Answers false once the simulator should stop.
    bool step(int timeoutMs);
    // Serves an already connected adapter socket as a new session (the server owns it now).
    void adopt(ZK_CORE::platform::SocketHandle socket);

    // Carries out one control command line and answers the reply line ("ok ..." or
    // "error ...").
    std::string control(const std::string& line) { return commands_.run(line); }

    // For the control commands: the host connections and what may be done with them.
    const std::map<std::uint32_t, Session>& sessions() const { return sessions_; }
    // The host's main connection: the newest one that made the handshake; null when none.
    Session* latestClient();
    // The host's QLNK channel: the newest "dtc_io" connection without a handshake; or null.
    Session* latestChannel();
    void sendMessage(Session& session, std::uint32_t port, const std::vector<std::uint8_t>& bytes);
    void closeSession(Session& session, const std::string& reason);
    // A call to a host service, sent just before the reply to the host's next call.
    void armCall(std::vector<std::uint8_t> message) { armedCalls_.push_back(std::move(message)); }
    // Starts the count of the drop-after switch again.
    void resetDropCount() { messagesSeen_ = 0; }
    void requestQuit() { quit_ = true; }
    // Carries out a restart that was asked for (restart.cpp): every connection is dropped and
    // opens are refused until the DTC is up again.
    void restartIfRequested();

  private:
    struct ControlClient {
        ZK_CORE::platform::SocketHandle socket = ZK_CORE::platform::kNoSocket;
        std::string input;
        bool closing = false;
    };
    // A frame held back by the reply or link delay, sent when due.
    struct HeldFrame {
        std::int64_t due;
        std::uint32_t session;
        kestrel_io::FrameHeader header;
        std::vector<std::uint8_t> bytes;
        bool closeAfter = false;  // a refused open: the session ends once it is sent
    };

    // Event loop steps (server.cpp).
    int pollTimeout(int idleMs) const;
    void acceptSession();
    void acceptControl();
    // With no descriptor left the waiting connection keeps a listener readable: accepting
    // pauses until one of ours closes, or for kAcceptRetryMs, instead of spinning.
    void pauseAccepting();
    bool acceptPaused();
    void readSession(Session& session);
    void readControl(ControlClient& client);
    void sendDueReplies();
    void removeClosed();

    // Frames from the adapter (session.cpp).
    void handleFrame(Session& session, const kestrel_io::FrameHeader& header,
                     const std::uint8_t* payload);
    void handleOpen(Session& session, const std::uint8_t* payload, std::uint32_t length);
    void handleMessage(Session& session, std::uint32_t port, const std::uint8_t* payload,
                       std::uint32_t length);
    void handleHandshake(Session& session);
    void handleBody(Session& session, std::uint32_t port, const std::uint8_t* body,
                    std::uint32_t length);
    void handleQlnkRecord(Session& session, std::uint32_t port, const std::uint8_t* body,
                          std::uint32_t length);
    void handleCall(Session& session, const RpcHeader& header, const std::uint8_t* body,
                    std::uint32_t length);
    void handleHostReply(Session& session, std::uint32_t port, const RpcHeader& header,
                         const std::uint8_t* body, std::uint32_t length);
    void handleLoader(Session& session, std::uint32_t operation, const std::uint8_t* payload,
                      std::uint32_t length);
    void sendReply(Session& session, std::vector<std::uint8_t> reply);
    // Sends a frame now, or holds it for the link delay; false when the session failed.
    bool sendFrameOut(Session& session, const kestrel_io::FrameHeader& header,
                      const std::vector<std::uint8_t>& bytes, bool closeAfter = false);
    void sendFrameNow(Session& session, const kestrel_io::FrameHeader& header,
                      const std::uint8_t* bytes, bool closeAfter);
    void sendHeld(HeldFrame& frame);

    // Whether the DTC is down after a restart (restart.cpp); journals its return.
    bool restarting();

    Dtc& dtc_;
    ControlCommands commands_;
    ZK_CORE::platform::SocketHandle listener_ = ZK_CORE::platform::kNoSocket;
    ZK_CORE::platform::SocketHandle controlListener_ = ZK_CORE::platform::kNoSocket;
    std::string address_;
    std::string controlAddress_;
    std::map<std::uint32_t, Session> sessions_;
    std::vector<ControlClient> controls_;
    std::deque<HeldFrame> held_;
    std::vector<std::vector<std::uint8_t>> armedCalls_;  // sent before the next reply
    std::uint32_t messagesSeen_ = 0;                     // counted for drop-after
    bool quit_ = false;
    bool acceptPaused_ = false;
    std::int64_t acceptRetryAt_ = 0;     // monotonic milliseconds
    bool toldOutOfDescriptors_ = false;  // said once per shortage
    bool down_ = false;                  // restarting until downUntil_
    std::int64_t downUntil_ = 0;         // monotonic milliseconds
    // Scratch lists of one loop turn, kept to spare allocations.
    std::vector<ZK_CORE::platform::SocketHandle> sockets_;
    std::vector<std::uint32_t> sessionIds_;
    std::vector<std::uint8_t> ready_;
};

}  // namespace dtcsim
