#include "board/picker.h"

#include "board/movegen.h"
#include "board/see.h"
#include "board/sort.h"

namespace {

constexpr MoveWord GOOD_CAPTURE_FLAGS = 0x300000;  // wins material, or an even trade

inline bool same_move(MoveWord w, int m) { return int(w & 0x7FFF) == m; }

// Generates the captures of targets into the list, sorted best first.
template <Colour Us> inline void sorted_captures(MovePicker* p, Bitboard targets) {
    MoveWord* end = gen_captures<Us>(p->move_list, targets);
    sort_words_descending(p->move_list, end);
    p->index = 0;
}

// The next entry of the sorted list, the hash move (already tried) passed over; 0 when the
// list is used up.
inline MoveWord select_best(MovePicker* p) {
    for (;;) {
        const MoveWord w = p->move_list[p->index];
        if (!w) return 0;
        ++p->index;
        if (!same_move(w, p->hash_move)) return w;
    }
}

template <Colour Us>
inline bool killer_fits(Move k, const MovePicker* p) {
    // Only a quiet move here: a killer landing on a man is left to the capture stages.
    return k && int(k) != p->hash_move && bt.board.piece_on[move_to(k)] == EMPTY && is_pseudo_legal<Us>(k);
}

template <Colour Us>
inline bool hash_move_fits(const MovePicker* p) {
    return p->hash_move && is_pseudo_legal<Us>(Move(p->hash_move));
}

}  // namespace

MoveWord* remove_and_sort(MoveWord* begin, MoveWord* end, Move a, Move b, Move c) {
    // Drop the unwanted entries first, keeping order, and clear the vacated tail.
    MoveWord* kept = begin;
    for (MoveWord* p = begin; p != end; ++p) {
        const Move m = Move(*p & 0x7FFF);
        if (m != a && m != b && m != c) *kept++ = *p;
    }
    for (MoveWord* p = kept; p != end; ++p) *p = 0;
    sort_words_descending(begin, kept);
    *kept = 0;
    return kept;
}

template <Colour Us>
MoveWord next_move(MovePicker* p) {
    constexpr int Them = men_index<opposite(Us)>;
    switch (p->stage) {
    case PICK_FULL:
        p->stage = PICK_CAPTURES;
        if (hash_move_fits<Us>(p)) return MoveWord(p->hash_move);
        [[fallthrough]];
    case PICK_CAPTURES:
        sorted_captures<Us>(p, bt.board.piece_bb[Them]);
        p->stage = PICK_GOOD_CAPTURES;
        [[fallthrough]];
    case PICK_GOOD_CAPTURES:
        while (MoveWord w = select_best(p)) {
            if ((w & GOOD_CAPTURE_FLAGS) || see<Us>(Move(w & 0x7FFF))) return w;
            p->bad_captures[p->bad_count++] = w;
        }
        p->index = 0;
        p->stage = PICK_KILLER1;
        [[fallthrough]];
    case PICK_KILLER1:
        p->stage = PICK_KILLER2;
        if (killer_fits<Us>(bt.cur->killer1, p)) return bt.cur->killer1;
        [[fallthrough]];
    case PICK_KILLER2:
        // index tells whether the second killer was handed out already.
        if (p->index == 0) {
            p->index = 1;
            if (killer_fits<Us>(bt.cur->killer2, p)) return bt.cur->killer2;
        }
        {
            MoveWord* end = gen_quiets<Us>(p->move_list);
            remove_and_sort(p->move_list, end, Move(p->hash_move), bt.cur->killer1, bt.cur->killer2);
        }
        p->index = 0;
        p->stage = PICK_QUIETS;
        [[fallthrough]];
    case PICK_QUIETS:
        if (MoveWord w = p->move_list[p->index]) {
            ++p->index;
            return w;
        }
        p->bad_captures[p->bad_count] = 0;
        p->index = 0;
        p->stage = PICK_BAD_CAPTURES;
        [[fallthrough]];
    case PICK_BAD_CAPTURES:
        if (MoveWord w = p->bad_captures[p->index]) {
            ++p->index;
            return w;
        }
        return 0;

    case PICK_TACTICAL:
        p->stage = PICK_TACTICAL_GEN;
        if (hash_move_fits<Us>(p)) return MoveWord(p->hash_move);
        [[fallthrough]];
    case PICK_TACTICAL_GEN:
        sorted_captures<Us>(p, p->targets & bt.board.piece_bb[Them]);
        p->stage = PICK_TACTICAL_CAPTURES;
        [[fallthrough]];
    case PICK_TACTICAL_CAPTURES:
        if (MoveWord w = select_best(p)) return w;
        p->stage = PICK_TACTICAL_CHECKS_GEN;
        [[fallthrough]];
    case PICK_TACTICAL_CHECKS_GEN:
        gen_checks<Us>(p->move_list, p->targets);
        p->index = 0;
        p->stage = PICK_LIST;
        [[fallthrough]];
    case PICK_LIST:
        if (MoveWord w = p->move_list[p->index]) {
            ++p->index;
            return w;
        }
        return 0;

    case PICK_GAIN:
        p->stage = PICK_GAIN_GEN;
        if (hash_move_fits<Us>(p)) return MoveWord(p->hash_move);
        [[fallthrough]];
    case PICK_GAIN_GEN:
        sorted_captures<Us>(p, bt.board.piece_bb[Them]);
        p->stage = PICK_GAIN_CAPTURES;
        [[fallthrough]];
    case PICK_GAIN_CAPTURES:
        if (MoveWord w = select_best(p)) return w;
        gen_checks<Us>(p->move_list, bt.board.piece_bb[Them]);
        p->index = 0;
        p->stage = PICK_GAIN_CHECKS;
        [[fallthrough]];
    case PICK_GAIN_CHECKS:
        if (MoveWord w = p->move_list[p->index]) {
            ++p->index;
            return w;
        }
        gen_gain_quiets<Us>(p->move_list, p->gain_threshold);
        p->index = 0;
        p->stage = PICK_GAIN_QUIETS;
        [[fallthrough]];
    case PICK_GAIN_QUIETS:
        if (MoveWord w = p->move_list[p->index]) {
            ++p->index;
            return w;
        }
        return 0;
    }
    return 0;
}

template MoveWord next_move<WHITE>(MovePicker* p);
template MoveWord next_move<BLACK>(MovePicker* p);

