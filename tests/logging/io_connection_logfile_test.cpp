/*
 * Exercises the connection that turns raw records into lines of a log file. A record is a level
 * letter, text and a closing zero in a buffer taken from the connection; sending it appends one
 * line behind a header that is written when the file is opened. The connection must be open before
 * buffers can be had, and closing it ends the sink but not the remembered name. Failures of the
 * buffer store pass through two translations, first into the connection's codes and then, when a
 * logger sits on top, into the logger's.
 */
#include "logging/io_connection_logfile.h"

#include <cstring>
#include <regex>

#include <gtest/gtest.h>

#include "logging/dtc_logger.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

using namespace ZK_CORE::DTC;
using k2test::kHeaderPattern;
using k2test::kStampPattern;

namespace {

// Sends one raw record of `bytes` (a terminating zero is added) through the connection.
int sendRaw(IOConnectionLogfile& connection, const std::string& bytes) {
    IOBuffer* buffer = nullptr;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be
    // used in a function that returns int.
    EXPECT_EQ(connection.allocBuffer(&buffer, 1024), 0);
    // The extra byte is the zero that c_str() guarantees. With it the record must fit the 1024
    // bytes asked for, so bytes may hold at most 1023.
    std::memcpy(buffer->data, bytes.c_str(), bytes.size() + 1);
    buffer->length = static_cast<uint32_t>(bytes.size() + 1);
    return connection.send(buffer);
}

}  // namespace

TEST(IOConnectionLogfile, HeaderAndRecordLines) {
    k2test::TempDir dir;
    const std::string path = dir.file("ecom.log");
    ASSERT_TRUE(k2test::writeFile(path, "stale contents\n"));
    IOConnectionLogfile connection(nullptr, nullptr, 3);
    ASSERT_EQ(connection.open(path.c_str(), 0xFFFFFFFFu), 0);
    EXPECT_TRUE(std::regex_match(k2test::readFile(path), std::regex(kHeaderPattern)))
        << "the header empties the file";

    EXPECT_EQ(sendRaw(connection, "ERPCENV_Open_Named_Service failed\n"), 0);
    EXPECT_EQ(sendRaw(connection, "MRPCENV_GetBuf() called\n"), 0);
    // A D record comes out as an M line without its letter. An unknown letter, as in the next
    // record, is not taken as a level: it stays in the text, again on an M line. A missing newline
    // is added.
    EXPECT_EQ(sendRaw(connection, "Ddebug"), 0);
    EXPECT_EQ(sendRaw(connection, "Xno level 100% %d %s"), 0);
    const std::string expected = kHeaderPattern +  //
                                 "    E " + kStampPattern + "RPCENV_Open_Named_Service failed\n" +
                                 "M     " + kStampPattern + "RPCENV_GetBuf\\(\\) called\n" +  //
                                 "M     " + kStampPattern + "debug\n" +                       //
                                 "M     " + kStampPattern + "Xno level 100% %d %s\n";
    const std::string contents = k2test::readFile(path);
    EXPECT_TRUE(std::regex_match(contents, std::regex(expected))) << contents;
    EXPECT_EQ(connection.close(), 0);
}

TEST(IOConnectionLogfile, ThroughALoggerPercentSignsStayVerbatim) {
    k2test::TempDir dir;
    const std::string path = dir.file("pct.log");
    // The last argument is 0 here and 3 in the test above; with 0 the lines carry no stamp, so the
    // body can be compared as plain text.
    IOConnectionLogfile connection(nullptr, nullptr, 0);
    DTC_Logger logger(&connection, 1024);
    ASSERT_EQ(logger.open(path.c_str(), 0xFFFFFFFFu), 0);
    logger.setEnabled(true);
    logger.setMask(3);
    EXPECT_EQ(logger.logMessage("%s", "50% %s %n %%"), 0);
    EXPECT_EQ(logger.logError("port 0x%x", 5u), 0);
    const std::string contents = k2test::readFile(path);
    // Skips the two header lines: the inner find stops at the first newline, the outer one at the
    // second, and the body starts one character later.
    const std::string body = contents.substr(contents.find('\n', contents.find('\n') + 1) + 1);
    EXPECT_EQ(body, "M      50% %s %n %%\n    E  port 0x5\n");
}

TEST(IOConnectionLogfile, OperationAnswers) {
    k2test::TempDir dir;
    IOConnectionLogfile connection(nullptr, nullptr, 3);
    // A non-null start value, never dereferenced, makes it visible that allocBuffer clears the
    // pointer even when it fails.
    IOBuffer* buffer = reinterpret_cast<IOBuffer*>(0x1);
    EXPECT_EQ(connection.allocBuffer(&buffer, 16), -3) << "not open";
    EXPECT_EQ(buffer, nullptr) << "out is cleared first";
    // A null out pointer is reported as -2 even though the connection is closed, so that check
    // comes before the one for being open. For send it is the other way round: null gives -3 while
    // closed and -2 once open.
    EXPECT_EQ(connection.allocBuffer(nullptr, 16), -2);
    EXPECT_EQ(connection.receive(&buffer, 0), -5);
    void* handle = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(connection.getHandle(&handle), 0);
    EXPECT_EQ(handle, nullptr) << "closed: no sink";
    EXPECT_EQ(connection.getHandle(nullptr), -2);
    EXPECT_EQ(connection.close(), -3);
    EXPECT_EQ(connection.send(nullptr), -3);
    EXPECT_EQ(connection.setContext(42), 0);

    ASSERT_EQ(connection.open(dir.file("a.log").c_str(), 0), 0);
    EXPECT_EQ(connection.open(dir.file("b.log").c_str(), 0), -10);
    EXPECT_EQ(connection.name(), dir.file("a.log")) << "a second open changes nothing";
    EXPECT_FALSE(k2test::fileExists(dir.file("b.log")));
    EXPECT_EQ(connection.getHandle(&handle), 0);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(connection.allocBuffer(&buffer, 0), -2);
    EXPECT_EQ(connection.send(nullptr), -2);
    ASSERT_EQ(connection.allocBuffer(&buffer, 16), 0);
    // A fresh buffer has length 0, and such a record is refused. It still belongs to the caller,
    // which is why it can be freed on the next line.
    EXPECT_EQ(connection.send(buffer), -2) << "length 0";
    EXPECT_EQ(connection.freeBuffer(buffer), 0);
    EXPECT_EQ(connection.freeBuffer(nullptr), -2);
    // A zeroed record lacks the magic value of a live one and is refused without being freed; it
    // sits on the stack.
    IOBuffer dead{};
    EXPECT_EQ(connection.freeBuffer(&dead), -2);
}

TEST(IOConnectionLogfile, StoreAnswersAreMapped) {
    k2test::TempDir dir;
    IOMemoryFactory limited(64);
    IOConnectionLogfile connection(nullptr, &limited, 3);
    DTC_Logger logger(&connection, 1024);
    ASSERT_EQ(logger.open(dir.file("l.log").c_str(), 0), 0);
    IOBuffer* buffer = nullptr;
    EXPECT_EQ(connection.allocBuffer(&buffer, 65), -2) << "over the store's limit";
    logger.setEnabled(true);
    // The refusal travels up in steps: the store answers -2 for 1024 bytes, the connection passes
    // on -2, and the logger turns that into -9.
    EXPECT_EQ(logger.logError("x"), -9) << "a 1024-byte buffer from a 64-byte store";
}

// Closing destroys the sink; opening again (with the name kept) makes a new one, which empties
// the file with its first line, the header: the records of before are gone, the new ones follow.
TEST(IOConnectionLogfile, ReopenedConnectionStartsItsFileAfresh) {
    k2test::TempDir dir;
    const std::string path = dir.file("again.log");
    IOConnectionLogfile connection(nullptr, nullptr, 3);
    ASSERT_EQ(connection.open(path.c_str(), 0), 0);
    ASSERT_EQ(sendRaw(connection, "Mbefore the close"), 0);
    ASSERT_EQ(connection.close(), 0);
    IOBuffer* none = nullptr;
    EXPECT_EQ(connection.allocBuffer(&none, 16), -3) << "closed";
    const std::string closed = k2test::readFile(path);
    // Matching the whole text shows that the record was already in the file when the connection
    // closed.
    EXPECT_TRUE(std::regex_match(
        closed, std::regex(kHeaderPattern + "M     " + kStampPattern + "before the close\n")))
        << closed;

    // A null name means the one from the first open, so the same path is written again.
    ASSERT_EQ(connection.open(nullptr, 0), 0);
    ASSERT_EQ(sendRaw(connection, "Mafter the reopen"), 0);
    const std::string reopened = k2test::readFile(path);
    EXPECT_TRUE(std::regex_match(
        reopened, std::regex(kHeaderPattern + "M     " + kStampPattern + "after the reopen\n")))
        << reopened;
}

namespace {

// A buffer store that answers one chosen code, as a store out of memory would.
class AnsweringStore : public IOMemoryFactory {
  public:
    // The limit 0 passed to the base plays no part, since allocate is replaced and never reaches
    // the base version.
    explicit AnsweringStore(int answer) : IOMemoryFactory(0), answer_(answer) {}
    int allocate(IOBuffer** out, uint32_t) override {
        // Clears the pointer as a failing store may, so the test below can insist on null whatever
        // code was chosen.
        if (out) *out = nullptr;
        return answer_;
    }

  private:
    int answer_;
};

}  // namespace

TEST(IOConnectionLogfile, StoreFailuresAreMappedToTheConnectionsCodes) {
    // -3 and -4 have entries of their own, -2 stays as it is, and the unknown -9 falls to -1. The
    // new codes matter further up: a store's -3 becomes -4 here, which DTC_Logger reports as -1.
    const struct {
        int store, connection;
    } cases[] = {{-3, -4}, {-4, -11}, {-2, -2}, {-1, -1}, {-9, -1}};
    for (const auto& c : cases) {
        k2test::TempDir dir;
        AnsweringStore store(c.store);
        IOConnectionLogfile connection(nullptr, &store, 3);
        // Without a successful open allocBuffer would answer -3 and the store would not be asked.
        ASSERT_EQ(connection.open(dir.file("l.log").c_str(), 0), 0);
        IOBuffer* buffer = nullptr;
        EXPECT_EQ(connection.allocBuffer(&buffer, 16), c.connection) << "store " << c.store;
        EXPECT_EQ(buffer, nullptr);
    }
}
