// The rows of the XDR benchmark, each written once against our codecs (xdr_rows_ours.cpp) and
// once against libtirpc's (xdr_rows_tirpc.cpp), so that each half sees only its own header.
// Every function codes `count` values in one stream over `buffer` and answers false when a codec
// fails.
#pragma once

#include <cstdint>

namespace xdrbench {

// The mixed record: int, short, bool, double, a 16-character text and 64 opaque bytes.
struct Mixed {
    int32_t number;
    int16_t small;
    int32_t flag;
    double real;
    char text[17];
    uint8_t blob[64];
};
constexpr uint32_t kMixedWireSize = 4 + 4 + 4 + 8 + 4 + 16 + 64;

bool oursEncodeInts(uint8_t* buffer, uint32_t size, const int32_t* values, uint32_t count);
bool oursDecodeInts(uint8_t* buffer, uint32_t size, int32_t* values, uint32_t count);
// The same ints as one xdr_vector with xdr_int as its element codec.
bool oursEncodeIntVector(uint8_t* buffer, uint32_t size, const int32_t* values, uint32_t count);
bool oursDecodeIntVector(uint8_t* buffer, uint32_t size, int32_t* values, uint32_t count);
bool oursEncodeMixed(uint8_t* buffer, uint32_t size, const Mixed* records, uint32_t count);
bool oursDecodeMixed(uint8_t* buffer, uint32_t size, Mixed* records, uint32_t count);
// xdr_bytes of one block; the decode goes into the caller's block.
bool oursEncodeBlock(uint8_t* buffer, uint32_t size, const uint8_t* block, uint32_t length);
bool oursDecodeBlock(uint8_t* buffer, uint32_t size, uint8_t* block, uint32_t length);

// One call per int that only stores the unit and advances the cursor (xdr_call_floor.cpp).
bool floorCallInts(uint8_t* buffer, uint32_t size, const int32_t* values, uint32_t count);
// The same with the bounds check and the count of what remains that every codec must keep.
bool floorCheckedCallInts(uint8_t* buffer, uint32_t size, const int32_t* values, uint32_t count);

// The same with libtirpc; tirpcLoad must have answered true first.
bool tirpcLoad();
bool tirpcEncodeInts(uint8_t* buffer, uint32_t size, const int32_t* values, uint32_t count);
bool tirpcDecodeInts(uint8_t* buffer, uint32_t size, int32_t* values, uint32_t count);
bool tirpcEncodeIntVector(uint8_t* buffer, uint32_t size, const int32_t* values, uint32_t count);
bool tirpcDecodeIntVector(uint8_t* buffer, uint32_t size, int32_t* values, uint32_t count);
bool tirpcEncodeMixed(uint8_t* buffer, uint32_t size, const Mixed* records, uint32_t count);
bool tirpcDecodeMixed(uint8_t* buffer, uint32_t size, Mixed* records, uint32_t count);
bool tirpcEncodeBlock(uint8_t* buffer, uint32_t size, const uint8_t* block, uint32_t length);
bool tirpcDecodeBlock(uint8_t* buffer, uint32_t size, uint8_t* block, uint32_t length);

}  // namespace xdrbench
