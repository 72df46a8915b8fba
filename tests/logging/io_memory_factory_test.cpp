/*
 * Runs records through allocate and release to pin down size limits, the liveness check and reuse.
 * Both calls answer 0 on success and -2 on refusal. A record is live while its magic is intact;
 * release ends that and may keep the record, so a later allocate of the same size must reset its
 * fields.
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
    // The OR is zero only when all three words are zero.
    EXPECT_EQ(buffer->reserved[0] | buffer->reserved[1] | buffer->reserved[2], 0u);
    ASSERT_NE(buffer->data, nullptr);
    // Writes the last of the 100 bytes, showing that the full capacity is usable.
    buffer->data[99] = 1;
    EXPECT_EQ(factory.release(buffer), 0);
}

TEST(IOMemoryFactory, DefaultSizeAndLimit) {
    IOMemoryFactory unlimited(0);
    IOBuffer* buffer = nullptr;
    // This size asks for the default: 65536 without a limit, otherwise the limit itself, 1024
    // below.
    ASSERT_EQ(unlimited.allocate(&buffer, 0xFFFFFFFFu), 0);
    EXPECT_EQ(buffer->capacity, 65536u);
    unlimited.release(buffer);

    IOMemoryFactory limited(1024);
    ASSERT_EQ(limited.allocate(&buffer, 0xFFFFFFFFu), 0);
    EXPECT_EQ(buffer->capacity, 1024u);
    limited.release(buffer);
    ASSERT_EQ(limited.allocate(&buffer, 1024), 0);
    limited.release(buffer);

    // A marker address that is compared but never dereferenced.
    IOBuffer* untouched = reinterpret_cast<IOBuffer*>(0x1234);
    // One byte over the limit; exactly 1024 was accepted above.
    EXPECT_EQ(limited.allocate(&untouched, 1025), -2);
    EXPECT_EQ(untouched, reinterpret_cast<IOBuffer*>(0x1234)) << "*out is left as it was";
    EXPECT_EQ(limited.allocate(nullptr, 10), -2);
}

TEST(IOMemoryFactory, ReleaseRefusesRecordsThatAreNotLive) {
    IOMemoryFactory factory(0);
    EXPECT_EQ(factory.release(nullptr), -2);
    IOBuffer dead{};  // what a released record looks like: magic gone
    EXPECT_EQ(factory.release(&dead), -2);
    dead.magic = 0x70707071;
    EXPECT_EQ(factory.release(&dead), -2);
}

// A released record is kept for the next allocation of its size; it must come back as a fresh
// one, and a record released twice must never be handed out twice.
TEST(IOMemoryFactory, KeptRecordComesBackFreshAndOnlyOnce) {
    IOMemoryFactory factory(0);
    IOBuffer* first = nullptr;
    ASSERT_EQ(factory.allocate(&first, 1024), 0);
    // Dirties the fields so that stale values would show after reuse.
    first->length = 77;
    first->reserved[1] = 5;
    ASSERT_EQ(factory.release(first), 0);
    EXPECT_EQ(factory.release(first), -2) << "a released record is not live";

    IOBuffer* again = nullptr;
    ASSERT_EQ(factory.allocate(&again, 1024), 0);
    EXPECT_EQ(again->magic, kIOBufferMagic);
    EXPECT_EQ(again->capacity, 1024u);
    EXPECT_EQ(again->length, 0u);
    EXPECT_EQ(again->reserved[0] | again->reserved[1] | again->reserved[2], 0u);
    IOBuffer* other = nullptr;
    ASSERT_EQ(factory.allocate(&other, 1024), 0);
    EXPECT_NE(other, again) << "the double release must not have kept the record twice";

    // Puts a 1024-byte record back, so the 16-byte request has a wrong-sized one to pass over.
    ASSERT_EQ(factory.release(again), 0);
    IOBuffer* smaller = nullptr;
    ASSERT_EQ(factory.allocate(&smaller, 16), 0);
    EXPECT_EQ(smaller->capacity, 16u) << "a kept record of another size is not handed out";
    smaller->data[15] = 1;
    factory.release(smaller);
    factory.release(other);
}
