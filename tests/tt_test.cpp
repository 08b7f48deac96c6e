// Transposition and PV tables: sizing, entry layout, the replacement rule and the in-place
// rules of every store.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "engine_process.h"
#include "eval/pawns.h"
#include "search/tt.h"

namespace {

// A key whose bucket starts at entry 4 * bucket and whose lock is `lock`.
constexpr uint64_t key_of(uint32_t lock, uint32_t bucket) { return (uint64_t(lock) << 32) | (bucket * 4u); }

class TransTable : public testing::Test {
protected:
    void SetUp() override {
        set_hash_size(4);
        saved_key = bt.cur->key;
    }
    void TearDown() override {
        bt.cur->key = saved_key;
        set_hash_size(64);
    }
    // Writes a slot by hand.
    static void put(TransEntry& e, uint32_t lock, uint8_t flags, unsigned age, unsigned du, unsigned dl) {
        e = TransEntry{};
        e.lock = lock, e.flags = flags, e.age = uint8_t(age), e.depth_upper = uint8_t(du), e.depth_lower = uint8_t(dl);
    }
    // Makes key the current record's (the keyless stores use it) and returns its bucket.
    static TransEntry* make_current(uint64_t key) {
        bt.cur->key = key;
        return tt_bucket(key);
    }
    static bool is_zero(const TransEntry& e) {
        static const TransEntry zero{};
        return std::memcmp(&e, &zero, sizeof e) == 0;
    }
    uint64_t saved_key = 0;
};

TEST(TransTableLayout, EntriesAreSixteenBytesInFieldOrder) {
    EXPECT_EQ(offsetof(TransEntry, lock), 0u);
    EXPECT_EQ(offsetof(TransEntry, flags), 4u);
    EXPECT_EQ(offsetof(TransEntry, age), 5u);
    EXPECT_EQ(offsetof(TransEntry, depth_upper), 6u);
    EXPECT_EQ(offsetof(TransEntry, depth_lower), 7u);
    EXPECT_EQ(offsetof(TransEntry, move), 8u);
    EXPECT_EQ(offsetof(TransEntry, score_lower), 10u);
    EXPECT_EQ(offsetof(TransEntry, reserved), 12u);
    EXPECT_EQ(offsetof(TransEntry, score_upper), 14u);
    EXPECT_EQ(offsetof(PvEntry, key), 0u);
    EXPECT_EQ(offsetof(PvEntry, score), 8u);
    EXPECT_EQ(offsetof(PvEntry, move), 12u);
    EXPECT_EQ(offsetof(PvEntry, depth), 14u);
    EXPECT_EQ(offsetof(PvEntry, age), 15u);
    EXPECT_EQ(PV_ENTRIES * sizeof(PvEntry), 65536u * 16u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(st.pv_table) % 64, 0u);
}

TEST(TransTableSize, RoundsDownToAPowerOfTwo) {
    struct Row { int mb; uint64_t entries; };
    const Row rows[] = {{4, 262144}, {5, 262144}, {64, 4194304}, {100, 4194304}, {128, 8388608}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mb);
        tt_age = 9;
        st.pv_table[77].key = 1;
        set_hash_size(r.mb);
        EXPECT_EQ(tt_entries, r.entries);
        EXPECT_EQ(tt_mask, r.entries - 4);
        EXPECT_EQ(tt_age, 0u);
        EXPECT_EQ(st.pv_table[77].key, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(trans_table) % 64, 0u);
        // Fresh and zero at both ends.
        EXPECT_EQ(trans_table[0].lock | trans_table[r.entries - 1].lock, 0u);
    }
    EXPECT_EQ(tt_mask, 8388604u);
    // The largest size is computed here, not allocated.
    EXPECT_EQ(tt_entries_for(16384), uint64_t(1) << 30);
    EXPECT_EQ(tt_entries_for(16384) - 4, 1073741820u);
    EXPECT_EQ(tt_entries_for(4) - 4, 262140u);
    set_hash_size(64);
}

// Without the memory for the whole request the table falls back to a smaller power of two
// and keeps working.
TEST(TransTableSize, FailedAllocationFallsBackToASmallerTable) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address-space limits do not mix with the address sanitizer";
#else
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    if (pages == 0) GTEST_SKIP() << "no /proc/self/statm";
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    set_hash_size(4);
    // Room for about 200 MB more than what the process maps now.
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (200u << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    set_hash_size(16384);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
    EXPECT_LT(tt_entries, uint64_t(1) << 30);
    EXPECT_GE(tt_entries, tt_entries_for(64));
    EXPECT_EQ(tt_mask, tt_entries - 4);
    bt.cur->key = 0x123456789ABCDEFull;
    tt_store_lower(bt.cur->key, 0x1234, 6, 77);
    EXPECT_EQ(tt_hash_move(bt.cur->key), 0x1234);
    set_hash_size(64);
    EXPECT_EQ(tt_entries, tt_entries_for(64));
#endif
}

TEST_F(TransTable, AgeWrapsAfter256Searches) {
    tt_age = 0;
    tt_new_age();
    EXPECT_EQ(tt_age, 1u);
    for (int i = 1; i < 256; ++i) tt_new_age();
    EXPECT_EQ(tt_age, 0u);
}

// Every store into an empty bucket with tt_age 1: all four slots rank 65,536, slot 0 wins.
TEST_F(TransTable, FirstStoreIntoAnEmptyBucketTakesSlotZero) {
    struct Row { const char* name; int store; uint8_t flags; };
    const Row rows[] = {
        {"lower", 0, TT_LOWER}, {"lower_all", 1, TT_LOWER | TT_LOWER_FROM_ALL},
        {"upper", 2, TT_UPPER}, {"upper_cut", 3, TT_UPPER | TT_UPPER_FROM_CUT}, {"exact", 4, TT_EXACT},
    };
    uint32_t b = 100;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        tt_age = 1;
        const uint64_t key = key_of(0xABCD0000u + b, b);
        bt.cur->key = key;
        switch (r.store) {
        case 0: tt_store_lower(key, 0x8000 | 0x0123, 12, -345); break;
        case 1: tt_store_lower_all(0x0123, 12, -345); break;
        case 2: tt_store_upper(key, 12, -345); break;
        case 3: tt_store_upper_cut(12, -345); break;
        case 4: tt_store_exact(0x0123, 12, -345); break;
        }
        const TransEntry* e = tt_bucket(key);
        EXPECT_EQ(e, trans_table + b * 4);
        EXPECT_EQ(e[0].lock, 0xABCD0000u + b);
        EXPECT_EQ(e[0].flags, r.flags);
        EXPECT_EQ(e[0].age, 1);
        EXPECT_EQ(e[0].reserved, 0);
        const bool lower = r.store <= 1 || r.store == 4, upper = r.store >= 2;
        EXPECT_EQ(e[0].depth_lower, lower ? 12 : 0);
        EXPECT_EQ(e[0].score_lower, lower ? -345 : 0);
        EXPECT_EQ(e[0].move, lower ? 0x0123 : 0);  // the move keeps its low 15 bits
        EXPECT_EQ(e[0].depth_upper, upper ? 12 : 0);
        EXPECT_EQ(e[0].score_upper, upper ? -345 : 0);
        for (int i = 1; i < 4; ++i) EXPECT_TRUE(is_zero(e[i])) << i;
        ++b;
    }
}

// hashfull counts the sampled entries (the first 1000) written at the current age, whatever
// the store, and nothing outside the sample, left from an earlier search, or erased.
TEST_F(TransTable, HashfullIsTheCurrentAgesShareOfTheSample) {
    tt_age = 5;
    EXPECT_EQ(tt_hashfull(), 0);
    for (uint32_t b = 0; b < 125; ++b) tt_store_upper(key_of(0x1000 + b, b), 4, 0);  // 125 of 1000
    EXPECT_EQ(tt_hashfull(), 125);
    for (uint32_t b = 250; b < 400; ++b) tt_store_upper(key_of(0x1000 + b, b), 4, 0);  // past the sample
    EXPECT_EQ(tt_hashfull(), 125);
    for (uint32_t b = 0; b < 250; ++b)
        for (uint32_t lock = 1; lock <= 4; ++lock) {
            bt.cur->key = key_of(0x2000 * lock + b, b);
            tt_store_exact(0x0123, 8 + lock, 0);
        }
    EXPECT_EQ(tt_hashfull(), 1000);
    tt_new_age();  // the next search has written nothing yet
    EXPECT_EQ(tt_hashfull(), 0);
    bt.cur->key = key_of(0x2001, 0);
    tt_store_exact(0x0123, 12, 0);
    tt_store_lower(key_of(0x4242, 1), 0x0123, 6, 0);
    EXPECT_EQ(tt_hashfull(), 2);
    tt_clear();
    EXPECT_EQ(tt_hashfull(), 0);
}

TEST_F(TransTable, LowerAndUpperBoundsShareOneSlot) {
    tt_age = 3;
    const uint64_t key = key_of(0x55AA55AAu, 7);
    tt_store_lower(key, 0x0456, 14, 120);
    tt_store_upper(key, 6, 90);
    TransEntry* e = tt_bucket(key);
    EXPECT_EQ(e[0].flags, TT_LOWER | TT_UPPER);
    EXPECT_EQ(e[0].depth_lower, 14);
    EXPECT_EQ(e[0].score_lower, 120);
    EXPECT_EQ(e[0].move, 0x0456);
    EXPECT_EQ(e[0].depth_upper, 6);
    EXPECT_EQ(e[0].score_upper, 90);
    EXPECT_TRUE(is_zero(e[1]));
    // And the other way round, in another bucket.
    const uint64_t key2 = key_of(0x55AA55AAu, 8);
    tt_store_upper(key2, 20, -40);
    tt_store_lower(key2, 0x0789, 2, -50);
    e = tt_bucket(key2);
    EXPECT_EQ(e[0].flags, TT_LOWER | TT_UPPER);
    EXPECT_EQ(e[0].depth_upper, 20);
    EXPECT_EQ(e[0].depth_lower, 2);
    EXPECT_TRUE(is_zero(e[1]));
    // A shallower bound of a kind already stored deeper does not update in place.
    tt_store_lower(key2, 0x0111, 1, 0);
    EXPECT_EQ(e[0].depth_lower, 2);
    EXPECT_EQ(e[1].lock, 0x55AA55AAu);
    EXPECT_EQ(e[1].flags, TT_LOWER);
    EXPECT_EQ(e[1].move, 0x0111);
}

TEST_F(TransTable, LowerStoreNeverUpdatesAnExactSlotInPlace) {
    tt_age = 1;
    const uint32_t lock = 0x01020304u;
    const uint64_t key = key_of(lock, 9);
    TransEntry* e = make_current(key);
    tt_store_exact(0x0222, 10, 33);
    tt_store_lower(key, 0x0333, 20, 60);
    EXPECT_EQ(e[0].flags, TT_EXACT);
    EXPECT_EQ(e[0].depth_lower, 10);
    EXPECT_EQ(e[1].lock, lock);
    EXPECT_EQ(e[1].flags, TT_LOWER);
    EXPECT_EQ(e[1].depth_lower, 20);
    // The upper store obeys the same rule.
    tt_store_upper(key, 30, 5);
    EXPECT_EQ(e[0].flags, TT_EXACT);
    EXPECT_EQ(e[1].flags, TT_LOWER | TT_UPPER);

    // When the replacement rule picks the exact slot itself, it becomes a plain lower slot.
    const uint64_t key2 = key_of(lock, 10);
    TransEntry* f = make_current(key2);
    tt_store_exact(0x0222, 10, 33);
    for (int i = 1; i < 4; ++i) put(f[i], 0xEEEE0000u + i, TT_LOWER, 1, 0, 30);
    tt_store_lower(key2, 0x0333, 20, 60);
    EXPECT_EQ(f[0].flags, TT_LOWER);
    EXPECT_EQ(f[0].depth_lower, 20);
    EXPECT_EQ(f[0].depth_upper, 0);
    EXPECT_EQ(f[0].score_upper, 0);
}

TEST_F(TransTable, ExactStoreErasesLaterSlotsItSupersedes) {
    tt_age = 5;
    const uint32_t lock = 0x0BADF00Du;
    const uint64_t key = key_of(lock, 11);
    TransEntry* e = make_current(key);
    put(e[0], 0x11110000u, TT_LOWER, 5, 0, 40);  // another position, deep and current
    put(e[1], lock, TT_LOWER, 5, 0, 8);
    put(e[2], 0x22220000u, TT_UPPER, 5, 3, 0);
    put(e[3], lock, TT_UPPER, 4, 4, 0);
    tt_store_exact(0x0444, 10, -77);
    EXPECT_EQ(e[0].lock, 0x11110000u);
    EXPECT_EQ(e[1].flags, TT_EXACT);
    EXPECT_EQ(e[1].depth_lower, 10);
    EXPECT_EQ(e[1].depth_upper, 10);
    EXPECT_EQ(e[1].score_lower, -77);
    EXPECT_EQ(e[1].score_upper, -77);
    EXPECT_EQ(e[1].move, 0x0444);
    EXPECT_EQ(e[2].lock, 0x22220000u);
    EXPECT_EQ(e[3].lock, 0u);
    EXPECT_EQ(e[3].flags, 0);
    EXPECT_EQ(e[3].depth_upper, 0);
    EXPECT_EQ(e[3].age, 5 ^ 128);

    // A later slot of the same position deeper than the new result stays.
    const uint64_t key2 = key_of(lock, 12);
    TransEntry* f = make_current(key2);
    put(f[0], lock, TT_LOWER, 5, 0, 6);
    put(f[2], lock, TT_UPPER, 5, 12, 0);
    tt_store_exact(0x0444, 10, 1);
    EXPECT_EQ(f[0].flags, TT_EXACT);
    EXPECT_EQ(f[2].depth_upper, 12);
    EXPECT_EQ(f[2].lock, lock);
    EXPECT_EQ(f[1].age, 0);  // an empty slot of another lock is not an erase target
}

TEST_F(TransTable, AllAndCutStoresRefusePlainBounds) {
    tt_age = 2;
    const uint32_t lock = 0x77777777u;
    const uint64_t key = key_of(lock, 13);
    TransEntry* e = make_current(key);
    tt_store_lower(key, 0x0101, 6, 10);
    tt_store_lower_all(0x0202, 8, 20);
    EXPECT_EQ(e[0].move, 0x0101);
    EXPECT_EQ(e[0].flags, TT_LOWER);
    EXPECT_EQ(e[1].move, 0x0202);
    EXPECT_EQ(e[1].flags, TT_LOWER | TT_LOWER_FROM_ALL);
    // Slot 1 now carries the all-node marker and takes the next all-node store in place,
    // and a plain store there clears the marker again.
    tt_store_lower_all(0x0303, 10, 30);
    EXPECT_EQ(e[1].move, 0x0303);
    EXPECT_TRUE(is_zero(e[2]));
    tt_store_upper(key, 4, -9);  // joins slot 0, the first in-place candidate
    EXPECT_EQ(e[0].flags, TT_LOWER | TT_UPPER);
    tt_store_upper_cut(5, -8);   // slot 0's upper bound is plain; slot 1 has none
    EXPECT_EQ(e[0].depth_upper, 4);
    EXPECT_EQ(e[1].flags, TT_LOWER | TT_LOWER_FROM_ALL | TT_UPPER | TT_UPPER_FROM_CUT);
    EXPECT_EQ(e[1].depth_upper, 5);
    tt_store_lower(key, 0x0404, 12, 40);  // slot 0 first: plain lower of depth 6 <= 12
    EXPECT_EQ(e[0].move, 0x0404);
    EXPECT_EQ(e[1].move, 0x0303);
    tt_store_upper(key, 9, -1);  // slot 0 has depth_upper 4 <= 9
    EXPECT_EQ(e[0].depth_upper, 9);
    EXPECT_EQ(e[1].flags & TT_UPPER_FROM_CUT, TT_UPPER_FROM_CUT);
    // Clearing: a plain lower store into an all-node slot drops the marker.
    const uint64_t key2 = key_of(lock, 14);
    bt.cur->key = key2;
    tt_store_lower_all(0x0505, 8, 1);
    tt_store_lower(key2, 0x0606, 8, 2);
    EXPECT_EQ(tt_bucket(key2)[0].flags, TT_LOWER);
}

// Which slot a new entry of another position replaces.
TEST_F(TransTable, ReplacementPrefersOldThenShallowSlots) {
    struct Slot { unsigned age, du, dl; };
    struct Row { const char* name; unsigned age; Slot s[4]; int victim; };
    const Row rows[] = {
        {"previous search ranks highest", 10, {{10, 0, 1}, {9, 50, 50}, {8, 1, 1}, {10, 0, 0}}, 1},
        {"k searches ago ranks 256 - k", 10, {{10, 0, 1}, {7, 0, 1}, {5, 0, 1}, {10, 0, 0}}, 1},
        {"current search: shallower first", 10, {{10, 9, 1}, {10, 3, 4}, {10, 0, 5}, {10, 6, 0}}, 1},
        {"ties go to the lower slot", 10, {{10, 8, 0}, {10, 0, 4}, {10, 4, 0}, {10, 4, 4}}, 1},
        {"age wraps below zero", 0, {{0, 0, 0}, {255, 90, 0}, {254, 0, 0}, {0, 0, 1}}, 1},
        {"erased slots rank 128 old", 10, {{10, 0, 0}, {10 ^ 128, 0, 0}, {100, 0, 0}, {10, 0, 0}}, 1},
    };
    uint32_t b = 20;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        tt_age = r.age;
        TransEntry* e = trans_table + b * 4;
        for (int i = 0; i < 4; ++i) put(e[i], 0x30000000u + i, TT_LOWER | TT_UPPER, r.s[i].age, r.s[i].du, r.s[i].dl);
        const uint64_t key = key_of(0x40000000u, b);
        bt.cur->key = key;
        tt_store_upper(key, 3, 3);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(e[i].lock == 0x40000000u, i == r.victim) << i;
        // The PV table ranks its slots the same way, with its single depth.
        PvEntry* p = pv_bucket(key);
        for (int i = 0; i < 4; ++i) {
            p[i] = PvEntry{};
            p[i].key = 0x5000000000000000ull + i;
            p[i].age = uint8_t(r.s[i].age);
            p[i].depth = uint8_t(r.s[i].du > r.s[i].dl ? r.s[i].du : r.s[i].dl);
        }
        pv_store(0x0123, 3, 3);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i].key == key, i == r.victim) << i;
        ++b;
    }
}

TEST_F(TransTable, PvStoreOverwritesItsPositionWhateverTheDepth) {
    PlyState* const saved_cur = bt.cur;
    bt.cur = bt.ply_stack + 1;  // at the root, where a stored score is the score given
    tt_age = 4;
    const uint64_t key = 0x1234567800000008ull;
    bt.cur->key = key;
    pv_store(0x0111, 20, 1000);
    tt_new_age();
    pv_store(0x8000 | 0x0222, 2, -40000);  // scores keep 32 bits, moves 15
    const PvEntry* p = pv_bucket(key);
    EXPECT_EQ(p, st.pv_table + 8);
    EXPECT_EQ(p[0].key, key);
    EXPECT_EQ(p[0].move, 0x0222);
    EXPECT_EQ(p[0].depth, 2);
    EXPECT_EQ(p[0].score, -40000);
    EXPECT_EQ(p[0].age, 5);
    EXPECT_EQ(p[1].key, 0u);
    EXPECT_EQ(pv_find(key), &p[0]);
    // Another key of the same bucket goes elsewhere; an unknown key is not found.
    bt.cur->key = key ^ 0x100000000ull;
    pv_store(0x0333, 4, 0);
    EXPECT_EQ(p[1].key, bt.cur->key);
    EXPECT_EQ(pv_find(key ^ 0x200000000ull), nullptr);
    // An exact store writes the PV table too.
    bt.cur->key = key ^ 0x300000000ull;
    tt_store_exact(0x0444, 6, 12);
    const PvEntry* q = pv_find(bt.cur->key);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->move, 0x0444);
    EXPECT_EQ(q->score, 12);
    bt.cur = saved_cur;
}

// A mate score stored at one ply and read at another keeps its distance from the entry's
// position; a bound that no mate backs is cut back to the mate bounds; other scores pass as
// they are. Read through the exact-entry lookup and the root reading, and in the PV table.
TEST_F(TransTable, MateScoresKeepTheirDistanceFromTheEntry) {
    struct Row { int score, store_ply, read_ply, read; };
    const Row rows[] = {
        {30000 - 9, 3, 5, 30000 - 11},   // mate 6 plies from the entry, reached 2 plies later
        {30000 - 9, 3, 0, 30000 - 6},    // the same entry read at a root it lies 0 plies below
        {-30000 + 8, 2, 6, -30000 + 12}, // mated 6 plies from the entry
        {-30000 + 8, 2, 0, -30000 + 6},
        {SCORE_LIMIT, 6, 2, SCORE_MATE}, // no mate backs it: cut back to the bound
        {-SCORE_LIMIT, 6, 2, -SCORE_MATE},
        {24999, 7, 1, 24999},            // below the mate zone: as stored
        {-123, 4, 9, -123},
    };
    PlyState* const saved_cur = bt.cur;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.score) + " stored at ply " + std::to_string(r.store_ply));
        tt_clear();
        bt.cur = bt.ply_stack + 1 + r.store_ply;
        bt.cur->key = key_of(0x5151, 7);
        tt_store_exact(0x0555, 10, r.score);
        EXPECT_EQ(tt_exact_move(bt.cur->key, r.read, r.read_ply), 0x0555);
        EXPECT_EQ(tt_exact_move(bt.cur->key, r.read + 1, r.read_ply), 0);
        EXPECT_EQ(score_from_table(pv_find(bt.cur->key)->score, r.read_ply), r.read);
        if (r.read_ply == 0) {
            const uint64_t key = bt.cur->key;
            bt.cur = bt.ply_stack + 1;
            bt.cur->key = key;
            EXPECT_EQ(tt_root_entry(key).exact_score, r.read);
        }
    }
    bt.cur = saved_cur;
}

TEST_F(TransTable, HashMoveIsTheDeepestLowerBoundsMove) {
    const uint32_t lock = 0x0F0F0F0Fu;
    const uint64_t key = key_of(lock, 30);
    TransEntry* e = tt_bucket(key);
    EXPECT_EQ(tt_hash_move(key), 0);
    put(e[0], lock, TT_LOWER, 0, 0, 0), e[0].move = 0x0001;    // depth 0 never supplies it
    put(e[1], lock, TT_LOWER, 0, 0, 8), e[1].move = 0x0002;
    put(e[2], lock + 1, TT_LOWER, 0, 0, 20), e[2].move = 0x0003;  // another position
    put(e[3], lock, TT_LOWER, 0, 30, 8), e[3].move = 0x0004;  // tie on depth_lower: first wins
    EXPECT_EQ(tt_hash_move(key), 0x0002);
    e[3].depth_lower = 9;
    EXPECT_EQ(tt_hash_move(key), 0x0004);
}

// Every store kind, at both ends of the table and spread over it, marked by bucket (one search
// thread) or by page (shared with helpers), in either order; each round clears a table that was
// cleared before. Afterwards no entry anywhere holds anything. The large table is cleared by
// several threads.
TEST_F(TransTable, ClearEmptiesBothTablesAndTheAge) {
    for (int mb : {4, 512}) {
        SCOPED_TRACE(mb);
        set_hash_size(mb);
        const uint64_t entries = tt_entries;
        const uint32_t last = uint32_t(tt_entries / TT_BUCKET_SIZE - 1);
        for (bool shared : {false, true, true, false}) {
            SCOPED_TRACE(shared);
            tt_shared = shared;
            tt_age = 17;
            make_current(key_of(0x12121212u, 40));
            tt_store_exact(0x0555, 8, 8);
            make_current(key_of(0x34343434u, 0));
            tt_store_lower_all(0x0666, 6, 3);
            tt_store_upper_cut(6, -3);
            for (uint32_t i = 0; i < TT_BUCKET_SIZE + 1; ++i) tt_store_lower(key_of(99 + i, last), 0x0111, 4 + i, 5);
            for (uint32_t b = 7; b < last; b += 997) {
                tt_store_upper(key_of(b, b), 3, -5);
                tt_store_lower(key_of(b + 1, b), 0x0222, 2, 5);
            }
            tt_shared = false;
            EXPECT_FALSE(is_zero(trans_table[tt_entries - 1]));
            tt_clear();
            EXPECT_EQ(tt_age, 0u);
            uint64_t used = 0;
            for (uint64_t i = 0; i < tt_entries; ++i) used += !is_zero(trans_table[i]);
            EXPECT_EQ(used, 0u);
            EXPECT_EQ(pv_find(key_of(0x12121212u, 40)), nullptr);
            EXPECT_EQ(tt_entries, entries);  // the size stays
        }
    }
}

// The engine's mapped memory in kB, 0 when it cannot be read.
long vm_size_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
    return 0;
}

bool answers_ready(EngineProcess& engine) {
    engine.send("isready");
    return engine.wait_for("readyok", 20000).has_value();
}

// The engine's resident memory in kB, 0 when it cannot be read.
long vm_rss_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// The memory the system can still give, in MB (MemAvailable), 0 when it cannot be read.
long available_mb() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("MemAvailable:", 0) == 0) return std::stol(line.substr(13)) / 1024;
    return 0;
}

// An engine started and left idle holds little: the default table's pages wait for a game,
// which takes them before its readyok, and helper threads hold only their own state until they
// search. A large table is faulted in before readyok. A new game clears the table in place,
// keeping its memory, and a smaller table gives the difference back.
TEST(HashOption, PagesAreTakenForAGameAndKeptByANewGame) {
    if (available_mb() < 6000) GTEST_SKIP() << "too little free memory to fault in a 1 GB table";
    EngineProcess engine;
    ASSERT_TRUE(answers_ready(engine));
    if (vm_rss_kb(engine.pid()) == 0) GTEST_SKIP() << "no /proc status for the engine";
    constexpr long MB = 1024;
    engine.send("setoption name Threads value 8");
    ASSERT_TRUE(answers_ready(engine));
    EXPECT_LT(vm_rss_kb(engine.pid()), 40 * MB);
    engine.send("ucinewgame");
    ASSERT_TRUE(answers_ready(engine));
    EXPECT_GE(vm_rss_kb(engine.pid()), 64 * MB);

    engine.send("setoption name Hash value 1024");
    ASSERT_TRUE(answers_ready(engine));
    EXPECT_GE(vm_rss_kb(engine.pid()), 1024 * MB);
    engine.send("position startpos");
    engine.send("go depth 8");
    ASSERT_TRUE(engine.wait_for("bestmove", 20000));
    engine.send("ucinewgame");
    ASSERT_TRUE(answers_ready(engine));
    EXPECT_GE(vm_rss_kb(engine.pid()), 1024 * MB);

    engine.send("setoption name Hash value 4");
    ASSERT_TRUE(answers_ready(engine));
    EXPECT_LT(vm_rss_kb(engine.pid()), 64 * MB);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

// The last report's node count and the bestmove line of `go`, sent to a started engine.
std::string search_result(EngineProcess& engine, const std::string& go) {
    engine.send(go);
    std::string nodes;
    for (;;) {
        const auto line = engine.read_line(30000);
        if (!line) return "no bestmove";
        if (line->rfind("bestmove", 0) == 0) return nodes + " " + *line;
        const size_t at = line->find(" nodes ");
        if (at != std::string::npos) nodes = line->substr(at, line->find(' ', at + 7) - at);
    }
}

// With one thread a search to a fixed depth from a zeroed table always takes the same nodes and
// plays the same move. A go sent at once after start-up or a resize, while the pages are still
// being faulted in, sees that zeroed table; so does one after a new game, whether the stores
// marked buckets (one thread) or pages (helpers sharing the table), in a table cleared by one
// thread or by several.
TEST(HashOption, AGoWhileThePagesAreFaultedInSearchesAZeroedTable) {
    struct Row {
        const char* hash;  // nullptr: the start-up table
        const char* fen;
    };
    const Row rows[] = {
        {nullptr, "startpos"},
        {"1024", "startpos"},
        {"256", "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
    };
    if (available_mb() < 4000) GTEST_SKIP() << "too little free memory for a 1 GB table";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.hash ? r.hash : "start-up");
        const std::string position = std::string("position ") + r.fen;
        const std::string hash = r.hash ? std::string("setoption name Hash value ") + r.hash : "";
        // The reference: the search after readyok.
        std::string expected;
        {
            EngineProcess engine;
            if (r.hash) engine.send(hash);
            ASSERT_TRUE(answers_ready(engine));
            engine.send(position);
            expected = search_result(engine, "go depth 10");
            engine.send("quit");
            EXPECT_EQ(engine.wait_exit(), 0);
        }
        ASSERT_NE(expected.find("bestmove"), std::string::npos);
        EngineProcess engine;
        if (r.hash) engine.send(hash);
        engine.send(position);
        EXPECT_EQ(search_result(engine, "go depth 10"), expected);
        for (const char* threads : {"1", "3"}) {
            engine.send(std::string("setoption name Threads value ") + threads);
            engine.send(position);
            search_result(engine, "go depth 10");
            engine.send("setoption name Threads value 1");
            engine.send("ucinewgame");
            engine.send(position);
            EXPECT_EQ(search_result(engine, "go depth 10"), expected) << threads << " threads before the new game";
        }
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0);
    }
}

// Through the executable: values outside 4..16384 change nothing, the ends of the range
// resize, and the engine answers after each. The table's size shows in the mapped memory.
TEST(HashOption, ResizesOnlyWithinTheRangeAndStaysResponsive) {
    EngineProcess engine;
    ASSERT_TRUE(answers_ready(engine));
    const long at64 = vm_size_kb(engine.pid());
    if (at64 == 0) GTEST_SKIP() << "no /proc status for the engine";
    constexpr long MB = 1024;

    engine.send("setoption name Hash value 3");
    ASSERT_TRUE(answers_ready(engine));
    // The tolerance covers the stacks of the (up to eight) threads that fault the pages in,
    // which the C library keeps for reuse: each holds the thread-local state of every floor.
    constexpr long thread_state_kb = long(sizeof(BoardThread) + sizeof(EvalThread) + sizeof(SearchThread)) / 1024;
    constexpr long slack = 8 * MB + 8 * thread_state_kb;
    EXPECT_NEAR(vm_size_kb(engine.pid()), at64, slack);

    engine.send("setoption name Hash value 4");
    ASSERT_TRUE(answers_ready(engine));
    const long at4 = vm_size_kb(engine.pid());
    EXPECT_NEAR(at4, at64 - 60 * MB, slack);

    engine.send("setoption name Hash value 16385");
    ASSERT_TRUE(answers_ready(engine));
    EXPECT_NEAR(vm_size_kb(engine.pid()), at4, slack);

    // 16 GB when the machine grants it, else the largest power of two it does grant.
    engine.send("setoption name Hash value 16384");
    ASSERT_TRUE(answers_ready(engine));
    const long at16g = vm_size_kb(engine.pid());
    EXPECT_GE(at16g, at4);
    if (at16g - at4 < 16380 * MB) std::printf("16384 MB not granted; table of about %ld MB\n", (at16g - at4) / MB + 4);
    engine.send("ucinewgame");
    engine.send("position startpos moves e2e4");
    ASSERT_TRUE(answers_ready(engine));

    engine.send("setoption name Hash value 100");
    ASSERT_TRUE(answers_ready(engine));
    EXPECT_NEAR(vm_size_kb(engine.pid()), at64, slack);

    // The option's name in any case.
    engine.send("setoption name hash value 4");
    ASSERT_TRUE(answers_ready(engine));
    EXPECT_NEAR(vm_size_kb(engine.pid()), at4, slack);
    engine.send("setoption name HASH value 64");
    ASSERT_TRUE(answers_ready(engine));
    EXPECT_NEAR(vm_size_kb(engine.pid()), at64, slack);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

}  // namespace
