#include "search/tablebase.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#ifdef VELKARO_HAS_SYZYGY
#include <tbprobe.h>
#endif

#include "search/search.h"
#include "search/thread_state.h"

namespace {

int table_count = 0;
int largest = 0;

#ifdef VELKARO_HAS_SYZYGY
// Debian's Fathom is built without its own locks, and it maps a table on the first probe that
// needs it: every call into it holds this mutex, so helper threads may probe side by side.
std::mutex fathom_mutex;

bool loaded = false;

// Each search thread remembers its last probes (SearchThread::tb_memo): a search comes back to
// the same endgame positions again and again, and every call into the prober takes the lock
// that the threads share. A load raises the generation, which empties every thread's memory at
// once (loads happen only while no search runs).
uint32_t generation = 1;

// A directory that cannot exist (it would lie under a file): loading it unloads the tables.
constexpr const char* NO_TABLES = "/dev/null/no-tables";

// Longer path lists are refused rather than handed to the prober.
constexpr size_t MAX_PATH_TEXT = 4096;

// Runs f with the standard output and error sent nowhere: the prober prints its own lines
// (a failed unmap for each table it lets go, a note on each incomplete file), which are no
// UCI output.
template <class F> void silenced(F&& f) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int null_fd = open("/dev/null", O_WRONLY);
    const int out = dup(1), err = dup(2);
    if (null_fd >= 0 && out >= 0 && err >= 0) {
        dup2(null_fd, 1);
        dup2(null_fd, 2);
    }
    f();
    std::fflush(stdout);
    std::fflush(stderr);
    if (out >= 0) dup2(out, 1), close(out);
    if (err >= 0) dup2(err, 2), close(err);
    if (null_fd >= 0) close(null_fd);
}

// A WDL table's name: K, then its side's men strongest first, v, the same for the other side.
bool is_table_name(const char* name) {
    static constexpr char order[] = "QRBNP";
    const char* p = name;
    int men = 0;
    for (int side = 0; side < 2; ++side) {
        if (*p++ != 'K') return false;
        ++men;
        int last = 0;
        while (const char* at = std::strchr(order, *p)) {
            if (!*p || at - order < last) return false;
            last = int(at - order);
            ++men;
            ++p;
        }
        if (side == 0 && *p++ != 'v') return false;
    }
    return men >= 3 && men <= 7 && std::strcmp(p, ".rtbw") == 0;
}

// Whether the file at path starts with the WDL tables' magic and has the length of a whole
// table (the prober refuses the others).
bool is_complete_wdl_file(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size % 64 != 16) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char magic[4] = {};
    const bool ok = std::fread(magic, 1, 4, f) == 4 && magic[0] == 0x71 && magic[1] == 0xE8 && magic[2] == 0x23 &&
                    magic[3] == 0x5D;
    std::fclose(f);
    return ok;
}

// The directories of a ':'-separated list without its empty entries, which the prober
// cannot take.
std::string directory_list(const char* path) {
    std::string list;
    for (const char* p = path; *p;) {
        const char* end = std::strchr(p, ':');
        if (!end) end = p + std::strlen(p);
        if (end > p) {
            if (!list.empty()) list += ':';
            list.append(p, end);
        }
        p = *end ? end + 1 : end;
    }
    return list;
}

// The distinct WDL tables in the directories of the list. The prober takes each table from
// the first directory that holds its file and passes over it when that file is incomplete.
int count_tables(const std::string& list) {
    std::set<std::string> seen;
    int complete = 0;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        const std::string dir = list.substr(start, end - start);
        start = end + 1;
        DIR* d = opendir(dir.c_str());
        if (!d) continue;
        while (const dirent* e = readdir(d))
            if (is_table_name(e->d_name) && seen.insert(e->d_name).second)
                complete += is_complete_wdl_file(dir + "/" + e->d_name);
        closedir(d);
    }
    return complete;
}

// The current board in the prober's terms.
struct FathomBoard {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    unsigned ep;
    bool white_to_move;
};
FathomBoard fathom_board() {
    const Bitboard* bb = bt.board.piece_bb;
    return {bb[WHITE_PIECES],
            bb[BLACK_PIECES],
            bb[W_KING] | bb[B_KING],
            bb[W_QUEEN] | bb[B_QUEEN],
            bb[W_ROOK] | bb[B_ROOK],
            bb[W_LIGHT_BISHOP] | bb[W_DARK_BISHOP] | bb[B_LIGHT_BISHOP] | bb[B_DARK_BISHOP],
            bb[W_KNIGHT] | bb[B_KNIGHT],
            bb[W_PAWN] | bb[B_PAWN],
            bt.cur->ep_square,
            bt.board.white_to_move != 0};
}

// The move of the board that the prober's move names.
Move our_move(TbMove m) {
    const Square from = TB_MOVE_FROM(m), to = TB_MOVE_TO(m);
    const int promotes = TB_MOVE_PROMOTES(m);
    // The prober counts promotions queen 1 .. knight 4; the move kinds run knight 4 .. queen 7.
    if (promotes) return make_move_code(from, to, 8 - promotes);
    const int mover = bt.board.piece_on[from];
    if ((mover == W_PAWN || mover == B_PAWN) && bt.cur->ep_square && to == bt.cur->ep_square && !bt.board.piece_on[to])
        return make_move_code(from, to, MOVE_EN_PASSANT);
    return make_move_code(from, to);
}

// The outcome a root move's score from the prober stands for: a win or loss that the rule
// spoils scores small, a full one at its mate bound.
int root_outcome(int32_t tb_score) {
    constexpr int32_t FULL = TB_VALUE_MATE - TB_MAX_MATE_PLY - 1;
    if (tb_score >= FULL) return TB_OUTCOME_WIN;
    if (tb_score > 0) return TB_OUTCOME_CURSED_WIN;
    if (tb_score == 0) return TB_OUTCOME_DRAW;
    if (tb_score > -FULL) return TB_OUTCOME_BLESSED_LOSS;
    return TB_OUTCOME_LOSS;
}

// A root move, the prober's rank of it (higher is better) and the outcome it keeps.
struct Ranked {
    Move move;
    int rank;
    int outcome;
};
#endif

}  // namespace

int load_syzygy(const char* path) {
#ifdef VELKARO_HAS_SYZYGY
    std::lock_guard lock(fathom_mutex);
    ++generation;
    const bool off = !path || !*path || std::strcmp(path, "<empty>") == 0 || std::strlen(path) > MAX_PATH_TEXT;
    const std::string dirs = off ? std::string() : directory_list(path);
    table_count = count_tables(dirs);
    largest = 0;
    // Unloading goes through a load of no tables too: the prober crashes when it loads again
    // after its own free.
    if (table_count > 0 || loaded) {
        bool ok = false;
        silenced([&] { ok = tb_init(table_count > 0 ? dirs.c_str() : NO_TABLES); });
        loaded = table_count > 0;
        largest = ok && loaded ? int(TB_LARGEST) : 0;
        if (largest == 0) table_count = 0;
    }
    return table_count;
#else
    // Built without the prober: no table is ever found.
    (void)path;
    return 0;
#endif
}

int syzygy_table_count() { return table_count; }
int syzygy_largest() { return largest; }

int syzygy_men(int probe_limit) { return std::min(largest, std::clamp(probe_limit, 0, 7)); }

int probe_wdl(int men) {
#ifdef VELKARO_HAS_SYZYGY
    if (bt.cur->fifty || !tb_may_probe(men)) return TB_OUTCOME_FAILED;
    TbMemo& memo = st.tb_memo[bt.cur->key & (TB_MEMO_SIZE - 1)];
    if (memo.key == bt.cur->key && memo.generation == generation) return memo.outcome;
    const FathomBoard b = fathom_board();
    unsigned r;
    {
        std::lock_guard lock(fathom_mutex);
        r = tb_probe_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, 0, 0, b.ep,
                         b.white_to_move);
    }
    const int outcome = r == TB_RESULT_FAILED ? TB_OUTCOME_FAILED : int(r) - TB_DRAW;
    memo = {bt.cur->key, generation, outcome};
    return outcome;
#else
    (void)men;
    return TB_OUTCOME_FAILED;
#endif
}

int tb_score(int outcome, int ply, bool rule50) {
    switch (outcome) {
    case TB_OUTCOME_WIN: return TB_WIN_SCORE - ply;
    case TB_OUTCOME_LOSS: return ply - TB_WIN_SCORE;
    case TB_OUTCOME_CURSED_WIN: return rule50 ? 0 : TB_WIN_SCORE - ply;
    case TB_OUTCOME_BLESSED_LOSS: return rule50 ? 0 : ply - TB_WIN_SCORE;
    default: return 0;
    }
}

TbRanking rank_root_moves(const TbRoot& root, Move* out) {
#ifdef VELKARO_HAS_SYZYGY
    if (!tb_may_probe(root.probe.men)) return {};
    const bool rule50 = root.probe.rule50;
    const FathomBoard b = fathom_board();
    static TbRootMoves moves;  // large: kept off the stack
    int ok;
    {
        std::lock_guard lock(fathom_mutex);
        // Ranked as if the game had repeated a position: wins by their distance to the next
        // capture, pawn move or mate, losses by how long they hold out, so that the kept moves
        // make progress however the game went.
        ok = tb_probe_root_dtz(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns,
                               bt.cur->fifty, 0, b.ep, b.white_to_move, true, rule50, &moves);
        if (!ok)
            ok = tb_probe_root_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns,
                                   bt.cur->fifty, 0, b.ep, b.white_to_move, rule50, &moves);
    }
    if (!ok || moves.size == 0) return {};

    Ranked ranked[TB_ROOT_MOVES];
    int n = 0;
    for (unsigned i = 0; i < moves.size && n < TB_ROOT_MOVES; ++i) {
        const Move m = our_move(moves.moves[i].move);
        bool allowed = root.allowed_count == 0;
        for (int a = 0; a < root.allowed_count && !allowed; ++a) allowed = root.allowed[a] == m;
        if (allowed) ranked[n++] = {m, moves.moves[i].tbRank, root_outcome(moves.moves[i].tbScore)};
    }
    // Allowed moves none of which is legal allow every move, as in the search.
    if (n == 0 && root.allowed_count) return rank_root_moves(TbRoot{nullptr, 0, root.lines, root.probe}, out);
    st.tb_hits += n;

    // Best rank first. One line plays a move of the best rank (the fifty-move count included);
    // several show every move of the best outcome.
    std::stable_sort(ranked, ranked + n, [](const Ranked& x, const Ranked& y) { return x.rank > y.rank; });
    auto keeps = [&](const Ranked& r) {
        return root.lines > 1 ? r.outcome == ranked[0].outcome : r.rank == ranked[0].rank;
    };
    int kept = 0;
    while (kept < n && keeps(ranked[kept])) out[kept] = ranked[kept].move, ++kept;
    return {kept, ranked[0].outcome};
#else
    (void)root, (void)out;
    return {};
#endif
}

int root_report_score(int score, int outcome, bool rule50) {
    if (outcome == TB_OUTCOME_FAILED || score > SCORE_MATE_ZONE || score < -SCORE_MATE_ZONE) return score;
    const int tb = tb_score(outcome, 1, rule50);
    if (tb > 0) return score > TB_SCORE_ZONE ? score : tb;
    if (tb < 0) return score < -TB_SCORE_ZONE ? score : tb;
    return 0;
}
