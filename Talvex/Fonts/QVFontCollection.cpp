/*
 * Keeps borrowed family pointers in a map sorted by name. A position is not stored: the index
 * methods count steps from the start of the map, so adding a family can shift the positions after
 * it.
 */
#include <Talvex/Fonts/QVFontCollection.h>

#include <Talvex/Fonts/QVFontFamily.h>

#include <iterator>

QVFontCollection::QVFontCollection(const KWString& name_, const KWString& displayName_)
    : name(name_), displayName(displayName_)
{
}

QVFontCollection::~QVFontCollection() = default;

void QVFontCollection::addFontFamily(const KWString& familyName, QVFontFamily* family)
{
    // A pointer replaced here is dropped, not deleted.
    families[familyName] = family;
}

QVFontFamily* QVFontCollection::getFontFamily(const KWString& familyName) const
{
    const auto found = families.find(familyName);
    return found != families.end() ? found->second : nullptr;
}

QVFontFamily* QVFontCollection::getFontFamily(int index) const
{
    if (families.empty())
        return nullptr;
    // With three families, index 1 gives the second, while 3 and -1 both give the third.
    if (index < 0 || static_cast<std::size_t>(index) >= families.size())
        return std::prev(families.end())->second;
    return std::next(families.begin(), index)->second;
}

std::size_t QVFontCollection::getFontFamilyIndex(const KWString& familyName) const
{
    const auto found = families.find(familyName);
    // 0 is also the first family's position; getFontFamily tells the two cases apart.
    return found != families.end() ? static_cast<std::size_t>(std::distance(families.begin(), found)) : 0;
}

QVFontFamily* QVFontCollection::getFontFamilyForFont(const KWString& postScriptName) const
{
    for (const auto& [familyName, family] : families)
        if (family && family->containsFont(postScriptName))
            return family;
    return nullptr;
}
