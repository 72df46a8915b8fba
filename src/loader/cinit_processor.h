// The .cinit processor: a module's .cinit section is a stream of initialization records that the
// loader carries out on the target instead of downloading the section. A positive count starts a
// data record (destination address, that many bytes, filler up to a multiple of 8); a negative
// count starts a pointer patch list (each word an address whose 32-bit contents get the .bss base
// added); zero ends the table. Records may cross chunk boundaries anywhere: the processor consumes
// what it can and hands back the bytes of a word it cannot finish. A failed read of the target is
// reported through the load's session and ends the table; failed() then tells the caller. Not
// thread-safe.
#pragma once

#include <cstdint>

#include "loader/coff_format.h"
#include "loader/load_session.h"
#include "loader/loader_io.h"

namespace ZK_CORE::DTC {

// Largest piece the loader writes to the target in one call.
constexpr uint32_t kWritePieceSize = 512;

// Writes `length` bytes at `address` in pieces of at most kWritePieceSize (results not examined).
void writeInPieces(loader_io& io, const uint8_t* bytes, size_t length, uint32_t address);

class cinit_processor {
  public:
    cinit_processor(loader_io& io, coff::byte_order order, uint32_t bssBase, load_session& session)
        : io_(io), order_(order), bssBase_(bssBase), session_(session) {}

    // Back to the first state, at the start of a .cinit section.
    void reset();
    // Consumes a prefix of `bytes`; answers its length (the rest is handed back).
    size_t consume(const uint8_t* bytes, size_t length);
    bool finished() const { return state_ == state::done; }
    // True once a read of the target failed (reported) in any section since construction.
    bool failed() const { return failed_; }

  private:
    enum class state { recordStart, destination, data, filler, patchList, done };

    state state_ = state::recordStart;
    loader_io& io_;
    coff::byte_order order_;
    uint32_t bssBase_;
    load_session& session_;
    bool failed_ = false;
    uint32_t destination_ = 0;
    int64_t remaining_ = 0;
    uint32_t filler_ = 0;
};

}  // namespace ZK_CORE::DTC
