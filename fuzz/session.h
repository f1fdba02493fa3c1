#pragma once
// One fuzzing session: arbitrary bytes taken as a table file and driven
// through the reader, the page, every movement command and the structure
// list against the headless screen. Shared by the libFuzzer target and by
// the regression replay of the reliability tests.

#include <cstddef>
#include <cstdint>

namespace fuzzsession {

// How one session ended.
enum class SessionEnd : std::uint8_t {
    Browsed,  // every command ran and the table was closed
    Reported, // the program reported an error and ended with exit code 1
};

// Runs one session over Size bytes at Data. Every global of the program is
// reset first. An end of the program other than the two above (another exit
// code, a fault caught by the run time) aborts the process, so that the
// fuzzer and the tests see it as a crash.
SessionEnd RunTableBytes(const std::uint8_t* data, std::size_t size);

} // namespace fuzzsession
