#include "protocol/fen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/types.h"
#include "eval/evaluate.h"
#include "eval/tables.h"
#include "protocol/protocol.h"

namespace {

constexpr Bitboard RANK_1 = 0xFFull;
constexpr Bitboard RANK_8 = 0xFFull << 56;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Copies the next whitespace-delimited token at p into buf (cut to cap - 1 characters) and
// returns the place after it and its separator. A "moves" keyword is left unread, so a FEN
// without its last fields still leaves the move list to the caller.
const char* next_token(const char* p, char* buf, size_t cap) {
    buf[0] = 0;
    const char* start = p;
    while (is_space(*start)) ++start;
    const char* end = start;
    while (*end && !is_space(*end)) ++end;
    if (end - start == 5 && std::memcmp(start, "moves", 5) == 0) return p;
    size_t n = 0;
    for (const char* c = start; c < end && n + 1 < cap; ++c) buf[n++] = *c;
    buf[n] = 0;
    return *end ? end + 1 : end;
}

// Value of a castling field; only the sixteen spellings with the letters in order K, Q, k, q
// count. Anything else gives no rights.
uint8_t castling_value(const char* field) {
    static constexpr const char* spellings[16] = {"-",  "K",  "Q",   "KQ",  "k",   "Kk",  "Qk",  "KQk",
                                                  "q",  "Kq", "Qq",  "KQq", "kq",  "Kkq", "Qkq", "KQkq"};
    for (int v = 0; v < 16; ++v)
        if (std::strcmp(field, spellings[v]) == 0) return uint8_t(v);
    return 0;
}

// A decimal integer with an optional sign, as far as the digits go; saturates instead of
// overflowing.
long read_integer(const char* text) {
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value < 1000000) value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

// En passant square of the field for the side to move, or 0. The square counts only when a
// pawn of the side to move stands diagonally behind it, ready to take. It must also be the
// square a double step just passed: the right rank, empty, with the enemy pawn in front of
// it, so that an en passant capture never takes a man that is not there.
uint8_t en_passant_square(const char* field) {
    if (std::strcmp(field, "-") == 0 || !field[0] || !field[1]) return 0;
    const int f = field[0] - 'a', r = field[1] - '1';
    if (f < 0 || f > 7 || r < 0 || r > 7) return 0;
    const Square s = make_square(f, r);
    if (s == 0) return 0;
    const uint8_t* on = board.piece_on;
    bool capturer;
    if (board.white_to_move) {
        if (r != 5 || on[s] != EMPTY || on[s - 8] != B_PAWN) return 0;
        capturer = (f > 0 && on[s - 9] == W_PAWN) || (f < 7 && on[s - 7] == W_PAWN);
    } else {
        if (r != 2 || on[s] != EMPTY || on[s + 8] != W_PAWN) return 0;
        capturer = (f > 0 && on[s + 7] == B_PAWN) || (f < 7 && on[s + 9] == B_PAWN);
    }
    return capturer ? uint8_t(s) : 0;
}

int count(int code) { return popcount(board.piece_bb[code]); }

}  // namespace

void report_position_error(const char* text) {
    std::printf("error positional: %s\n", text);
    std::fflush(stdout);
    ++position_error_count;
}

void read_placement(const char* field) {
    std::memset(board.piece_on, 0, sizeof board.piece_on);
    int rank = 7, file = 0;
    for (const char* c = field; *c && !(rank == 0 && file >= 8); ++c) {
        const char ch = *c;
        if (ch == '/') {
            if (--rank < 0) break;  // ranks beyond the eighth are ignored
            file = 0;
            continue;
        }
        if (ch >= '1' && ch <= '8') {
            file += ch - '0';
            if (file > 8) file = 8;
            continue;
        }
        int code;
        switch (ch) {
            case 'P': code = W_PAWN; break;
            case 'N': code = W_KNIGHT; break;
            case 'K': code = W_KING; break;
            case 'Q': code = W_QUEEN; break;
            case 'R': code = W_ROOK; break;
            case 'B': code = W_LIGHT_BISHOP; break;
            case 'p': code = B_PAWN; break;
            case 'n': code = B_KNIGHT; break;
            case 'k': code = B_KING; break;
            case 'q': code = B_QUEEN; break;
            case 'r': code = B_ROOK; break;
            case 'b': code = B_LIGHT_BISHOP; break;
            default: continue;
        }
        if (file < 8) {
            const Square s = make_square(file, rank);
            // A bishop's kind is the colour of its square.
            if ((code & 7) == W_LIGHT_BISHOP && (DARK_SQUARES >> s & 1)) code += 1;
            board.piece_on[s] = uint8_t(code);
        }
        ++file;  // men past the h-file are dropped
    }
}

const char* read_fen(const char* text) {
    char field[1024];
    const char* p = next_token(text, field, sizeof field);
    read_placement(field);

    std::memset(ply_stack, 0, 256 * sizeof(PlyState));
    cur = ply_stack;
    rep_top = 0;

    p = next_token(p, field, sizeof field);
    if (field[0] == 'w') board.white_to_move = 1;
    else if (field[0] == 'b') board.white_to_move = 0;

    p = next_token(p, field, sizeof field);
    cur->castling = castling_value(field);

    p = next_token(p, field, sizeof field);
    cur->ep_square = en_passant_square(field);

    p = next_token(p, field, sizeof field);
    // Held in 8 bits: a count past 255 stays a fifty-move draw instead of wrapping.
    cur->fifty = uint8_t(std::clamp(read_integer(field), 0l, 255l));

    p = next_token(p, field, sizeof field);  // the move number plays no part

    setup_position();
    return p;
}

void setup_position() {
    position_ready = false;
    position_error_count = 0;
    PlyState& r = *cur;
    std::memset(board.piece_bb, 0, sizeof board.piece_bb);
    r.key = r.pawn_key = 0;
    r.material = 0;
    r.psq = 0;

    for (Square s = 0; s < 64; ++s) {
        const int c = board.piece_on[s];
        if (!c) continue;
        r.psq += psq_table[c][s];
        r.key ^= zobrist_piece[c][s];
        if (c == W_PAWN || c == B_PAWN) r.pawn_key ^= zobrist_piece[c][s];
        r.material += material_delta[c];
        board.piece_bb[c] |= square_bit[s];
    }
    for (int c = 1; c < 8; ++c) {
        board.piece_bb[WHITE_PIECES] |= board.piece_bb[c];
        board.piece_bb[BLACK_PIECES] |= board.piece_bb[c + 8];
    }
    board.occupied = board.piece_bb[WHITE_PIECES] | board.piece_bb[BLACK_PIECES];

    // Counts the signature cannot express; more than eight pawns would also carry the
    // signature past the end of the material table.
    for (int side = 0; side <= 8; side += 8)
        if (count(W_QUEEN + side) > 1 || count(W_ROOK + side) > 2 || count(W_KNIGHT + side) > 2 ||
            count(W_LIGHT_BISHOP + side) > 1 || count(W_DARK_BISHOP + side) > 1 || count(W_PAWN + side) > 8)
            r.material |= MATERIAL_OVERFLOW;

    if (count(W_KING) != 1) report_position_error("king white != 1");
    if (count(B_KING) != 1) report_position_error("king black != 1");
    if (count(W_QUEEN) > 9) report_position_error("queen white > 9");
    if (count(B_QUEEN) > 9) report_position_error("queen black > 9");
    if (count(W_ROOK) > 10) report_position_error("rook white > 10");
    if (count(B_ROOK) > 10) report_position_error("rook black > 10");
    if (count(W_LIGHT_BISHOP) > 9) report_position_error("chiaro white > 9");
    if (count(B_LIGHT_BISHOP) > 9) report_position_error("chiaro black > 9");
    if (count(W_DARK_BISHOP) > 9) report_position_error("dark white > 9");
    if (count(B_DARK_BISHOP) > 9) report_position_error("dark black > 9");
    if (count(W_LIGHT_BISHOP) + count(W_DARK_BISHOP) > 10) report_position_error("bishop white > 10");
    if (count(B_LIGHT_BISHOP) + count(B_DARK_BISHOP) > 10) report_position_error("bishop black > 10");
    if (count(W_KNIGHT) > 10) report_position_error("knight white > 10");
    if (count(B_KNIGHT) > 10) report_position_error("knight black > 10");
    if (count(W_PAWN) > 8) report_position_error("pawn white > 8");
    if (count(B_PAWN) > 8) report_position_error("pawn black > 8");
    if (count(WHITE_PIECES) > 16) report_position_error("piece white > 16");
    if (count(BLACK_PIECES) > 16) report_position_error("piece black > 16");
    if ((board.piece_bb[W_PAWN] | board.piece_bb[B_PAWN]) & (RANK_1 | RANK_8))
        report_position_error("pawn rank one or eight");

    board.occ_files = board.occ_diag_a8h1 = board.occ_diag_a1h8 = 0;
    for (Bitboard b = board.occupied; b;) {
        const Square s = pop_lsb(b);
        board.occ_files |= files_bit[s];
        board.occ_diag_a8h1 |= diag_a8h1_bit[s];
        board.occ_diag_a1h8 |= diag_a1h8_bit[s];
    }
    // Without a king the square stays a1, so that no table is indexed off the board.
    board.white_king_sq = uint8_t(board.piece_bb[W_KING] ? lsb(board.piece_bb[W_KING]) : 0);
    board.black_king_sq = uint8_t(board.piece_bb[B_KING] ? lsb(board.piece_bb[B_KING]) : 0);

    bool castle_reported = false;
    // Each right needs its king and rook at home. The first one missing is reported once;
    // every right without its men is then dropped, so that castling never moves a rook that
    // is not there.
    {
        static constexpr uint8_t right[4] = {CASTLE_WK, CASTLE_WQ, CASTLE_BK, CASTLE_BQ};
        static constexpr Square king_home[4] = {E1, E1, E8, E8};
        static constexpr Square rook_home[4] = {H1, A1, H8, A8};
        static constexpr uint8_t king_code[4] = {W_KING, W_KING, B_KING, B_KING};
        static constexpr uint8_t rook_code[4] = {W_ROOK, W_ROOK, B_ROOK, B_ROOK};
        for (int i = 0; i < 4; ++i) {
            if (!(r.castling & right[i])) continue;
            if (board.piece_on[king_home[i]] == king_code[i] && board.piece_on[rook_home[i]] == rook_code[i]) continue;
            if (!castle_reported) report_position_error("castle illegale");
            castle_reported = true;
            r.castling &= uint8_t(~right[i]);
        }
    }

    r.key ^= zobrist_castle[r.castling & 15];
    if (r.ep_square) r.key ^= zobrist_ep[r.ep_square & 7];
    r.pawn_key ^= zobrist_piece[W_KING][board.white_king_sq] ^ zobrist_piece[B_KING][board.black_king_sq] ^
                  zobrist_castle[r.castling & 15] ^ PAWN_KEY_SEED;
    if (board.white_to_move) r.key ^= zobrist_side;

    evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, 0);

    if (board.white_to_move) {
        if (cur->white_attacks & board.piece_bb[B_KING]) report_position_error("white capture re");
    } else {
        if (cur->black_attacks & board.piece_bb[W_KING]) report_position_error("black catture re");
    }

    // Every check but the castling one (whose rights are dropped) leaves a position the
    // search cannot play safely: a missing king, a pawn on an end rank, a king en prise.
    position_ready = position_error_count == (castle_reported ? 1 : 0);
}
