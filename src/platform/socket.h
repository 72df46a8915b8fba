// Stream sockets for the transport adapter, the DTC simulator and their tests: listening,
// connecting, whole sends, reads with a wait bound and polling of several sockets. Addresses are
// texts: "host:port" for TCP (port 0 picks a free port when listening) and "unix:PATH" for a
// Unix domain socket. Every function is thread-safe for distinct sockets and never throws;
// failures answer kNoSocket, false or a negative value with a reason in `error`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZK_CORE::platform {

using SocketHandle = std::intptr_t;
constexpr SocketHandle kNoSocket = -1;

// Listens on `address`; `bound` receives the address actually taken (the port filled in).
SocketHandle listenSocket(const std::string& address, std::string& bound, std::string& error);
// Takes one waiting connection from a listener; kNoSocket when none could be taken, and then
// `outOfDescriptors` (when given) tells whether the process or the system had no descriptor
// left for it (the connection stays waiting).
SocketHandle acceptSocket(SocketHandle listener, bool* outOfDescriptors = nullptr);
// Connects to `address` (small messages are sent at once, without coalescing delay). With a
// `timeoutMs` of 0 or more the connect gives up after that many milliseconds ("no answer within
// N ms"), also against a peer that never completes it; a negative one waits as the system does.
SocketHandle connectSocket(const std::string& address, std::string& error, int timeoutMs = -1);
// Two connected sockets of this process (for tests and fuzzing); false with `error`.
bool socketPair(SocketHandle ends[2], std::string& error);
// Closes a socket; kNoSocket is ignored.
void closeSocket(SocketHandle socket);

// Sends `first` and then `second` (either may be empty) as one write where possible, blocking
// until all is taken. False when the peer is gone or the socket failed.
bool sendAll(SocketHandle socket, const void* first, std::size_t firstLength, const void* second,
             std::size_t secondLength, std::string& error);

// Reads what is available, at most `capacity` bytes, without waiting: answers the count read,
// 0 when the peer closed the connection, kWouldBlock when nothing is there, kSocketError on
// failure (with `error`).
constexpr long kWouldBlock = -2;
constexpr long kSocketError = -1;
long receiveSome(SocketHandle socket, void* buffer, std::size_t capacity, std::string& error);

// Reads at least one byte, at most `capacity`, waiting without limit: answers the count read,
// 0 when the peer closed the connection, kSocketError on failure (with `error`).
long receiveWaiting(SocketHandle socket, void* buffer, std::size_t capacity, std::string& error);

// Waits until `socket` is readable (data or end of stream): 1 readable, 0 the wait passed,
// -1 failure. A negative `timeoutMs` waits without limit.
int waitReadable(SocketHandle socket, int timeoutMs);

// Waits until one of `count` sockets is readable; ready[i] is 1 for those that are, else 0.
// Answers the number ready, 0 when the wait passed or a signal interrupted it, -1 on failure.
// A negative `timeoutMs` waits without limit; kNoSocket entries are never ready.
int pollReadable(const SocketHandle* sockets, std::uint8_t* ready, std::size_t count,
                 int timeoutMs);

// Milliseconds of a monotonic clock, for wait bounds.
std::int64_t monotonicMilliseconds();

}  // namespace ZK_CORE::platform
