#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/input.h"
#include "protocol/options.h"
#include "test_engine.h"

namespace {
// What the rows of the test table were last given: "<row>=<value>" per application.
std::vector<std::string> applied;

void record(const char* row, const OptionValue& v, bool number) {
    applied.push_back(std::string(row) + "=" + (number ? std::to_string(v.number) : std::string(v.text)));
}

// One row of each type, with the forms the later tablebase and strength options need.
const UciOption ROWS[] = {
    {.name = "Depth Cap", .type = OptionType::SPIN, .default_value = "-3", .min = -5, .max = 40,
     .apply = [](Engine&, const OptionValue& v) { record("spin", v, true); }},
    {.name = "Own Book", .type = OptionType::CHECK, .default_value = "true",
     .apply = [](Engine&, const OptionValue& v) { record("check", v, true); }},
    {.name = "TablePath", .type = OptionType::STRING,
     .apply = [](Engine&, const OptionValue& v) { record("string", v, false); }},
    {.name = "Log", .type = OptionType::STRING, .default_value = "velkaro log.txt",
     .apply = [](Engine&, const OptionValue& v) { record("log", v, false); }},
    {.name = "Forget Everything", .type = OptionType::BUTTON,
     .apply = [](Engine&, const OptionValue&) { applied.push_back("button"); }},
};
}  // namespace

TEST(Options, ListingLines) {
    const std::vector<std::string> expected = {
        "option name Depth Cap type spin default -3 min -5 max 40",
        "option name Own Book type check default true",
        "option name TablePath type string default <empty>",
        "option name Log type string default velkaro log.txt",
        "option name Forget Everything type button",
    };
    std::vector<std::string> lines;
    for (const UciOption& row : ROWS) lines.push_back(option_line(row));
    EXPECT_EQ(lines, expected);
}

// Each row: the arguments of a setoption line (white space already normalised) and what the
// table's actions were given; an empty result means nothing was applied.
TEST(Options, SetoptionChecksEachType) {
    const struct {
        const char* args;
        const char* result;
    } rows[] = {
        {"name Depth Cap value 40", "spin=40"},
        {"name depth cap value -5", "spin=-5"},
        {"name DEPTH CAP value +7", "spin=7"},
        {"name Depth Cap value 41", ""},
        {"name Depth Cap value -6", ""},
        {"name Depth Cap value 12abc", ""},
        {"name Depth Cap value 1.5", ""},
        {"name Depth Cap value +-3", ""},
        {"name Depth Cap value 99999999999999999999", ""},
        {"name Depth Cap value", ""},
        {"name Depth Cap", ""},
        {"name Depth value 3", ""},       // a name matches as a whole
        {"name Depth Caps value 3", ""},
        {"value 3 name Depth Cap", ""},
        {"name Own Book value FALSE", "check=0"},
        {"name own book value True", "check=1"},
        {"name Own Book value yes", ""},
        {"name Own Book value 1", ""},
        {"name TablePath value /tb/wdl:/mnt/my tables/dtz", "string=/tb/wdl:/mnt/my tables/dtz"},
        {"name tablepath value <empty>", "string="},
        {"name TablePath value", "string="},
        {"name TablePath value value", "string=value"},
        {"name TablePath", "string="},  // a string sent without a value is empty
        {"name Forget Everything", "button"},
        {"name forget everything value now", "button"},
        {"name Nothing value 1", ""},
        {"name", ""},
        {"", ""},
    };
    for (const auto& r : rows) {
        applied.clear();
        const bool taken = set_option(test_engine(), ROWS, r.args);
        EXPECT_EQ(taken, *r.result != 0) << r.args;
        EXPECT_EQ(applied, *r.result ? std::vector<std::string>{r.result} : std::vector<std::string>{}) << r.args;
    }
}

// Start-up applies every listed default, so a default its own row refuses would leave the
// option at a value the interface was never shown.
TEST(Options, EngineDefaultsPassTheirOwnChecks) {
    for (const UciOption& row : uci_options()) {
        if (row.type == OptionType::BUTTON) continue;
        const std::string args = std::string("name ") + row.name + " value " + row.default_value;
        EXPECT_TRUE(set_option(test_engine(), uci_options(), args.c_str())) << row.name;
    }
}

TEST(Options, WhiteSpaceIsNormalised) {
    const struct {
        const char* raw;
        const char* normal;
    } rows[] = {
        {"isready", "isready"},
        {"isready ", "isready"},
        {"\t isready", "isready"},
        {"go  depth\t\t3 \t", "go depth 3"},
        {" \t ", ""},
        {"", ""},
        {"setoption name  Move \tOverhead value a  b", "setoption name Move Overhead value a b"},
    };
    for (const auto& r : rows) {
        std::string line = r.raw;
        normalise_spaces(line.data());
        EXPECT_STREQ(line.c_str(), r.normal) << '"' << r.raw << '"';
    }
}
