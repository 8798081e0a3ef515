// A folder of a test's own, with a unique name below the temporary folder
// (TMPDIR, else /tmp). The test command points TMPDIR at a folder it removes
// at its end, so what a test ended by a time-out or a crash could not remove
// itself goes with it.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// Makes "<TMPDIR>/<prefix>-XXXXXX" with the Xs made unique; throws when the
// folder cannot be made, rather than handing the test an empty path.
inline std::string makeTempDir(std::string_view prefix) {
    std::string path = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(path.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp " + path);
    return path;
}

// A file name of this process's own in the temporary folder.
inline std::string tempFileName(std::string_view name) {
    return (std::filesystem::temp_directory_path() / std::string(name)).string();
}
