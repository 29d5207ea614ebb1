#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <cstddef>
#include <map>

class QVFontFamily;

/// A named group of font families, ordered by family name. The collection
/// does not own its families: they belong to the catalogue's all-fonts
/// collection, which its catalogue deletes.
///
/// Threads: a collection of a catalogue that can still grow is read and
/// changed under that catalogue's font mutex.
class QV_EXPORT QVFontCollection {
public:
    /// A collection with no families.
    QVFontCollection(const KWString& name, const KWString& displayName);
    ~QVFontCollection();
    QVFontCollection(const QVFontCollection&) = delete;
    QVFontCollection& operator=(const QVFontCollection&) = delete;

    const KWString& getName() const { return name; }
    const KWString& getDisplayName() const { return displayName; }
    const std::map<KWString, QVFontFamily*>& getFamilies() const { return families; }
    std::size_t getNumberOfFamilies() const { return families.size(); }

    /// Files a family under `familyName`, replacing one filed there.
    void addFontFamily(const KWString& familyName, QVFontFamily* family);
    /// The family filed under exactly that name; null when none.
    QVFontFamily* getFontFamily(const KWString& familyName) const;
    /// The family at `index` in name order; the last one for an index at or
    /// past the end or below zero; null when the collection is empty.
    QVFontFamily* getFontFamily(int index) const;
    /// The position of that family name in name order; 0 when absent.
    std::size_t getFontFamilyIndex(const KWString& familyName) const;
    /// The first family, in name order, that holds a face with that
    /// PostScript name; null when none.
    QVFontFamily* getFontFamilyForFont(const KWString& postScriptName) const;

private:
    KWString name;
    KWString displayName;
    std::map<KWString, QVFontFamily*> families;
};
