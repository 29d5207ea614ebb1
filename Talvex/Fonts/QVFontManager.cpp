/*
 * Fills the font catalogue from TSFontCatalog and holds the process-wide instance. getInstance
 * runs the base class's initFonts, which calls back into enumerateSystemFonts here. That pass
 * sorts families and members, draws a font ID for each usable member, and files its face both in
 * the family and in the base's table.
 */
#include <Talvex/Fonts/QVFontManager.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Fonts/QVCoreTextTypeface.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFamily.h>

#include <typeset/TSFontCatalog.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>
#include <tuple>

namespace {

QVFontManager* instance = nullptr;

// User-interface cuts of the original platform's system font, never listed.
constexpr std::array<std::u16string_view, 2> kSkippedFamilies = {u"SF Compact Display", u"Helvetica Neue UI"};

bool isSkippedFamily(const KWString& family)
{
    const std::u16string_view name(family.utf16());
    // The empty test comes first because front() needs at least one character.
    return (!name.empty() && name.front() == u'.') ||
           std::find(kSkippedFamilies.begin(), kSkippedFamilies.end(), name) != kSkippedFamilies.end();
}

// Case-insensitive order of family names, ties broken by the exact names so
// that the order is total.
bool familyOrder(const KWString& a, const KWString& b)
{
    const int folded = a.compareCaseInsensitive(b);
    return folded != 0 ? folded < 0 : a.compare(b) < 0;
}

bool memberOrder(const TSFontMember& a, const TSFontMember& b)
{
    // Weight decides first, so 400 sorts before 700 whatever the widths. The PostScript name
    // settles what is left, because std::sort may reorder equal members and font IDs are handed
    // out in this order.
    return std::tie(a.weight, a.width, a.slant) < std::tie(b.weight, b.width, b.slant) ||
           (std::tie(a.weight, a.width, a.slant) == std::tie(b.weight, b.width, b.slant) &&
            (a.style.compare(b.style) < 0 ||
             (a.style.compare(b.style) == 0 && a.postScriptName.compare(b.postScriptName) < 0)));
}

std::once_flag& creationFlag()
{
    static std::once_flag flag;
    return flag;
}

} // namespace

QVFontManager* QVFontManager::getInstance()
{
    // cleanup leaves the once flag set, so a later call does not build a second catalogue.
    std::call_once(creationFlag(), [] {
        auto* manager = new QVFontManager(TSFontCatalog::shared());
        instance = manager;
        manager->initFonts();
    });
    return instance;
}

QVFontManager::QVFontManager(const TSFontCatalog& catalog) : KWSingleton(0), _catalog(catalog) {}

QVFontManager::~QVFontManager()
{
    // A catalogue made directly from the public constructor can be destroyed without clearing the
    // shared pointer.
    if (instance == this)
        instance = nullptr;
}

void QVFontManager::cleanup()
{
    // Called through the instance itself, this destroys the running object, so no member may be
    // used after it.
    delete instance;
    instance = nullptr;
}

KWString QVFontManager::getDefaultFontKey() const
{
    return KWString("QVFontManager::kDefaultFont");
}

KWString QVFontManager::getDefaultFontSizeKey() const
{
    return KWString("QVFontManager::kDefaultFontSize");
}

std::shared_ptr<QVFontFace> QVFontManager::getFontFace(const KWString& name)
{
    if (std::shared_ptr<QVFontFace> face = QVFontManagerBase::getFontFace(name))
        return face;
    const TSFontLookup lookup = _catalog.find(name);
    if (lookup.match != TSFontMatch::kSubstitution)
        return nullptr;
    return QVFontManagerBase::getFontFace(lookup.face.postScriptName);
}

void QVFontManager::enumerateSystemFonts()
{
    // initFonts already holds this mutex and addFontFace takes it again, so it must be recursive.
    std::lock_guard lock(fontMutex);
    if (!allFontsCollection) {
        const KWString allFonts = QVLocalizedString("Font Collection All Fonts");
        allFontsCollection = new QVFontCollection(allFonts, allFonts);
        // Being in this list is also what gets the collection deleted by the base destructor.
        collections.insert(collections.begin(), allFontsCollection);
    }
    std::vector<KWString> families = _catalog.familyNames();
    std::sort(families.begin(), families.end(), familyOrder);
    const std::string language = TSFontCatalog::userLanguage();
    for (const KWString& familyName : families) {
        if (isSkippedFamily(familyName))
            continue;
        std::vector<TSFontMember> members = _catalog.familyMembers(familyName);
        std::sort(members.begin(), members.end(), memberOrder);
        QVFontFamily* family = nullptr;
        for (const TSFontMember& member : members) {
            if (member.postScriptName.empty())
                continue;
            const std::uint32_t fontID = QVGetNewFontID(member.postScriptName);
            // Made at the first usable member, so a family without one leaves no empty entry.
            if (!family) {
                family = new QVFontFamily(familyName, _catalog.localizedFamilyName(familyName, language));
                allFontsCollection->addFontFamily(familyName, family);
            }
            auto face = std::make_shared<QVCoreTextTypeface>(member.style, member.postScriptName, fontID, family);
            family->addTypeface(face);
            addFontFace(face);
        }
    }
}
