// The evaluation driver: material, the cache, pawn endings, the lazy estimate from the
// parent's score, the full evaluation and its finishing steps, and the positional gain of
// quiet moves.
#include "eval/evaluate.h"

#include <algorithm>
#include <cstring>

#include "board/attacks.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval/tables.h"

namespace {

constexpr Bitboard FILE_A = 0x0101010101010101ull;
constexpr Bitboard FILE_H = FILE_A << 7;
inline Bitboard bit(Square s) { return 1ull << s; }

// The parent of the first record: a position set up from nothing has no history.
const PlyState no_parent{};

// Whether every count fits the material signature's digits.
bool counts_in_range() {
    auto n = [](int code) { return popcount(bt.board.piece_bb[code]); };
    for (int side = 0; side <= 8; side += 8)
        if (n(side + W_QUEEN) > 1 || n(side + W_ROOK) > 2 || n(side + W_LIGHT_BISHOP) > 1 ||
            n(side + W_DARK_BISHOP) > 1 || n(side + W_KNIGHT) > 2 || n(side + W_PAWN) > 8)
            return false;
    return true;
}

// Whether a side's knight, bishop, rook or queen is on the board.
bool has_pieces(int side) {
    return (bt.board.piece_bb[side] & ~bt.board.piece_bb[side + W_PAWN] & ~bt.board.piece_bb[side + W_KING]) != 0;
}

// Side Us is ahead with one minor piece: the draws a lone knight or the wrong bishop cannot win.
template <Colour Us>
bool lone_minor_draw() {
    constexpr Colour Them = opposite(Us);
    const Bitboard pawns = bt.board.piece_bb[piece_of<Us>(W_PAWN)];
    if (!pawns) return true;
    const Bitboard their_pawns = bt.board.piece_bb[piece_of<Them>(W_PAWN)];
    const Square their_king = king_square<Them>();
    const Bitboard z = king_attacks[their_king] | bit(their_king);
    auto at = [](Square s) { return bit(relative<Us>(s)); };
    if (bt.board.piece_bb[piece_of<Us>(W_KNIGHT)])
        return (pawns == at(A7) && (z & at(A8))) || (pawns == at(H7) && (z & at(H8)));
    // The bishop that cannot cover the h-file corner (light for white, dark for black).
    if (bt.board.piece_bb[piece_of<Us>(Us == WHITE ? W_LIGHT_BISHOP : W_DARK_BISHOP)]) {
        if ((pawns & ~FILE_H) || !(z & at(H8))) return false;
        return !((pawns & at(H5)) && their_pawns == (at(G7) | at(H6)));
    }
    if ((pawns & ~FILE_A) || !(z & at(A8))) return false;
    return !((pawns & at(A5)) && their_pawns == (at(A6) | at(B7)));
}

// Learns the best positional change a quiet move of this man has brought, and forgets slowly.
inline void update_gain(Move move, const PlyState& c, const PlyState& p) {
    if (!move || p.lazy_depth || c.captured) return;
    int g = bt.board.white_to_move ? p.positional - c.positional : c.positional - p.positional;
    g = std::clamp(g, -32767, 32767);
    int16_t& x = bt.positional_gain[bt.board.piece_on[move_to(move)] * 4095 + (move & 0xFFF)];
    if (x < g) x = int16_t(g);
    else if (x > g) --x;
}

}  // namespace

int kbnk_distance(Square k, bool light) {
    const Square corners[2] = {light ? A8 : A1, light ? H1 : H8};
    int best = 1 << 30;
    for (Square c : corners) {
        const int df = std::abs(file_of(k) - file_of(c)), dr = std::abs(rank_of(k) - rank_of(c));
        best = std::min(best, 20 * std::max(df, dr) + 10 * std::min(df, dr));
    }
    return best;
}

void evaluate(int32_t lo, int32_t hi, Move move) {
    PlyState& c = *bt.cur;
    const PlyState& p = bt.cur > bt.ply_stack ? bt.cur[-1] : no_parent;
    // Start loading the cache slot and the pawn entry while the material is read.
    __builtin_prefetch(&et.eval_cache[c.key & 0x7FFF]);
    __builtin_prefetch(&et.pawn_table[c.pawn_key & (PAWN_TABLE_ENTRIES - 1)]);

    // Material: the table row, unless the counts outgrow the signature.
    // A set-up with more than eight pawns of a side is not flagged but still runs past the
    // table, hence the bound on the signature.
    int value, scale;
    const bool in_range = !(c.material & MATERIAL_OVERFLOW) || counts_in_range();
    if (in_range) c.material &= ~MATERIAL_OVERFLOW;
    if (in_range && material_signature(c.material) < uint32_t(MATERIAL_SIGNATURES)) {
        const MaterialEntry& e = material_table[material_signature(c.material)];
        c.eval_flags = e.flags;
        value = e.value;
        scale = e.scale;
    } else {
        value = material_fallback();
        c.eval_flags = uint8_t((has_pieces(WHITE_PIECES) ? FLAG_WHITE_PIECES : 0) |
                               (has_pieces(BLACK_PIECES) ? FLAG_BLACK_PIECES : 0));
        scale = 128;
    }

    const uint64_t cached = et.eval_cache[c.key & 0x7FFF];
    if (((cached ^ c.key) >> 16) == 0) {
        const int s = int16_t(uint16_t(cached));
        c.lazy_depth = 0;
        compute_attack_info();
        c.static_eval = s;
        c.positional = (bt.board.white_to_move ? s : -s) - value;
        update_gain(move, c, p);
        return;
    }

    const int phase = material_phase(c.material);
    if (phase == 0) {
        PawnEntry& entry = et.pawn_table[c.pawn_key & (PAWN_TABLE_ENTRIES - 1)];
        if (bt.board.white_to_move) eval_pawn_ending_white_to_move(value, scale, entry);
        else eval_pawn_ending_black_to_move(value, scale, entry);
        return;
    }

    // Lazy estimate: the parent's positional score moved by the piece-square change of the
    // move; taken when it lies far outside the mover's window. Not where a lone minor with few
    // pawns or the bishop-and-knight mate may turn the score to a draw.
    const uint8_t flags = c.eval_flags;
    bool lazy = !(flags & FLAG_KBNK);
    if (lazy && (flags & (FLAG_WHITE_LONE_MINOR | FLAG_BLACK_LONE_MINOR))) {
        const PawnEntry& entry = probe_pawns();
        if (((flags & FLAG_WHITE_LONE_MINOR) && entry.white_pawn_files <= 1) ||
            ((flags & FLAG_BLACK_LONE_MINOR) && entry.black_pawn_files <= 1))
            lazy = false;
    }
    if (lazy) {
        const Square to = move_to(move), from = move_from(move);
        const int m = bt.board.piece_on[to], k = c.captured;
        PhaseScore d = psq_table[m][to] - psq_table[m][from];
        if (k) d -= psq_table[k][to];
        const int u = p.positional + blend(d, phase);
        const int64_t i = int64_t(u) + value;
        const int64_t margin = 16 * int64_t(p.lazy_depth);
        const bool far = bt.board.white_to_move ? (i < -int64_t(hi) - margin || i > margin - lo)
                                             : (i < lo - margin || i > hi + margin);
        if (far) {
            c.lazy_depth = uint8_t(std::min(p.lazy_depth + 1, 255));
            c.static_eval = int32_t(bt.board.white_to_move ? i : -i);
            c.positional = u;
            compute_attack_info();
            return;
        }
    }

    // The full evaluation.
    const PawnEntry& entry = probe_pawns();
    const PhaseScore e = eval_pieces(entry);
    int q = (value + blend(e, phase)) * scale / 128;
    // Few pawns, or pawns on few files, pull a small advantage towards the draw.
    if (q > 0) q -= std::min(q, 100) * entry.white_draw_weight / 64;
    else q += std::min(-q, 100) * entry.black_draw_weight / 64;
    if (flags & FLAG_KBNK) {
        if (q > 0) q -= kbnk_distance(bt.board.black_king_sq, bt.board.piece_bb[W_LIGHT_BISHOP] != 0);
        else q += kbnk_distance(bt.board.white_king_sq, bt.board.piece_bb[B_LIGHT_BISHOP] != 0);
    }
    // Past fifty plies without progress the score shrinks towards 0, and stays there from 114 on:
    // a larger count (a FEN may give up to 255) must not turn its sign.
    if (c.fifty > 50) q = std::max(114 - c.fifty, 0) * q / 64;
    if (q > 0 && (flags & FLAG_WHITE_LONE_MINOR)) {
        if (lone_minor_draw<WHITE>()) q = 0;
    } else if (q <= 0 && (flags & FLAG_BLACK_LONE_MINOR)) {
        if (lone_minor_draw<BLACK>()) q = 0;
    }

    c.static_eval = bt.board.white_to_move ? q : -q;
    c.lazy_depth = 0;
    c.positional = q - value;
    et.eval_cache[c.key & 0x7FFF] = (c.key & ~0xFFFFull) | uint16_t(c.static_eval);
    update_gain(move, c, p);
}

void clear_eval_cache() { std::memset(et.eval_cache, 0, sizeof et.eval_cache); }
void clear_positional_gain() { std::memset(bt.positional_gain, 0, sizeof bt.positional_gain); }
