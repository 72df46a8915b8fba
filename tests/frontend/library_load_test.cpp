// The shared library's load step, seen through the library itself loaded with the platform's
// loader from a folder of its own: its module directory is that folder, and EMU_connect's default
// main file name is "kestrel.out".
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kestrel2/rpc.h>

#include "frontend/test_images.h"
#include "platform/environment.h"
#include "platform/platform.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace p = ZK_CORE::platform;
namespace fs = std::filesystem;

TEST(LibraryLoad, TheDriverFindsItsFirmwareBesideItsOwnFile) {
    k2test::TempDir temp;
    ZK_CORE::platform::setEnvironment("TMPDIR", temp.path());
    const std::string folder = temp.file("installed");
    fs::create_directory(folder);
    const std::string driver = std::string("kestrel2_ecom") + p::kLibrarySuffix;
    std::vector<std::string> installed = {driver, std::string("kestrel_io") + p::kLibrarySuffix};
#ifdef _WIN32
    installed.push_back("libwinpthread-1.dll");  // the thread runtime the two DLLs import
#endif
    for (const std::string& name : installed) {
        fs::copy_file(k2test::outputPath(name), folder + "/" + name);
    }
    // The first candidate of the default main file name.
    ASSERT_TRUE(k2test::writeFile(folder + "/kestrel.out", k2test::firmwareImage()));
    ASSERT_TRUE(k2test::writeFile(folder + "/kestrel2pro.xsvf", k2test::fpgaImage(3, "pro")));
    k2test::SimProcess sim(
        {"--product-class", "KESTREL2-HAWKX-A", "--staging", temp.file("staging")});
    sim.exportAddress();

    std::string error;
    int number = 0;
    void* library = p::loadLibrary((folder + "/" + driver).c_str(), error, number);
    ASSERT_NE(library, nullptr) << error;
    using connect_fn = HandleECom (*)(int);
    using disconnect_fn = int32_t (*)(HandleECom*);
    auto connect = reinterpret_cast<connect_fn>(p::findSymbol(library, "EMU_connect", error));
    auto disconnect =
        reinterpret_cast<disconnect_fn>(p::findSymbol(library, "EMU_disconnect", error));
    ASSERT_NE(connect, nullptr) << error;
    ASSERT_NE(disconnect, nullptr) << error;

    HandleECom record = connect(0);
    EXPECT_EQ(record.service_id, 0);
    EXPECT_EQ(k2test::readFile(temp.file("staging/kestrel2.out")), k2test::firmwareImage())
        << "the firmware copied at the first open is the one beside the library";
    EXPECT_FALSE(sim.waitForEvent("fpga_program", {{"path", "/tmp/kestrel2pro.xsvf"}}).is_null());
    EXPECT_EQ(disconnect(&record), 3);
    // The library stays loaded: the service registry's entries are never released, and after an
    // unload the leak checker would count them as lost.
}
