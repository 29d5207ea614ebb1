/*
 * Compares UTF-8 names and splits off path extensions. Sorting goes through the collation,
 * equality and searching through case folding, so the two can differ on which names are equal.
 */
#include <Talvex/Library/QVLibraryText.h>

#include <typeset/TSCollation.h>
#include <typeset/TSStringFold.h>

namespace QVLibraryText {

int compareLocalized(std::string_view a, std::string_view b) { return TSCollation::compare(a, b); }

std::string foldCase(std::string_view text) { return TSStringFold::fold(text, true, false); }

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return foldCase(a) == foldCase(b); }

bool containsIgnoringCase(std::string_view haystack, std::string_view needle)
{
    return TSStringFold::contains(haystack, needle, true, false);
}

std::string pathExtension(std::string_view name)
{
    const auto slash = name.rfind('/');
    // Dots in folder names must not count: "a.b/c" has no extension.
    if (slash != std::string_view::npos)
        name = name.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return std::string(name.substr(dot + 1));
}

std::string deletingPathExtension(std::string_view name)
{
    const std::string extension = pathExtension(name);
    if (extension.empty())
        return std::string(name);
    // The extra 1 is the dot: "Shapes/Fire.plxl" loses 4 + 1 of its 16 bytes.
    return std::string(name.substr(0, name.size() - extension.size() - 1));
}

} // namespace QVLibraryText
