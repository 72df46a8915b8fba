// The keyed name table: a small hash table of named entries, used by the connection table (16
// buckets), the loader's module symbol tables (32) and the RPC service registry (8). The table
// never allocates: every entry is owned by its user, starts with a name_table_entry header that
// the table fills, and carries the user's fields behind it. Keys are (name bytes, tag), compared
// exactly. No lock: each user serialises its own table.
#pragma once

#include <cstdint>

namespace ZK_CORE {

struct name_table_entry {
    name_table_entry* next;  // next entry in the same bucket
    const char* key;         // the name's characters, kept alive by the entry's owner
    uint32_t tag;            // second part of the key
    uint32_t length;         // bytes of the name, without the terminating zero
};

constexpr uint32_t kNameTableMaxBits = 8;

struct name_table {
    uint32_t shift;  // 32 - bits
    name_table_entry* buckets[1u << kNameTableMaxBits];
};

// Walk callback codes: bit 0 unlinks the entry (the callback releases it), bit 1 stops the walk.
constexpr uint32_t kNameTableUnlink = 1;
constexpr uint32_t kNameTableStop = 2;
using name_table_callback = uint32_t (*)(name_table_entry* entry, void* argument);

// Sets up 2^bits empty buckets; answers false (and does nothing) for bits outside 1..8.
bool name_table_init(name_table* table, uint32_t bits);
// The first entry of `name` and `tag` in the name's bucket, newest first; null when none.
name_table_entry* name_table_find(const name_table* table, const char* name, uint32_t tag);
// Fills the entry's header (the key is `name` itself, not a copy) and links it at the head of its
// bucket. Does not look for an existing entry of the same key.
void name_table_insert(name_table* table, name_table_entry* entry, const char* name, uint32_t tag);
// Visits every entry, buckets in index order, each from its head; answers 0, or the first code
// with the stop bit set.
uint32_t name_table_walk(name_table* table, name_table_callback callback, void* argument);

// The bucket index of `name` in a table with `shift` = 32 - bits.
uint32_t name_table_bucket(const char* name, uint32_t shift, uint32_t* length);

}  // namespace ZK_CORE
