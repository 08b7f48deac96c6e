#include "protocol/supervisor.h"

#include "protocol/protocol.h"

void run_go() {}

void search_supervisor(int) {}

void abort_search() {}
