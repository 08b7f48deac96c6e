#include "engine/moves.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/castling.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/evaluate.h"
#include "engine/fen.h"
#include "search/tt.h"

namespace {

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
const char* skip_spaces(const char* p) {
    while (is_space(*p)) ++p;
    return p;
}
const char* token_end(const char* p) {
    while (*p && !is_space(*p)) ++p;
    return p;
}
bool token_is(const char* begin, const char* end, const char* word) {
    const size_t n = std::strlen(word);
    return size_t(end - begin) == n && std::memcmp(begin, word, n) == 0;
}

// Every pseudo-legal move of the side to move: evasions when in check, else captures then
// quiet moves. The attack sets of the current record must be fresh.
template <Colour Us> void gen_candidates(MoveWord* list) {
    const Square king = Us == WHITE ? bt.board.white_king_sq : bt.board.black_king_sq;
    const Bitboard enemy_attacks = Us == WHITE ? bt.cur->black_attacks : bt.cur->white_attacks;
    if (enemy_attacks & (Bitboard(1) << king)) {
        gen_evasions<Us>(list, ~Bitboard(0));
        return;
    }
    MoveWord* end = gen_captures<Us>(list, bt.board.piece_bb[Us == WHITE ? BLACK_PIECES : WHITE_PIECES]);
    gen_quiets<Us>(end);
}

// The mover's king is attacked after the move just made (the attack sets must be fresh).
bool mover_in_check() {
    if (bt.board.white_to_move) return (bt.cur->white_attacks >> bt.board.black_king_sq) & 1;
    return (bt.cur->black_attacks >> bt.board.white_king_sq) & 1;
}

// Keeps only the records a repetition can still reach (those since the last capture or pawn
// move) and moves them to the bottom of the ply stack and the repetition list, so that a game
// of any length leaves the search its room. The older ones are never unmade or compared again.
void drop_old_history() {
    const int top = int(bt.cur - bt.ply_stack);
    const int keep = std::min<int>(bt.cur->fifty, top);
    std::memmove(bt.ply_stack, bt.cur - keep, (keep + 1) * sizeof(PlyState));
    std::memmove(bt.rep_list, bt.rep_list + (bt.rep_top - keep), (keep + 1) * sizeof(uint64_t));
    std::memset(bt.ply_stack + keep + 1, 0, (top - keep) * sizeof(PlyState));
    bt.cur = bt.ply_stack + keep;
    bt.rep_top = keep;
}

// One info string line naming a move of the list that is no legal move here. The text comes
// from the interface: at most 32 characters of it, anything unprintable shown as '?'.
void report_refused_move(const char* text, size_t length) {
    char name[33];
    size_t n = 0;
    for (; n < length && n < 32; ++n) name[n] = text[n] > ' ' && text[n] < 127 ? text[n] : '?';
    name[n] = 0;
    char line[128];
    std::snprintf(line, sizeof line, "info string illegal move %s: it and the moves after it are not played\n", name);
    send_message(line);
}

}  // namespace

void position_command(const char* text, bool chess960) {
    st.node_count_white = st.node_count_black = st.node_count_null = 0;
    const char* first = skip_spaces(text);
    const char* first_end = token_end(first);
    const char* p = first;  // where a "moves" keyword may stand
    if (token_is(first, first_end, "startpos")) {
        read_fen(START_FEN);
        p = first_end;
    } else if (token_is(first, first_end, "fen")) {
        p = read_fen(*first_end ? first_end + 1 : first_end);
    }
    p = skip_spaces(p);
    const char* word_end = token_end(p);
    if (token_is(p, word_end, "moves")) apply_moves(word_end, chess960);
}

void apply_moves(const char* text, bool chess960) {
    // Without one king each, or with the side not to move already in check, the generators
    // and make have no sound position to work on: play nothing.
    if (popcount(bt.board.piece_bb[W_KING]) != 1 || popcount(bt.board.piece_bb[B_KING]) != 1) return;
    compute_attack_info();
    if (mover_in_check()) return;
    const char* p = skip_spaces(text);
    while (*p) {
        const char* end = token_end(p);
        if (bt.cur - bt.ply_stack >= MAX_GAME_PLIES || bt.rep_top >= MAX_GAME_PLIES) drop_old_history();
        const Move m = legal_move_named(p, size_t(end - p), chess960);
        if (!m) {
            // The interface's game went another way than ours from here on: playing the later
            // moves would only build a position it does not have. Stop and say which move.
            report_refused_move(p, size_t(end - p));
            return;
        }
        play_move(m);
        p = skip_spaces(end);
    }
    compute_attack_info();  // the position reached leaves with fresh attack sets, as set-up does
}

Move legal_move_named(const char* text, size_t length, bool chess960) {
    // Only real squares are looked up; any other text names no move.
    const bool squares = length >= 4 && text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' &&
                         text[1] <= '8' && text[2] >= 'a' && text[2] <= 'h' && text[3] >= '1' && text[3] <= '8';
    if (!squares) return 0;
    compute_attack_info();
    MoveWord list[256];
    if (bt.board.white_to_move) gen_candidates<WHITE>(list);
    else gen_candidates<BLACK>(list);

    const int from = (text[0] - 'a') + 8 * (text[1] - '1');
    const int to = (text[2] - 'a') + 8 * (text[3] - '1');
    int code = complete_move_code(64 * from + to, chess960);
    if (length == 5) {
        switch (text[4]) {
        case 'n': code |= MOVE_PROMO_KNIGHT << 12; break;
        case 'b': code |= MOVE_PROMO_BISHOP << 12; break;
        case 'r': code |= MOVE_PROMO_ROOK << 12; break;
        case 'q': code |= MOVE_PROMO_QUEEN << 12; break;
        default: break;
        }
    }
    for (const MoveWord* m = list; *m; ++m) {
        if ((*m & 0x7FFF) != unsigned(code)) continue;
        // A move that leaves its own king attacked is no move of this position.
        play_move(Move(code));
        compute_attack_info();
        const bool illegal = mover_in_check();
        if (bt.board.white_to_move) unmake_move_black(Move(code));
        else unmake_move_white(Move(code));
        return illegal ? 0 : Move(code);
    }
    return 0;
}

Move complete_move_code(int code, bool chess960) {
    if (code == 0) return 0;
    const Square from = move_from(unsigned(code)), to = move_to(unsigned(code));
    const int piece = bt.board.piece_on[from];
    if ((piece & 7) == W_KING) {
        const int colour = colour_of(piece);
        if (chess960) {
            // The king takes its own rook: the castling with that rook, while a right names it.
            const int rook = colour ? B_ROOK : W_ROOK;
            for (int i = 2 * colour; i < 2 * colour + 2; ++i)
                if (bt.board.piece_on[to] == rook && (bt.cur->castling >> i & 1) && castle_rook_home[i] == to)
                    return make_move_code(from, castle_king_dest(i), MOVE_CASTLE);
        } else {
            // The king's two-square step, or any move along its first rank onto the g- or c-file
            // that is not a single step (a Chess960 king may start elsewhere, or there).
            const int rank = colour ? 7 : 0, files = file_of(to) - file_of(from);
            const bool to_castling_file = rank_of(from) == rank && rank_of(to) == rank &&
                                          (file_of(to) == 6 || file_of(to) == 2) && files != 1 && files != -1;
            if (to - from == 2 || from - to == 2 || to_castling_file) code |= MOVE_CASTLE << 12;
        }
    }
    if (to != 0 && to == bt.cur->ep_square && (piece & 7) == W_PAWN) code |= MOVE_EN_PASSANT << 12;
    return Move(code);
}

char* move_text(Move move, char* buffer, bool chess960) {
    if (move == 0) {
        std::memcpy(buffer, "NULL", 5);
        return buffer;
    }
    const Square from = move_from(move);
    Square to = move_to(move);
    // In Chess960 notation castling is written as the king taking its own rook.
    if (chess960 && move_kind(move) == MOVE_CASTLE)
        to = castle_rook_home[(rank_of(from) ? 2 : 0) + (file_of(to) == 2 ? 1 : 0)];
    buffer[0] = char('a' + file_of(from));
    buffer[1] = char('1' + rank_of(from));
    buffer[2] = char('a' + file_of(to));
    buffer[3] = char('1' + rank_of(to));
    const int kind = move_kind(move);
    if (kind >= MOVE_PROMO_KNIGHT) {
        buffer[4] = "nbrq"[kind - MOVE_PROMO_KNIGHT];
        buffer[5] = 0;
    } else {
        buffer[4] = 0;
    }
    return buffer;
}

void play_move(Move move) {
    // Uncounted: the game's moves and the report's walks are not search nodes, and must not
    // reach the supervisor in the middle of a walk.
    if (bt.board.white_to_move) make_move<WHITE>(move);
    else make_move<BLACK>(move);
    tt_prefetch(bt.cur->key);
}
