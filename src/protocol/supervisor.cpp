// Placeholder until the root search lands.
#include "protocol/supervisor.h"

void run_go() {}

void search_supervisor(int) {}

void abort_search() {}
