// POSIX half of the socket layer (see socket.h): BSD sockets, poll and the monotonic clock.
#include <cerrno>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "platform/socket.h"
#include "platform/socket_address.h"

namespace ZK_CORE::platform {
namespace {

// Addresses that start with this prefix name a Unix socket path; others are taken as host:port.
constexpr const char* kUnixPrefix = "unix:";

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// rfind with position 0 can match only at the very start, so this is a prefix test that does not
// search the rest.
bool isUnixAddress(const std::string& address) { return address.rfind(kUnixPrefix, 0) == 0; }

// Fills `out` from the text behind the prefix: "unix:/tmp/a" gives the path "/tmp/a", 6
// characters, of which 7 bytes are copied with the terminating zero. That zero must fit too, so a
// path as long as sun_path is already refused.
bool unixAddressOf(const std::string& address, sockaddr_un& out, std::string& error) {
    std::string path = address.substr(std::strlen(kUnixPrefix));
    std::memset(&out, 0, sizeof out);
    if (path.empty() || path.size() >= sizeof out.sun_path) {
        error = "unusable Unix socket path in address \"" + address + "\"";
        return false;
    }
    out.sun_family = AF_UNIX;
    std::memcpy(out.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Resolves a TCP address to its first IPv4 form.
bool tcpAddressOf(const std::string& address, sockaddr_in& out, std::string& error) {
    std::string host, port;
    // splitHostPort gets `error` as well, so a text that cannot be split returns without a message
    // being set here.
    if (!splitHostPort(address, "host:port or unix:PATH", host, port, error)) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0 || !found) {
        // getaddrinfo reports through its own codes, hence gai_strerror and not errnoText.
        error = "cannot resolve \"" + address + "\": " + gai_strerror(rc);
        return false;
    }
    // The hints ask for AF_INET only, so the entry found is a sockaddr_in and this size fits. It
    // must be copied out before the list is freed.
    std::memcpy(&out, found->ai_addr, sizeof out);
    freeaddrinfo(found);
    return true;
}

// Sends small messages at once instead of collecting them. The result is ignored: acceptSocket
// also calls this for Unix connections, where the TCP option does not apply and the failure does
// no harm.
void setNoDelay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Ends a failed set-up step: the message is made from errno first, because close may change errno.
// Takes over `fd` and closes it; a negative one, from a failed socket call, is skipped.
SocketHandle failWith(int fd, std::string& error, const char* what) {
    error = errnoText(what);
    if (fd >= 0) close(fd);
    return kNoSocket;
}

// A socket file that nobody listens on any more (its server was killed) may be replaced; any
// other file, or a socket that someone still serves, is left alone.
bool isStaleSocket(const sockaddr_un& where) {
    struct stat entry {};
    // lstat looks at the entry itself, so a symbolic link does not pass as a socket. The entry
    // must also belong to the effective user.
    if (lstat(where.sun_path, &entry) != 0 || !S_ISSOCK(entry.st_mode) || entry.st_uid != geteuid())
        return false;
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    // Only ECONNREFUSED shows that no one is listening. A successful connection, or any other
    // error such as a missing permission, counts as not stale. errno is read before close can
    // change it.
    bool refused = connect(probe, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 &&
                   errno == ECONNREFUSED;
    close(probe);
    return refused;
}

SocketHandle listenUnix(const std::string& address, std::string& bound, std::string& error) {
    sockaddr_un where{};
    if (!unixAddressOf(address, where, error)) return kNoSocket;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return failWith(fd, error, "socket");
    int rc = bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where);
    if (rc != 0 && errno == EADDRINUSE && isStaleSocket(where)) {
        unlink(where.sun_path);
        rc = bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where);
    }
    if (rc != 0) return failWith(fd, error, ("bind " + address).c_str());
    if (listen(fd, SOMAXCONN) != 0) return failWith(fd, error, "listen");
    bound = address;
    return fd;
}

SocketHandle listenTcp(const std::string& address, std::string& bound, std::string& error) {
    sockaddr_in where{};
    if (!tcpAddressOf(address, where, error)) return kNoSocket;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return failWith(fd, error, "socket");
    int on = 1;
    // A restarted simulator takes its old port again at once.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0)
        return failWith(fd, error, ("bind " + address).c_str());
    if (listen(fd, SOMAXCONN) != 0) return failWith(fd, error, "listen");
    socklen_t length = sizeof where;
    getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
    char host[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &where.sin_addr, host, sizeof host);
    bound = std::string(host) + ":" + std::to_string(ntohs(where.sin_port));
    return fd;
}

// connect() that gives up after `timeoutMs`: the socket connects without blocking and the wait
// for its completion is a poll, so a peer that never answers the connection request (a full
// listen queue, a dropped SYN) cannot hold the caller for the system's whole retry schedule.
// Answers 0 connected, kConnectTimedOut, or -1 with errno set. The socket is blocking again after.
constexpr int kConnectTimedOut = -2;

int connectWithin(int fd, const sockaddr* where, socklen_t length, int timeoutMs) {
    // The old flags are kept so that success can restore them exactly. The failure and timeout
    // returns leave the socket as it is, since connectSocket closes it in those cases.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
    // One fixed deadline covers the retries and the poll below, so interruptions do not lengthen
    // the wait.
    std::int64_t deadline = monotonicMilliseconds() + timeoutMs;
    int rc = connect(fd, where, length);
    // A Unix socket whose listen queue is full refuses at once (EAGAIN); try again until the end.
    while (rc != 0 && errno == EAGAIN && monotonicMilliseconds() < deadline) {
        // A poll over zero entries is just a pause of 10 ms between two tries.
        pollfd none{-1, 0, 0};
        poll(&none, 0, 10);
        rc = connect(fd, where, length);
    }
    if (rc != 0 && errno == EAGAIN) return kConnectTimedOut;
    if (rc != 0 && errno == EINPROGRESS) {
        for (;;) {
            // Worked out anew in each round: with a timeout of 500 ms and a signal after 200, the
            // next poll waits 300. A time already past becomes 0, because poll takes a negative
            // timeout as waiting without end.
            auto left = deadline - monotonicMilliseconds();
            pollfd entry{fd, POLLOUT, 0};
            int ready = poll(&entry, 1, left < 0 ? 0 : static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return -1;
            if (ready == 0) return kConnectTimedOut;
            break;
        }
        // A writable socket only means that the attempt has ended; SO_ERROR tells how. The value
        // goes into errno so that the caller's failWith can describe it like a direct connect
        // failure.
        int failure = 0;
        socklen_t size = sizeof failure;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) return -1;
        errno = failure;
        rc = failure == 0 ? 0 : -1;
    }
    if (rc != 0) return -1;
    return fcntl(fd, F_SETFL, flags) == 0 ? 0 : -1;
}

}  // namespace

SocketHandle listenSocket(const std::string& address, std::string& bound, std::string& error) {
    return isUnixAddress(address) ? listenUnix(address, bound, error)
                                  : listenTcp(address, bound, error);
}

SocketHandle acceptSocket(SocketHandle listener, bool* outOfDescriptors) {
    int fd = accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
    // EMFILE is the limit of the process, ENFILE that of the whole system. Both leave the
    // connection waiting in the queue, so a caller can tell this case from other failures. errno
    // is read right after accept4, before another call can change it.
    if (outOfDescriptors) *outOfDescriptors = fd < 0 && (errno == EMFILE || errno == ENFILE);
    if (fd < 0) return kNoSocket;
    setNoDelay(fd);
    return fd;
}

SocketHandle connectSocket(const std::string& address, std::string& error, int timeoutMs) {
    // sockaddr_storage is large and aligned enough for both address kinds; `length` then tells
    // connect how much of it counts.
    sockaddr_storage where{};
    socklen_t length = 0;
    int family = AF_INET;
    if (isUnixAddress(address)) {
        auto* unixWhere = reinterpret_cast<sockaddr_un*>(&where);
        if (!unixAddressOf(address, *unixWhere, error)) return kNoSocket;
        family = AF_UNIX;
        length = sizeof(sockaddr_un);
    } else {
        auto* tcpWhere = reinterpret_cast<sockaddr_in*>(&where);
        if (!tcpAddressOf(address, *tcpWhere, error)) return kNoSocket;
        length = sizeof(sockaddr_in);
    }
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return failWith(fd, error, "socket");
    const std::string what = "connect to " + address;
    // A negative timeout means a plain blocking connect, which lasts as long as the system keeps
    // trying; zero or more goes through connectWithin.
    int rc = timeoutMs < 0
                 ? connect(fd, reinterpret_cast<sockaddr*>(&where), length)
                 : connectWithin(fd, reinterpret_cast<sockaddr*>(&where), length, timeoutMs);
    // A timeout has no errno of its own, so its message is written here and failWith is not used.
    if (rc == kConnectTimedOut) {
        close(fd);
        error = what + ": no answer within " + std::to_string(timeoutMs) + " ms";
        return kNoSocket;
    }
    if (rc != 0) return failWith(fd, error, what.c_str());
    if (family == AF_INET) setNoDelay(fd);
    return fd;
}

void closeSocket(SocketHandle socket) {
    if (socket != kNoSocket) close(static_cast<int>(socket));
}

// Sends two blocks as one stream, handing both to the system in one call where possible, so that a
// header and its body need no joint buffer. Returns true only when everything was taken. After a
// failure part of the data may already be sent, and the caller is not told how much.
bool sendAll(SocketHandle socket, const void* first, std::size_t firstLength, const void* second,
             std::size_t secondLength, std::string& error) {
    // iovec has no const form; sendmsg only reads through these pointers.
    iovec parts[2] = {{const_cast<void*>(first), firstLength},
                      {const_cast<void*>(second), secondLength}};
    int index = 0;
    while (index < 2) {
        // Passes over empty blocks, so two empty ones succeed without a system call.
        if (parts[index].iov_len == 0) {
            ++index;
            continue;
        }
        msghdr message{};
        message.msg_iov = &parts[index];
        message.msg_iovlen = static_cast<std::size_t>(2 - index);
        // With MSG_NOSIGNAL a connection closed by the peer gives an error here instead of a
        // SIGPIPE that could end the process.
        ssize_t sent = sendmsg(static_cast<int>(socket), &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            error = errnoText("send");
            return false;
        }
        auto left = static_cast<std::size_t>(sent);
        // The system may take less than offered. With blocks of 4 and 10 bytes and 7 sent, the
        // first is finished, 3 remain, and the second goes on at offset 3 with 7 bytes to send.
        while (index < 2 && left >= parts[index].iov_len) {
            left -= parts[index].iov_len;
            parts[index].iov_len = 0;
            ++index;
        }
        if (index < 2) {
            parts[index].iov_base = static_cast<char*>(parts[index].iov_base) + left;
            parts[index].iov_len -= left;
        }
    }
    return true;
}

// Takes what has already arrived and never waits. MSG_DONTWAIT holds for this call alone, so the
// socket stays blocking for sendAll and receiveWaiting. With a non-zero capacity, 0 means that the
// peer has ended its side; no data yet is kWouldBlock.
long receiveSome(SocketHandle socket, void* buffer, std::size_t capacity, std::string& error) {
    for (;;) {
        ssize_t got = recv(static_cast<int>(socket), buffer, capacity, MSG_DONTWAIT);
        if (got >= 0) return static_cast<long>(got);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return kWouldBlock;
        error = errnoText("receive");
        return kSocketError;
    }
}

// Like receiveSome, but blocks until at least one byte, the end of the stream or an error arrives.
// It can return fewer bytes than `capacity`, so a caller that needs a full block must loop.
long receiveWaiting(SocketHandle socket, void* buffer, std::size_t capacity, std::string& error) {
    for (;;) {
        ssize_t got = recv(static_cast<int>(socket), buffer, capacity, 0);
        if (got >= 0) return static_cast<long>(got);
        if (errno == EINTR) continue;
        error = errnoText("receive");
        return kSocketError;
    }
}

// Answers 1 when a receive would not block, 0 when the time is up and -1 on an error. A negative
// timeout waits without end.
int waitReadable(SocketHandle socket, int timeoutMs) {
    std::int64_t deadline = monotonicMilliseconds() + (timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int left = timeoutMs < 0 ? -1 : static_cast<int>(deadline - monotonicMilliseconds());
        // If the deadline passes between two rounds, the rest would be negative and poll would
        // wait for ever; 0 makes it a last look.
        if (timeoutMs >= 0 && left < 0) left = 0;
        pollfd entry{static_cast<int>(socket), POLLIN, 0};
        int rc = poll(&entry, 1, left);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return -1;
        // poll also reports a hang-up or socket error without being asked, so 1 does not promise
        // data; the next receive shows which it is.
        return rc > 0 ? 1 : 0;
    }
}

// Makes two connected sockets without any address. `ends` is written only on success, and the
// caller then has to close both.
bool socketPair(SocketHandle ends[2], std::string& error) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        error = errnoText("socketpair");
        return false;
    }
    ends[0] = fds[0];
    ends[1] = fds[1];
    return true;
}

int pollReadable(const SocketHandle* sockets, std::uint8_t* ready, std::size_t count,
                 int timeoutMs) {
    // No thread_local vector here: its destructor would keep a loaded library from unloading.
    constexpr std::size_t kOnStack = 64;
    pollfd onStack[kOnStack];
    // Up to 64 sockets use the stack array and the vector stays empty; from 65 on the vector holds
    // all entries.
    std::vector<pollfd> onHeap(count > kOnStack ? count : 0);
    pollfd* entries = count > kOnStack ? onHeap.data() : onStack;
    for (std::size_t i = 0; i < count; ++i)
        entries[i] = pollfd{static_cast<int>(sockets[i]), POLLIN, 0};
    int rc = poll(entries, count, timeoutMs);
    // A signal counts as nothing ready, and the wait is not resumed. `ready` is not filled on this
    // path or on an error, so its flags count only when the answer is above 0 or the time ran out.
    if (rc < 0) return errno == EINTR ? 0 : -1;
    // Hang-up and error count as ready too, so that the caller's next receive meets the end or the
    // failure and does not miss it.
    for (std::size_t i = 0; i < count; ++i)
        ready[i] = (entries[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? 1 : 0;
    return rc;
}

// Counts from an arbitrary start and is not moved when the wall clock is set, so only differences
// mean anything. Whole milliseconds are cut, not rounded: 12 s and 345678901 ns give 12345. The
// cast comes before the multiplication so that it is done in 64 bits.
std::int64_t monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace ZK_CORE::platform
