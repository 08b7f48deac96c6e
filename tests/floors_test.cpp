// The floor rule: a file under src/ includes headers of its own floor and the floors below
// only (board < eval < search < engine < protocol), and no header includes itself through
// others. The checker reads every #include of the source tree, resolves it the way the compiler
// does (the including file's folder first, then src/), and names each one that reaches a
// higher floor and each circle of includes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* FLOORS[] = {"board", "eval", "search", "engine", "protocol"};

// The floor of a folder name under src/, lowest 0; -1 for a folder that is no floor.
int floor_of(const std::string& folder) {
    for (int i = 0; i < int(std::size(FLOORS)); ++i)
        if (folder == FLOORS[i]) return i;
    return -1;
}

bool is_source(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".inc";
}

// The first folder of p below src, or "" when p is not inside src.
std::string folder_below(const fs::path& src, const fs::path& p) {
    const fs::path rel = p.lexically_normal().lexically_relative(src);
    if (rel.empty() || *rel.begin() == "..") return "";
    return rel.begin()->string();
}

// The header named by an #include line, with '"' or '<' for its form; false for other lines.
bool include_of(const std::string& line, std::string& name, char& form) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return false;
    form = line[i];
    const size_t end = line.find(form == '"' ? '"' : '>', i + 1);
    if (end == std::string::npos) return false;
    name = line.substr(i + 1, end - i - 1);
    return true;
}

// Who includes whom: each file under src/ (as "src/...") and the project headers it includes.
using IncludeGraph = std::map<std::string, std::set<std::string>>;

// One line per include that breaks the rule, and per file outside any floor; with graph, the
// includes themselves too.
std::vector<std::string> floor_violations(const fs::path& src_dir, IncludeGraph* graph = nullptr) {
    const fs::path src = fs::absolute(src_dir).lexically_normal();
    std::vector<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(src)) {
        if (!item.is_regular_file() || !is_source(item.path())) continue;
        const fs::path file = item.path().lexically_normal();
        const std::string shown = "src/" + file.lexically_relative(src).generic_string();
        const std::string own_folder = folder_below(src, file);
        const int own = floor_of(own_folder);
        if (own < 0) {
            found.push_back(shown + " lies outside the floors board, eval, search, engine and protocol");
            continue;
        }
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::string header;
            char form;
            if (!include_of(line, header, form)) continue;
            const fs::path name = header;
            // A quoted name is looked up beside the including file first.
            fs::path target;
            if (form == '"' && fs::exists(file.parent_path() / name)) target = file.parent_path() / name;
            else if (fs::exists(src / name)) target = src / name;
            else continue;  // a system or library header
            const std::string folder = folder_below(src, target);
            const int floor = floor_of(folder);
            if (graph) (*graph)[shown].insert("src/" + target.lexically_normal().lexically_relative(src).generic_string());
            if (floor > own)
                found.push_back(shown + ":" + std::to_string(number) + " includes \"" + name.generic_string() +
                                "\", a header of " + folder + ", above " + own_folder);
        }
    }
    return found;
}

// One line per circle of includes: "a.h -> b.h -> a.h", each circle once, from where the walk
// met it.
std::vector<std::string> include_circles(const IncludeGraph& graph) {
    std::vector<std::string> found;
    std::map<std::string, int> state;  // 1 on the walk's path, 2 done
    std::vector<std::string> path;
    auto walk = [&](auto&& self, const std::string& file) -> void {
        state[file] = 1;
        path.push_back(file);
        if (const auto it = graph.find(file); it != graph.end())
            for (const std::string& next : it->second) {
                if (state[next] == 1) {
                    std::string circle;
                    for (auto at = std::find(path.begin(), path.end(), next); at != path.end(); ++at) circle += *at + " -> ";
                    found.push_back(circle + next);
                } else if (state[next] == 0) {
                    self(self, next);
                }
            }
        path.pop_back();
        state[file] = 2;
    };
    for (const auto& [file, includes] : graph)
        if (state[file] == 0) walk(walk, file);
    return found;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(Floors, NoSourceFileIncludesAHigherFloorOrItself) {
    IncludeGraph graph;
    const auto found = floor_violations(fs::path(VELKARO_SOURCE_DIR) / "src", &graph);
    EXPECT_TRUE(found.empty()) << joined(found);
    const auto circles = include_circles(graph);
    EXPECT_TRUE(circles.empty()) << joined(circles);
}

// A scratch source tree to show the checker catches what it should and nothing else.
class FloorsChecker : public testing::Test {
protected:
    fs::path root;
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("velkaro_floors_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        for (const char* f : FLOORS) write(std::string(f) + "/a.h", "#pragma once\n");
    }
    void TearDown() override { fs::remove_all(root); }
    void write(const std::string& rel, const std::string& text) {
        const fs::path p = root / "src" / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    std::vector<std::string> check() { return floor_violations(root / "src"); }
};

TEST_F(FloorsChecker, AcceptsOwnAndLowerFloorsAndLibraries) {
    write("search/b.cpp",
          "#include \"search/a.h\"\n#include \"eval/a.h\"\n#include <board/a.h>\n#include \"a.h\"\n"
          "#include \"../board/a.h\"\n#include <vector>\n#include \"gtest/gtest.h\"\n"
          "// #include \"protocol/a.h\" is only a comment\n");
    EXPECT_TRUE(check().empty()) << joined(check());
}

TEST_F(FloorsChecker, NamesTheFileLineAndHeaderOfEachUpwardInclude) {
    const struct {
        const char* file;
        const char* text;
        const char* expected;
    } rows[] = {
        {"board/b.cpp", "#include \"board/a.h\"\n#include \"eval/a.h\"\n",
         "src/board/b.cpp:2 includes \"eval/a.h\", a header of eval, above board"},
        {"eval/b.h", "#pragma once\n  #  include <protocol/a.h>\n",
         "src/eval/b.h:2 includes \"protocol/a.h\", a header of protocol, above eval"},
        {"search/b.cpp", "#include \"../protocol/a.h\"\n",
         "src/search/b.cpp:1 includes \"../protocol/a.h\", a header of protocol, above search"},
        {"board/deeper/c.h", "#include \"../../search/a.h\"\n",
         "src/board/deeper/c.h:1 includes \"../../search/a.h\", a header of search, above board"},
        {"tools/t.cpp", "#include \"board/a.h\"\n",
         "src/tools/t.cpp lies outside the floors board, eval, search, engine and protocol"},
    };
    for (const auto& row : rows) {
        SetUp();
        write(row.file, row.text);
        const auto found = check();
        ASSERT_EQ(found.size(), 1u) << row.file << "\n" << joined(found);
        EXPECT_EQ(found[0], row.expected);
    }
}

TEST_F(FloorsChecker, NamesEachCircleOfIncludes) {
    write("search/b.h", "#pragma once\n#include \"search/c.h\"\n");
    write("search/c.h", "#pragma once\n#include \"eval/a.h\"\n#include \"b.h\"\n");
    write("search/d.cpp", "#include \"search/b.h\"\n");
    IncludeGraph graph;
    EXPECT_TRUE(floor_violations(root / "src", &graph).empty());
    EXPECT_EQ(include_circles(graph), std::vector<std::string>{"src/search/b.h -> src/search/c.h -> src/search/b.h"});
}

}  // namespace
