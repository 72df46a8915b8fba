// call_indirect_xdr_func with codec pointers that are a C caller's own import stubs
// (stub_caller.c): xdr_string must still get no length limit and xdr_opaque a count that always
// fails, as for the DLL's own addresses. The value records lie at 0x00010000, so a codec run with
// the value pointer as its stray third argument would see a limit of 65,536 (the text below is
// longer) or a count of 65,536.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include <kestrel2/xdr.h>

extern "C" {
typedef void (*any_function)(void);
any_function stubOfXdrString(void);
any_function stubOfXdrOpaque(void);
}

namespace {

xdr_codec codecOf(any_function function) { return reinterpret_cast<xdr_codec>(function); }

void* exportOf(const char* name) {
    HMODULE driver = GetModuleHandleA("kestrel2_ecom.dll");
    return driver ? reinterpret_cast<void*>(GetProcAddress(driver, name)) : nullptr;
}

class LowPage : public testing::Test {
  protected:
    void SetUp() override {
        page_ = static_cast<std::uint8_t*>(VirtualAlloc(reinterpret_cast<void*>(0x00010000), 4096,
                                                        MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (page_ != reinterpret_cast<std::uint8_t*>(0x00010000)) {
            if (page_) VirtualFree(page_, 0, MEM_RELEASE);
            page_ = nullptr;
            GTEST_SKIP() << "the page at 0x00010000 is taken";
        }
    }
    void TearDown() override {
        if (page_) VirtualFree(page_, 0, MEM_RELEASE);
    }
    std::uint8_t* page_ = nullptr;
};

TEST(StubCaller, TheCallersAddressesAreStubsOfItsOwn) {
    ASSERT_NE(exportOf("xdr_string"), nullptr);
    EXPECT_NE(reinterpret_cast<void*>(stubOfXdrString()), exportOf("xdr_string"));
    EXPECT_NE(reinterpret_cast<void*>(stubOfXdrOpaque()), exportOf("xdr_opaque"));
}

TEST_F(LowPage, StringThroughAStubHasNoLengthLimit) {
    const std::string text(65636, 'k');
    auto** slot = reinterpret_cast<char**>(page_);
    *slot = const_cast<char*>(text.c_str());
    std::vector<std::uint8_t> wire(70000);
    xdr_stream stream{};
    xdrmem_create(&stream, wire.data(), static_cast<uint32_t>(wire.size()), XDR_ENCODE);
    ASSERT_EQ(call_indirect_xdr_func(codecOf(stubOfXdrString()), &stream, slot), 1);
    EXPECT_EQ(xdrmem_getpos(&stream), 4u + 65636u);

    *slot = nullptr;
    xdrmem_create(&stream, wire.data(), static_cast<uint32_t>(wire.size()), XDR_DECODE);
    ASSERT_EQ(call_indirect_xdr_func(codecOf(stubOfXdrString()), &stream, slot), 1);
    ASSERT_NE(*slot, nullptr);
    EXPECT_EQ(std::string(*slot), text);
    stream.operation = XDR_FREE;
    EXPECT_EQ(call_indirect_xdr_func(codecOf(stubOfXdrString()), &stream, slot), 1);
}

TEST_F(LowPage, OpaqueThroughAStubFailsBothWays) {
    std::uint8_t* bytes = page_;
    std::memset(bytes, 0x5A, 16);
    std::uint8_t wire[64];
    std::memset(wire, 0xEE, sizeof wire);
    xdr_stream stream{};
    xdrmem_create(&stream, wire, sizeof wire, XDR_ENCODE);
    EXPECT_EQ(call_indirect_xdr_func(codecOf(stubOfXdrOpaque()), &stream, bytes), 0);
    EXPECT_EQ(wire[0], 0xEE) << "nothing written";
    xdrmem_create(&stream, wire, sizeof wire, XDR_DECODE);
    EXPECT_EQ(call_indirect_xdr_func(codecOf(stubOfXdrOpaque()), &stream, bytes), 0);
    EXPECT_EQ(bytes[0], 0x5A) << "nothing copied";
}

}  // namespace
