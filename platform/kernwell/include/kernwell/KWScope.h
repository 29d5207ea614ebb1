#pragma once

#include <kernwell/KernwellExport.h>

#include <cstdint>
#include <string_view>

/// One entry of a scope table: the vocabulary that maps the tag numbers used
/// by writers and readers to the element and attribute names of a file.
///
/// A table is a static array of entries ended by an entry whose name is null.
/// An entry with attribute code 0 names an element; any other code names an
/// attribute of the element with the same tag in the same table. Tags are
/// local to a table: the same name may carry different tags in different
/// tables, and the same tag different names.
///
/// The element name "*" is a catch-all: a reader that pushed a table holding
/// it receives every element that no pushed table names under that entry's
/// tag (see KWSerializerReadStream). Writers never write "*".
struct KW_EXPORT KWScope {
    const char* name;
    std::uint32_t tag;
    std::uint32_t attribute;

    /// The name of the catch-all element entry.
    static constexpr std::string_view kCatchAllName = "*";

    /// The element entry of table with this tag, or null. Catch-all entries
    /// are left out: they name no element that could be written.
    static const KWScope* findElement(const KWScope* table, std::uint32_t tag);
    /// The element entry of table with this name, or null. "*" is matched
    /// only when asked for by that name.
    static const KWScope* findElement(const KWScope* table, std::string_view name);
    /// The entry of attribute code of the element with this tag, or null.
    /// Code 0 is no attribute and always answers null.
    static const KWScope* findAttribute(const KWScope* table, std::uint32_t tag, std::uint32_t code);
    /// The entry of the attribute with this name of the element with this
    /// tag, or null.
    static const KWScope* findAttribute(const KWScope* table, std::uint32_t tag, std::string_view name);
};
