/*
 * Answers small questions about a plug-in's description: which protocols it names, its lookup key,
 * and whether two UUID texts are well formed or equal.
 */
#include <extenda/ADNPlugIn.h>

#include <algorithm>
#include <cctype>

bool ADNPlugIn::conformsTo(const std::string& protocol) const
{
    return std::find(protocols.begin(), protocols.end(), protocol) != protocols.end();
}

std::string ADNPlugIn::blockedLookupKey() const
{
    return uuid + " " + version;
}

bool ADNPlugIn::isUUIDText(const std::string& text)
{
    // Length comes first, so the dash positions 8, 13, 18 and 23 exist in an accepted text.
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

bool ADNPlugIn::sameTextIgnoringCase(const std::string& a, const std::string& b)
{
    // Equal sizes are tested first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
