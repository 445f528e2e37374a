// Whole-file reads and writes for tests that compare bytes.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace testfiles {

inline std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace testfiles
