// The open tools that check our files independently (GDAL, shapelib, Python's sqlparse),
// run as a user runs them.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace opentools {

struct ToolRun {
    int status = -1;
    std::string out;
};

// Runs a shell command, standard error joined to the output.
inline ToolRun run(const std::string &command) {
    ToolRun r;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline bool haveTool(const char *name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A path quoted for the shell (a path holding "'" is not for this).
inline std::string quoted(const std::string &path) {
    return "'" + path + "'";
}

}  // namespace opentools
