#include "engine/fen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/castling.h"
#include "board/types.h"
#include "eval/evaluate.h"
#include "eval/tables.h"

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

// The square of the one king of that code when it stands on its side's first rank, else -1.
Square home_king(uint8_t king) {
    Square found = -1;
    int kings = 0;
    for (Square s = 0; s < 64; ++s)
        if (bt.board.piece_on[s] == king) ++kings, found = s;
    return kings == 1 && rank_of(found) == (king == W_KING ? 0 : 7) ? found : -1;
}

// The castling field: "-", or rights named by letters, white's before black's and each side's
// king-side right before its queen-side one. K, Q, k and q name the outermost rook on that side
// of the king (X-FEN); a file letter names the rook on that file of the side's first rank, and
// the king's file tells the side (Shredder-FEN, and X-FEN for an inner rook). Fills the rights and
// the rooks' squares; a right that names no rook keeps the square it names, or its corner, for
// the set-up to report. Any other spelling gives no rights.
uint8_t read_castling(const char* field, Square king_home[2], Square rook_home[4]) {
    static constexpr Square corner[4] = {H1, A1, H8, A8};
    const Square kings[2] = {home_king(W_KING), home_king(B_KING)};
    king_home[0] = kings[0] >= 0 ? kings[0] : E1;
    king_home[1] = kings[1] >= 0 ? kings[1] : E8;
    for (int i = 0; i < 4; ++i) rook_home[i] = corner[i];
    if (std::strcmp(field, "-") == 0) return 0;
    uint8_t rights = 0;
    int last = -1;  // the last right read: they must come in rising order
    for (const char* c = field; *c; ++c) {
        const char ch = *c;
        int colour, side;
        if (ch == 'K' || ch == 'Q' || (ch >= 'A' && ch <= 'H')) colour = 0;
        else if (ch == 'k' || ch == 'q' || (ch >= 'a' && ch <= 'h')) colour = 1;
        else return 0;
        const int rank = colour ? 7 : 0;
        const uint8_t rook = colour ? B_ROOK : W_ROOK;
        const Square king = kings[colour];
        Square home;
        if (ch == 'K' || ch == 'k' || ch == 'Q' || ch == 'q') {
            side = ch == 'K' || ch == 'k' ? 0 : 1;
            home = corner[colour * 2 + side];
            // The outermost rook: walk in from the corner towards the king.
            if (king >= 0) {
                const int step = side == 0 ? -1 : 1;
                for (int f = side == 0 ? 7 : 0; f != file_of(king); f += step)
                    if (bt.board.piece_on[make_square(f, rank)] == rook) {
                        home = make_square(f, rank);
                        break;
                    }
            }
        } else {
            const int f = (ch | 0x20) - 'a';
            home = make_square(f, rank);
            side = f > (king >= 0 ? file_of(king) : 4) ? 0 : 1;
        }
        const int i = colour * 2 + side;
        if (i <= last) return 0;
        last = i;
        rights |= uint8_t(1 << i);
        rook_home[i] = home;
    }
    return rights;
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
    const uint8_t* on = bt.board.piece_on;
    bool capturer;
    if (bt.board.white_to_move) {
        if (r != 5 || on[s] != EMPTY || on[s - 8] != B_PAWN) return 0;
        capturer = (f > 0 && on[s - 9] == W_PAWN) || (f < 7 && on[s - 7] == W_PAWN);
    } else {
        if (r != 2 || on[s] != EMPTY || on[s + 8] != W_PAWN) return 0;
        capturer = (f > 0 && on[s + 7] == B_PAWN) || (f < 7 && on[s + 9] == B_PAWN);
    }
    return capturer ? uint8_t(s) : 0;
}

int count(int code) { return popcount(bt.board.piece_bb[code]); }

}  // namespace

void print_to_stdout(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void report_position_error(const char* text) {
    char line[160];
    std::snprintf(line, sizeof line, "error positional: %s\n", text);
    send_message(line);
    ++last_setup.errors;
}

void read_placement(const char* field) {
    std::memset(bt.board.piece_on, 0, sizeof bt.board.piece_on);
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
            bt.board.piece_on[s] = uint8_t(code);
        }
        ++file;  // men past the h-file are dropped
    }
}

const char* read_fen(const char* text) {
    char field[1024];
    const char* p = next_token(text, field, sizeof field);
    read_placement(field);

    std::memset(bt.ply_stack, 0, (SEARCH_RECORDS + 2) * sizeof(PlyState));
    bt.cur = bt.ply_stack;
    bt.rep_top = 0;

    p = next_token(p, field, sizeof field);
    if (field[0] == 'w') bt.board.white_to_move = 1;
    else if (field[0] == 'b') bt.board.white_to_move = 0;

    p = next_token(p, field, sizeof field);
    Square king_home[2], rook_home[4];
    bt.cur->castling = read_castling(field, king_home, rook_home);
    set_castling(bt.cur->castling, king_home, rook_home);

    p = next_token(p, field, sizeof field);
    bt.cur->ep_square = en_passant_square(field);

    p = next_token(p, field, sizeof field);
    // Held in 8 bits: a count past 255 stays a fifty-move draw instead of wrapping.
    bt.cur->fifty = uint8_t(std::clamp(read_integer(field), 0l, 255l));

    p = next_token(p, field, sizeof field);  // the move number plays no part

    setup_position();
    return p;
}

void setup_position() {
    last_setup = {};
    PlyState& r = *bt.cur;
    std::memset(bt.board.piece_bb, 0, sizeof bt.board.piece_bb);
    r.key = r.pawn_key = 0;
    r.material = 0;
    r.psq = 0;

    for (Square s = 0; s < 64; ++s) {
        const int c = bt.board.piece_on[s];
        if (!c) continue;
        r.psq += psq_table[c][s];
        r.key ^= zobrist_piece[c][s];
        if (c == W_PAWN || c == B_PAWN) r.pawn_key ^= zobrist_piece[c][s];
        r.material += material_delta[c];
        bt.board.piece_bb[c] |= square_bit[s];
    }
    for (int c = 1; c < 8; ++c) {
        bt.board.piece_bb[WHITE_PIECES] |= bt.board.piece_bb[c];
        bt.board.piece_bb[BLACK_PIECES] |= bt.board.piece_bb[c + 8];
    }
    bt.board.occupied = bt.board.piece_bb[WHITE_PIECES] | bt.board.piece_bb[BLACK_PIECES];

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
    if ((bt.board.piece_bb[W_PAWN] | bt.board.piece_bb[B_PAWN]) & (RANK_1 | RANK_8))
        report_position_error("pawn rank one or eight");

    bt.board.occ_files = bt.board.occ_diag_a8h1 = bt.board.occ_diag_a1h8 = 0;
    for (Bitboard b = bt.board.occupied; b;) {
        const Square s = pop_lsb(b);
        bt.board.occ_files |= files_bit[s];
        bt.board.occ_diag_a8h1 |= diag_a8h1_bit[s];
        bt.board.occ_diag_a1h8 |= diag_a1h8_bit[s];
    }
    // Without a king the square stays a1, so that no table is indexed off the board.
    bt.board.white_king_sq = uint8_t(bt.board.piece_bb[W_KING] ? lsb(bt.board.piece_bb[W_KING]) : 0);
    bt.board.black_king_sq = uint8_t(bt.board.piece_bb[B_KING] ? lsb(bt.board.piece_bb[B_KING]) : 0);

    bool castle_reported = false;
    // Each right needs its king on its first square and its rook on the right's square, on the
    // right's side of the king. The first one missing is reported once; every right without its
    // men is then dropped, so that castling never moves a man that is not there.
    for (int i = 0; i < 4; ++i) {
        if (!(r.castling & (1 << i))) continue;
        const int colour = i >> 1;
        const uint8_t king = colour ? B_KING : W_KING, rook = colour ? B_ROOK : W_ROOK;
        const Square k = castle_king_home[colour], home = castle_rook_home[i];
        const bool on_side = (i & 1) ? file_of(home) < file_of(k) : file_of(home) > file_of(k);
        if (bt.board.piece_on[k] == king && bt.board.piece_on[home] == rook && on_side &&
            rank_of(k) == (colour ? 7 : 0) && rank_of(home) == rank_of(k))
            continue;
        if (!castle_reported) report_position_error("castle illegale");
        castle_reported = true;
        r.castling &= uint8_t(~(1 << i));
    }

    r.key ^= castle_key[r.castling & 15];
    if (r.ep_square) r.key ^= zobrist_ep[r.ep_square & 7];
    r.pawn_key ^= zobrist_piece[W_KING][bt.board.white_king_sq] ^ zobrist_piece[B_KING][bt.board.black_king_sq] ^
                  castle_key[r.castling & 15] ^ PAWN_KEY_SEED;
    if (bt.board.white_to_move) r.key ^= zobrist_side;

    evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, 0);

    if (bt.board.white_to_move) {
        if (bt.cur->white_attacks & bt.board.piece_bb[B_KING]) report_position_error("white capture re");
    } else {
        if (bt.cur->black_attacks & bt.board.piece_bb[W_KING]) report_position_error("black catture re");
    }

    // Every check but the castling one (whose rights are dropped) leaves a position the
    // search cannot play safely: a missing king, a pawn on an end rank, a king en prise.
    last_setup.sound = last_setup.errors == (castle_reported ? 1 : 0);
}
