#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

class QVFontFamily;

/// A typeface of the font catalogue: its style name, its save name (the
/// PostScript name, by which faces are looked up and stored in project
/// files) and the family that holds it (not owned; null for a face filed in
/// no family). Faces are shared: one face sits in its family and in the
/// catalogue's table at once.
class QV_EXPORT QVFontFace {
public:
    virtual ~QVFontFace();
    QVFontFace(const QVFontFace&) = delete;
    QVFontFace& operator=(const QVFontFace&) = delete;

    /// The save name.
    virtual KWString getSaveName() const;

    const KWString& getName() const { return name; }
    QVFontFamily* getFamily() const { return family; }

protected:
    QVFontFace(const KWString& name, const KWString& saveName, QVFontFamily* family);

    KWString name;
    KWString saveName;
    QVFontFamily* family;
};
