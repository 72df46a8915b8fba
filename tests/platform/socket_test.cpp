// The socket layer on either half of the platform: whole sends, reads that do not wait, the end
// of a connection, polling past absent sockets, and addresses that cannot be used.
#include "platform/socket.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace p = ZK_CORE::platform;

namespace {

// Owns both ends and closes them when the test leaves, also after a failed ASSERT. An end the test
// has closed itself must be set to kNoSocket, which the destructor then passes to closeSocket.
struct Pair {
    p::SocketHandle ends[2] = {p::kNoSocket, p::kNoSocket};
    Pair() {
        std::string error;
        EXPECT_TRUE(p::socketPair(ends, error)) << error;
    }
    ~Pair() {
        p::closeSocket(ends[0]);
        p::closeSocket(ends[1]);
    }
};

}  // namespace

TEST(PlatformSocket, TwoPartsArriveAsOneStreamAndTheEndReadsAsZero) {
    Pair pair;
    std::string error;
    char buffer[16] = {};
    // An open connection without data has an answer of its own, since 0 is kept for the end of the
    // connection.
    EXPECT_EQ(p::receiveSome(pair.ends[1], buffer, sizeof buffer, error), p::kWouldBlock);
    EXPECT_EQ(p::waitReadable(pair.ends[1], 0), 0);
    ASSERT_TRUE(p::sendAll(pair.ends[0], "head", 4, "tail", 4, error)) << error;
    ASSERT_EQ(p::waitReadable(pair.ends[1], 5000), 1);
    std::string got;
    // A stream keeps no message boundaries: the eight bytes may come as "headt" and "ail", so
    // reading goes on until all are there.
    while (got.size() < 8) {
        const long n = p::receiveWaiting(pair.ends[1], buffer, sizeof buffer, error);
        ASSERT_GT(n, 0) << error;
        got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, "headtail");
    p::closeSocket(pair.ends[0]);
    // Keeps the destructor from closing the same handle twice; the number might by then belong to
    // another socket.
    pair.ends[0] = p::kNoSocket;
    // The close counts as something to read, so a waiting reader wakes up and then learns of the
    // end from a result of 0.
    ASSERT_EQ(p::waitReadable(pair.ends[1], 5000), 1) << "the end is readable";
    EXPECT_EQ(p::receiveSome(pair.ends[1], buffer, sizeof buffer, error), 0);
}

TEST(PlatformSocket, PollMarksOnlyTheReadySocketAndSkipsAbsentOnes) {
    Pair quiet, busy;
    std::string error;
    ASSERT_TRUE(p::sendAll(busy.ends[0], "x", 1, nullptr, 0, error)) << error;
    const p::SocketHandle sockets[] = {p::kNoSocket, quiet.ends[1], busy.ends[1]};
    // 9 is neither answer, so the checks prove that every entry is written, including the one for
    // the absent socket.
    std::uint8_t ready[] = {9, 9, 9};
    EXPECT_EQ(p::pollReadable(sockets, ready, 3, 5000), 1);
    EXPECT_EQ(ready[0], 0);
    EXPECT_EQ(ready[1], 0);
    EXPECT_EQ(ready[2], 1);
    // The count of 2 leaves out the busy socket at the end of the array, so its waiting byte must
    // not be noticed.
    EXPECT_EQ(p::pollReadable(sockets, ready, 2, 0), 0) << "nothing on the quiet one";
}

TEST(PlatformSocket, ListenerTakesAFreePortAndAcceptsAConnection) {
    std::string bound, error;
    // Port 0 lets the system choose a free port, so tests cannot clash over one; `bound` tells
    // which it was and serves as the address to connect to.
    p::SocketHandle listener = p::listenSocket("127.0.0.1:0", bound, error);
    ASSERT_NE(listener, p::kNoSocket) << error;
    EXPECT_EQ(bound.rfind("127.0.0.1:", 0), 0u) << bound;
    EXPECT_NE(bound, "127.0.0.1:0");
    // One thread can do both sides, because the system completes the connection in the listener's
    // queue before accept is called.
    p::SocketHandle client = p::connectSocket(bound, error);
    ASSERT_NE(client, p::kNoSocket) << error;
    p::SocketHandle served = p::acceptSocket(listener);
    EXPECT_NE(served, p::kNoSocket);
    p::closeSocket(served);
    p::closeSocket(client);
    p::closeSocket(listener);
}

TEST(PlatformSocket, UnusableAddressesAreRefusedWithAReason) {
    // In order: no colon, no port, no host, and a port with a letter after its digit. The last one
    // would pass if parsing stopped at the first character that is not a digit.
    for (const char* address : {"no-port", "127.0.0.1:", ":47000", "127.0.0.1:4x"}) {
        std::string error;
        EXPECT_EQ(p::connectSocket(address, error), p::kNoSocket) << address;
        EXPECT_NE(error.find(address), std::string::npos) << error;
    }
}
