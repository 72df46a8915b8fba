/*
 * Chains caller-owned entries in buckets chosen by a hash of the name. Insert and find take bucket
 * and length from the same hash pass, so an entry can be found only while the table keeps the
 * shift it was inserted under. Everything but the hash relies on name_table_init having run,
 * because the shift and the bucket heads are used unchecked.
 */
#include "utilities/name_table.h"

#include <cstring>

namespace ZK_CORE {

uint32_t name_table_bucket(const char* name, uint32_t shift, uint32_t* length) {
    uint32_t hash = 0;
    uint32_t count = 0;
    for (const char* c = name; *c; ++c, ++count) {
        // Each byte counts as a signed value, sign-extended.
        hash =
            (hash << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
    }
    if (length) *length = count;
    // The index is the top bits of the wrapped product: a shift of 28 leaves four bits, 0 to 15.
    // An empty name hashes to 0 and lands in bucket 0.
    return (hash * 0x4E67C98Cu) >> shift;
}

bool name_table_init(name_table* table, uint32_t bits) {
    if (!table || bits < 1 || bits > kNameTableMaxBits) return false;
    table->shift = 32 - bits;
    std::memset(table->buckets, 0, sizeof table->buckets);
    return true;
}

name_table_entry* name_table_find(const name_table* table, const char* name, uint32_t tag) {
    uint32_t length = 0;
    const uint32_t bucket = name_table_bucket(name, table->shift, &length);
    for (name_table_entry* entry = table->buckets[bucket]; entry; entry = entry->next) {
        // Equal lengths are required first, so memcmp stays inside both names.
        if (entry->length == length && entry->tag == tag &&
            std::memcmp(entry->key, name, length) == 0) {
            return entry;
        }
    }
    return nullptr;
}

void name_table_insert(name_table* table, name_table_entry* entry, const char* name, uint32_t tag) {
    uint32_t length = 0;
    const uint32_t bucket = name_table_bucket(name, table->shift, &length);
    entry->key = name;
    entry->tag = tag;
    entry->length = length;
    entry->next = table->buckets[bucket];
    table->buckets[bucket] = entry;
}

uint32_t name_table_walk(name_table* table, name_table_callback callback, void* argument) {
    const uint32_t buckets = 1u << (32 - table->shift);
    for (uint32_t index = 0; index < buckets; ++index) {
        name_table_entry** link = &table->buckets[index];
        while (name_table_entry* entry = *link) {
            // Read before the callback, which may release the entry it unlinks.
            name_table_entry* successor = entry->next;
            const uint32_t code = callback(entry, argument);
            // After an unlink the link stays put, since it now leads to the successor. A code of 3
            // unlinks and then stops.
            if (code & kNameTableUnlink) {
                *link = successor;
            } else {
                link = &entry->next;
            }
            if (code & kNameTableStop) return code;
        }
    }
    return 0;
}

}  // namespace ZK_CORE
