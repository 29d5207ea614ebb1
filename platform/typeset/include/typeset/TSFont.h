#pragma once

#include <typeset/TSFontCatalog.h>
#include <typeset/TypesetExport.h>

#include <kernwell/KWString.h>

#include <memory>

class TSFontData;

/// A font: an installed face at a point size (the stand-in for the platform's
/// font object).
class TS_EXPORT TSFont {
public:
    /// The font of that name and size from the process's catalogue; null when
    /// no face answers the name (see TSFontCatalog::find).
    static std::shared_ptr<TSFont> fontWithName(const KWString& name, double size);
    /// The same from a given catalogue.
    static std::shared_ptr<TSFont> fontWithName(const TSFontCatalog& catalog, const KWString& name, double size);

    TSFont(TSFontLookup lookup, double size);

    /// The face's PostScript name.
    const KWString& fontName() const { return _lookup.face.postScriptName; }
    const KWString& familyName() const { return _lookup.face.family; }
    double pointSize() const { return _size; }
    const TSFontFace& face() const { return _lookup.face; }
    /// How the name asked for was matched.
    TSFontMatch match() const { return _lookup.match; }
    /// The face's font data (metrics, glyph boxes, advances, outlines; give
    /// pointSize() as the em size for values at this font's size).
    std::shared_ptr<TSFontData> data() const;

private:
    TSFontLookup _lookup;
    double _size;
};
