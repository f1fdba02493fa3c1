// The command tail: the program's arguments split into parameters at every
// byte up to 0x20, as views into the argument strings; and the environment.
#include "runtime/runtime.h"

#include <cstring>
#include <unistd.h>

namespace runtime {

namespace {

int ArgCount = 0;
char** Args = nullptr;

bool IsSeparator(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// Walks the parameters in order; Visit returns true to stop. Returns the
// number visited.
template <typename Visit>
int ForEachParam(Visit visit) {
    int n = 0;
    for (int a = 1; a < ArgCount; ++a) {
        if (Args[a] == nullptr)
            continue;
        std::string_view arg{Args[a]};
        std::size_t i = 0;
        while (i < arg.size()) {
            while (i < arg.size() && IsSeparator(arg[i]))
                ++i;
            std::size_t start = i;
            while (i < arg.size() && !IsSeparator(arg[i]))
                ++i;
            if (i > start) {
                ++n;
                if (visit(n, arg.substr(start, i - start)))
                    return n;
            }
        }
    }
    return n;
}

} // namespace

void SetCommandLine(int argc, char** argv) {
    ArgCount = argv == nullptr ? 0 : argc;
    Args = argv;
}

int ParamCount() {
    return ForEachParam([](int, std::string_view) { return false; });
}

std::string_view ParamStr(int i) {
    std::string_view result;
    if (i < 1)
        return result;
    ForEachParam([&](int n, std::string_view p) {
        if (n != i)
            return false;
        result = p;
        return true;
    });
    return result;
}

std::string_view EnvironmentValue(std::string_view name) {
    if (name.empty() || name.find('=') != std::string_view::npos || environ == nullptr)
        return {};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text{*entry};
        if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=')
            return text.substr(name.size() + 1);
    }
    return {};
}

} // namespace runtime
