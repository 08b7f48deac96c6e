// Supervision of a running search: the periodic check of limits and input, and the
// abandoning of a search back to the go handler.
#pragma once

// The engine reads commands during a search; the developer tool's searches do not.
inline bool supervisor_reads_input = true;

// Runs the search for the current position; returns after bestmove has been printed.
void run_go();
// d: the completed iteration's depth in plies, 0 from make, 9 at ponderhit.
void search_supervisor(int d);
// The make hook: the node limit's check, and the supervisor at its own period.
void search_move_period();
// After the iteration of depth (half plies): ends the search on a mate the go asked for, then
// (unless pondering) the supervisor's checks.
void search_iteration_done(int depth);
// Ends a running search at once (does not return then); does nothing when idle.
void abort_search();
