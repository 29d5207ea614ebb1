/*
 * Keeps the state a font manager shares: the collections, the faces by save name and the default
 * font settings. initFonts runs the virtual enumeration steps under fontMutex, and a subclass
 * fills the state there. Some methods call others that take the same mutex, so it must allow one
 * thread to lock it again. Default name and size live in UserDefaults under keys that come from
 * virtual methods.
 */
#include <Talvex/Fonts/QVFontManagerBase.h>

#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFace.h>
#include <Talvex/Fonts/QVFontFamily.h>

#include <reelbase/Reelbase.h>
#include <runtime/UserDefaults.h>

#include <atomic>
#include <mutex>
#include <set>
#include <utility>

std::uint32_t QVGetNewFontID(const KWString& /*fontName*/)
{
    static std::atomic<std::uint32_t> counter{0};
    // fetch_add returns the old value, so the first ID is 1. Relaxed order is enough because only
    // the number's uniqueness matters. The name plays no part: asking twice for one font gives two
    // IDs.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

QVFontManagerBase::QVFontManagerBase() = default;

QVFontManagerBase::~QVFontManagerBase()
{
    QVFontCollection* all = nullptr;
    {
        std::lock_guard lock(fontMutex);
        all = allFontsCollection;
    }
    // Families go before the collections, since the list of them is inside the all-fonts
    // collection that the later loop deletes. A face still held elsewhere outlives its family, and
    // its getFamily must not be followed then.
    if (all) {
        // A family may be filed under more than one name: delete each once.
        std::set<QVFontFamily*> families;
        for (const auto& [name, family] : all->getFamilies())
            families.insert(family);
        for (QVFontFamily* family : families)
            delete family;
    }
    for (QVFontCollection* collection : collections)
        delete collection;
    defaultSystemFontFace.reset();
}

void QVFontManagerBase::initFonts()
{
    std::lock_guard lock(fontMutex);
    if (fontsInitialised)
        return;
    // A virtual call, so initFonts has to run after construction; from this class's constructor it
    // would reach the empty version.
    enumerateSystemFonts();
    enumerateSystemCollections();
    // Set last, so if a step throws, the next call runs both again.
    fontsInitialised = true;
}

void QVFontManagerBase::cleanup() {}

void QVFontManagerBase::addFontFace(std::shared_ptr<QVFontFace> face)
{
    if (!face)
        return;
    std::lock_guard lock(fontMutex);
    // std::move is only a cast, so face is still intact when its save name is read for the key. A
    // later face with the same save name replaces the earlier one in this table.
    facesBySaveName[face->getSaveName()] = std::move(face);
}

std::shared_ptr<QVFontFace> QVFontManagerBase::getFontFace(const KWString& saveName)
{
    std::lock_guard lock(fontMutex);
    const auto found = facesBySaveName.find(saveName);
    return found != facesBySaveName.end() ? found->second : nullptr;
}

void QVFontManagerBase::enumerateSystemFonts() {}

void QVFontManagerBase::enumerateSystemCollections()
{
    // Nothing to add: see the declaration.
    std::lock_guard lock(fontMutex);
}

bool QVFontManagerBase::shouldEnumerateFonts() const
{
    return !Reelbase::isConsumerUI();
}

QVFontCollection* QVFontManagerBase::getSystemFonts()
{
    std::lock_guard lock(fontMutex);
    return allFontsCollection;
}

std::vector<QVFontCollection*> QVFontManagerBase::getCollections()
{
    std::lock_guard lock(fontMutex);
    // Returns a copy of the list, which the caller can walk without the mutex; the collections
    // stay owned by the manager.
    return collections;
}

QVFontCollection* QVFontManagerBase::getSystemFontCollection(const KWString& name)
{
    std::lock_guard lock(fontMutex);
    for (QVFontCollection* collection : collections)
        if (collection->getName() == name)
            return collection;
    return nullptr;
}

QVFontCollection* QVFontManagerBase::getSystemFontCollection(int index)
{
    std::lock_guard lock(fontMutex);
    if (collections.empty())
        return nullptr;
    // With two collections, index 5 and -1 both give the second.
    if (index < 0 || static_cast<std::size_t>(index) >= collections.size())
        return collections.back();
    return collections[static_cast<std::size_t>(index)];
}

void QVFontManagerBase::purgeCachedFonts() {}

std::size_t QVFontManagerBase::getNumberOfFontFaces()
{
    std::lock_guard lock(fontMutex);
    return facesBySaveName.size();
}

bool QVFontManagerBase::areFontsInitialized()
{
    std::lock_guard lock(fontMutex);
    return fontsInitialised;
}

KWString QVFontManagerBase::getDefaultFont() const
{
    rt::UserDefaults& defaults = rt::UserDefaults::standard();
    const std::string key = getDefaultFontKey().toUTF8();
    // The first read writes the default into the user's settings, although the method is const.
    if (!defaults.stringForKey(key))
        defaults.setString(key, "Helvetica");
    return KWString(defaults.stringForKey(key).value_or(std::string()));
}

int QVFontManagerBase::getDefaultFontSize() const
{
    rt::UserDefaults& defaults = rt::UserDefaults::standard();
    const std::string key = getDefaultFontSizeKey().toUTF8();
    // Zero counts as not set, so a saved size of 0 is overwritten with 48 on the next read.
    if (defaults.integerForKey(key) == 0)
        defaults.setString(key, "48");
    return static_cast<int>(defaults.integerForKey(key));
}

void QVFontManagerBase::saveDefaultFont(const KWString& name)
{
    rt::UserDefaults::standard().setString(getDefaultFontKey().toUTF8(), name.toUTF8());
}

void QVFontManagerBase::saveDefaultFontSize(int size)
{
    rt::UserDefaults::standard().setInteger(getDefaultFontSizeKey().toUTF8(), size);
}

KWString QVFontManagerBase::getDefaultSystemFont() const
{
    return KWString("Helvetica");
}

KWString QVFontManagerBase::getBackupDefaultFontName() const
{
    return KWString("LucidaGrande");
}

std::shared_ptr<QVFontFace> QVFontManagerBase::getDefaultSystemFontFace()
{
    std::lock_guard lock(fontMutex);
    // getFontFace is virtual, so a subclass's substitution applies here. Only a found face is
    // kept: after a null result the next call searches again.
    if (!defaultSystemFontFace)
        defaultSystemFontFace = getFontFace(getDefaultSystemFont());
    return defaultSystemFontFace;
}
