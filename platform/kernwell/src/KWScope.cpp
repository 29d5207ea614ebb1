#include <kernwell/KWScope.h>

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
