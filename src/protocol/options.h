// The UCI options: one table whose rows the uci listing prints and setoption looks up.
// A new option is one row and the action that applies its value.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/engine.h"

enum class OptionType { SPIN, CHECK, STRING, BUTTON };

// A value that passed its row's checks. spin: number; check: number 1 or 0; string: text (the
// value as given, `<empty>` read as nothing); button: nothing.
struct OptionValue {
    int64_t number = 0;
    const char* text = "";
};

struct UciOption {
    const char* name;
    OptionType type;
    const char* default_value = "";  // as listed; start-up applies it through the same checks
    int64_t min = 0, max = 0;        // spin: the bounds, both allowed
    // Puts the value into the engine's settings and does what it takes to apply it.
    void (*apply)(Engine&, const OptionValue&) = nullptr;
};

// The engine's options in listing order.
std::span<const UciOption> uci_options();

// The listing line of one option, without the newline:
// "option name Hash type spin default 64 min 4 max 16384", a string default of nothing as <empty>.
std::string option_line(const UciOption& option);

// The arguments of a setoption line (what follows the command word and one space, spaces
// already single): "name <id> [value <x>]". The name matches a row's in any case; a value of
// the wrong form or outside the bounds, or an unknown name, changes nothing. True when a row
// applied a value.
bool set_option(Engine& engine, std::span<const UciOption> rows, const char* args);

// Applies every row's default, as start-up does (buttons are not pressed).
void apply_option_defaults(Engine& engine);
