// Runs the developer tool as a child process and reads what it prints.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

struct ToolRun {
    int status;
    std::string out;
};

// Runs velkaro-tool with the given arguments (already quoted); standard error is dropped.
inline ToolRun run_tool(const std::string& args) {
    const std::string command = std::string(VELKARO_TOOL) + " " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ToolRun r{-1, ""};
    if (!pipe) return r;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The count of the tool's last "Nodes searched: N" line, or -1 without one.
inline long long nodes_searched(const std::string& out) {
    const size_t at = out.rfind("Nodes searched: ");
    return at == std::string::npos ? -1 : std::stoll(out.substr(at + 16));
}
