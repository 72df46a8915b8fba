// The XDR codecs as the shared library exports them, loaded with the platform's loader into a
// process that already has libtirpc's xdr_* names in its global scope: every codec name is
// exported, nothing internal is, and the library's codecs still call each other, not libtirpc's.
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "xdr/xdr_test_util.h"

using namespace k2test;
namespace platform = ZK_CORE::platform;

namespace {

const char* const kExportedCodecs[] = {
    "xdrmem_create",
    "xdrmem_getlong",
    "xdrmem_putlong",
    "xdrmem_getbytes",
    "xdrmem_putbytes",
    "xdrmem_getpos",
    "xdrmem_setpos",
    "xdrmem_inline",
    "xdrmem_destroy",
    "xdr_void",
    "xdr_int",
    "xdr_u_int",
    "xdr_long",
    "xdr_u_long",
    "xdr_short",
    "xdr_u_short",
    "xdr_char",
    "xdr_u_char",
    "xdr_bool",
    "xdr_enum",
    "xdr_uint32_t",
    "xdr_float",
    "xdr_double",
    "xdr_opaque",
    "xdr_bytes",
    "xdr_netobj",
    "xdr_string",
    "xdr_wrapstring",
    "xdr_array",
    "xdr_array_same",
    "xdr_vector",
    "xdr_reference",
    "xdr_pointer",
    "xdr_union",
    "call_indirect_xdr_func",
};

class XdrLibrary : public testing::Test {
  protected:
    void SetUp() override {
        // libtirpc first and global, as a host process that uses the system's RPC library.
        tirpc_ = dlopen(TIRPC_LIBRARY_PATH, RTLD_NOW | RTLD_GLOBAL);
        ASSERT_NE(tirpc_, nullptr) << dlerror();
        const char* outDir = std::getenv("KESTREL2_OUT_DIR");
        ASSERT_NE(outDir, nullptr);
        std::string error;
        int number = 0;
        library_ = platform::loadLibrary((std::string(outDir) + "/kestrel2_ecom.so").c_str(), error,
                                         number);
        ASSERT_NE(library_, nullptr) << error;
    }
    void TearDown() override {
        platform::freeLibrary(library_);
        if (tirpc_) dlclose(tirpc_);
    }

    template <typename Function>
    Function* find(const char* name) {
        std::string error;
        return reinterpret_cast<Function*>(platform::findSymbol(library_, name, error));
    }

    void* tirpc_ = nullptr;
    void* library_ = nullptr;
};

}  // namespace

TEST_F(XdrLibrary, ExportsEveryCodecAndNothingInternal) {
    for (const char* name : kExportedCodecs) {
        void* ours = find<void>(name);
        EXPECT_NE(ours, nullptr) << name;
        EXPECT_NE(ours, dlsym(tirpc_, name)) << name;
    }
    for (const char* name : {"_ZN7ZK_CORE3DTC14xdr_rpc_headerEP10xdr_streamPv",
                             "_ZN7ZK_CORE3DTC21xdr_use_network_orderEv",
                             "_ZN7ZK_CORE3DTC17xdr_set_allocatorEPFPvmE"}) {
        EXPECT_EQ(find<void>(name), nullptr) << name;
    }
}

TEST_F(XdrLibrary, CodecsBindToTheLibrarysOwnCodecs) {
    auto create = find<decltype(xdrmem_create)>("xdrmem_create");
    auto getpos = find<decltype(xdrmem_getpos)>("xdrmem_getpos");
    auto bytes = find<decltype(xdr_bytes)>("xdr_bytes");
    auto array = find<decltype(xdr_array)>("xdr_array");
    auto string = find<decltype(xdr_string)>("xdr_string");
    auto uchar = find<decltype(xdr_u_char)>("xdr_u_char");
    ASSERT_TRUE(create && getpos && bytes && array && string && uchar);

    Bytes buffer(8192, 0xEE);
    xdr_stream stream{};
    create(&stream, buffer.data(), static_cast<uint32_t>(buffer.size()), XDR_ENCODE);
    // Before any clnt_create the units are in the host's order; the library's own xdr_u_char
    // sign-extends, which libtirpc's would not.
    unsigned char byte = 200;
    ASSERT_EQ(uchar(&stream, &byte), 1);
    // xdr_bytes reaches xdr_opaque inside the library.
    char data[] = "xyz";
    char* pointer = data;
    uint32_t length = 3;
    ASSERT_EQ(bytes(&stream, &pointer, &length, 10), 1);
    // The library's xdr_string, passed as an element codec, is recognised and gets no limit.
    std::string text(3000, 't');
    char* texts[] = {text.data()};
    void* elements = texts;
    uint32_t count = 1;
    ASSERT_EQ(array(&stream, &elements, &count, 1, sizeof(char*), asCodec(string)), 1);

    Bytes wire(buffer.begin(), buffer.begin() + getpos(&stream));
    Bytes expected = {0xc8, 0xff, 0xff, 0xff, 3, 0, 0,    0,    'x', 'y',
                      'z',  0,    1,    0,    0, 0, 0xb8, 0x0b, 0,   0};
    ASSERT_EQ(wire.size(), expected.size() + 3000);
    EXPECT_EQ(hex(Bytes(wire.begin(), wire.begin() + expected.size())), hex(expected));
}
