// How the deep node kinds (cut, all, excluded, their in-check forms and the PV node) call
// their children, with a record of those calls that a test can switch on for one node: which
// kind was called, at what depth and bound. Off, it costs one well-predicted branch per call.
#pragma once

#include <algorithm>
#include <cstdint>

#include "search/node.h"
#include "search/params.h"

namespace child_trace {

enum Kind : uint8_t {
    QSEARCH, QSEARCH_PV, QSEARCH_PV_CHECK, SHALLOW, SHALLOW_CHECK, CUT, ALL, CUT_CHECK, ALL_CHECK,
    EXCLUDED, EXCLUDED_CHECK, PV,
};

struct Call {
    Kind kind;
    bool same_side;  // called on the node's own position (iterative deepening, singular test)
    int depth;
    int alpha;       // PV children only; null-window children get bound - 1
    int bound;       // beta of the child
    Move move;       // the move made before the call (0 after a null move), or the excluded move
    int result;      // what the child returned, from the child's view
};

constexpr int CAPACITY = 256;

// The record, the tests' hook into the search: switched on by arm, read back from calls.
struct Record {
    bool armed = false;
    int armed_ply = 0;  // only calls made by the node at this ply are kept
    int nested = 0;     // inside a same-side search of the traced node: not its own calls
    Call calls[CAPACITY];
    int count = 0;
};
inline Record record;

// Starts recording the child calls of the next node searched at ply.
inline void arm(int ply) {
    record.armed = true;
    record.armed_ply = ply;
    record.count = 0;
    record.nested = 0;
}
inline void disarm() { record.armed = false; }

inline Call* note_slow(Kind kind, bool same_side, int depth, int alpha, int bound, Move x) {
    Record& r = record;
    const int node_ply = search_ply() - (same_side ? 0 : 1);
    if (node_ply != r.armed_ply || r.nested > 0 || r.count >= CAPACITY) return nullptr;
    r.calls[r.count] = Call{kind, same_side, depth, alpha, bound, same_side ? x : Move(bt.cur->move & 0x7FFF), 0};
    return &r.calls[r.count++];
}

// Records a call about to be made; returns where to put its result (null when not recorded).
inline Call* note(Kind kind, bool same_side, int depth, int alpha, int bound, Move x = 0) {
    if (record.armed) [[unlikely]] return note_slow(kind, same_side, depth, alpha, bound, x);
    return nullptr;
}
// Stores the recorded call's result; passes it through.
inline int result(Call* c, int score) {
    if (c) [[unlikely]] c->result = score;
    return score;
}
// Brackets a same-side search, whose own children belong to it, not to the traced node.
inline void enter_same_side() {
    if (record.armed) [[unlikely]] ++record.nested;
}
inline void leave_same_side() {
    if (record.armed) [[unlikely]] --record.nested;
}

}  // namespace child_trace

namespace node {

// Null-window child of colour C after a move that gave no check, by child depth d:
// quiescence at 1 or less, the shallow node up to 7, then a cut node (Cut) or an all node.
template <Colour C, bool Cut> inline int child(int beta, int d) {
    using namespace child_trace;
    if (d <= 1) {
        Call* c = note(QSEARCH, false, 0, beta - 1, beta);
        return result(c, qsearch<C>(beta, 0));
    }
    if (d <= params::SHALLOW_MAX_DEPTH) {
        Call* c = note(SHALLOW, false, d, beta - 1, beta);
        return result(c, search_shallow<C>(beta, d));
    }
    Call* c = note(Cut ? CUT : ALL, false, d, beta - 1, beta);
    if constexpr (Cut) return result(c, search_cut<C>(beta, d));
    else return result(c, search_all<C>(beta, d));
}

// The deep in-check child whatever the depth (7 included): the checking moves of the deep
// null-window kinds always have child depth 7 or more.
template <Colour C, bool Cut> inline int deep_check_child(int beta, int d) {
    using namespace child_trace;
    Call* c = note(Cut ? CUT_CHECK : ALL_CHECK, false, d, beta - 1, beta);
    if constexpr (Cut) return result(c, search_cut_check<C>(beta, d));
    else return result(c, search_all_check<C>(beta, d));
}

// Null-window child after a checking move: the shallow in-check node up to depth 7.
template <Colour C, bool Cut> inline int check_child(int beta, int d) {
    using namespace child_trace;
    if (d <= params::SHALLOW_MAX_DEPTH) {
        Call* c = note(SHALLOW_CHECK, false, d, beta - 1, beta);
        return result(c, search_shallow_check<C>(beta, d));
    }
    return deep_check_child<C, Cut>(beta, d);
}

// A same-side search of the node's own position: iterative deepening of a cut node.
template <Colour C> inline int own_cut(int beta, int d) {
    using namespace child_trace;
    Call* c = note(d <= params::SHALLOW_MAX_DEPTH ? SHALLOW : CUT, true, d, beta - 1, beta);
    enter_same_side();
    const int score = d <= params::SHALLOW_MAX_DEPTH ? search_shallow<C>(beta, d) : search_cut<C>(beta, d);
    leave_same_side();
    return result(c, score);
}

// The singular test's search of the node's own position without move x.
template <Colour C, bool InCheck> inline int own_excluded(int beta, int d, Move x) {
    using namespace child_trace;
    Call* c = note(InCheck ? EXCLUDED_CHECK : EXCLUDED, true, d, beta - 1, beta, x);
    enter_same_side();
    const int score = InCheck ? search_excluded_check<C>(beta, d, x) : search_excluded<C>(beta, d, x);
    leave_same_side();
    return result(c, score);
}

// Singular test of the hash move h of a node of colour C at depth: 1 when the node searched
// without h, to a reduced depth, stays below bound - margin; 2 when it also stays below
// bound - 2 * margin; else 0.
template <Colour C, bool InCheck> inline int singular_extension(int bound, int margin, int depth, Move h) {
    const int ds = depth - std::min(depth / 2, 12);
    if (own_excluded<C, InCheck>(bound - margin, ds, h) >= bound - margin) return 0;
    return own_excluded<C, InCheck>(bound - 2 * margin, ds, h) < bound - 2 * margin ? 2 : 1;
}

// A PV search of colour C; SameSide for the PV node's own iterative deepening.
template <Colour C, bool SameSide = false> inline int pv_child(int alpha, int beta, int d, bool in_check) {
    using namespace child_trace;
    Call* c = note(PV, SameSide, d, alpha, beta);
    if (SameSide) enter_same_side();
    const int score = search_pv<C>(alpha, beta, d, in_check);
    if (SameSide) leave_same_side();
    return result(c, score);
}

}  // namespace node
