#pragma once
// The key script of a fuzzing session: its steps handed to the program's
// own key loop through the headless queue's refill, as the loop asks for
// keys.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzsession {

// Bytes read one by one; 0 past the end.
struct ByteReader {
    std::string_view Bytes;
    std::size_t At = 0;
    bool AtEnd() const { return At >= Bytes.size(); }
    std::uint8_t Next() { return AtEnd() ? 0 : static_cast<std::uint8_t>(Bytes[At++]); }
    std::string_view Take(std::size_t n) {
        std::string_view s = Bytes.substr(std::min(At, Bytes.size()), n);
        At += s.size();
        return s;
    }
};

// The page's movement keys, and the key word of key I (0 to 13) in the
// order of the page's table (and of the Step enum).
inline constexpr std::size_t MovementCount = 14;
std::uint16_t MovementWord(std::size_t i);

// Forgets every script and screen; at each start of the program.
void ResetKeyScript();
// The page is handed Script's steps one at a time as it asks for keys,
// then EndKey once; the record view its group's keys.
void StartKeyScript(std::string_view script, std::uint16_t endKey);
// Every step of Script queued at once (a table of no records: the
// structure list alone reads them).
void QueueWholeScript(std::string_view script);
// The headless queue's refill (screen::headless::SetRefill).
void RefillKeys();
// The record view opened next takes its keys from Group: its length byte,
// then keys.
void SetViewGroup(std::string_view group);
// The record view has closed: its last screen is kept.
void CloseViewScript();
// The last screens of the record views since the last call.
std::string TakeViewScreens();
// The page's last row each time it asked the script for a key, since the
// last call (SessionReport::PageText).
std::string TakePageRows();

} // namespace fuzzsession
