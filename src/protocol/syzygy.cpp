#include <cstdio>

#include "protocol/input.h"
#include "protocol/protocol.h"
#include "search/tablebase.h"

// Loads the tables of path and says what it found; a build without the prober says so instead.
void set_syzygy_path(const char* path) {
    if (!syzygy_built_in) {
        send_text("info string Syzygy tablebases are not built in: rebuild with libfathom-dev\n");
        return;
    }
    load_syzygy(path);
    char line[96];
    std::snprintf(line, sizeof line, "info string Found %d tablebases, up to %d men\n", syzygy_table_count(),
                  syzygy_largest());
    send_text(line);
}
