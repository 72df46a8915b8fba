// A program linked against kestrel2_ecom.dll, as the debugger's code is: the codec addresses it
// takes through the public headers are the DLL's own functions, so call_indirect_xdr_func knows
// xdr_string and xdr_opaque when such a caller passes them.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

#include <kestrel2/xdr.h>

namespace {

void* exportOf(const char* name) {
    HMODULE driver = GetModuleHandleA("kestrel2_ecom.dll");
    return driver ? reinterpret_cast<void*>(GetProcAddress(driver, name)) : nullptr;
}

// A caller's codec pointer for a function of another type, as C callers pass them.
xdr_codec asCodec(void (*function)()) { return reinterpret_cast<xdr_codec>(function); }

}  // namespace

TEST(ConsumerCodecs, AddressesTakenByTheCallerAreTheDllsOwn) {
    ASSERT_NE(exportOf("xdr_string"), nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(&xdr_string), exportOf("xdr_string"));
    EXPECT_EQ(reinterpret_cast<void*>(&xdr_opaque), exportOf("xdr_opaque"));
}

TEST(ConsumerCodecs, StringThroughTheIndirectCallHasNoLengthLimit) {
    const std::string text(300, 'k');
    char* value = const_cast<char*>(text.c_str());
    std::uint8_t wire[512] = {};
    xdr_stream stream{};
    xdrmem_create(&stream, wire, sizeof wire, XDR_ENCODE);
    ASSERT_EQ(
        call_indirect_xdr_func(asCodec(reinterpret_cast<void (*)()>(&xdr_string)), &stream, &value),
        1);
    EXPECT_EQ(xdrmem_getpos(&stream), 4u + 300u);
}
