// What one engine holds: its settings, its game, and the signal its searches are stopped by.
#pragma once

#include "engine/game.h"
#include "engine/settings.h"
#include "engine/signal.h"

struct Engine {
    Settings settings;
    Game game;
    SearchSignal signal;
};
