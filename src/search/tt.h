// The transposition table (two bounds or one exact score per entry, sized by the Hash option)
// and the small PV table (best moves under the full key, walked to print the variation).
// Both use buckets of four 16-byte entries on one 64-byte cache line and share one age.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/types.h"
#include "eval/material.h"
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
// Background threads then fault a table larger than the default in, so that the searches do not
// pay for its pages; a search may start meanwhile and sees the same zeroed table.
void set_hash_size(int megabytes);
// A table of the default size or less is mapped but not faulted in, so that an engine started
// and left idle holds little memory. A new game takes its pages before it answers (a few
// milliseconds, up to a tenth of a second when the kernel must first gather huge pages), so
// that no search of the game pays for them; without a new game the first search touches them
// itself. Nothing once they are taken.
void tt_take_pages();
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
// The one walk of a bucket for a lookup: visit(e) for each entry of key's bucket that carries
// key's lock, in slot order, until a visit returns true; true when one did.
template <class Visit> inline bool tt_walk(uint64_t key, Visit&& visit) {
    TransEntry* const bucket = tt_bucket(key);
    const uint32_t lock = tt_lock(key);
    for (int i = 0; i < TT_BUCKET_SIZE; ++i)
        if (bucket[i].lock == lock && visit(bucket[i])) return true;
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

// The probes of the node kinds.

// Which extra conditions a node kind puts on a table cut-off.
enum ProbeRule : int {
    PROBE_CUT,             // search_cut
    PROBE_ALL,             // search_all
    PROBE_EXCLUDED,        // search_excluded (under its modified key)
    PROBE_CUT_CHECK,       // search_cut_check
    PROBE_ALL_CHECK,       // search_all_check
    PROBE_EXCLUDED_CHECK,  // search_excluded_check (under its modified key)
    PROBE_SHALLOW,         // search_shallow
    PROBE_BOUNDS,          // search_shallow_check, qsearch, qsearch_check: any stored bound of enough depth
};

constexpr bool probe_deep(ProbeRule r) { return r <= PROBE_EXCLUDED_CHECK; }

// Probes the bucket of key for a node of depth `depth` (quiescence passes 1: every stored
// bound serves it). Returns true with *score when an entry ends the node. hash_move gets the
// non-zero move of the matching entry with the greatest lower-bound depth (first on ties).
// Deep kinds write the hash move into the child move slot and stamp the age of the entry
// that cuts; the shallow node writes the cutting entry's move into the child move slot. A
// lower bound with no move ends a null-window node of Us only while Us has pieces (a null move
// may have made it).
template <Colour Us, ProbeRule Rule>
inline bool tt_probe(uint64_t key, int beta, int depth, int& score, Move& hash_move) {
    unsigned best_lower = 0;
    hash_move = 0;
    return tt_walk(key, [&](TransEntry& e) {
        if (tt_take_hash_move(e, best_lower, hash_move)) {
            if constexpr (probe_deep(Rule)) (bt.cur + 1)->move = e.move;
        }
        int lower, upper;
        if (e.depth_lower != 0 && int(e.depth_lower) >= depth &&
            (lower = score_from_table(e.score_lower, search_ply())) >= beta) {
            bool ok = true;
            if constexpr (Rule == PROBE_CUT || Rule == PROBE_CUT_CHECK) ok = !(e.flags & TT_LOWER_FROM_ALL);
            if constexpr (Rule == PROBE_CUT || Rule == PROBE_ALL || Rule == PROBE_EXCLUDED)
                ok = ok && ((bt.cur->eval_flags & own_pieces_flag<Us>) != 0 || e.move != 0);
            if (ok) {
                if constexpr (probe_deep(Rule)) e.age = uint8_t(tt_age);
                if constexpr (Rule == PROBE_SHALLOW) (bt.cur + 1)->move = e.move;
                score = lower;
                return true;
            }
        }
        if (e.depth_upper != 0 && int(e.depth_upper) >= depth &&
            (upper = score_from_table(e.score_upper, search_ply())) < beta) {
            bool ok = true;
            if constexpr (Rule == PROBE_ALL || Rule == PROBE_ALL_CHECK) ok = !(e.flags & TT_UPPER_FROM_CUT);
            if (ok) {
                if constexpr (probe_deep(Rule)) e.age = uint8_t(tt_age);
                score = upper;
                return true;
            }
        }
        return false;
    });
}

// Probe of PV quiescence: an exact entry ends it with its upper score whatever the window;
// otherwise any stored lower bound at or above beta, or upper bound at or below alpha.
inline bool tt_probe_pv_quiesce(uint64_t key, int alpha, int beta, int& score, Move& hash_move) {
    const int ply = search_ply();
    unsigned best_lower = 0;
    hash_move = 0;
    return tt_walk(key, [&](const TransEntry& e) {
        tt_take_hash_move(e, best_lower, hash_move);
        const int lower = score_from_table(e.score_lower, ply), upper = score_from_table(e.score_upper, ply);
        if (e.flags & TT_EXACT) { score = upper; return true; }
        if (e.depth_lower != 0 && lower >= beta) { score = lower; return true; }
        if (e.depth_upper != 0 && upper <= alpha) { score = upper; return true; }
        return false;
    });
}

// Probe of the PV node at depth: only an exact entry at least as deep ends it (its age is
// stamped and the score of its deeper bound returned). hash_move as above, also written into
// the child move slot; dmax gets the greatest bound depth of the matching entries.
inline bool tt_probe_pv(int depth, int& score, Move& hash_move, int& dmax) {
    unsigned best_lower = 0;
    hash_move = 0;
    dmax = 0;
    return tt_walk(bt.cur->key, [&](TransEntry& e) {
        if (tt_take_hash_move(e, best_lower, hash_move)) (bt.cur + 1)->move = e.move;
        const int c = e.depth_lower > e.depth_upper ? e.depth_lower : e.depth_upper;
        if (c > dmax) dmax = c;
        if (!(e.flags & TT_EXACT) || c < depth) return false;
        e.age = uint8_t(tt_age);
        score = score_from_table(e.depth_lower > e.depth_upper ? e.score_lower : e.score_upper, search_ply());
        // The PV table is what the reported variation walks: it gets this move too, since
        // the entry may come from another search thread, whose own line is not in it.
        pv_store(e.move, c, score);
        return true;
    });
}
