# Makes the banner header from banner.txt at build time: the title and the
# four notice lines as the program stores them, and the FNV-1a sum of their
# bytes (each line followed by a line feed) that the start-up checks them
# against. Run as: cmake -DBANNER_TEXT=in -DBANNER_HEADER=out -P banner.cmake
file(STRINGS "${BANNER_TEXT}" lines)
list(LENGTH lines count)
if(NOT count EQUAL 5)
    message(FATAL_ERROR "${BANNER_TEXT}: needs the title and four notice lines, has ${count} lines")
endif()

set(sum 2166136261)
set(literals "")
foreach(line IN LISTS lines)
    string(LENGTH "${line}" length)
    if(length EQUAL 0 OR length GREATER 80 OR NOT line MATCHES "^[ -~]+$"
       OR line MATCHES "[\";\\]")
        message(FATAL_ERROR "${BANNER_TEXT}: '${line}' must be 1 to 80 printable ASCII characters without quotes, semicolons or backslashes")
    endif()
    string(HEX "${line}\n" hex)
    string(LENGTH "${hex}" digits)
    math(EXPR last "${digits} - 2")
    foreach(at RANGE 0 ${last} 2)
        string(SUBSTRING "${hex}" ${at} 2 byte)
        math(EXPR sum "((${sum} ^ 0x${byte}) * 16777619) & 0xFFFFFFFF")
    endforeach()
    list(APPEND literals "\"${line}\"")
endforeach()

list(GET literals 0 title)
list(SUBLIST literals 1 4 notices)
list(JOIN notices ",\n    " notices)
string(CONFIGURE [=[
// Made from browser/banner.txt by browser/banner.cmake; do not edit.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace browser::banner {

inline constexpr std::string_view Title = @title@;
inline constexpr std::array<std::string_view, 4> Notices = {
    @notices@};
inline constexpr std::uint32_t Sum = @sum@u;

} // namespace browser::banner
]=] header @ONLY)
file(WRITE "${BANNER_HEADER}" "${header}")
