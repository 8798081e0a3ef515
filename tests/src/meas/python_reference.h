// The independent computations the measurement tests compare against are
// stdlib-Python scripts beside the tests. runPythonReference writes `input`
// to a temporary file, runs the script with `args` on it as standard input
// and hands back the lines it printed (none when it could not run).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/source_dir.h"

inline std::vector<std::string> runPythonReference(const std::string& script, const std::string& args,
                                                   const std::string& input) {
    const std::string in = ::testing::TempDir() + "reference_" + std::to_string(::getpid()) + ".in";
    if (std::FILE* f = std::fopen(in.c_str(), "w")) {
        std::fputs(input.c_str(), f);
        std::fclose(f);
    }
    const std::string cmd =
        "/usr/bin/python3 " + sourceDir() + "/tests/src/meas/" + script + " " + args + " < " + in;
    std::vector<std::string> lines;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char line[8192];
        while (std::fgets(line, sizeof line, p) != nullptr) lines.emplace_back(line);
        ::pclose(p);
    }
    std::remove(in.c_str());
    return lines;
}
