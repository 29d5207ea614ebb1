#pragma once

#include <runtime/RuntimeExport.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace rt {

/// One localised string table: the key → text pairs of a ".strings" file.
///
/// The file is UTF-8 text made of entries
///
///     "key" = "value";
///
/// separated by white space, blank lines, block comments (/* ... */, which
/// may span lines) and line comments (// to the end of the line). An entry
/// may spread over several lines, but a quoted string must end on the line
/// where it starts. Inside quotes the escapes \" \\ \n \t \r \' and \uXXXX
/// (UTF-16, surrogate pairs joined) are understood. A NUL character, as \0,
/// \u0000 or a raw byte, is refused like any damage: keys and texts reach
/// C strings (text layout, the host interface, logs), where a NUL would
/// silently cut them short. A leading byte-order mark is ignored.
///
/// Translators edit these files by hand, so a damaged entry costs only that
/// entry: it is skipped with a logged warning "<source>:<line>: <what>",
/// reading resumes on the next line, and every other entry still loads.
/// When a key appears twice the later entry wins.
///
/// A loaded table is immutable; concurrent reads are safe.
class RT_EXPORT StringsTable {
public:
    StringsTable() = default;

    /// Parses `text`; `sourceName` names it in warnings (usually the path).
    static StringsTable parse(std::string_view text, const std::string& sourceName);
    /// Reads and parses a file. Returns false (and logs nothing) when the
    /// file does not exist; logs a warning and returns false when it exists
    /// but cannot be read.
    static bool load(const std::string& path, StringsTable& out);

    /// The text for `key`, or null when the table lacks it.
    const std::string* find(const std::string& key) const;
    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }

private:
    std::unordered_map<std::string, std::string> _entries;
};

} // namespace rt
