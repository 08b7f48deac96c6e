// Tests that read the project's Syzygy tables skip, saying why, in a build without the prober.
#pragma once

#include <gtest/gtest.h>

#include "search/tablebase.h"

#define SKIP_WITHOUT_TABLES()    \
    if (syzygy_built_in) {       \
    } else                       \
        GTEST_SKIP() << "built without libfathom-dev (Debian's Syzygy prober): no tablebases to test"
