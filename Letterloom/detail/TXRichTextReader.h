#pragma once

// Private to the text framework (exported for its tests): the plain text of a
// rich-text (RTF) file.

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWString.h>

#include <string_view>

/// Takes the text out of an RTF document: paragraphs and line breaks become
/// line feeds, tabs stay, escaped and Unicode characters (\'hh in code page
/// 1252, \uN with its \ucN fallback skipped) are decoded, and the groups
/// that hold no document text (font, colour and style tables, document
/// information, pictures, fields' instructions, headers and footers,
/// ignorable destinations) are left out. Character and paragraph formatting
/// is not kept. The document's view size (\viewwN, \viewhN, in twips) is
/// given in points when the document states it.
class TX_EXPORT TXRichTextReader {
public:
    struct Result {
        KWString text;
        bool hasViewSize = false;
        double viewWidth = 0.0;
        double viewHeight = 0.0;
    };

    /// False when the bytes are not an RTF document (they must start with
    /// "{\rtf").
    static bool read(std::string_view bytes, Result& result);
};
