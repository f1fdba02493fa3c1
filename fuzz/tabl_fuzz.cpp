// The libFuzzer target: each input is one session's choices and its table
// file, driven through the whole browsing session against the headless
// screen.
#include <cstddef>
#include <cstdint>

#include "fuzz/session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsession::RunInput(data, size);
    return 0;
}
