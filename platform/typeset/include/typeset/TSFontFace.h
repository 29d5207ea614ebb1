#pragma once

#include <typeset/TypesetExport.h>

#include <kernwell/KWString.h>

#include <string>
#include <vector>

/// One installed face as the catalogue lists it.
struct TS_EXPORT TSFontFace {
    /// The face's PostScript name ("DejaVuSans-Bold").
    KWString postScriptName;
    /// The primary family and style names ("DejaVu Sans", "Bold").
    KWString family;
    KWString style;
    /// Every family and style name the face answers to, the primary ones
    /// first ("DejaVu Sans", "DejaVu Sans Condensed"; "Condensed", "Book").
    std::vector<KWString> families;
    std::vector<KWString> styles;
    /// The face's full name ("DejaVu Sans Bold"); may be empty.
    KWString fullName;
    /// The font file and the face's index in it.
    std::string file;
    int index = 0;
    /// What fontconfig says of the face: drawn from outlines (not bitmaps),
    /// scalable to any size, with colour glyphs.
    bool outline = true;
    bool scalable = true;
    bool color = false;
    /// fontconfig's weight, width and slant of the face (80 regular, 100
    /// normal width, 0 upright when fontconfig does not say).
    int weight = 80;
    int width = 100;
    int slant = 0;
    /// The language tag of each of `families` ("en", "ja", ...), in the same
    /// order; empty where the font names none.
    std::vector<std::string> familyLanguages;
};

/// One member of a family: its PostScript name and its style name.
struct TS_EXPORT TSFontMember {
    KWString postScriptName;
    KWString style;
    /// The face's weight, width and slant, as TSFontFace has them.
    int weight = 80;
    int width = 100;
    int slant = 0;
};
