// call_indirect_xdr_func called from an executable linked against the shared library, with codec
// pointers taken here. This file is built twice: as a position-independent executable and as one
// that is not, whose codec pointers are the executable's own entries for the library's functions.
// Either way xdr_string must get no length limit and xdr_opaque a count that always fails.
// Only the two codec pointers are taken the caller's way; the stream functions are called through
// the library's own exports, since under the sanitizers the runtime's interceptors of the
// system's XDR functions would take this executable's calls by those names.
#include <cstdint>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <kestrel2/xdr.h>

namespace {

xdr_codec asCodec(void (*function)()) { return reinterpret_cast<xdr_codec>(function); }
xdr_codec stringCodec() { return asCodec(reinterpret_cast<void (*)()>(&xdr_string)); }
xdr_codec opaqueCodec() { return asCodec(reinterpret_cast<void (*)()>(&xdr_opaque)); }

// The library's own entry points, looked up in the library itself.
struct Library {
    void (*create)(xdr_stream*, void*, uint32_t, int32_t) = nullptr;
    uint32_t (*getpos)(const xdr_stream*) = nullptr;
    int32_t (*indirect)(xdr_codec, xdr_stream*, void*) = nullptr;
    xdr_codec integer = nullptr;
    Library() {
        void* handle = dlopen("kestrel2_ecom.so", RTLD_NOW | RTLD_NOLOAD);
        if (!handle) return;
        find(handle, "xdrmem_create", create);
        find(handle, "xdrmem_getpos", getpos);
        find(handle, "call_indirect_xdr_func", indirect);
        find(handle, "xdr_int", integer);
        dlclose(handle);
    }
    bool complete() const { return create && getpos && indirect && integer; }

  private:
    template <typename F>
    static void find(void* handle, const char* name, F& function) {
        function = reinterpret_cast<F>(dlsym(handle, name));
    }
};

const Library& library() {
    static const Library found;
    return found;
}

// The value records live at an address whose low 32 bits are 0, so a codec that runs with a stray
// third argument (left over from the value pointer) sees a string limit or byte count near 0,
// where the library's own would be 0xFFFFFFFF.
class LowWordZeroPage : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(library().complete()) << dlerror();
        for (std::uintptr_t at : {std::uintptr_t{0x100100000000}, std::uintptr_t{0x3F0000000000},
                                  std::uintptr_t{0x500000000000}}) {
            void* page = mmap(reinterpret_cast<void*>(at), kSize, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (page == reinterpret_cast<void*>(at)) {
                page_ = static_cast<std::uint8_t*>(page);
                return;
            }
            if (page != MAP_FAILED) munmap(page, kSize);
        }
        GTEST_SKIP() << "no page with a zero low word could be mapped";
    }
    void TearDown() override {
        if (page_) munmap(page_, kSize);
    }
    static constexpr std::size_t kSize = 4096;
    std::uint8_t* page_ = nullptr;
};

TEST_F(LowWordZeroPage, StringThroughThePointerHasNoLengthLimit) {
    const std::string text(300, 'k');
    auto** slot = reinterpret_cast<char**>(page_);
    *slot = const_cast<char*>(text.c_str());
    std::uint8_t wire[512] = {};
    xdr_stream stream{};
    library().create(&stream, wire, sizeof wire, XDR_ENCODE);
    ASSERT_EQ(library().indirect(stringCodec(), &stream, slot), 1);
    EXPECT_EQ(library().getpos(&stream), 4u + 300u);

    *slot = nullptr;
    library().create(&stream, wire, sizeof wire, XDR_DECODE);
    ASSERT_EQ(library().indirect(stringCodec(), &stream, slot), 1);
    ASSERT_NE(*slot, nullptr);
    EXPECT_EQ(std::string(*slot), text);
    stream.operation = XDR_FREE;
    EXPECT_EQ(library().indirect(stringCodec(), &stream, slot), 1);
}

TEST_F(LowWordZeroPage, OpaqueThroughThePointerFailsBothWays) {
    // 16 bytes at the page's start: a stray count of 0 or 16 would let the codec succeed.
    std::uint8_t* bytes = page_;
    std::memset(bytes, 0x5A, 16);
    std::uint8_t wire[64];
    std::memset(wire, 0xEE, sizeof wire);
    xdr_stream stream{};
    library().create(&stream, wire, sizeof wire, XDR_ENCODE);
    EXPECT_EQ(library().indirect(opaqueCodec(), &stream, bytes), 0);
    EXPECT_EQ(wire[0], 0xEE) << "nothing written";

    library().create(&stream, wire, sizeof wire, XDR_DECODE);
    EXPECT_EQ(library().indirect(opaqueCodec(), &stream, bytes), 0);
    EXPECT_EQ(bytes[0], 0x5A) << "nothing copied";
}

TEST(IndirectCodecCaller, OtherCodecsRunWithTheirTwoArguments) {
    ASSERT_TRUE(library().complete()) << dlerror();
    std::uint8_t wire[4];
    xdr_stream stream{};
    library().create(&stream, wire, sizeof wire, XDR_ENCODE);
    int32_t value = 0x01020304;
    EXPECT_EQ(library().indirect(library().integer, &stream, &value), 1);
    EXPECT_EQ(library().indirect(nullptr, &stream, &value), 0);
}

}  // namespace
