#include "ecom/rpcenv_exception.h"

#include <cstdlib>
#include <regex>

#include <gtest/gtest.h>

#include "logging/ecom_logger.h"
#include "platform/environment.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"

using namespace ZK_CORE::DTC;

TEST(RpcenvException, MessagesFromNameCodeTextAndDetail) {
    struct Case {
        int code;
        const char* detail;
        const char* message;
    };
    // The message is name, code in brackets and fixed text, then a colon and the detail if there
    // is one. A null and an empty detail both leave the colon out. Codes outside -10 to -1, such
    // as 0, 5 and -11, fall back to UNKNOWN.
    const Case cases[] = {
        {-6, "Function DTC_IO_Open() not found",
         "E_RPCENV_IO_ERROR(-6) No connection: Function DTC_IO_Open() not found"},
        {-2, "NULL handle", "E_RPCENV_FILEHANDLE(-2) Invalid file handle: NULL handle"},
        {5, nullptr, "UNKNOWN(5) unknown error occured"},
        {-1, "", "E_RPCENV_FAIL(-1) Operation failed"},
        {-3, nullptr, "E_RPCENV_ALLOC(-3) Memory allocation failed"},
        {-4, nullptr, "E_RPCENV_NULL(-4) Null parameter"},
        {-5, nullptr, "E_RPCENV_CONN(-5) No connection"},
        {-7, nullptr, "E_RPCENV_CONNECT(-7) Connect failed"},
        {-8, nullptr, "E_RPCENV_CONF(-8) Failed to read configuration variables"},
        {-9, nullptr, "E_RPCENV_DEVICE(-9) Invalid device state"},
        {-10, nullptr, "E_RPCENV_PARAM(-10) Invalid parameter"},
        {-11, nullptr, "UNKNOWN(-11) unknown error occured"},
        {0, nullptr, "UNKNOWN(0) unknown error occured"},
    };
    for (const Case& c : cases) {
        const RpcenvException e("rpcenv.cpp", 17, c.code, c.detail);
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_STREQ(e.location(), "rpcenv.cpp(17)");
    }
}

TEST(RpcenvException, WithoutFileHasEmptyLocationAndCopies) {
    // The line number 17 is dropped when there is no file name, so the location is empty rather
    // than "(17)".
    const RpcenvException original(nullptr, 17, -5, "gone");
    EXPECT_STREQ(original.location(), "");
    const RpcenvException copy = original;
    EXPECT_STREQ(copy.what(), original.what());
    EXPECT_EQ(copy.code(), -5);
    const std::exception& base = copy;
    EXPECT_STREQ(base.what(), "E_RPCENV_CONN(-5) No connection: gone");
}

// Counts from the process's first report, into a logger built once per process.
TEST(ReportException, LogsFirstThousandAndAlwaysPrints) {
    if (k2test::ranInFreshProcess()) return;
    k2test::TempDir dir;
    ZK_CORE::platform::setEnvironment("TMPDIR", dir.path());
    ZK_CORE::platform::unsetEnvironment("DTC_LOG_MASK");
    ZK_CORE::platform::unsetEnvironment("DTC_LOG_ENABLE");
    getEcomLogger("emu0");

    testing::internal::CaptureStdout();
    reportException(true, RpcenvException(nullptr, 0, -9, nullptr));
    for (int i = 1; i < 1005; ++i) reportException(true, RpcenvException("rpcenv.cpp", i, -6, "x"));
    reportException(false, RpcenvException("rpcenv.cpp", 1, -6, "quiet"));
    const std::string printed = testing::internal::GetCapturedStdout();

    std::string expectedPrinted = "E_RPCENV_DEVICE(-9) Invalid device state\n";
    for (int i = 1; i < 1005; ++i) expectedPrinted += "E_RPCENV_IO_ERROR(-6) No connection: x\n";
    EXPECT_EQ(printed, expectedPrinted);

    const std::string log = k2test::readFile(dir.file(".ZK/emulation/kestrel_ecom.io.emu0.0.log"));
    const std::regex errorLine("    E [^|]*\\| ([^\n]*)\n");
    std::vector<std::string> texts;
    for (std::sregex_iterator it(log.begin(), log.end(), errorLine), end; it != end; ++it) {
        texts.push_back((*it)[1]);
    }
    ASSERT_EQ(texts.size(), 1000u);
    EXPECT_EQ(texts.front(), " E_RPCENV_DEVICE(-9) Invalid device state") << "empty location";
    EXPECT_EQ(texts[1], "rpcenv.cpp(1) E_RPCENV_IO_ERROR(-6) No connection: x");
    EXPECT_EQ(texts.back(), "rpcenv.cpp(999) E_RPCENV_IO_ERROR(-6) No connection: x");
}
