// A directory's entries, listed by name, and whether two open files are
// one: what finding the files that belong to a table needs beyond the
// opens by name.
#include "runtime/runtime.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace runtime {

namespace {

// A path with room for its terminating NUL, as opendir() wants it.
using DirectoryPath = BoundedString<MaxPath + 1>;

} // namespace

bool SameFile(const File& a, const File& b) {
    if (a.Handle < 0 || b.Handle < 0)
        return false;
    struct stat x {};
    struct stat y {};
    return ::fstat(a.Handle, &x) == 0 && ::fstat(b.Handle, &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

int ListDirectory(std::string_view dir, DirectoryVisitor visit) {
    if (dir.find('\0') != std::string_view::npos)
        return EINVAL;
    if (dir.size() >= MaxPath)
        return ENAMETOOLONG;
    DirectoryPath path{dir.empty() ? std::string_view(".") : dir};
    path.Chars[path.Size()] = '\0';
    DIR* d = ::opendir(path.Chars.data());
    if (d == nullptr)
        return errno;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name{e->d_name};
        if (name != "." && name != "..")
            visit(name);
    }
    ::closedir(d);
    return 0;
}

} // namespace runtime
