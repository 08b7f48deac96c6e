// How the deep node kinds (cut, all, excluded, their in-check forms and the PV node) call
// their children, with a record of those calls that a test can switch on for one node: which
// kind was called, at what depth and bound. Off, it costs one well-predicted branch per call.
#pragma once

#include <cstdint>

#include "search/node.h"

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
};

constexpr int CAPACITY = 256;

inline bool armed = false;
inline int armed_ply = 0;  // only calls made by the node at this ply are kept
inline Call calls[CAPACITY];
inline int count = 0;

// Starts recording the child calls of the next node searched at ply.
inline void arm(int ply) {
    armed = true;
    armed_ply = ply;
    count = 0;
}
inline void disarm() { armed = false; }

inline void note_slow(Kind kind, bool same_side, int depth, int alpha, int bound, Move x) {
    const int node_ply = node::search_ply() - (same_side ? 0 : 1);
    if (node_ply != armed_ply || count >= CAPACITY) return;
    calls[count++] = Call{kind, same_side, depth, alpha, bound, same_side ? x : Move((cur->move) & 0x7FFF)};
}
inline void note(Kind kind, bool same_side, int depth, int alpha, int bound, Move x = 0) {
    if (armed) [[unlikely]] note_slow(kind, same_side, depth, alpha, bound, x);
}

}  // namespace child_trace

namespace node {

// Null-window child of colour C after a move that gave no check, by child depth d:
// quiescence at 1 or less, the shallow node up to 7, then a cut node (Cut) or an all node.
template <Colour C, bool Cut> inline int child(int beta, int d) {
    using namespace child_trace;
    if (d <= 1) { note(QSEARCH, false, 0, beta - 1, beta); return qsearch_for<C>(beta, 0); }
    if (d <= 7) { note(SHALLOW, false, d, beta - 1, beta); return search_shallow_for<C>(beta, d); }
    if constexpr (Cut) { note(CUT, false, d, beta - 1, beta); return search_cut_for<C>(beta, d); }
    else { note(ALL, false, d, beta - 1, beta); return search_all_for<C>(beta, d); }
}

// Null-window child after a checking move: the shallow in-check node up to depth 7.
template <Colour C, bool Cut> inline int check_child(int beta, int d) {
    using namespace child_trace;
    if (d <= 7) { note(SHALLOW_CHECK, false, d, beta - 1, beta); return search_shallow_check_for<C>(beta, d); }
    if constexpr (Cut) { note(CUT_CHECK, false, d, beta - 1, beta); return search_cut_check_for<C>(beta, d); }
    else { note(ALL_CHECK, false, d, beta - 1, beta); return search_all_check_for<C>(beta, d); }
}

// The deep in-check child whatever the depth (7 included): the checking moves of the deep
// null-window kinds always have child depth 7 or more.
template <Colour C, bool Cut> inline int deep_check_child(int beta, int d) {
    using namespace child_trace;
    if constexpr (Cut) { note(CUT_CHECK, false, d, beta - 1, beta); return search_cut_check_for<C>(beta, d); }
    else { note(ALL_CHECK, false, d, beta - 1, beta); return search_all_check_for<C>(beta, d); }
}

// A same-side search of the node's own position: iterative deepening of a cut node.
template <Colour C> inline int own_cut(int beta, int d) {
    using namespace child_trace;
    if (d <= 7) { note(SHALLOW, true, d, beta - 1, beta); return search_shallow_for<C>(beta, d); }
    note(CUT, true, d, beta - 1, beta);
    return search_cut_for<C>(beta, d);
}

// The singular test's search of the node's own position without move x.
template <Colour C, bool InCheck> inline int own_excluded(int beta, int d, Move x) {
    using namespace child_trace;
    if constexpr (InCheck) {
        note(EXCLUDED_CHECK, true, d, beta - 1, beta, x);
        return search_excluded_check_for<C>(beta, d, x);
    } else {
        note(EXCLUDED, true, d, beta - 1, beta, x);
        return search_excluded_for<C>(beta, d, x);
    }
}

// A PV search of colour C; SameSide for the PV node's own iterative deepening.
template <Colour C, bool SameSide = false> inline int pv_child(int alpha, int beta, int d, bool in_check) {
    child_trace::note(child_trace::PV, SameSide, d, alpha, beta);
    return search_pv_for<C>(alpha, beta, d, in_check);
}

}  // namespace node
