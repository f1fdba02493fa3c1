#pragma once
// The temporary directory the program's private files go to, and whether a
// directory holds nothing: for the tests that check that no ending of a
// sort, a count or a filter leaves a file behind.
#include <dirent.h>

#include <cstdlib>
#include <string>

namespace tabletest {

// $TMPDIR, or /tmp when it is unset or empty, as the program takes it.
inline std::string TempDir() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// Whether Path is a directory with no entry but "." and "..".
inline bool EmptyDirectory(const std::string& path) {
    DIR* d = opendir(path.c_str());
    if (d == nullptr)
        return false;
    int n = 0;
    while (const dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            ++n;
    closedir(d);
    return n == 0;
}

} // namespace tabletest
