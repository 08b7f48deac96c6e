// The go handler: runs the search, reports it and answers bestmove; and the protocol's side of
// a running search, which reads commands through the search's events.
#pragma once

#include "search/control.h"

// The engine reads commands during a search; the developer tool's searches do not.
inline bool supervisor_reads_input = true;

// Runs the search of the current position under go; returns after bestmove has been printed,
// with the position as the position command left it.
void run_go(const GoLimits& go);
// The search's input events: carry out the commands waiting, and the bounded wait of a held
// search for one.
void poll_commands();
bool wait_for_command(int ms);
// The search's periodic event: a load line once a second.
void report_still_searching(int64_t elapsed);
