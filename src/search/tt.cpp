#include "search/tt.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#define VELKARO_TT_MMAP 1
#endif

namespace {

// Used only when not even a 1 MB table can be had, so that the engine always has a table.
alignas(64) TransEntry emergency_table[4096];
uint64_t emergency_written[4096 / 256];
size_t mapped_bytes = 0;  // size of the mapping (table and written bits), 0 for none or the emergency table

// One bit per bucket, set by the stores: a clear zeroes only the buckets they wrote, so a table
// fresh from the system is never written over with zeroes and a short search costs a short clear.
uint64_t* written = nullptr;  // tt_entries / 256 words, after the table in the same block

void release_table() {
    if (trans_table && mapped_bytes) {
#ifdef VELKARO_TT_MMAP
        munmap(trans_table, mapped_bytes);
#else
        std::free(trans_table);
#endif
    }
    trans_table = nullptr;
    written = nullptr;
    mapped_bytes = 0;
}

// A zeroed, 64-byte aligned block, or nullptr.
TransEntry* allocate_zeroed(size_t bytes) {
#ifdef VELKARO_TT_MMAP
    // Fresh anonymous pages read as zero, and pages the search never touches cost nothing.
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return static_cast<TransEntry*>(p);
#else
    void* p = std::aligned_alloc(64, bytes);
    if (p) std::memset(p, 0, bytes);
    return static_cast<TransEntry*>(p);
#endif
}

// Bytes of the written bits of a table of `entries`.
constexpr size_t written_bytes(uint64_t entries) { return entries / 256 * sizeof(uint64_t); }

// key's bucket, marked as written for the next clear. While helper threads store too, the bit
// is set by an atomic OR, since a mark lost to another thread's store of the same word would
// leave its bucket uncleared, and only when it is not set yet.
inline TransEntry* written_bucket(uint64_t key) {
    const uint32_t index = uint32_t(key) & tt_mask;
    const uint64_t bit = uint64_t(1) << ((index >> 2) & 63);
    uint64_t& word = written[index >> 8];
    if (!tt_shared) {
        word |= bit;
    } else {
        std::atomic_ref<uint64_t> shared(word);
        if (!(shared.load(std::memory_order_relaxed) & bit)) shared.fetch_or(bit, std::memory_order_relaxed);
    }
    return trans_table + index;
}

void zero_table() {
#if defined(VELKARO_TT_MMAP) && defined(__linux__)
    // Dropping the pages of a private anonymous mapping makes them read as zero again,
    // without touching every page. Only for very large tables: otherwise the first search
    // of a game would pay for faulting the pages back in on its own clock.
    if (mapped_bytes > (size_t(1) << 30) && madvise(trans_table, mapped_bytes, MADV_DONTNEED) == 0) return;
#endif
    const uint64_t words = tt_entries / 256;
    for (uint64_t w = 0; w < words; ++w) {
        uint64_t bits = written[w];
        if (!bits) continue;
        written[w] = 0;
        TransEntry* const first = trans_table + w * 256;
        while (bits) std::memset(first + 4 * pop_lsb(bits), 0, TT_BUCKET_SIZE * sizeof(TransEntry));
    }
}

// Replacement value: the slot written in the previous search ranks highest, one written in
// this search lowest; among equals the shallower slot goes first.
inline unsigned replace_value(unsigned age, unsigned depth) {
    return ((age - tt_age) & 255) * 256 + 256 - depth;
}
inline unsigned deeper(const TransEntry& e) {
    return e.depth_upper > e.depth_lower ? e.depth_upper : e.depth_lower;
}

// The four in-place rules of the bound stores.
enum BoundStore { LOWER, LOWER_ALL, UPPER, UPPER_CUT };

template <BoundStore Kind>
inline bool updates_in_place(const TransEntry& e, unsigned depth) {
    if constexpr (Kind == LOWER) return !(e.flags & TT_EXACT) && e.depth_lower <= depth;
    if constexpr (Kind == LOWER_ALL)
        return (e.depth_lower == 0 || (e.flags & TT_LOWER_FROM_ALL)) && e.depth_lower <= depth;
    if constexpr (Kind == UPPER) return !(e.flags & TT_EXACT) && e.depth_upper <= depth;
    if constexpr (Kind == UPPER_CUT)
        return (e.depth_upper == 0 || (e.flags & TT_UPPER_FROM_CUT)) && e.depth_upper <= depth;
    return false;
}

template <BoundStore Kind>
void store_bound(uint64_t key, Move move, int depth, int score) {
    constexpr bool lower = Kind == LOWER || Kind == LOWER_ALL;
    constexpr uint8_t marker = Kind == LOWER_ALL ? TT_LOWER_FROM_ALL : Kind == UPPER_CUT ? TT_UPPER_FROM_CUT : 0;
    const uint32_t lock = tt_lock(key);
    const unsigned d = unsigned(depth) & 255;
    const uint16_t m = uint16_t(move & 0x7FFF);
    TransEntry* bucket = written_bucket(key);
    TransEntry* victim = bucket;
    unsigned best = 0;
    for (int i = 0; i < TT_BUCKET_SIZE; ++i) {
        TransEntry& e = bucket[i];
        if (e.lock == lock && updates_in_place<Kind>(e, d)) {
            if constexpr (lower) {
                e.depth_lower = uint8_t(d), e.move = m, e.score_lower = int16_t(score);
                // A plain store clears the all-node marker; the all-node store sets it.
                e.flags = uint8_t((marker ? e.flags : (e.flags & ~TT_LOWER_FROM_ALL)) | TT_LOWER | marker);
            } else {
                e.depth_upper = uint8_t(d), e.score_upper = int16_t(score);
                e.flags = uint8_t((marker ? e.flags : (e.flags & ~TT_UPPER_FROM_CUT)) | TT_UPPER | marker);
            }
            e.age = uint8_t(tt_age);
            return;
        }
        unsigned v = replace_value(e.age, deeper(e));
        if (v > best) best = v, victim = &e;
    }
    TransEntry& e = *victim;
    e.lock = lock;
    e.age = uint8_t(tt_age);
    if constexpr (lower) {
        e.depth_lower = uint8_t(d), e.move = m, e.score_lower = int16_t(score);
        e.depth_upper = 0, e.score_upper = 0;
        e.flags = uint8_t(TT_LOWER | marker);
    } else {
        e.depth_upper = uint8_t(d), e.score_upper = int16_t(score);
        e.depth_lower = 0, e.move = 0, e.score_lower = 0;
        e.flags = uint8_t(TT_UPPER | marker);
    }
}

}  // namespace

void set_hash_size(int megabytes) {
    uint64_t mb = megabytes < 1 ? 1 : uint64_t(megabytes);
    uint64_t entries = tt_entries_for(mb);
    release_table();
    // Halve the request until the memory can be had.
    while (entries >= tt_entries_for(1)) {
        const size_t bytes = entries * sizeof(TransEntry) + written_bytes(entries);
        if (TransEntry* t = allocate_zeroed(bytes)) {
            trans_table = t;
            written = reinterpret_cast<uint64_t*>(t + entries);
            mapped_bytes = bytes;
            break;
        }
        entries /= 2;
    }
    if (!trans_table) {
        entries = sizeof emergency_table / sizeof(TransEntry);
        trans_table = emergency_table;
        written = emergency_written;
        std::memset(emergency_table, 0, sizeof emergency_table);
        std::memset(emergency_written, 0, sizeof emergency_written);
    }
    tt_entries = entries;
    tt_mask = entries - TT_BUCKET_SIZE;
    std::memset(st.pv_table, 0, PV_ENTRIES * sizeof(PvEntry));
    tt_age = 0;
}

void tt_clear() {
    if (trans_table) zero_table();
    std::memset(st.pv_table, 0, PV_ENTRIES * sizeof(PvEntry));
    tt_age = 0;
}

int tt_hashfull() {
    const uint64_t sample = tt_entries < 1000 ? tt_entries : 1000;
    uint64_t used = 0;
    for (uint64_t i = 0; i < sample; ++i) used += trans_table[i].flags != 0 && trans_table[i].age == tt_age;
    return sample ? int(used * 1000 / sample) : 0;
}

Move tt_hash_move(uint64_t key) {
    const TransEntry* bucket = tt_bucket(key);
    const uint32_t lock = tt_lock(key);
    unsigned best_lower = 0;
    Move m = 0;
    for (int i = 0; i < TT_BUCKET_SIZE; ++i)
        if (bucket[i].lock == lock) tt_take_hash_move(bucket[i], best_lower, m);
    return m;
}

RootEntry tt_root_entry(uint64_t key) {
    const TransEntry* bucket = tt_bucket(key);
    const uint32_t lock = tt_lock(key);
    unsigned hash_depth = 0;
    RootEntry r;
    for (int i = 0; i < TT_BUCKET_SIZE; ++i) {
        const TransEntry& e = bucket[i];
        if (e.lock != lock) continue;
        if (e.flags & TT_EXACT) {
            r.exact_move = e.move;
            r.exact_score = e.score_upper;
            r.exact_depth = e.depth_lower;
        }
        tt_take_hash_move(e, hash_depth, r.hash_move);
    }
    return r;
}

const PvEntry* pv_find(uint64_t key) { return pv_find(st.pv_table, key); }

const PvEntry* pv_find(const PvEntry* pv_table, uint64_t key) {
    const PvEntry* bucket = pv_table + (key & PV_MASK);
    for (int i = 0; i < TT_BUCKET_SIZE; ++i)
        if (bucket[i].key == key) return &bucket[i];
    return nullptr;
}

void tt_store_lower(uint64_t key, Move move, int depth, int score) { store_bound<LOWER>(key, move, depth, score); }
void tt_store_lower_all(Move move, int depth, int score) { store_bound<LOWER_ALL>(bt.cur->key, move, depth, score); }
void tt_store_upper(uint64_t key, int depth, int score) { store_bound<UPPER>(key, 0, depth, score); }
void tt_store_upper_cut(int depth, int score) { store_bound<UPPER_CUT>(bt.cur->key, 0, depth, score); }

void tt_store_exact(Move move, int depth, int score) {
    pv_store(move, depth, score);
    const uint64_t key = bt.cur->key;
    const uint32_t lock = tt_lock(key);
    const unsigned d = unsigned(depth) & 255;
    TransEntry* bucket = written_bucket(key);
    TransEntry* victim = bucket;
    unsigned best = 0;
    for (int i = 0; i < TT_BUCKET_SIZE; ++i) {
        TransEntry& e = bucket[i];
        if (e.lock == lock && deeper(e) <= d) {
            // Later slots of the same position that this result supersedes are emptied; their
            // age makes them rank as 128 searches old.
            for (int j = i + 1; j < TT_BUCKET_SIZE; ++j) {
                TransEntry& later = bucket[j];
                if (later.lock == lock && deeper(later) <= d) {
                    std::memset(&later, 0, sizeof later);
                    later.age = uint8_t(tt_age ^ 128);
                }
            }
            victim = &e;
            break;
        }
        unsigned v = replace_value(e.age, deeper(e));
        if (v > best) best = v, victim = &e;
    }
    TransEntry& e = *victim;
    e.lock = lock;
    e.flags = TT_EXACT;
    e.age = uint8_t(tt_age);
    e.depth_upper = e.depth_lower = uint8_t(d);
    e.move = uint16_t(move & 0x7FFF);
    e.score_lower = e.score_upper = int16_t(score);
}

void pv_store(Move move, int depth, int score) {
    const uint64_t key = bt.cur->key;
    PvEntry* bucket = pv_bucket(key);
    PvEntry* victim = bucket;
    unsigned best = 0;
    for (int i = 0; i < TT_BUCKET_SIZE; ++i) {
        PvEntry& e = bucket[i];
        if (e.key == key) {
            victim = &e;
            break;
        }
        unsigned v = replace_value(e.age, e.depth);
        if (v > best) best = v, victim = &e;
    }
    victim->key = key;
    victim->depth = uint8_t(depth);
    victim->move = uint16_t(move & 0x7FFF);
    victim->score = score;
    victim->age = uint8_t(tt_age);
}
