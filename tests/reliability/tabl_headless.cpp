// The program linked with the headless screen, for the reliability tests:
//   tabl_headless [--dump=PATH] KEYS -- TABLE [PARAMETERS]
// KEYS is a comma-separated key script (names such as Down, CtrlEnd, s,
// Esc, or key words such as 0x011B). At every end of the program the final
// grid, rows 1 to 25, is written to PATH, so that a test can tell a page
// from a line.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include "browser/browser.h"
#include "runtime/runtime.h"
#include "screen/headless.h"
#include "screen/readback.h"

namespace {

struct NamedKey {
    std::string_view Name;
    std::uint16_t Word;
};

constexpr std::array<NamedKey, 27> KeyNames = {{
    {"Esc", 0x011B},        {"q", 0x1071},           {"Q", 0x1051},          {"x", 0x2D78},
    {"X", 0x2D58},          {"s", 0x1F73},           {"S", 0x1F53},          {"Enter", 0x1C0D},
    {"Home", 71 << 8},      {"End", 79 << 8},        {"Up", 72 << 8},        {"Down", 80 << 8},
    {"Left", 75 << 8},      {"Right", 77 << 8},      {"PgUp", 73 << 8},      {"PgDn", 81 << 8},
    {"CtrlHome", 119 << 8}, {"CtrlEnd", 117 << 8},   {"CtrlPgUp", 132 << 8}, {"CtrlPgDn", 118 << 8},
    {"CtrlLeft", 115 << 8}, {"CtrlRight", 116 << 8}, {"Ins", 82 << 8},       {"Del", 83 << 8},
    {"F1", 59 << 8},        {"F10", 68 << 8},        {"AltX", 0x2D00},
}};

std::string DumpPath;

bool PushKeyNamed(std::string_view name) {
    for (const NamedKey& k : KeyNames) {
        if (k.Name == name) {
            screen::headless::PushKeys({k.Word});
            return true;
        }
    }
    if (name.size() > 2 && name.substr(0, 2) == "0x") {
        std::string text(name);
        char* end = nullptr;
        unsigned long word = std::strtoul(text.c_str() + 2, &end, 16);
        if (*end == '\0' && word <= 0xFFFF) {
            screen::headless::PushKeys({static_cast<std::uint16_t>(word)});
            return true;
        }
    }
    return false;
}

// The last exit procedure: the grid as the program left it.
void DumpGrid() {
    if (DumpPath.empty() || runtime::InSignalContext())
        return;
    std::string grid = screen::readback::DumpText(1, 25);
    int fd = open(DumpPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    std::size_t done = 0;
    while (done < grid.size()) {
        ssize_t n = write(fd, grid.data() + done, grid.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

[[noreturn]] void Usage() {
    std::fputs("usage: tabl_headless [--dump=PATH] KEYS -- TABLE [PARAMETERS]\n", stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    int i = 1;
    if (i < argc && std::strncmp(argv[i], "--dump=", 7) == 0)
        DumpPath = argv[i++] + 7;
    if (i >= argc)
        Usage();
    std::string_view script = argv[i++];
    if (i >= argc || std::strcmp(argv[i], "--") != 0)
        Usage();
    ++i;

    screen::headless::ClearKeys();
    while (!script.empty()) {
        std::size_t comma = script.find(',');
        std::string_view name = script.substr(0, comma);
        if (!name.empty() && !PushKeyNamed(name)) {
            std::fprintf(stderr, "tabl_headless: unknown key %.*s\n", static_cast<int>(name.size()),
                         name.data());
            return 2;
        }
        script = comma == std::string_view::npos ? std::string_view{} : script.substr(comma + 1);
    }

    // The program sees its own name and the parameters after "--".
    argv[i - 1] = argv[0];
    runtime::ExitProc = DumpGrid;
    browser::ProgramEntry(argc - (i - 1), argv + (i - 1));
}
