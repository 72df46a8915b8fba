// The adapter library leaves the process when it is closed, also after threads of the caller
// kept error texts in it: nothing of a thread's may pin it (as a thread_local object with a
// destructor does under the POSIX loader).
#include <string>
#include <thread>

#include <dlfcn.h>

#include "adapter/adapter_fixture.h"

namespace k2test {
namespace {

TEST(AdapterUnload, TheLibraryIsUnloadedAfterThreadsUsedIt) {
    const std::string path = outputPath("kestrel_io.so");
    {
        SimAdapter io;
        std::thread other([&io] { EXPECT_EQ(io.close(7), DTC_IO_ERROR); });
        other.join();
        EXPECT_EQ(io.close(8), DTC_IO_ERROR);
        void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(loaded, nullptr) << "loaded meanwhile";
        if (loaded) dlclose(loaded);
    }
    void* left = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(left, nullptr) << "still loaded";
    if (left) dlclose(left);
}

}  // namespace
}  // namespace k2test
