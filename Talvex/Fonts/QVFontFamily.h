#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <cstddef>
#include <memory>
#include <vector>

class QVFontFace;

/// A font family of the catalogue: its name, its display (localised) name
/// and its typefaces in the order the system lists the family's members.
///
/// Threads: a family of a catalogue that can still grow is read and changed
/// under that catalogue's font mutex.
class QV_EXPORT QVFontFamily {
public:
    /// A family with no faces.
    QVFontFamily(const KWString& name, const KWString& displayName);
    ~QVFontFamily();
    QVFontFamily(const QVFontFamily&) = delete;
    QVFontFamily& operator=(const QVFontFamily&) = delete;

    const KWString& getName() const { return name; }
    const KWString& getDisplayName() const { return displayName; }
    const std::vector<std::shared_ptr<QVFontFace>>& getTypefaces() const { return typefaces; }

    /// Appends a face (kept in the order added).
    void addTypeface(std::shared_ptr<QVFontFace> face);
    /// The face at `index`; the last face for an index at or past the end;
    /// empty when the family has none.
    std::shared_ptr<QVFontFace> getTypeface(std::size_t index) const;
    /// The face whose style name is `faceName`; empty when none.
    std::shared_ptr<QVFontFace> getTypeface(const KWString& faceName) const;
    /// The position of the face whose style name is `faceName`; 0 when none.
    std::size_t getTypefaceIndex(const KWString& faceName) const;
    /// Whether a face with that save (PostScript) name is in the family.
    bool containsFont(const KWString& postScriptName) const;

private:
    KWString name;
    KWString displayName;
    std::vector<std::shared_ptr<QVFontFace>> typefaces;
};
