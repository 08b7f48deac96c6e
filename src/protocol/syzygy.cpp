#include <cstdio>

#include "protocol/input.h"
#include "protocol/protocol.h"
#include "search/tablebase.h"

// Loads the tables of path and says what it found.
void set_syzygy_path(const char* path) {
    load_syzygy(path);
    char line[96];
    std::snprintf(line, sizeof line, "info string Found %d tablebases, up to %d men\n", syzygy_table_count(),
                  syzygy_largest());
    send_text(line);
}
