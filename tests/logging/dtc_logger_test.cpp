#include "logging/dtc_logger.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZK_CORE::DTC;

namespace {

// An IOConnection that keeps every record it is sent, and whose answers a test can set.
class RecordingConnection : public IOConnection {
  public:
    int open(const char* name, uint32_t mode) override {
        openedName = name ? name : "";
        openedMode = mode;
        return openAnswer;
    }
    int close() override {
        ++closes;
        return 0;
    }
    int receive(IOBuffer**, uint32_t) override { return -5; }
    // A set sendAnswer returns before the record is touched, so the buffer still belongs to the
    // caller. On success the bytes, closing zero included, are copied before the release, because
    // the record must not be read afterwards.
    int send(IOBuffer* record) override {
        if (sendAnswer != 0) return sendAnswer;
        records.emplace_back(reinterpret_cast<char*>(record->data), record->length);
        store.release(record);
        return 0;
    }
    int getHandle(void** out) override {
        *out = nullptr;
        return 0;
    }
    // Covers two different failures: an error code with no buffer, and with giveNoBuffer a success
    // code with a null buffer.
    int allocBuffer(IOBuffer** out, uint32_t size) override {
        *out = nullptr;
        if (allocAnswer != 0) return allocAnswer;
        if (giveNoBuffer) return 0;
        return store.allocate(out, size) == 0 ? 0 : -1;
    }
    // Counts only buffers handed back through the connection; send releases straight to the store
    // and leaves the counter alone.
    int freeBuffer(IOBuffer* buffer) override {
        ++frees;
        return store.release(buffer);
    }
    int setContext(uint32_t) override { return 0; }

    IOMemoryFactory store{0};
    std::vector<std::string> records;
    std::string openedName;
    uint32_t openedMode = 0;
    int openAnswer = 0, sendAnswer = 0, allocAnswer = 0, closes = 0, frees = 0;
    bool giveNoBuffer = false;
};

int callWrite(DTC_Logger& logger, char level, const char* format, ...) K2_PRINTF_FORMAT(3, 4);
int callWrite(DTC_Logger& logger, char level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int answer = logger.write(level, format, arguments);
    va_end(arguments);
    return answer;
}

// The connection is declared before the logger because members are built in that order and the
// logger is given its address; destruction then runs the other way round.
struct OpenLogger {
    RecordingConnection connection;
    DTC_Logger logger{&connection, 1024};
    OpenLogger() {
        logger.open("log", 7);
        logger.setEnabled(true);
    }
};

}  // namespace

TEST(DTC_Logger, StartsClosedDisabledWithMaskOne) {
    RecordingConnection connection;
    DTC_Logger logger(&connection, 1024);
    EXPECT_FALSE(logger.isEnabled());
    EXPECT_EQ(logger.getMask(), 1u);
    EXPECT_EQ(logger.logError("x"), 0) << "disabled answers 0 even when not open";
    logger.setEnabled(true);
    EXPECT_EQ(logger.logError("x"), -7) << "enabled, not open";
    EXPECT_EQ(logger.logMessage("x"), 0) << "mask 1 filters traces first";
    EXPECT_EQ(logger.close(), -7);
    EXPECT_TRUE(connection.records.empty());
}

TEST(DTC_Logger, RecordIsLevelTextAndZero) {
    OpenLogger f;
    EXPECT_EQ(f.connection.openedName, "log");
    EXPECT_EQ(f.connection.openedMode, 7u);
    f.logger.setMask(7);
    EXPECT_EQ(f.logger.logError("code %d", -6), 0);
    EXPECT_EQ(f.logger.logMessage("RPCENV_GetBuf() called\n"), 0);
    EXPECT_EQ(f.logger.logDebug("%s", "d"), 0);
    // The explicit lengths keep the closing zero in the expected strings. Without them std::string
    // would stop at that zero and the comparison would fail.
    const std::vector<std::string> expected = {std::string("Ecode -6\0", 9),
                                               std::string("MRPCENV_GetBuf() called\n\0", 25),
                                               std::string("Dd\0", 3)};
    EXPECT_EQ(f.connection.records, expected);
}

TEST(DTC_Logger, MaskSelectsLevels) {
    // Bit 0 admits E, bit 1 M and bit 2 D, so 3 = 1 + 2 gives "EM", while 8 has none of these bits
    // and admits nothing.
    struct Case {
        uint32_t mask;
        const char* admitted;  // of E, M, D
    };
    for (const Case& c : {Case{0, ""}, Case{1, "E"}, Case{2, "M"}, Case{3, "EM"}, Case{4, "D"},
                          Case{7, "EMD"}, Case{8, ""}}) {
        OpenLogger f;
        f.logger.setMask(c.mask);
        f.logger.logError("e");
        f.logger.logMessage("m");
        f.logger.logDebug("d");
        std::string levels;
        for (const auto& r : f.connection.records) levels += r[0];
        EXPECT_EQ(levels, c.admitted) << "mask " << c.mask;
    }
}

TEST(DTC_Logger, NullFormatAndOpenTwice) {
    OpenLogger f;
    EXPECT_EQ(f.logger.logError(nullptr), -9);
    // A second open is refused without disturbing the first, as the next write shows.
    EXPECT_EQ(f.logger.open("again", 0), -3);
    EXPECT_EQ(f.logger.logError("still open"), 0);
    EXPECT_EQ(f.logger.close(), 0);
    EXPECT_EQ(f.connection.closes, 1);
    EXPECT_EQ(f.logger.logError("x"), -7);
}

TEST(DTC_Logger, LongTextIsCutToTheBuffer) {
    RecordingConnection connection;
    // Of the 16 bytes one goes to the level letter and one to the closing zero, which leaves 14
    // for the text.
    DTC_Logger logger(&connection, 16);
    logger.open("log", 0);
    logger.setEnabled(true);
    EXPECT_EQ(logger.logError("%s", std::string(100, 'x').c_str()), 0);
    ASSERT_EQ(connection.records.size(), 1u);
    EXPECT_EQ(connection.records[0], "E" + std::string(14, 'x') + std::string(1, '\0'));
}

TEST(DTC_Logger, ConnectionAnswersAreMapped) {
    struct Case {
        int answer;
        int expected;
    };
    // Both allocBuffer and send use this translation. Codes without an entry of their own, here -7
    // and -11, end up as -5.
    const Case writeCases[] = {{-4, -1}, {-3, -7}, {-2, -9}, {-1, -10}, {-7, -5}, {-11, -5}};
    for (const Case& c : writeCases) {
        OpenLogger alloc;
        alloc.connection.allocAnswer = c.answer;
        EXPECT_EQ(alloc.logger.logError("x"), c.expected) << "allocBuffer " << c.answer;
        OpenLogger send;
        send.connection.sendAnswer = c.answer;
        EXPECT_EQ(send.logger.logError("x"), c.expected) << "send " << c.answer;
        EXPECT_EQ(send.connection.frees, 1) << "a rejected record goes back to the store";
    }
    OpenLogger empty;
    // Success without a buffer counts as a failed allocation, the same -1 that the code -4 gives.
    empty.connection.giveNoBuffer = true;
    EXPECT_EQ(empty.logger.logError("x"), -1);

    // Opening has its own translation: -10 and -8 have entries here, and the unlisted -5 falls to
    // -10, not to the -5 used for writes.
    const Case openCases[] = {{-10, -3}, {-8, -4}, {-4, -1}, {-2, -9}, {-1, -10}, {-5, -10}};
    for (const Case& c : openCases) {
        RecordingConnection connection;
        connection.openAnswer = c.answer;
        DTC_Logger logger(&connection, 1024);
        EXPECT_EQ(logger.open("x", 0), c.expected) << "open " << c.answer;
        logger.setEnabled(true);
        EXPECT_EQ(logger.logError("x"), -7) << "left closed";
    }
}

TEST(DTC_Logger, WriteTakesAnyLevelCharacter) {
    OpenLogger f;
    // The logger is disabled and its mask is still 1, yet the record goes out: both filters sit in
    // the log calls, not in write.
    f.logger.setEnabled(false);
    EXPECT_EQ(callWrite(f.logger, 'Q', "raw %d", 1), 0) << "write itself is not filtered";
    ASSERT_EQ(f.connection.records.size(), 1u);
    EXPECT_EQ(f.connection.records[0], std::string("Qraw 1\0", 7));
}

// The setters have no effect, a null format is accepted, and closing twice answers 0 where a real
// logger that is not open answers -7.
TEST(DTC_Logger_Dummy, AnswersZeroToEverything) {
    DTC_Logger_Dummy dummy;
    dummy.setEnabled(true);
    dummy.setMask(7);
    EXPECT_FALSE(dummy.isEnabled());
    EXPECT_EQ(dummy.getMask(), 1u);
    EXPECT_EQ(dummy.open("x", 0), 0);
    EXPECT_EQ(dummy.logError("x"), 0);
    EXPECT_EQ(dummy.logMessage(nullptr), 0);
    EXPECT_EQ(dummy.logDebug("x"), 0);
    EXPECT_EQ(dummy.close(), 0);
    EXPECT_EQ(dummy.close(), 0);
}
