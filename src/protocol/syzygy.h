// The SyzygyPath option's action.
#pragma once

#include "engine/engine.h"

// Loads the tables of a ':'-separated list of directories ("<empty>" or nothing for none),
// keeps the path in the settings and says in one info string line how many tables it found,
// up to how many men.
void set_syzygy_path(Engine& engine, const char* path);
