#include "protocol/syzygy.h"

#include <cstdio>

#include "protocol/input.h"
#include "search/tablebase.h"

void set_syzygy_path(Engine& engine, const char* path) {
    // A build without the prober says so instead.
    if (!syzygy_built_in) {
        send_text("info string Syzygy tablebases are not built in: rebuild with libfathom-dev\n");
        return;
    }
    engine.settings.syzygy.path = path;
    load_syzygy(path);
    char line[96];
    std::snprintf(line, sizeof line, "info string Found %d tablebases, up to %d men\n", syzygy_table_count(),
                  syzygy_largest());
    send_text(line);
}
