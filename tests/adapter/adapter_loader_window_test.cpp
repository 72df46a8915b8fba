// The firmware loader writes of the adapter against the simulator as a real process: writes are
// answered at once and checked at the next operation that waits (a refused write fails it with
// the write's address and the DTC's reason, and leaves no answer behind), contiguous writes
// travel joined and leave the same memory as unjoined ones, and a DTC that goes away while
// writes are in flight fails the next operation with the reason instead of hanging it.
#include <cstring>
#include <string>
#include <vector>

#include "adapter_fixture.h"

namespace k2test {
namespace {

using LoaderWindowTest = AdapterTest;

// The loader table of a fresh "dtc_io" connection to a DTC that waits for its firmware.
loader_ops* loaderOf(SimAdapter& io, DTC_IO_Handle handle) {
    void* info = nullptr;
    EXPECT_EQ(io.getState(handle, &info), DTC_IO_STATE_WAIT_FIRMWARE);
    return static_cast<loader_ops*>(info);
}

Bytes pattern(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 131 + seed) >> 3 ^ i);
    return bytes;
}

// Writes `image` to `address` in pieces of `piece` bytes; with `unjoined` each piece is followed
// by a fill of nothing, which makes the adapter send it on its own and check its answer.
void writeInPieces(SimAdapter& io, loader_ops* ops, const Bytes& image, std::uint32_t address,
                   std::uint32_t piece, bool unjoined) {
    for (std::uint32_t done = 0; done < image.size(); done += piece) {
        const auto length = std::min<std::uint32_t>(piece, std::uint32_t(image.size()) - done);
        ASSERT_EQ(ops->write(ops->context, image.data() + done, address + done, length), 0)
            << io.getError();
        if (unjoined) {
            ASSERT_EQ(ops->fill(ops->context, address, 0, 0), 0) << io.getError();
        }
    }
}

Bytes readBack(SimAdapter& io, loader_ops* ops, std::uint32_t address, std::size_t size) {
    Bytes bytes(size);
    EXPECT_EQ(ops->read(ops->context, bytes.data(), address, std::uint32_t(size)), 0)
        << io.getError();
    return bytes;
}

TEST_F(LoaderWindowTest, ARefusedWriteFailsTheNextOperationWithItsAddressAndLeavesNoAnswer) {
    startSim({"--state", "2", "--refuse-write-at", "0x00012000"});
    DTC_IO_Handle handle = open();
    loader_ops* ops = loaderOf(io, handle);
    ASSERT_NE(ops, nullptr);
    const Bytes image = pattern(0x3000, 7);
    // 0x10000 to 0x12FFF: the block that holds 0x12000 is refused, the write is answered 0.
    writeInPieces(io, ops, image, 0x10000, 512, false);
    std::uint8_t byte = 0;
    EXPECT_NE(ops->read(ops->context, &byte, 0x10000, 1), 0);
    const std::string error = io.getError();
    EXPECT_NE(error.find("the DTC refused the firmware write at 0x00010000"), std::string::npos)
        << error;
    EXPECT_NE(error.find("write refused at 0x00012000"), std::string::npos) << error;
    // No answer of the window is left for the next operation to take for its own.
    EXPECT_EQ(readBack(io, ops, 0x10000, 4), Bytes(4, 0));
    EXPECT_EQ(io.close(handle), DTC_IO_OK);

    // The edges of the refused address: a write that ends just before it, or starts just after
    // it, is taken; one that holds only that byte is not.
    struct Case {
        std::uint32_t address, length;
        bool refused;
    };
    const Case cases[] = {
        {0x11F00, 0x100, false}, {0x12001, 0x100, false}, {0x12000, 1, true}, {0x11FFF, 2, true}};
    for (const Case& c : cases) {
        DTC_IO_Handle next = open();
        loader_ops* again = loaderOf(io, next);
        ASSERT_NE(again, nullptr);
        const Bytes bytes = pattern(c.length, c.address);
        ASSERT_EQ(again->write(again->context, bytes.data(), c.address, c.length), 0);
        EXPECT_EQ(again->fill(again->context, 0x20000, 4, 0) != 0, c.refused) << c.address;
        if (!c.refused) {
            EXPECT_EQ(readBack(io, again, c.address, c.length), bytes) << c.address;
        }
        io.close(next);
    }
}

TEST_F(LoaderWindowTest, ARefusalInFlightAtTheCloseIsToldByTheClose) {
    startSim({"--state", "2", "--refuse-write-at", "0x100"});
    DTC_IO_Handle handle = open();
    loader_ops* ops = loaderOf(io, handle);
    ASSERT_NE(ops, nullptr);
    const Bytes bytes = pattern(16, 1);
    ASSERT_EQ(ops->write(ops->context, bytes.data(), 0x100, 16), 0);
    EXPECT_NE(io.close(handle), DTC_IO_OK);
    EXPECT_NE(std::string(io.getError()).find("firmware write at 0x00000100"), std::string::npos)
        << io.getError();
}

TEST_F(LoaderWindowTest, JoinedWritesLeaveTheSameMemoryAsUnjoinedOnes) {
    // Two sections with a gap, each larger than a frame, in pieces as the firmware loader writes.
    const Bytes code = pattern(200 * 1024 + 100, 3), data = pattern(70 * 1024, 5);
    const std::uint32_t codeAt = 0x80000000, dataAt = 0x80100010;
    std::vector<Bytes> images;
    std::vector<std::size_t> writeEvents;
    for (bool unjoined : {false, true}) {
        startSim({"--state", "2"});
        DTC_IO_Handle handle = open();
        loader_ops* ops = loaderOf(io, handle);
        ASSERT_NE(ops, nullptr);
        writeInPieces(io, ops, code, codeAt, 512, unjoined);
        writeInPieces(io, ops, data, dataAt, 500, unjoined);
        Bytes memory = readBack(io, ops, codeAt, code.size());
        const Bytes tail = readBack(io, ops, dataAt, data.size());
        memory.insert(memory.end(), tail.begin(), tail.end());
        images.push_back(memory);
        io.close(handle);
        writeEvents.push_back(sim().events("memory_write").size());
    }
    Bytes expected = code;
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(images[0], expected);
    EXPECT_EQ(images[1], expected);
    // Joined: whole frames of 65532 bytes and the rest of each section, one event each.
    EXPECT_EQ(writeEvents[0], 4u + 2u);
    EXPECT_EQ(writeEvents[1], (code.size() + 511) / 512 + (data.size() + 499) / 500);
}

TEST_F(LoaderWindowTest, ADtcThatGoesAwayWithWritesInFlightFailsTheNextOperation) {
    startSim({"--state", "2"});
    DTC_IO_Handle handle = open();
    loader_ops* ops = loaderOf(io, handle);
    ASSERT_NE(ops, nullptr);
    const Bytes image = pattern(1 << 20, 9);
    // Enough for a full window and more: some answers are collected while writing.
    writeInPieces(io, ops, image, 0x90000000, 512, false);
    sim().kill();
    // Writes after the end may fail at once or be taken; either way the start tells.
    for (std::uint32_t at = 0; at < image.size(); at += 65536)
        ops->write(ops->context, image.data() + at, 0x90100000 + at, 65536);
    std::uint8_t byte = 0;
    EXPECT_NE(ops->start(ops->context, 0x90000000), 0);
    const std::string error = io.getError();
    EXPECT_TRUE(error.find("closed the connection") != std::string::npos ||
                error.find("failed") != std::string::npos)
        << error;
    EXPECT_NE(ops->read(ops->context, &byte, 0x90000000, 1), 0) << "the connection stays failed";
}

}  // namespace
}  // namespace k2test
