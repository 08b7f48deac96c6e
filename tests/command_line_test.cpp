// The engine's command line: the bench without input, --help and --version, and usage errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/protocol.h"

namespace {

struct Finished {
    int status = -1;  // the exit status, -1 when the program did not exit in time
    std::string out, err;
};

// Runs `path args...` with standard input a pipe that stays open and silent, so a program that
// waits for input hangs until the bound and fails instead of seeing the end of input.
Finished run(const char* path, const std::vector<std::string>& args, int timeout_s = 120) {
    int in[2], out[2], err[2];
    Finished r;
    if (pipe(in) || pipe(out) || pipe(err)) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        std::vector<char*> argv{const_cast<char*>(path)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&r.out, &r.err};
    int open_fds = 2;
    while (open_fds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || poll(fds, 2, int(left)) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int status = 0;
    if (open_fds > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        r.status = WEXITSTATUS(status);
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    close(in[1]);
    return r;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The engine's bench is the tool's: the same lines but for the timings, ending in the node count
// and then the speed. The hash argument takes the path of a table resize.
TEST(CommandLine, BenchMatchesTheToolAndReadsNoInput) {
    const std::vector<std::string> args{"bench", "5", "1", "16"};
    const Finished engine = run(VELKARO_BINARY, args);
    const Finished tool = run(VELKARO_TOOL, args);
    ASSERT_EQ(engine.status, 0) << engine.out << engine.err;
    ASSERT_EQ(tool.status, 0) << tool.out << tool.err;
    const std::vector<std::string> a = lines_of(engine.out), b = lines_of(tool.out);
    ASSERT_EQ(a.size(), b.size()) << engine.out << tool.out;
    ASSERT_GE(a.size(), 2u);
    for (size_t i = 0; i < a.size(); ++i) {
        if (starts_with(a[i], "Time ms: ") || starts_with(a[i], "Nodes/second: ")) continue;
        EXPECT_EQ(a[i], b[i]);
    }
    EXPECT_TRUE(starts_with(a.back(), "Nodes/second: ")) << engine.out;
    EXPECT_GT(std::stoll(a.back().substr(14)), 0);
    const size_t nodes = engine.out.rfind("\nNodes searched: ");
    ASSERT_NE(nodes, std::string::npos) << engine.out;
    EXPECT_GT(std::stoll(engine.out.substr(nodes + 17)), 0);
}

TEST(CommandLine, HelpAndVersion) {
    const Finished version = run(VELKARO_BINARY, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(engine_name) + "\n");
    EXPECT_EQ(version.err, "");
    for (const char* form : {"--help", "-h"}) {
        const Finished help = run(VELKARO_BINARY, {form});
        EXPECT_EQ(help.status, 0) << form;
        EXPECT_TRUE(starts_with(help.out, "usage: velkaro")) << form << "\n" << help.out;
        EXPECT_NE(help.out.find("bench [depth] [threads] [hash] [tablebase path]"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "") << form;
    }
}

// Anything else is refused before the engine starts: usage on standard error, nothing on
// standard output, status 2.
TEST(CommandLine, OtherArgumentsAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--frobnicate"},   {"uci"},          {"-h", "x"},      {"--version", "x"},  {"--help", "--version"},
        {"bench", "0"},     {"bench", "41"},  {"bench", "9x"},  {"bench", "5", "0"}, {"bench", "5", "1", "2"},
        {"bench", "5", "1", "64", "/no/tables", "x"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string shown;
        for (const std::string& a : args) shown += " " + a;
        const Finished r = run(VELKARO_BINARY, args);
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_NE(r.err.find("usage: velkaro"), std::string::npos) << shown << "\n" << r.err;
    }
}

}  // namespace
