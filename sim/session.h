// One adapter connection as the simulator keeps it: its socket and frame reader, the service it
// opened and whether the host made the handshake on it. Owned by the Server; one thread.
#pragma once

#include <cstdint>
#include <string>

#include "frame.h"
#include "platform/socket.h"

namespace dtcsim {

struct Session {
    std::uint32_t id = 0;  // also the client id given to the host on this connection
    ZK_CORE::platform::SocketHandle socket = ZK_CORE::platform::kNoSocket;
    kestrel_io::FrameReader reader;
    bool opened = false;
    bool handshaken = false;
    bool closing = false;
    std::string name;
    std::string service;
};

}  // namespace dtcsim
