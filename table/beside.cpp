// The files beside the table: the table's name split where its extension
// starts, the cases of another extension, and the opens by name.
#include "table/beside.h"

#include <algorithm>

#include "table/table.h"

namespace table {

namespace {

// The table's path split where its extension starts: the leaf's last ".",
// or the end of a leaf without one.
struct TableNameParts {
    std::string_view Path;
    std::size_t LeafAt = 0;
    std::size_t Dot = 0;
    std::string_view Extension;
};

TableNameParts SplitTableName() {
    TableNameParts parts;
    parts.Path = TableFile.Name.View();
    std::size_t slash = parts.Path.rfind('/');
    parts.LeafAt = slash == std::string_view::npos ? 0 : slash + 1;
    std::size_t dot = parts.Path.rfind('.');
    parts.Dot = dot == std::string_view::npos || dot < parts.LeafAt ? parts.Path.size() : dot;
    if (parts.Dot < parts.Path.size())
        parts.Extension = parts.Path.substr(parts.Dot + 1);
    return parts;
}

bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}

// The case of the table's extension as three bits, bit i set for an upper
// case letter i of the other's: letter by letter for three letters, else
// lower case only for an extension of lower-case letters and no capital.
unsigned CaseBits(std::string_view extension) {
    if (extension.size() == 3) {
        unsigned bits = 0;
        for (unsigned i = 0; i < 3; ++i)
            if (!IsLower(extension[i]))
                bits |= 1u << i;
        return bits;
    }
    bool lower = std::any_of(extension.begin(), extension.end(), IsLower);
    bool upper = std::any_of(extension.begin(), extension.end(),
                             [](char c) { return c >= 'A' && c <= 'Z'; });
    return lower && !upper ? 0u : 7u;
}

unsigned FirstBits(FirstCase first, const TableNameParts& parts) {
    return first == FirstCase::Table ? CaseBits(parts.Extension) : 0u;
}

// Appends Extension with the case of Bits.
template <std::size_t N>
void AppendExtension(runtime::BoundedString<N>& name, std::string_view extension, unsigned bits) {
    for (std::size_t i = 0; i < extension.size(); ++i) {
        char c = extension[i];
        if (i < 3 && (bits >> i & 1) == 0 && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        name.Append(c);
    }
}

// Whether an open's failure only says that no regular file has the name.
bool NotThere(std::uint16_t code) {
    return code == runtime::DosFileNotFound || code == runtime::DosPathNotFound ||
           runtime::LastSystemError() == 0;
}

} // namespace

int OpenBesideTable(std::string_view extension, FirstCase first, runtime::File& file) {
    const TableNameParts parts = SplitTableName();
    if (parts.Path.empty())
        return 0;
    const unsigned preferred = FirstBits(first, parts);
    int error = 0;
    for (unsigned variant = 0; variant < 8 && file.Handle < 0; ++variant) {
        runtime::BoundedString<runtime::MaxPath + 8> path{parts.Path.substr(0, parts.Dot)};
        path.Append('.');
        AppendExtension(path, extension, preferred ^ variant);
        runtime::OpenNamedFile(file, path);
        const std::uint16_t code = runtime::IOResult();
        if (code != 0 && !NotThere(code) && error == 0)
            error = runtime::LastSystemError();
    }
    return error;
}

runtime::BoundedString<255> BesideTableName(std::string_view extension, FirstCase first) {
    const TableNameParts parts = SplitTableName();
    runtime::BoundedString<255> name{parts.Path.substr(parts.LeafAt, parts.Dot - parts.LeafAt)};
    name.Append('.');
    AppendExtension(name, extension, FirstBits(first, parts));
    return name;
}

} // namespace table
