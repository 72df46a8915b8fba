// The .cinit processor (see cinit_processor.h).
#include "loader/cinit_processor.h"

#include "loader/loader_report.h"

namespace ZK_CORE::DTC {

// Carries out a .cinit stream on the target as a state machine whose position survives between
// calls. From a record's count, consume goes on either to a destination, its data and filler, or
// to a patch list. Data goes out through writeInPieces, which cuts 1300 bytes into 512, 512 and
// 276; patches are read, changed and written back one word at a time. A further section needs
// reset first, since consume swallows everything once the table has ended.
void writeInPieces(loader_io& io, const uint8_t* bytes, size_t length, uint32_t address) {
    while (length > 0) {
        const uint32_t piece = length < kWritePieceSize ? uint32_t(length) : kWritePieceSize;
        io.write(bytes, address, piece);
        bytes += piece;
        address += piece;
        length -= piece;
    }
}

// destination_ may keep its old value, because a data record loads it before any byte is written.
void cinit_processor::reset() {
    state_ = state::recordStart;
    remaining_ = 0;
    filler_ = 0;
}

size_t cinit_processor::consume(const uint8_t* bytes, size_t length) {
    size_t at = 0;
    while (state_ != state::done) {
        const size_t left = length - at;
        const bool needsWord = state_ == state::recordStart || state_ == state::destination ||
                               state_ == state::patchList;
        if (needsWord && left < 4) break;
        if ((state_ == state::data || state_ == state::filler) && left == 0) break;
        switch (state_) {
            case state::recordStart: {
                const int32_t count = static_cast<int32_t>(coff::load32(bytes + at, order_));
                at += 4;
                if (count > 0) {
                    remaining_ = count;
                    // Filler follows the record's data up to a multiple of 8, wherever the
                    // chunk boundaries fall.
                    filler_ = (8 - uint32_t(count) % 8) % 8;
                    state_ = state::destination;
                } else if (count < 0) {
                    remaining_ = -int64_t(count);
                    state_ = state::patchList;
                } else {
                    state_ = state::done;
                }
                break;
            }
            case state::destination:
                destination_ = coff::load32(bytes + at, order_);
                at += 4;
                state_ = state::data;
                break;
            case state::data: {
                const size_t n = left < uint64_t(remaining_) ? left : size_t(remaining_);
                writeInPieces(io_, bytes + at, n, destination_);
                destination_ += uint32_t(n);
                remaining_ -= int64_t(n);
                at += n;
                if (remaining_ == 0) state_ = filler_ ? state::filler : state::recordStart;
                break;
            }
            case state::filler: {
                const size_t n = left < filler_ ? left : filler_;
                filler_ -= uint32_t(n);
                at += n;
                if (filler_ == 0) state_ = state::recordStart;
                break;
            }
            case state::patchList: {
                const uint32_t address = coff::load32(bytes + at, order_);
                at += 4;
                uint8_t word[4];
                if (!io_.read(word, address, 4)) {
                    session_.report(loaderFormat("Communication failure calling %s\n", "read"));
                    failed_ = true;
                    state_ = state::done;
                    break;
                }
                coff::store32(word, coff::load32(word, order_) + bssBase_, order_);
                io_.write(word, address, 4);
                remaining_ -= 4;
                if (remaining_ <= 0) state_ = state::done;
                break;
            }
            case state::done:
                break;
        }
    }
    // Once the table has ended, the rest of the section is ignored.
    return state_ == state::done ? length : at;
}

}  // namespace ZK_CORE::DTC
