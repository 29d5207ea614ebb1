#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Talvex/Library/QVFontLibEntry.h>

/// The library's font list over the text framework's font catalogue: the
/// root "System Fonts.localized", one folder per collection, one entry per
/// face of each family.
class TX_EXPORT TXLibraryListBuilder {
public:
    static QVLibraryEntry::Ref buildFontList();
    /// The format of the face with that PostScript name, from FreeType.
    static QVFontLibEntry::FontFormat fontFormat(const std::string& fontName);
    /// The format FreeType names (FT_Get_Font_Format) for a file.
    static QVFontLibEntry::FontFormat formatOf(const std::string& freeTypeFormat, const std::string& file);
};
