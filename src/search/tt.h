// The transposition table (two bounds or one exact score per entry, sized by the Hash option)
// and the small PV table (best moves under the full key, walked to print the variation).
// Both use buckets of four 16-byte entries on one 64-byte cache line and share one age.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/types.h"
#include "search/thread_state.h"

// Flag bits of TransEntry::flags.
constexpr uint8_t TT_LOWER = 1;           // depth_lower, move and score_lower hold a lower bound
constexpr uint8_t TT_UPPER = 2;           // depth_upper and score_upper hold an upper bound
constexpr uint8_t TT_UPPER_FROM_CUT = 4;  // the upper bound came from a cut node that failed low
constexpr uint8_t TT_LOWER_FROM_ALL = 8;  // the lower bound came from an all node that failed high
constexpr uint8_t TT_EXACT = 16;          // both depths and both scores hold one exact result

struct TransEntry {
    uint32_t lock;        // upper 32 bits of the key
    uint8_t flags;
    uint8_t age;          // tt_age when last written or confirmed by a cut-off
    uint8_t depth_upper;  // half plies; 0 = no upper bound
    uint8_t depth_lower;  // half plies; 0 = no lower bound
    uint16_t move;        // low 15 bits of the move that came with the lower or exact score
    int16_t score_lower;
    uint16_t reserved;    // never written
    int16_t score_upper;
};
static_assert(sizeof(TransEntry) == 16);


constexpr int TT_BUCKET_SIZE = 4;

// Entries of a table of `megabytes` (rounded down to a power of two), 65,536 per megabyte.
constexpr uint64_t tt_entries_for(uint64_t megabytes) {
    uint64_t p = 1;
    while (p * 2 <= megabytes) p *= 2;
    return megabytes == 0 ? 0 : (p << 20) / sizeof(TransEntry);
}

inline TransEntry* trans_table = nullptr;  // tt_entries entries, 64-byte aligned
inline uint64_t tt_entries = 0;
inline uint64_t tt_mask = 0;               // tt_entries - 4: index of a bucket's first entry
inline unsigned tt_age = 0;                // 0..255
inline bool tt_shared = false;             // helper search threads store too (set while idle)

// (Re)allocates the table for `megabytes` (rounded down to a power of two) as fresh memory
// that reads as zero, zeroes the calling thread's PV table and the age. When that much memory
// cannot be had, the largest smaller power of two that can is used instead, so the engine
// always has a working table.
// Background threads then fault the new table's pages in, so that the searches do not pay for
// them; a search may start meanwhile and sees the same zeroed table.
void set_hash_size(int megabytes);
// Waits for the faulting to end when the table is larger than the default 64 MB, so that the
// next search finds its pages ready (readyok waits here); returns at once for smaller tables.
void tt_await_pages();
// Stops the faulting and joins its threads (the program is about to end).
void tt_stop_faulting();
// Zeroes the transposition table, the calling thread's PV table and the age (a new game),
// keeping its memory. The stores below are the table's only writers of new entries; they mark
// what they write (their bucket with one search thread, their page while helpers store too),
// and only what is marked is zeroed, by several threads for a large table.
void tt_clear();
// The age of the next search: +1, wrapping from 255 to 0.
inline void tt_new_age() { tt_age = (tt_age + 1) & 255; }

// Per mille of the table that this search has written, from a sample: of its first 1000
// entries (all of them in a smaller table), those holding a bound stored or confirmed at the
// current age.
int tt_hashfull();

// Mate scores count plies from the root, but an entry serves its position at whatever ply it
// is reached again, in this search or a later one. The tables keep a mate score as the
// distance from the entry's own position and give it back as a distance from the root at the
// ply that reads it. Other scores are kept as they are.
inline int score_to_table(int score, int ply) {
    if (score >= SCORE_MATE_ZONE) return score + ply;
    if (score <= -SCORE_MATE_ZONE) return score - ply;
    return score;
}
// A bound read nearer the root than it was written may reach past the mate bounds (only a
// bound that no mate backs does): it is cut back to them, which leaves it a true bound.
inline int score_from_table(int stored, int ply) {
    if (stored >= SCORE_MATE_ZONE) return stored - ply < SCORE_MATE ? stored - ply : SCORE_MATE;
    if (stored <= -SCORE_MATE_ZONE) return stored + ply > -SCORE_MATE ? stored + ply : -SCORE_MATE;
    return stored;
}

// The four entries of key's bucket, and the PV bucket.
inline TransEntry* tt_bucket(uint64_t key) { return trans_table + (uint32_t(key) & tt_mask); }
inline PvEntry* pv_bucket(uint64_t key) { return st.pv_table + (key & PV_MASK); }
inline uint32_t tt_lock(uint64_t key) { return uint32_t(key >> 32); }

// Asks the processor to start loading key's bucket; no other effect.
inline void tt_prefetch(uint64_t key) { __builtin_prefetch(tt_bucket(key)); }

// The hash-move rule of a bucket walk, for an entry e that carries the key's lock: the move
// of the entry with the greatest depth_lower so far is kept in hash_move (first on ties; a
// depth_lower of 0 never supplies it). True when e supplied it.
inline bool tt_take_hash_move(const TransEntry& e, unsigned& best_lower, Move& hash_move) {
    if (e.move != 0 && e.depth_lower > best_lower) {
        best_lower = e.depth_lower;
        hash_move = e.move;
        return true;
    }
    return false;
}
// The move for ordering: key's hash move by the rule above, 0 when none.
Move tt_hash_move(uint64_t key);
// What the root driver reads from the root's bucket: the move, upper score (as read at the
// root) and lower depth of the last exact slot, and the hash move by the rule above (0 when absent).
struct RootEntry {
    Move exact_move = 0;
    int exact_score = 0;
    int exact_depth = 0;
    Move hash_move = 0;
};
RootEntry tt_root_entry(uint64_t key);
// The move of key's exact entry whose score, read at ply, is score; 0 when there is none.
Move tt_exact_move(uint64_t key, int score, int ply);
// The first PV slot holding key, or nullptr.
// The first PV slot holding key, or nullptr: in the calling thread's PV table, or in the given
// one (another thread's, once it has left its search).
const PvEntry* pv_find(uint64_t key);
const PvEntry* pv_find(const PvEntry* pv_table, uint64_t key);

// The stores, made at the node whose result they hold (scores from the root as the search has
// them; the entry keeps mates from its own position). Depths are half plies (8 bits), scores
// 16 bits (PV table 32); moves keep their low 15 bits. The forms without a key use the current
// record's key.
void tt_store_lower(uint64_t key, Move move, int depth, int score);
void tt_store_lower_all(Move move, int depth, int score);
void tt_store_upper(uint64_t key, int depth, int score);
void tt_store_upper_cut(int depth, int score);
void tt_store_exact(Move move, int depth, int score);
void pv_store(Move move, int depth, int score);
