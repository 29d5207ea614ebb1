/*
 * Implements a named theme with its ordering, and the single shared header item that stands above
 * the themes under a localized title.
 */
#include <Talvex/Library/TMTheme.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Library/TMThemeHeader.h>

TMBrowserOutlineItem::~TMBrowserOutlineItem() = default;

TMTheme::TMTheme(std::string name, bool isSystemTheme) : _name(std::move(name)), _isSystemTheme(isSystemTheme) {}

TMTheme::~TMTheme() = default;

// Compares by character code, so case counts: "Zoo" sorts before "apple" because Z is 90 and a is
// 97.
int TMTheme::compare(const TMTheme& other) const { return _name.compare(other._name); }

TMThemeHeader::TMThemeHeader()
    : TMTheme(QVLocalizedString("Project Browser Header Themes").toUTF8(), true)
{
}

struct TMThemeHeaderMaker {
    static std::shared_ptr<TMThemeHeader> make() { return std::shared_ptr<TMThemeHeader>(new TMThemeHeader()); }
};

const std::shared_ptr<TMThemeHeader>& TMThemeHeader::themeHeader()
{
    static const std::shared_ptr<TMThemeHeader> header = TMThemeHeaderMaker::make();
    return header;
}
