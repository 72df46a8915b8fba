/*
 * Checks the store that hands out record buffers: how a requested size is settled against the
 * store's limit, what a new record looks like, and how the magic value separates live records from
 * others on release.
 */
#include "logging/io_memory_factory.h"

#include <gtest/gtest.h>

using namespace ZK_CORE::DTC;

TEST(IOMemoryFactory, HandsOutLiveZeroLengthRecords) {
    IOMemoryFactory factory(0);
    IOBuffer* buffer = nullptr;
    ASSERT_EQ(factory.allocate(&buffer, 100), 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->magic, kIOBufferMagic);
    EXPECT_EQ(buffer->capacity, 100u);
    EXPECT_EQ(buffer->length, 0u);
    EXPECT_EQ(buffer->reserved[0] | buffer->reserved[1] | buffer->reserved[2], 0u);
    ASSERT_NE(buffer->data, nullptr);
    // Writes the last byte of the capacity, so a memory checker would notice a data area that is
    // too short.
    buffer->data[99] = 1;
    EXPECT_EQ(factory.release(buffer), 0);
}

TEST(IOMemoryFactory, DefaultSizeAndLimit) {
    IOMemoryFactory unlimited(0);
    IOBuffer* buffer = nullptr;
    // 0xFFFFFFFF asks for the default size: 65536 bytes without a limit, otherwise the limit
    // itself, 1024 below.
    ASSERT_EQ(unlimited.allocate(&buffer, 0xFFFFFFFFu), 0);
    EXPECT_EQ(buffer->capacity, 65536u);
    unlimited.release(buffer);

    IOMemoryFactory limited(1024);
    ASSERT_EQ(limited.allocate(&buffer, 0xFFFFFFFFu), 0);
    EXPECT_EQ(buffer->capacity, 1024u);
    limited.release(buffer);
    ASSERT_EQ(limited.allocate(&buffer, 1024), 0);
    limited.release(buffer);

    IOBuffer* untouched = reinterpret_cast<IOBuffer*>(0x1234);
    EXPECT_EQ(limited.allocate(&untouched, 1025), -2);
    EXPECT_EQ(untouched, reinterpret_cast<IOBuffer*>(0x1234)) << "*out is left as it was";
    EXPECT_EQ(limited.allocate(nullptr, 10), -2);
}

TEST(IOMemoryFactory, ReleaseRefusesRecordsThatAreNotLive) {
    IOMemoryFactory factory(0);
    EXPECT_EQ(factory.release(nullptr), -2);
    IOBuffer dead{};  // what a released record looks like: magic gone
    EXPECT_EQ(factory.release(&dead), -2);
    // A magic value that is merely non-zero is not enough.
    dead.magic = 0x70707071;
    EXPECT_EQ(factory.release(&dead), -2);
}
