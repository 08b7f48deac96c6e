#include "protocol/options.h"

#include <cctype>
#include <charconv>
#include <cstring>

#include "engine/game.h"
#include "engine/settings.h"
#include "protocol/input.h"
#include "protocol/syzygy.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {
using enum OptionType;

// The options in the order the listing shows them; a new option is a new row here.
const UciOption OPTIONS[] = {
    {.name = "Hash", .type = SPIN, .default_value = "64", .min = 4, .max = 16384,
     .apply = [](Engine& e, const OptionValue& v) {
         e.settings.hash_mb = int(v.number);
         set_hash_size(e.settings.hash_mb);
     }},
    // go ponder is what makes the engine ponder; the option only tells the interface it may ask.
    {.name = "Ponder", .type = CHECK, .default_value = "false"},
    {.name = "MultiPV", .type = SPIN, .default_value = "1", .min = 1, .max = 256,
     .apply = [](Engine& e, const OptionValue& v) { e.settings.multi_pv = int(v.number); }},
    {.name = "Move Overhead", .type = SPIN, .default_value = "0", .min = 0, .max = 5000,
     .apply = [](Engine& e, const OptionValue& v) { e.settings.move_overhead_ms = int(v.number); }},
    {.name = "UCI_Chess960", .type = CHECK, .default_value = "false",
     .apply = [](Engine& e, const OptionValue& v) { e.settings.chess960 = v.number != 0; }},
    {.name = "Threads", .type = SPIN, .default_value = "1", .min = 1, .max = MAX_SEARCH_THREADS,
     .apply = [](Engine& e, const OptionValue& v) {
         set_search_threads(int(v.number));
         e.settings.threads = search_threads();
     }},
    {.name = "Clear Hash", .type = BUTTON, .apply = [](Engine& e, const OptionValue&) { clear_search_tables(e.game); }},
    {.name = "SyzygyPath", .type = STRING, .default_value = "",
     .apply = [](Engine& e, const OptionValue& v) { set_syzygy_path(e, v.text); }},
    {.name = "SyzygyProbeDepth", .type = SPIN, .default_value = "1", .min = 1, .max = 100,
     .apply = [](Engine& e, const OptionValue& v) { e.settings.syzygy.probe_depth = int(v.number); }},
    {.name = "Syzygy50MoveRule", .type = CHECK, .default_value = "true",
     .apply = [](Engine& e, const OptionValue& v) { e.settings.syzygy.rule50 = v.number != 0; }},
    {.name = "SyzygyProbeLimit", .type = SPIN, .default_value = "7", .min = 0, .max = 7,
     .apply = [](Engine& e, const OptionValue& v) { e.settings.syzygy.probe_limit = int(v.number); }},
    {.name = "Skill Level", .type = SPIN, .default_value = "20", .min = 0, .max = SKILL_LEVEL_FULL,
     .apply = [](Engine& e, const OptionValue& v) { e.settings.level.skill = int(v.number); }},
    {.name = "UCI_LimitStrength", .type = CHECK, .default_value = "false",
     .apply = [](Engine& e, const OptionValue& v) { e.settings.level.limit_strength = v.number != 0; }},
    {.name = "UCI_Elo", .type = SPIN, .default_value = "2300", .min = LEVEL_ELO_MIN, .max = LEVEL_ELO_MAX,
     .apply = [](Engine& e, const OptionValue& v) { e.settings.level.elo = int(v.number); }},
    {.name = "UCI_ShowWDL", .type = CHECK, .default_value = "false",
     .apply = [](Engine& e, const OptionValue& v) { e.settings.show_wdl = v.number != 0; }},
    {.name = "Debug Log File", .type = STRING, .default_value = "",
     .apply = [](Engine&, const OptionValue& v) { set_debug_log(v.text); }},
};

char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// The first n characters of a against the whole of b, without regard to case: interfaces
// spell option names and check values either way.
bool same_text(const char* a, size_t n, const char* b) {
    if (std::strlen(b) != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// A whole decimal integer with an optional sign, nothing before or after it.
bool read_integer(const char* text, int64_t& out) {
    if (*text == '+' && std::isdigit(static_cast<unsigned char>(text[1]))) ++text;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, out);
    return error == std::errc() && stop == end && stop != text;
}

// Checks value against the row and applies it; false (and nothing applied) when it does not fit.
bool apply_value(Engine& engine, const UciOption& row, const char* value) {
    OptionValue v;
    const size_t n = std::strlen(value);
    switch (row.type) {
    case SPIN:
        if (!read_integer(value, v.number) || v.number < row.min || v.number > row.max) return false;
        break;
    case CHECK:
        if (same_text(value, n, "true")) v.number = 1;
        else if (!same_text(value, n, "false")) return false;
        break;
    case STRING:
        // The listing shows an empty default as <empty>; an interface may send that back.
        v.text = same_text(value, n, "<empty>") ? "" : value;
        break;
    case BUTTON:
        break;
    }
    if (row.apply) row.apply(engine, v);
    return true;
}
}  // namespace

std::span<const UciOption> uci_options() { return OPTIONS; }

std::string option_line(const UciOption& option) {
    static constexpr const char* type_names[] = {"spin", "check", "string", "button"};
    std::string line = std::string("option name ") + option.name + " type " + type_names[int(option.type)];
    if (option.type == BUTTON) return line;
    line += " default ";
    line += option.type == STRING && !*option.default_value ? "<empty>" : option.default_value;
    if (option.type == SPIN) line += " min " + std::to_string(option.min) + " max " + std::to_string(option.max);
    return line;
}

bool set_option(Engine& engine, std::span<const UciOption> rows, const char* args) {
    if (std::strncmp(args, "name ", 5) != 0) return false;
    const char* name = args + 5;
    // The name runs to the first word "value" (a name may hold spaces) or to the end.
    const char* name_end = name + std::strlen(name);
    const char* value = nullptr;
    for (const char* p = name; (p = std::strstr(p, " value")) != nullptr; ++p) {
        if (p[6] == ' ' || p[6] == 0) {
            name_end = p;
            value = p[6] ? p + 7 : p + 6;
            break;
        }
    }
    for (const UciOption& row : rows) {
        if (!same_text(name, size_t(name_end - name), row.name)) continue;
        // A button takes no value, and a string without one is empty (interfaces send an empty
        // string so); every other type needs one.
        if (row.type == BUTTON) return apply_value(engine, row, "");
        if (row.type == STRING && !value) return apply_value(engine, row, "");
        return value && apply_value(engine, row, value);
    }
    return false;
}

void apply_option_defaults(Engine& engine) {
    // An empty string is what such an option holds at start-up already: applying it would only
    // answer for nothing (an empty tablebase path says it found no table).
    for (const UciOption& row : OPTIONS)
        if (row.type != BUTTON && !(row.type == STRING && !*row.default_value)) apply_value(engine, row, row.default_value);
}
