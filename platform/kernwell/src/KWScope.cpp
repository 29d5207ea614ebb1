#include <kernwell/KWScope.h>

#include "KWScopeIndex.h"

#include <cstring>

// Tables hold a few dozen entries and a writer or reader usually finds its
// names in the innermost table, so a linear scan is the cheapest lookup.

namespace {

// Compares without measuring the entry's name first: readers compare every
// element name against whole tables.
bool sameName(const char* entryName, std::string_view name)
{
    for (char c : name) {
        if (*entryName != c || c == '\0')
            return false;
        ++entryName;
    }
    return *entryName == '\0';
}

} // namespace

const KWScope* KWScope::findElement(const KWScope* table, std::uint32_t tag)
{
    if (table == nullptr)
        return nullptr;
    for (const KWScope* entry = table; entry->name != nullptr; ++entry) {
        if (entry->tag == tag && entry->attribute == 0 && !sameName(entry->name, kCatchAllName))
            return entry;
    }
    return nullptr;
}

const KWScope* KWScope::findElement(const KWScope* table, std::string_view name)
{
    if (table == nullptr)
        return nullptr;
    for (const KWScope* entry = table; entry->name != nullptr; ++entry) {
        if (entry->attribute == 0 && sameName(entry->name, name))
            return entry;
    }
    return nullptr;
}

const KWScope* KWScope::findAttribute(const KWScope* table, std::uint32_t tag, std::uint32_t code)
{
    if (table == nullptr || code == 0)
        return nullptr;
    for (const KWScope* entry = table; entry->name != nullptr; ++entry) {
        if (entry->tag == tag && entry->attribute == code)
            return entry;
    }
    return nullptr;
}

const KWScope* KWScope::findAttribute(const KWScope* table, std::uint32_t tag, std::string_view name)
{
    if (table == nullptr)
        return nullptr;
    for (const KWScope* entry = table; entry->name != nullptr; ++entry) {
        if (entry->tag == tag && entry->attribute != 0 && sameName(entry->name, name))
            return entry;
    }
    return nullptr;
}

// ---- Index ------------------------------------------------------------------

namespace {

std::size_t slotCount(std::size_t entries)
{
    // At most half full, so that probes stay short.
    std::size_t count = 8;
    while (count < entries * 2)
        count *= 2;
    return count;
}


} // namespace

std::uint64_t KWScopeIndex::hashName(std::string_view name)
{
    // The length and the first and last eight bytes tell the names of a
    // vocabulary apart; the full comparison follows a matching hash anyway.
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    const std::size_t length = name.size();
    if (length >= 8) {
        std::memcpy(&head, name.data(), 8);
        std::memcpy(&tail, name.data() + length - 8, 8);
    } else {
        std::memcpy(&head, name.data(), length);
    }
    std::uint64_t hash = (head ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ length) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 29);
}

KWScopeIndex::KWScopeIndex(const KWScope* table) : _table(table)
{
    std::size_t elements = 0;
    std::size_t attributes = 0;
    for (const KWScope* entry = table; entry != nullptr && entry->name != nullptr; ++entry)
        ++(entry->attribute == 0 ? elements : attributes);
    _elements.resize(slotCount(elements));
    _attributes.resize(slotCount(attributes));
    _elementMask = _elements.size() - 1;
    _attributeMask = _attributes.size() - 1;

    // The first entry that fits wins, as in the scans above: later entries
    // with the same key are not inserted.
    for (const KWScope* entry = table; entry != nullptr && entry->name != nullptr; ++entry) {
        const std::size_t length = std::strlen(entry->name);
        if (entry->attribute == 0) {
            const std::string_view name(entry->name, length);
            if (_catchAll == nullptr && name == KWScope::kCatchAllName)
                _catchAll = entry;
            const std::uint64_t hash = hashName(name);
            for (std::size_t i = hash & _elementMask;; i = (i + 1) & _elementMask) {
                ElementSlot& slot = _elements[i];
                if (slot.entry == nullptr) {
                    slot = {hash, entry, static_cast<std::uint32_t>(length)};
                    break;
                }
                if (slot.hash == hash && slot.length == length && std::memcmp(slot.entry->name, entry->name, length) == 0)
                    break;
            }
        } else {
            const std::uint64_t key = KWScopeIndex::attributeKey(entry->tag, entry->attribute);
            for (std::size_t i = KWScopeIndex::attributeSlot(key) & _attributeMask;; i = (i + 1) & _attributeMask) {
                AttributeSlot& slot = _attributes[i];
                if (slot.entry == nullptr) {
                    slot = {key, entry, length};
                    break;
                }
                if (slot.key == key)
                    break;
            }
        }
    }
}

