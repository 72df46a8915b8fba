// call_indirect_xdr_func called from an executable linked against the shared library, with codec
// pointers taken here. This file is built twice: as a position-independent executable and as one
// that is not, whose codec pointers are the executable's own entries for the library's functions.
// Either way xdr_string must get no length limit and xdr_opaque a count that always fails.
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <kestrel2/xdr.h>

namespace {

xdr_codec asCodec(void (*function)()) { return reinterpret_cast<xdr_codec>(function); }
xdr_codec stringCodec() { return asCodec(reinterpret_cast<void (*)()>(&xdr_string)); }
xdr_codec opaqueCodec() { return asCodec(reinterpret_cast<void (*)()>(&xdr_opaque)); }

// The value records live at an address whose low 32 bits are 0, so a codec that runs with a stray
// third argument (left over from the value pointer) sees a string limit or byte count near 0,
// where the library's own would be 0xFFFFFFFF.
class LowWordZeroPage : public testing::Test {
  protected:
    void SetUp() override {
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
    xdrmem_create(&stream, wire, sizeof wire, XDR_ENCODE);
    ASSERT_EQ(call_indirect_xdr_func(stringCodec(), &stream, slot), 1);
    EXPECT_EQ(xdrmem_getpos(&stream), 4u + 300u);

    *slot = nullptr;
    xdrmem_create(&stream, wire, sizeof wire, XDR_DECODE);
    ASSERT_EQ(call_indirect_xdr_func(stringCodec(), &stream, slot), 1);
    ASSERT_NE(*slot, nullptr);
    EXPECT_EQ(std::string(*slot), text);
    stream.operation = XDR_FREE;
    EXPECT_EQ(call_indirect_xdr_func(stringCodec(), &stream, slot), 1);
}

TEST_F(LowWordZeroPage, OpaqueThroughThePointerFailsBothWays) {
    // 16 bytes at the page's start: a stray count of 0 or 16 would let the codec succeed.
    std::uint8_t* bytes = page_;
    std::memset(bytes, 0x5A, 16);
    std::uint8_t wire[64];
    std::memset(wire, 0xEE, sizeof wire);
    xdr_stream stream{};
    xdrmem_create(&stream, wire, sizeof wire, XDR_ENCODE);
    EXPECT_EQ(call_indirect_xdr_func(opaqueCodec(), &stream, bytes), 0);
    EXPECT_EQ(wire[0], 0xEE) << "nothing written";

    xdrmem_create(&stream, wire, sizeof wire, XDR_DECODE);
    EXPECT_EQ(call_indirect_xdr_func(opaqueCodec(), &stream, bytes), 0);
    EXPECT_EQ(bytes[0], 0x5A) << "nothing copied";
}

TEST(IndirectCodecCaller, OtherCodecsRunWithTheirTwoArguments) {
    std::uint8_t wire[4];
    xdr_stream stream{};
    xdrmem_create(&stream, wire, sizeof wire, XDR_ENCODE);
    int32_t value = 0x01020304;
    EXPECT_EQ(call_indirect_xdr_func(reinterpret_cast<xdr_codec>(&xdr_int), &stream, &value), 1);
    EXPECT_EQ(call_indirect_xdr_func(nullptr, &stream, &value), 0);
}

}  // namespace
