// Whole-file reads and writes for tests that compare bytes.
#pragma once

#include <filesystem>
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

// A folder of length - 1 or length characters below root (made, with its parents),
// built of components short enough for the file system: for paths that do not fit a
// path field.
inline std::string longFolder(const std::string &root, size_t length) {
    std::string dir = root;
    while (dir.size() + 2 <= length) {
        const size_t room = length - dir.size() - 1;
        dir += "/" + std::string(room > 60 ? 60 : room, 'd');
    }
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace testfiles
