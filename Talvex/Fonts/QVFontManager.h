#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Fonts/QVFontManagerBase.h>

#include <kernwell/KWSingleton.h>

#include <memory>

class TSFontCatalog;

/// The core framework's font catalogue: the installed families (from the
/// typeset layer's fontconfig catalogue) in one all-fonts collection, a
/// face per family member with its font ID, the user's default font and
/// size under "QVFontManager::kDefaultFont" and
/// "QVFontManager::kDefaultFontSize". Built once, by the first caller of
/// getInstance, and never changed afterwards: fonts installed later stay
/// out of it.
///
/// Families are listed in case-insensitive name order, skipping those that
/// begin with "." and the original platform's user-interface cuts ("SF
/// Compact Display", "Helvetica Neue UI"); a family's members in a fixed
/// order (weight, width, slant, then style name), so that font IDs are the
/// same on every run on one machine. Members without a PostScript name are
/// left out, and a family none of whose members has one gets no family.
///
/// Threads: getInstance may be called from any thread (the first caller
/// enumerates while the others wait). Since the catalogue does not change
/// once built, its collections may be walked without the font mutex.
class QV_EXPORT QVFontManager : public QVFontManagerBase, public KWSingleton {
public:
    /// The catalogue, built on the first call; null after cleanup.
    static QVFontManager* getInstance();
    /// A catalogue of the faces of `catalog` (tests list a fixture's fonts
    /// through it); `initFonts` fills it.
    explicit QVFontManager(const TSFontCatalog& catalog);
    ~QVFontManager() override;

    /// Deletes the process's catalogue.
    void cleanup() override;
    KWString getDefaultFontKey() const override;
    KWString getDefaultFontSizeKey() const override;
    /// The face filed under the PostScript name. A name the catalogue does
    /// not hold but the typeset layer's substitution table maps to an
    /// installed face ("Helvetica" on a machine without it) answers that
    /// stand-in's face, so the default system face exists wherever a font
    /// is installed; callers keep the name they asked for.
    std::shared_ptr<QVFontFace> getFontFace(const KWString& name) override;
    /// Builds the all-fonts collection (see the class comment).
    void enumerateSystemFonts() override;

private:
    const TSFontCatalog& _catalog;
};
