// How a seed is put together: the view's and the prompts' groups in a key
// script, the choices of .cpg, --encoding, key script and --fit, the check
// that they fit the input's header, and a memo file patched.
#include "fuzz/corpus_internal.h"

#include <cstdio>
#include <cstdlib>

namespace fuzzcorpus {

using fuzzsession::Choices;
using fuzzsession::Encoding;
using fuzzsession::SessionEnd;

Script View(const ViewGroup& group) {
    Script s;
    s.Step(fuzzsession::StepRecordView);
    s.Bytes.push_back(static_cast<char>(group.Keys));
    s.Bytes += group.Bytes;
    return s;
}

Script Prompt(fuzzsession::Step step, const Group& group, bool lower) {
    Script s;
    s.Step(step, lower);
    s.Bytes.push_back(static_cast<char>(group.Keys));
    s.Bytes += group.Bytes;
    return s;
}

Seed SeedOf(std::string name, const Choices& c, std::string_view table, SessionEnd end,
            std::optional<std::string> label, int cols, int rows) {
    // The input's header holds a script of at most 255 bytes and a memo
    // file and an index file of at most 65,535: a seed past them would mean
    // something else.
    if (c.Script.size() > 255 || c.Memo.size() > 65535 || c.IndexBytes.size() > 65535 ||
        c.Cpg.size() > 96 || c.RawName.size() > 40) {
        std::fprintf(stderr, "seed %s: its choices do not fit the input's header\n", name.c_str());
        std::abort();
    }
    return {std::move(name),
            fuzzsession::InputOf(c, table),
            end,
            std::move(label),
            cols,
            rows,
            {},
            {},
            {},
            {}};
}

Seed MemoSeed(std::string name, Choices c, const dbfwriter::MemoTable& t,
              std::optional<std::string> viewText, SessionEnd end) {
    c.Flags = static_cast<std::uint8_t>(c.Flags | fuzzsession::FlagMemo);
    c.Memo = t.Memo;
    Seed seed = SeedOf(std::move(name), c, dbfwriter::Bytes(t.Table), end);
    seed.ViewText = std::move(viewText);
    return seed;
}

Choices WithCpg(std::string_view cpg, Encoding code) {
    Choices c;
    c.Flags = fuzzsession::FlagCpg;
    c.Cpg = cpg;
    c.Code = code;
    return c;
}

Choices WithEncoding(Encoding code, std::string_view raw) {
    Choices c;
    c.Code = code;
    c.RawName = raw;
    return c;
}

Choices WithScript(const Script& s, std::uint8_t flags) {
    Choices c;
    c.Flags = flags;
    c.Script = s.Bytes;
    return c;
}

Choices Fitted(int cols, int rows, const Script& s, int ending) {
    Choices c = WithScript(
        s, static_cast<std::uint8_t>(fuzzsession::FlagFit | ending << fuzzsession::EndingShift));
    c.Cols = static_cast<std::uint8_t>(cols);
    c.Rows = static_cast<std::uint8_t>(rows);
    return c;
}

std::string Patched(std::string bytes, std::size_t offset, std::string_view with) {
    if (bytes.size() < offset + with.size())
        bytes.resize(offset + with.size(), '\0');
    bytes.replace(offset, with.size(), with);
    return bytes;
}

} // namespace fuzzcorpus
