// Windows half of the socket layer (see socket.h): Winsock 2 sockets, WSAPoll and the tick
// counter. Winsock is started on the first use and stays loaded for the life of the process. Unix
// domain addresses ("unix:PATH") are refused: only TCP is offered here.
#include <cstring>
#include <vector>

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/socket.h"
#include "platform/socket_address.h"
#include "platform/win32/error_text.h"

namespace ZK_CORE::platform {
namespace {

constexpr const char* kUnixPrefix = "unix:";

// Starts Winsock once; answers whether it is usable. The library that holds this code may be
// unloaded and loaded again (the adapter is, with every connection): Winsock itself is pinned,
// since a ws2_32 unloaded with it and loaded anew hands out sockets that no call accepts.
bool winsockReady() {
    static const bool ready = [] {
        HMODULE pinned = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, "ws2_32.dll", &pinned);
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

std::string socketErrorText(const std::string& what) {
    const int code = WSAGetLastError();
    return what + ": " + systemErrorText(static_cast<unsigned long>(code));
}

SOCKET native(SocketHandle socket) { return static_cast<SOCKET>(socket); }

SocketHandle handleOf(SOCKET socket) {
    return socket == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(socket);
}

bool refuseUnixAddress(const std::string& address, std::string& error) {
    if (address.rfind(kUnixPrefix, 0) != 0) return false;
    error = "address \"" + address + "\": Unix domain sockets are not offered on Windows";
    return true;
}

// Resolves a TCP address to its first IPv4 form.
bool tcpAddressOf(const std::string& address, sockaddr_in& out, std::string& error) {
    if (!winsockReady()) {
        error = "Winsock could not be started";
        return false;
    }
    if (refuseUnixAddress(address, error)) return false;
    std::string host, port;
    if (!splitHostPort(address, "host:port", host, port, error)) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0 || !found) {
        error = "cannot resolve \"" + address +
                "\": " + systemErrorText(static_cast<unsigned long>(rc));
        return false;
    }
    std::memcpy(&out, found->ai_addr, sizeof out);
    freeaddrinfo(found);
    return true;
}

void setNoDelay(SOCKET socket) {
    BOOL on = TRUE;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

SocketHandle failWith(SOCKET socket, std::string& error, const std::string& what) {
    error = socketErrorText(what);
    if (socket != INVALID_SOCKET) closesocket(socket);
    return kNoSocket;
}

SOCKET tcpSocket() {
    // Not inherited by processes that the caller starts.
    return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

// connect() that gives up after `timeoutMs`: the socket connects without blocking and the wait for
// its completion is a select (which, unlike WSAPoll on older systems, reports a refused connection
// among the exceptions). Answers 0 connected, kConnectTimedOut, or -1 with the Winsock error set.
// The socket is blocking again after.
constexpr int kConnectTimedOut = -2;

int connectWithin(SOCKET socket, const sockaddr_in& where, int timeoutMs) {
    u_long nonBlocking = 1;
    if (ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) return -1;
    if (connect(socket, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK) return -1;
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(socket, &writable);
        FD_SET(socket, &failed);
        timeval bound{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        const int ready = select(0, nullptr, &writable, &failed, &bound);
        if (ready < 0) return -1;
        if (ready == 0) return kConnectTimedOut;
        int failure = 0;
        int size = sizeof failure;
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &size) != 0)
            return -1;
        if (failure != 0) {
            WSASetLastError(failure);
            return -1;
        }
    }
    u_long blocking = 0;
    return ioctlsocket(socket, FIONBIO, &blocking) == 0 ? 0 : -1;
}

// Compacts the usable sockets into `entries`; `slots` maps each entry back to its index.
void pollEntriesOf(const SocketHandle* sockets, std::size_t count, std::vector<WSAPOLLFD>& entries,
                   std::vector<std::size_t>& slots) {
    for (std::size_t i = 0; i < count; ++i) {
        if (sockets[i] == kNoSocket) continue;
        WSAPOLLFD entry{};
        entry.fd = native(sockets[i]);
        entry.events = POLLRDNORM;
        entries.push_back(entry);
        slots.push_back(i);
    }
}

}  // namespace

SocketHandle listenSocket(const std::string& address, std::string& bound, std::string& error) {
    sockaddr_in where{};
    if (!tcpAddressOf(address, where, error)) return kNoSocket;
    SOCKET socket = tcpSocket();
    if (socket == INVALID_SOCKET) return failWith(socket, error, "socket");
    // No SO_REUSEADDR: on Windows it would let another program take over a port in use.
    if (bind(socket, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0)
        return failWith(socket, error, "bind " + address);
    if (listen(socket, SOMAXCONN) != 0) return failWith(socket, error, "listen");
    int length = sizeof where;
    getsockname(socket, reinterpret_cast<sockaddr*>(&where), &length);
    char host[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &where.sin_addr, host, sizeof host);
    bound = std::string(host) + ":" + std::to_string(ntohs(where.sin_port));
    return handleOf(socket);
}

SocketHandle acceptSocket(SocketHandle listener, bool* outOfDescriptors) {
    SOCKET socket = accept(native(listener), nullptr, nullptr);
    // WSAEMFILE: no socket handle left for the process; WSAENOBUFS: no buffer space in the system.
    const int code = socket == INVALID_SOCKET ? WSAGetLastError() : 0;
    if (outOfDescriptors) *outOfDescriptors = code == WSAEMFILE || code == WSAENOBUFS;
    if (socket == INVALID_SOCKET) return kNoSocket;
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    setNoDelay(socket);
    return handleOf(socket);
}

SocketHandle connectSocket(const std::string& address, std::string& error, int timeoutMs) {
    sockaddr_in where{};
    if (!tcpAddressOf(address, where, error)) return kNoSocket;
    SOCKET socket = tcpSocket();
    if (socket == INVALID_SOCKET) return failWith(socket, error, "socket");
    const std::string what = "connect to " + address;
    const int rc =
        timeoutMs < 0
            ? (connect(socket, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 ? 0 : -1)
            : connectWithin(socket, where, timeoutMs);
    if (rc == kConnectTimedOut) {
        closesocket(socket);
        error = what + ": no answer within " + std::to_string(timeoutMs) + " ms";
        return kNoSocket;
    }
    if (rc != 0) return failWith(socket, error, what);
    setNoDelay(socket);
    return handleOf(socket);
}

bool socketPair(SocketHandle ends[2], std::string& error) {
    // Windows has no socket pairs: two ends of one loopback connection serve instead.
    std::string bound;
    SocketHandle listener = listenSocket("127.0.0.1:0", bound, error);
    if (listener == kNoSocket) return false;
    SocketHandle first = connectSocket(bound, error);
    SocketHandle second = first == kNoSocket ? kNoSocket : acceptSocket(listener);
    closeSocket(listener);
    if (second == kNoSocket) {
        if (first != kNoSocket) error = "accept of the socket pair failed";
        closeSocket(first);
        return false;
    }
    ends[0] = first;
    ends[1] = second;
    return true;
}

void closeSocket(SocketHandle socket) {
    if (socket != kNoSocket) closesocket(native(socket));
}

bool sendAll(SocketHandle socket, const void* first, std::size_t firstLength, const void* second,
             std::size_t secondLength, std::string& error) {
    WSABUF parts[2] = {
        {static_cast<ULONG>(firstLength), static_cast<char*>(const_cast<void*>(first))},
        {static_cast<ULONG>(secondLength), static_cast<char*>(const_cast<void*>(second))}};
    int index = 0;
    while (index < 2) {
        if (parts[index].len == 0) {
            ++index;
            continue;
        }
        DWORD sent = 0;
        if (WSASend(native(socket), &parts[index], static_cast<DWORD>(2 - index), &sent, 0, nullptr,
                    nullptr) != 0) {
            if (WSAGetLastError() == WSAEINTR) continue;
            error = socketErrorText("send");
            return false;
        }
        DWORD left = sent;
        while (index < 2 && left >= parts[index].len) {
            left -= parts[index].len;
            parts[index].len = 0;
            ++index;
        }
        if (index < 2) {
            parts[index].buf += left;
            parts[index].len -= left;
        }
    }
    return true;
}

long receiveSome(SocketHandle socket, void* buffer, std::size_t capacity, std::string& error) {
    // Windows has no per-call "do not wait" flag: a socket that is readable has data or its end.
    const int ready = waitReadable(socket, 0);
    if (ready == 0) return kWouldBlock;
    if (ready < 0) {
        error = socketErrorText("receive");
        return kSocketError;
    }
    return receiveWaiting(socket, buffer, capacity, error);
}

long receiveWaiting(SocketHandle socket, void* buffer, std::size_t capacity, std::string& error) {
    const int length = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
    for (;;) {
        const int got = recv(native(socket), static_cast<char*>(buffer), length, 0);
        if (got >= 0) return got;
        const int code = WSAGetLastError();
        if (code == WSAEINTR) continue;
        error = socketErrorText("receive");
        return kSocketError;
    }
}

int waitReadable(SocketHandle socket, int timeoutMs) {
    if (socket == kNoSocket) return -1;
    const std::int64_t deadline = monotonicMilliseconds() + (timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int left = timeoutMs < 0 ? -1 : static_cast<int>(deadline - monotonicMilliseconds());
        if (timeoutMs >= 0 && left < 0) left = 0;
        WSAPOLLFD entry{};
        entry.fd = native(socket);
        entry.events = POLLRDNORM;
        const int rc = WSAPoll(&entry, 1, left);
        if (rc < 0 && WSAGetLastError() == WSAEINTR) continue;
        if (rc < 0) return -1;
        return rc > 0 && (entry.revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0 ? 1 : 0;
    }
}

int pollReadable(const SocketHandle* sockets, std::uint8_t* ready, std::size_t count,
                 int timeoutMs) {
    for (std::size_t i = 0; i < count; ++i) ready[i] = 0;
    std::vector<WSAPOLLFD> entries;
    std::vector<std::size_t> slots;
    pollEntriesOf(sockets, count, entries, slots);
    if (entries.empty()) {
        // Nothing to wait for: a bounded wait passes, an unbounded one would never end.
        if (timeoutMs < 0) return -1;
        Sleep(static_cast<DWORD>(timeoutMs));
        return 0;
    }
    const int rc = WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), timeoutMs);
    if (rc < 0) return WSAGetLastError() == WSAEINTR ? 0 : -1;
    int readyCount = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if ((entries[i].revents & (POLLRDNORM | POLLHUP | POLLERR)) == 0) continue;
        ready[slots[i]] = 1;
        ++readyCount;
    }
    return readyCount;
}

std::int64_t monotonicMilliseconds() { return static_cast<std::int64_t>(GetTickCount64()); }

}  // namespace ZK_CORE::platform
