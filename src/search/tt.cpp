#include "search/tt.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "search/tt_memory.h"

namespace {

constexpr size_t MB = size_t(1) << 20;
constexpr uint64_t ENTRIES_PER_PAGE = 256;  // one 4 KB page of the table, one word of written bits

// Used only when not even a 1 MB table can be had, so that the engine always has a table.
alignas(64) TransEntry emergency_table[4096];
uint64_t emergency_written[4096 / ENTRIES_PER_PAGE];
uint64_t emergency_written_pages[1];
size_t mapped_bytes = 0;  // size of the mapping (table and written bits), 0 for none or the emergency table
bool pages_untaken = false;  // a table of the default size or less, mapped but not yet faulted in

// What the stores have written, so that a clear zeroes only that: a table fresh from the system
// is never written over with zeroes, and a short search costs a short clear.
// With one search thread each store sets its bucket's bit in `written` (one word per page).
// While helper threads store too, a shared bit per bucket would be a cache line the threads take
// from each other at every store, so each store sets its page's bit in `written_pages` instead:
// those bits are all set early in a search, after which the threads only read them.
uint64_t* written = nullptr;        // tt_entries / 256 words, after the table in the same block
uint64_t* written_pages = nullptr;  // one bit per word of `written`, after it

// Words of the page bits of a table of `entries`.
constexpr uint64_t page_words(uint64_t entries) { return (entries / ENTRIES_PER_PAGE + 63) / 64; }
// Bytes of both kinds of written bits of a table of `entries`.
constexpr size_t written_bytes(uint64_t entries) {
    return (entries / ENTRIES_PER_PAGE + page_words(entries)) * sizeof(uint64_t);
}

void release_table() {
    if (trans_table && mapped_bytes) release_zeroed(trans_table, mapped_bytes);
    trans_table = nullptr;
    written = nullptr;
    written_pages = nullptr;
    mapped_bytes = 0;
}

// key's bucket, marked as written for the next clear: by its own bit with one search thread,
// by its page's bit while helper threads store too. The page bit is set by an atomic OR, since
// a mark lost to another thread's store of the same word would leave its page uncleared, and
// only when it is not set yet, so that a set bit's cache line is only ever read.
inline TransEntry* written_bucket(uint64_t key) {
    const uint32_t index = uint32_t(key) & tt_mask;
    const uint32_t page = index / ENTRIES_PER_PAGE;
    if (!tt_shared) {
        written[page] |= uint64_t(1) << ((index >> 2) & 63);
    } else {
        std::atomic_ref<uint64_t> word(written_pages[page / 64]);
        const uint64_t bit = uint64_t(1) << (page & 63);
        if (!(word.load(std::memory_order_relaxed) & bit)) word.fetch_or(bit, std::memory_order_relaxed);
    }
    return trans_table + index;
}

// Zeroes what the stores marked in pages [first, last): whole pages marked while the table was
// shared, single buckets otherwise, and the marks themselves. The pages stay mapped.
void zero_pages(uint64_t first, uint64_t last) {
    for (uint64_t page = first; page < last; ++page) {
        uint64_t& pages = written_pages[page / 64];
        const uint64_t page_bit = uint64_t(1) << (page & 63);
        TransEntry* const entries = trans_table + page * ENTRIES_PER_PAGE;
        if (pages & page_bit) {
            std::memset(entries, 0, ENTRIES_PER_PAGE * sizeof(TransEntry));
            pages &= ~page_bit;
        } else {
            uint64_t bits = written[page];
            while (bits) std::memset(entries + 4 * pop_lsb(bits), 0, TT_BUCKET_SIZE * sizeof(TransEntry));
        }
        written[page] = 0;
    }
}

void zero_table() {
    const uint64_t pages = tt_entries / ENTRIES_PER_PAGE;
    // A large table may be nearly all marked after a game: spread its clear over threads, in
    // ranges of whole words of page bits, so that no two threads write one word.
    const unsigned n = worker_count(pages * 4096);
    if (n == 1) return zero_pages(0, pages);
    const uint64_t share = (pages / n + 63) & ~uint64_t(63);
    run_spread(n, [=](unsigned i) { zero_pages(std::min(pages, i * share), std::min(pages, (i + 1) * share)); });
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
    score = score_to_table(score, search_ply());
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
        if (TransEntry* t = static_cast<TransEntry*>(allocate_zeroed(bytes))) {
            trans_table = t;
            written = reinterpret_cast<uint64_t*>(t + entries);
            written_pages = written + entries / ENTRIES_PER_PAGE;
            mapped_bytes = bytes;
            break;
        }
        entries /= 2;
    }
    if (!trans_table) {
        entries = sizeof emergency_table / sizeof(TransEntry);
        trans_table = emergency_table;
        written = emergency_written;
        written_pages = emergency_written_pages;
        std::memset(emergency_table, 0, sizeof emergency_table);
        std::memset(emergency_written, 0, sizeof emergency_written);
        std::memset(emergency_written_pages, 0, sizeof emergency_written_pages);
    }
    tt_entries = entries;
    tt_mask = entries - TT_BUCKET_SIZE;
    std::memset(st.pv_table, 0, PV_ENTRIES * sizeof(PvEntry));
    tt_age = 0;
    // Up to the default size the pages wait for a game (tt_take_pages); a larger table, which
    // the user asked for, is faulted in behind at once.
    pages_untaken = mapped_bytes && mapped_bytes <= 64 * MB + written_bytes(tt_entries);
    if (mapped_bytes && !pages_untaken) start_faulting(trans_table, tt_entries * sizeof(TransEntry), mapped_bytes);
}

void tt_take_pages() {
    if (!pages_untaken) return;
    pages_untaken = false;
    fault_in_now(trans_table, mapped_bytes);
}

void tt_await_pages() {
    // Up to the default size the faulting takes a few milliseconds and the search may overlap it.
    if (tt_entries * sizeof(TransEntry) > 64 * MB) finish_faulting(false);
}

void tt_stop_faulting() { finish_faulting(true); }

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
    unsigned best_lower = 0;
    Move m = 0;
    tt_walk(key, [&](const TransEntry& e) { return tt_take_hash_move(e, best_lower, m), false; });
    return m;
}

RootEntry tt_root_entry(uint64_t key) {
    unsigned hash_depth = 0;
    RootEntry r;
    tt_walk(key, [&](const TransEntry& e) {
        if (e.flags & TT_EXACT) {
            r.exact_move = e.move;
            r.exact_score = score_from_table(e.score_upper, search_ply());
            r.exact_depth = e.depth_lower;
        }
        tt_take_hash_move(e, hash_depth, r.hash_move);
        return false;
    });
    return r;
}

Move tt_exact_move(uint64_t key, int score, int ply) {
    Move m = 0;
    tt_walk(key, [&](const TransEntry& e) {
        if (!(e.flags & TT_EXACT) || score_from_table(e.score_upper, ply) != score) return false;
        m = e.move;
        return true;
    });
    return m;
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
    score = score_to_table(score, search_ply());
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
    victim->score = score_to_table(score, search_ply());
    victim->age = uint8_t(tt_age);
}
