#pragma once
// Shared by the corpus's own files only: the builders of a seed's choices
// and key scripts, the seed's own record, the code page tables several
// families use, and the families, one file each.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/corpus.h"
#include "fuzz/session.h"
#include "screen/screen.h"
#include "tools/sampletables.h"

namespace fuzzcorpus {

// --- Key scripts

// A screen's size after a resize step or key: its columns, then its rows.
inline void PutSize(std::string& bytes, int cols, int rows) {
    bytes.push_back(static_cast<char>(cols));
    bytes.push_back(static_cast<char>(rows));
}

// A PC key word after a word step or key, its high byte first.
inline void PutWord(std::string& bytes, std::uint16_t word) {
    bytes.push_back(static_cast<char>(word >> 8));
    bytes.push_back(static_cast<char>(word & 0xFF));
}

// A session's key script, a step at a time.
struct Script {
    std::string Bytes;

    Script& Step(fuzzsession::Step step, bool lower = false) {
        Bytes.push_back(static_cast<char>(step | (lower ? fuzzsession::LowerCase : 0)));
        return *this;
    }
    Script& Resize(int cols, int rows) {
        Step(fuzzsession::StepResize);
        PutSize(Bytes, cols, rows);
        return *this;
    }
    Script& Word(std::uint16_t word) {
        Step(fuzzsession::StepKey);
        PutWord(Bytes, word);
        return *this;
    }
    Script& operator+=(const Script& more) {
        Bytes += more.Bytes;
        return *this;
    }
};

// The group after a letter step: its keys.
struct Group {
    std::string Bytes;
    int Keys = 0;

    Group& Key(fuzzsession::GroupKey key) {
        Bytes.push_back(static_cast<char>(key));
        ++Keys;
        return *this;
    }
    Group& Typed(std::string_view cp437) {
        Key(fuzzsession::KeyTyped);
        Bytes.push_back(static_cast<char>(cp437.size() - 1));
        Bytes += cp437;
        return *this;
    }
    Group& Paste(std::string_view utf8) {
        Key(fuzzsession::KeyPaste);
        Bytes.push_back(static_cast<char>(utf8.size() - 1));
        Bytes += utf8;
        return *this;
    }
    Group& Move(fuzzsession::Step step) {
        Key(fuzzsession::KeyMove);
        Bytes.push_back(static_cast<char>(step));
        return *this;
    }
    Group& Resize(int cols, int rows) {
        Key(fuzzsession::KeyResize);
        PutSize(Bytes, cols, rows);
        return *this;
    }
    Group& Word(std::uint16_t word) {
        Key(fuzzsession::KeyWord);
        PutWord(Bytes, word);
        return *this;
    }
    Group& Enter() { return Key(fuzzsession::KeyEnter); }
    Group& Esc() { return Key(fuzzsession::KeyEsc); }
    Group& Tab() { return Key(fuzzsession::KeyTab); }
};

// The group after StepRecordView: the view's keys.
struct ViewGroup {
    std::string Bytes;
    int Keys = 0;

    ViewGroup& Key(fuzzsession::ViewKey key, bool lower = false) {
        Bytes.push_back(static_cast<char>(key | (lower ? fuzzsession::LowerCase : 0)));
        ++Keys;
        return *this;
    }
    ViewGroup& Move(fuzzsession::Step step) {
        Key(fuzzsession::ViewMove);
        Bytes.push_back(static_cast<char>(step));
        return *this;
    }
    // "/", "?" or "G" and the prompt's group.
    ViewGroup& Prompt(fuzzsession::ViewKey key, const Group& group, bool lower = false) {
        Key(key, lower);
        Bytes.push_back(static_cast<char>(group.Keys));
        Bytes += group.Bytes;
        return *this;
    }
    ViewGroup& Resize(int cols, int rows) {
        Key(fuzzsession::ViewResize);
        PutSize(Bytes, cols, rows);
        return *this;
    }
    // 0 Enter, 1 Esc, 2 Q, 3 q, 4 X, 5 x.
    ViewGroup& Leave(int which) {
        Key(fuzzsession::ViewLeave);
        Bytes.push_back(static_cast<char>(which));
        return *this;
    }
    ViewGroup& Word(std::uint16_t word) {
        Key(fuzzsession::ViewWord);
        PutWord(Bytes, word);
        return *this;
    }
};

// Enter on the page and the view's keys.
Script View(const ViewGroup& group);

// The page's columns: W, C with Tab (unique, cycling, unknown, ambiguous),
// "-" down to the last field, "+", the help screen scrolled, and W again.
Script ColumnsScript();

// The filter: conditions well-formed and not through "&" (comparisons of
// each kind, plain text, quoted text, regular expressions, and/or/not,
// Tab), D alone and with a condition, the movements, go to and find
// under it, and the filter put off.
Script FilterScript();

// The orders: O with a sort by a field (descending, Tab), a filter and D
// over it, a field that cannot be sorted by, Esc, the stored order.
Script OrdersScript();

// A letter step ("S", "G", "/", "?", "C", F1) and its group.
Script Prompt(fuzzsession::Step step, const Group& group, bool lower = false);

// --- Choices and seeds

// The seed of a session of C on Table, with what it must end with; ends
// make_corpus when the choices do not fit the input's header.
Seed SeedOf(std::string name, const fuzzsession::Choices& c, std::string_view table,
            fuzzsession::SessionEnd end = fuzzsession::SessionEnd::Browsed,
            std::optional<std::string> label = {}, int cols = 0, int rows = 0);

// A table with its memo file, and optionally the view's text to reach.
Seed MemoSeed(std::string name, fuzzsession::Choices c, const dbfwriter::MemoTable& t,
              std::optional<std::string> viewText = {},
              fuzzsession::SessionEnd end = fuzzsession::SessionEnd::Browsed);

// A .cpg of the text Cpg beside the table, and an --encoding.
fuzzsession::Choices WithCpg(std::string_view cpg,
                             fuzzsession::Encoding code = fuzzsession::Encoding::None);

// An --encoding; Raw the name given with Encoding::Raw.
fuzzsession::Choices WithEncoding(fuzzsession::Encoding code, std::string_view raw = {});

// The key script S with the input's Flags.
fuzzsession::Choices WithScript(const Script& s, std::uint8_t flags = 0);

// --fit on a screen of Cols x Rows, the key script S and the ending (0 to 2).
fuzzsession::Choices Fitted(int cols, int rows, const Script& s = {}, int ending = 0);

// A memo file taken apart: its bytes changed at Offset.
std::string Patched(std::string bytes, std::size_t offset, std::string_view with);

// --- Code page tables

// Words of each code page, in UTF-8, for dbfwriter::PageTable.
inline constexpr std::array<std::string_view, 5> LatinWords = {"Zürich", "Café", "Ångström", "Øre",
                                                               "Señor"};
inline constexpr std::array<std::string_view, 4> CyrillicWords = {"Москва", "Самара", "Тверь",
                                                                  "Новосибирск"};
inline constexpr std::array<std::string_view, 4> SerbianWords = {"Москва", "Београд", "София",
                                                                 "Ђаково"};
inline constexpr std::array<std::string_view, 4> JapaneseWords = {"東京", "大阪", "ｶﾀｶﾅ", "名古屋"};
inline constexpr std::array<std::string_view, 4> Cp437Words = {"Café", "Straße", "½ ¼", "Niño"};
inline constexpr std::array<std::string_view, 5> Utf8Words = {"Zürich", "Москва", "東京", "Ελλάδα",
                                                              "naïve"};
// For the guess of a page nothing declares.
inline constexpr std::array<std::string_view, 4> ThaiWords = {"กรุงเทพ", "เชียงใหม่", "รองเท้า",
                                                              "ภูเก็ต"};
inline constexpr std::array<std::string_view, 8> ChineseWords = {
    "臺北市", "高雄縣", "約克夏", "臺灣省", "徐小姐", "電話號碼", "地址", "品種"};

// The table of Words in the code page Page, as its file's bytes.
std::string PageBytes(const char* page, std::span<const std::string_view> words,
                      std::uint8_t ldid = 0);

// --- The families, in the order of Seeds()

// Tables in their own code pages: each form of .cpg, each --encoding, a
// language driver, the look at the data, and searches in the page.
void CodePageSeeds(std::vector<Seed>& seeds);
// Key scripts through go to, find and the structure list.
void ScriptSeeds(std::vector<Seed>& seeds);
// Sessions at other screen sizes with --fit, and resizes.
void SizeSeeds(std::vector<Seed>& seeds);
// A table of each later dialect with its memo file, and scripts through
// the record view.
void DialectSeeds(std::vector<Seed>& seeds);
// The header of each later layout damaged as the reader's checks know it.
void DamagedHeaderSeeds(std::vector<Seed>& seeds);
// Damaged memo files: each a note in the view, never an end.
void MemoSeeds(std::vector<Seed>& seeds);
// Tables out as CSV.
void CsvSeeds(std::vector<Seed>& seeds);
// Index files of each format beside the table, well-formed and damaged,
// through O.
void IndexSeeds(std::vector<Seed>& seeds);

} // namespace fuzzcorpus
