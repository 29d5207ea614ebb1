#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWMutex.h>
#include <kernwell/KWString.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QVFontCollection;
class QVFontFace;

/// The next font ID of the process: 1 on the first call, one more on each
/// later call, from any thread; the name does not change the result. Every
/// catalogue draws from this one counter, so an ID names one face in the
/// process.
QV_EXPORT std::uint32_t QVGetNewFontID(const KWString& fontName);

/// The base of the font catalogues: collections of families (the all-fonts
/// collection first), faces by save (PostScript) name, and the user's
/// default font and size under keys each catalogue names.
///
/// Ownership: the families belong to the all-fonts collection and are
/// deleted with the catalogue, once each; other collections refer to the
/// same families; the collections belong to the catalogue; faces live as
/// long as a shared pointer to them.
///
/// Threads: every read and change of the collections, the face table and the
/// initialised flag holds `fontMutex` (recursive, because the operations
/// nest). Whoever walks a collection of a catalogue that can still grow
/// holds `fontMutex` while doing so.
class QV_EXPORT QVFontManagerBase {
public:
    QVFontManagerBase();
    virtual ~QVFontManagerBase();
    QVFontManagerBase(const QVFontManagerBase&) = delete;
    QVFontManagerBase& operator=(const QVFontManagerBase&) = delete;

    /// Under the font mutex, once: enumerateSystemFonts, then
    /// enumerateSystemCollections, then the initialised flag.
    virtual void initFonts();
    /// Nothing here.
    virtual void cleanup();
    /// The user-defaults keys of the default font and of its size.
    virtual KWString getDefaultFontKey() const = 0;
    virtual KWString getDefaultFontSizeKey() const = 0;
    /// Files the face under its save name, replacing a face filed there.
    virtual void addFontFace(std::shared_ptr<QVFontFace> face);
    /// The face filed under that save name; empty when none.
    virtual std::shared_ptr<QVFontFace> getFontFace(const KWString& saveName);
    /// Nothing here; catalogues list their fonts.
    virtual void enumerateSystemFonts();

    /// The named font collections of the system besides all fonts. Linux
    /// has none (fontconfig groups no fonts into named collections), so the
    /// list stays the all-fonts collection alone.
    void enumerateSystemCollections();
    /// False when the host runs its reduced consumer interface.
    bool shouldEnumerateFonts() const;

    /// The all-fonts collection (null before the enumeration), under the
    /// font mutex.
    QVFontCollection* getSystemFonts();
    /// The collections, all fonts first (a copy, taken under the font mutex).
    std::vector<QVFontCollection*> getCollections();
    /// The first collection of that name; null when none.
    QVFontCollection* getSystemFontCollection(const KWString& name);
    /// The collection at that position (all fonts first); the last one for
    /// a position past the end or below zero; null before the enumeration.
    QVFontCollection* getSystemFontCollection(int index);
    /// Nothing: the core catalogue keeps no font objects to purge.
    void purgeCachedFonts();
    /// The number of faces filed by save name.
    std::size_t getNumberOfFontFaces();
    bool areFontsInitialized();

    /// The user's default font ("Helvetica" is stored first when the key is
    /// unset) and size (48 is stored first when it reads as 0).
    KWString getDefaultFont() const;
    int getDefaultFontSize() const;
    void saveDefaultFont(const KWString& name);
    void saveDefaultFontSize(int size);

    /// "Helvetica".
    KWString getDefaultSystemFont() const;
    /// "LucidaGrande".
    KWString getBackupDefaultFontName() const;
    /// The face the virtual getFontFace gives "Helvetica", looked up on the
    /// first call (under the font mutex) and kept.
    std::shared_ptr<QVFontFace> getDefaultSystemFontFace();

    KWRecursiveMutex& getFontMutex() { return fontMutex; }

protected:
    std::vector<QVFontCollection*> collections;
    QVFontCollection* allFontsCollection = nullptr;
    std::map<KWString, std::shared_ptr<QVFontFace>> facesBySaveName;
    KWRecursiveMutex fontMutex;
    bool fontsInitialised = false;
    std::shared_ptr<QVFontFace> defaultSystemFontFace;
};
