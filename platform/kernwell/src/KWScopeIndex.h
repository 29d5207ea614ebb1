#pragma once

// A lookup index over one scope table, built once when a reader first pushes
// the table, so that reading resolves every element name and attribute code
// with one hash probe instead of a scan of the whole table.
//
// Each lookup answers exactly what the matching KWScope::find... scan answers
// (the first entry of the table that fits), so readers see no difference.

#include <kernwell/KWScope.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class KWScopeIndex {
public:
    /// An entry found by code, with the length of its name.
    struct Found {
        const KWScope* entry = nullptr;
        std::size_t nameLength = 0;
    };

    /// table may be null (an index that finds nothing).
    explicit KWScopeIndex(const KWScope* table);

    const KWScope* table() const { return _table; }

    /// The hash that findElement expects for name.
    static std::uint64_t hashName(std::string_view name);

    /// As KWScope::findElement(table, name); hash is hashName(name).
    const KWScope* findElement(std::string_view name, std::uint64_t hash) const;
    /// As KWScope::findElement(table, KWScope::kCatchAllName).
    const KWScope* catchAll() const { return _catchAll; }
    /// As KWScope::findAttribute(table, tag, code).
    Found findAttribute(std::uint32_t tag, std::uint32_t code) const;

private:
    struct ElementSlot {
        std::uint64_t hash = 0;
        const KWScope* entry = nullptr;
        std::uint32_t length = 0;
    };
    struct AttributeSlot {
        std::uint64_t key = 0;
        const KWScope* entry = nullptr;
        std::size_t length = 0;
    };

    const KWScope* _table;
    const KWScope* _catchAll = nullptr;
    std::vector<ElementSlot> _elements;     // open addressing; empty slot: null entry
    std::vector<AttributeSlot> _attributes; // open addressing; empty slot: null entry
    std::size_t _elementMask = 0;
    std::size_t _attributeMask = 0;
};
