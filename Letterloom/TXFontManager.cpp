/*
 * Makes font faces from the font catalogue and files them by PostScript name and by numeric ID. A
 * request by name tries the faces already filed, then the catalogue, where a hit makes the font's
 * whole family, and last the fallback fonts. The ID map, the set of curve-shader-safe IDs and the
 * collections are worked on under fontMutex. Methods holding that mutex call others that take it
 * again, so it must allow relocking by the same thread.
 */
#include <Letterloom/TXFontManager.h>

#include <Letterloom/TXCoreTextFont.h>
#include <Letterloom/TXCoreTextTypeface.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFamily.h>

#include <typeset/TSFontCatalog.h>

#include <reelbase/RBPMRSimpleTimer.h>
#include <runtime/Bundle.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <utility>

TXFontManager* TXFontManager::_instance = nullptr;

namespace {

// Families never listed: user-interface cuts of the original platform's
// system fonts, the host application's private family, and a placeholder
// name some font editors leave behind.
constexpr std::array<std::u16string_view, 4> kExcludedFamilies = {
    u"SF Compact Display",
    u"Helvetica Neue UI",
    u"Reelbase Private",
    u"Untitled1",
};

bool beginsWithDot(const KWString& name)
{
    return !name.utf16().empty() && name.utf16().front() == u'.';
}

// Names are compared whole and by exact case, so "Untitled1" is left out but "untitled1" would be
// listed. The dot test catches hidden families that the table does not name.
bool isExcludedFamily(const KWString& family)
{
    return beginsWithDot(family) ||
           std::find(kExcludedFamilies.begin(), kExcludedFamilies.end(), std::u16string_view(family.utf16())) !=
               kExcludedFamilies.end();
}

// kFallback does not come from here: the catalogue reports how it matched the name it was given,
// and getFontFace sets kFallback when it had to turn to another font.
TXFontMatch matchOf(TSFontMatch match)
{
    switch (match) {
    case TSFontMatch::kPostScriptName:
        return TXFontMatch::kExact;
    case TSFontMatch::kFamilyAndStyle:
        return TXFontMatch::kFamilyAndStyle;
    case TSFontMatch::kSubstitution:
        return TXFontMatch::kSubstitution;
    case TSFontMatch::kNone:
        break;
    }
    return TXFontMatch::kNone;
}

std::once_flag& creationFlag()
{
    static std::once_flag flag;
    return flag;
}

} // namespace

TXFontManager* TXFontManager::getInstance()
{
    std::call_once(creationFlag(), [] {
        auto* manager = new TXFontManager();
        // Set before initFonts so that code running during initialisation can already read
        // _instance. Such code must not call getInstance, which would enter the same call_once
        // again and hang.
        _instance = manager;
        manager->initFonts();
    });
    return _instance;
}

TXFontManager::TXFontManager() : KWSingleton(0) {}

TXFontManager::~TXFontManager()
{
    // Only the registered manager clears the pointer; destroying another one leaves it alone.
    if (_instance == this)
        _instance = nullptr;
    std::lock_guard lock(fontMutex);
    facesByID.clear();
    curveShaderSafeFontIDs.clear();
}

void TXFontManager::initFonts()
{
    if (areFontsInitialized())
        return;
    // Custom fonts enter the catalogue before the base class initialises, so that whatever it
    // lists can include them.
    registerCustomFonts();
    QVFontManagerBase::initFonts();
}

void TXFontManager::cleanup()
{
    // The creation flag stays used up, so getInstance returns null after this rather than making a
    // new manager. Callers have to allow for that, as createFont does.
    delete _instance;
    _instance = nullptr;
}

KWString TXFontManager::getDefaultFontKey() const
{
    return KWString("TXFontManager::kDefaultFont");
}

KWString TXFontManager::getDefaultFontSizeKey() const
{
    return KWString("TXFontManager::kDefaultFontSize");
}

void TXFontManager::addFontFace(std::shared_ptr<QVFontFace> face)
{
    // Only this typeface class supplies the font ID the map is keyed by; a face of another class
    // is dropped here and not passed to the base class either.
    auto* typeface = dynamic_cast<TXCoreTextTypeface*>(face.get());
    if (!typeface)
        return;
    std::lock_guard lock(fontMutex);
    QVFontManagerBase::addFontFace(face);
    // The move comes last because it empties face, which the base class call above still needs.
    facesByID[typeface->getFontID()] = std::move(face);
}

std::shared_ptr<QVFontFace> TXFontManager::createFontFace(const KWString& postScriptName, const KWString& familyName,
                                                          const KWString& styleName, bool addToFamily)
{
    std::lock_guard lock(fontMutex);
    // One face per PostScript name: a second request would otherwise make
    // another face with a new ID and file it into the family again.
    if (std::shared_ptr<QVFontFace> filed = QVFontManagerBase::getFontFace(postScriptName))
        return filed;
    // Stays null when the caller wants no family or the "all fonts" collection does not exist yet;
    // the face is then found by name and ID but is not listed in a family.
    QVFontFamily* family = nullptr;
    if (addToFamily && allFontsCollection) {
        family = allFontsCollection->getFontFamily(familyName);
        if (!family) {
            family = new QVFontFamily(familyName, familyName);
            allFontsCollection->addFontFamily(familyName, family);
        }
    }
    const std::uint32_t fontID = QVGetNewFontID(postScriptName);
    auto typeface = std::make_shared<TXCoreTextTypeface>(styleName, postScriptName, fontID, family);
    if (family)
        family->addTypeface(typeface);
    addFontFace(typeface);
    // The catalogue decides only the curve-shader mark. A name it does not know still gets its
    // face, unmarked. The mark is kept both in the ID set and on the font, and the two must agree.
    const TSFontFace* installed = TSFontCatalog::shared().findPostScriptName(postScriptName);
    if (installed && TSFontCatalog::isCurveShaderSafe(*installed)) {
        curveShaderSafeFontIDs.insert(fontID);
        typeface->getCoreTextFont()->setCurveShaderSafe(true);
    }
    return typeface;
}

void TXFontManager::enumerateSystemFonts()
{
    // Held for the whole enumeration, so lookups from other threads wait until the list is
    // complete.
    std::lock_guard lock(fontMutex);
    RBPMRSimpleTimer timer{};
    RBPMRSimpleTimerStart(&timer);
    // Made even when enumeration is turned off, because createFontFace files families only once
    // this collection exists. It goes to the front, ahead of any collections already there.
    if (!allFontsCollection) {
        const KWString allFonts = QVLocalizedString("Font Collection All Fonts");
        allFontsCollection = new QVFontCollection(allFonts, allFonts);
        collections.insert(collections.begin(), allFontsCollection);
    }
    if (shouldEnumerateFonts()) {
        const TSFontCatalog& catalog = TSFontCatalog::shared();
        for (const KWString& family : catalog.familyNames()) {
            if (isExcludedFamily(family))
                continue;
            for (const TSFontMember& member : catalog.familyMembers(family))
                createFontFace(member.postScriptName, family, member.style, true);
        }
    }
    RBPMRSimpleTimerStopAndReportElapsedTime(&timer, "Plexa Effect", "TXFontManager::enumerateSystemFonts",
                                             "milliseconds", 1000);
}

std::size_t TXFontManager::registerFontsInFolder(const std::string& folder)
{
    std::error_code error;
    std::vector<std::filesystem::path> files;
    // The error_code forms do not throw: a missing or unreadable folder simply ends the walk, and
    // the count is 0 if nothing was found before that.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error))
            files.push_back(it->path());
    // Directory order is unspecified; sorting makes the fonts register in the same order on each
    // run.
    std::sort(files.begin(), files.end());
    std::size_t added = 0;
    for (const std::filesystem::path& file : files)
        added += TSFontCatalog::shared().addFontFile(file.string());
    return added;
}

void TXFontManager::registerCustomFonts()
{
    // Once per process, whatever manager asks.
    static std::once_flag customFontsRegistered;
    std::call_once(customFontsRegistered, [] {
        // Without the bundle nothing is registered, and since the flag is then used up, later
        // calls do not try again.
        if (std::shared_ptr<rt::Bundle> bundle = rt::Bundle::bundleWithIdentifier(kBundleIdentifier))
            registerFontsInFolder((std::filesystem::path(bundle->resourcesPath()) / "Fonts").string());
    });
}

// The caller must hold fontMutex and pass a non-null match. match is written only when a face is
// found by name or in the catalogue; a name the catalogue lacks returns null and leaves it
// untouched.
std::shared_ptr<QVFontFace> TXFontManager::resolveName(const KWString& name, TXFontMatch* match)
{
    if (std::shared_ptr<QVFontFace> filed = QVFontManagerBase::getFontFace(name)) {
        *match = TXFontMatch::kExact;
        return filed;
    }
    const TSFontLookup lookup = TSFontCatalog::shared().find(name);
    if (!lookup)
        return nullptr;
    // The faces of the whole family are made, so that pickers list them;
    // a hidden font (its name begins with ".") is filed into no family.
    const bool addToFamily = !beginsWithDot(lookup.face.postScriptName);
    for (const TSFontMember& member : TSFontCatalog::shared().familyMembers(lookup.face.family))
        createFontFace(member.postScriptName, lookup.face.family, member.style, addToFamily);
    // Usually the loop has already made this face and createFontFace just returns the filed one;
    // the call also covers a face missing from its family's member list.
    std::shared_ptr<QVFontFace> face =
        createFontFace(lookup.face.postScriptName, lookup.face.family, lookup.face.style, addToFamily);
    *match = matchOf(lookup.match);
    return face;
}

std::shared_ptr<QVFontFace> TXFontManager::getFontFace(const KWString& name)
{
    return getFontFace(name, nullptr);
}

// A name nobody knows still gets a face where one can be had: the system font, then the backup
// font, then the first face filed. match tells the caller, with kFallback, that the name itself
// was not found. Null comes back, with kNone, only when all of these fail.
std::shared_ptr<QVFontFace> TXFontManager::getFontFace(const KWString& name, TXFontMatch* match)
{
    TXFontMatch how = TXFontMatch::kNone;
    std::shared_ptr<QVFontFace> face;
    std::lock_guard lock(fontMutex);
    face = resolveName(name, &how);
    if (!face) {
        // Each fallback once, resolved the same way; nothing calls back here.
        for (const KWString& fallback : {getDefaultSystemFont(), getBackupDefaultFontName()}) {
            // How well the fallback's own name matched is dropped, since even an exact hit on it
            // is a fallback for the caller.
            TXFontMatch ignored = TXFontMatch::kNone;
            if ((face = resolveName(fallback, &ignored)))
                break;
        }
        // The last resort takes whichever face comes first in the map, so its style has nothing to
        // do with the request.
        if (!face && !facesBySaveName.empty())
            face = facesBySaveName.begin()->second;
        how = face ? TXFontMatch::kFallback : TXFontMatch::kNone;
    }
    if (match)
        *match = how;
    return face;
}

std::shared_ptr<QVFontFace> TXFontManager::getFontFace(std::uint32_t fontID)
{
    std::lock_guard lock(fontMutex);
    const auto found = facesByID.find(fontID);
    return found != facesByID.end() ? found->second : nullptr;
}

TXFont* TXFontManager::getCoreTextFont(std::uint32_t fontID)
{
    std::lock_guard lock(fontMutex);
    const auto found = facesByID.find(fontID);
    if (found == facesByID.end())
        return nullptr;
    // The map holds base-class pointers, so the cast is needed to reach the font object.
    auto* typeface = dynamic_cast<TXCoreTextTypeface*>(found->second.get());
    return typeface ? typeface->getCoreTextFont() : nullptr;
}

// Goes through getFontFace, so an unknown name gives a fallback's font rather than null. Null is
// left for the case where no face was found or the face is of another class.
TXFont* TXFontManager::getCoreTextFont(const KWString& name)
{
    const std::shared_ptr<QVFontFace> face = getFontFace(name);
    auto* typeface = dynamic_cast<TXCoreTextTypeface*>(face.get());
    return typeface ? getCoreTextFont(typeface->getFontID()) : nullptr;
}

bool TXFontManager::isCurveShaderSafe(std::uint32_t fontID)
{
    std::lock_guard lock(fontMutex);
    return curveShaderSafeFontIDs.count(fontID) != 0;
}

std::set<std::uint32_t> TXFontManager::getCurveShaderSafeFontIDs()
{
    std::lock_guard lock(fontMutex);
    // Returns a copy made under the lock, so the caller can walk it while other threads add faces.
    return curveShaderSafeFontIDs;
}

std::size_t TXFontManager::getNumberOfFacesByID()
{
    std::lock_guard lock(fontMutex);
    return facesByID.size();
}

// Builds a tree of three levels: the root, the collections, and the faces. Families get no level
// of their own; a face carries its family in baseName, so a family with four faces gives four
// sibling entries.
TXFontManager::FontListEntry TXFontManager::buildFontList()
{
    FontListEntry root;
    root.name = KWString("System Fonts.localized");
    root.displayName = QVLocalizedString("Library System Fonts Folder");
    // Render threads may add faces meanwhile: walk under the font mutex.
    std::lock_guard lock(fontMutex);
    for (QVFontCollection* collection : collections) {
        FontListEntry entry;
        entry.name = collection->getName();
        entry.displayName = collection->getName();
        for (const auto& [familyName, family] : collection->getFamilies()) {
            for (const std::shared_ptr<QVFontFace>& face : family->getTypefaces()) {
                FontListEntry fontEntry;
                // A face of another class is still listed, with its family and style, but its name
                // fields are empty.
                const bool ours = dynamic_cast<TXCoreTextTypeface*>(face.get()) != nullptr;
                fontEntry.name = ours ? face->getSaveName() : KWString();
                fontEntry.displayName = fontEntry.name;
                fontEntry.fontName = fontEntry.name;
                fontEntry.baseName = family->getName();
                fontEntry.styleName = face->getName();
                entry.children.push_back(std::move(fontEntry));
            }
        }
        root.children.push_back(std::move(entry));
    }
    return root;
}
