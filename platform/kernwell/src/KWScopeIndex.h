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
#include <cstring>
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
    const KWScope* findElement(std::string_view name, std::uint64_t hash) const
    {
        for (std::size_t i = hash & _elementMask;; i = (i + 1) & _elementMask) {
            const ElementSlot& slot = _elements[i];
            if (slot.entry == nullptr)
                return nullptr;
            if (slot.hash == hash && slot.length == name.size() &&
                std::memcmp(slot.entry->name, name.data(), name.size()) == 0)
                return slot.entry;
        }
    }
    /// As KWScope::findElement(table, KWScope::kCatchAllName).
    const KWScope* catchAll() const { return _catchAll; }
    /// As KWScope::findAttribute(table, tag, code).
    Found findAttribute(std::uint32_t tag, std::uint32_t code) const
    {
        if (code == 0)
            return {};
        const std::uint64_t key = attributeKey(tag, code);
        for (std::size_t i = attributeSlot(key) & _attributeMask;; i = (i + 1) & _attributeMask) {
            const AttributeSlot& slot = _attributes[i];
            if (slot.entry == nullptr)
                return {};
            if (slot.key == key)
                return {slot.entry, slot.length};
        }
    }

    static std::uint64_t attributeKey(std::uint32_t tag, std::uint32_t code)
    {
        return (std::uint64_t(tag) << 32) | code;
    }
    static std::size_t attributeSlot(std::uint64_t key)
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 40);
    }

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
