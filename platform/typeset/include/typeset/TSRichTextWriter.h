#pragma once

#include <typeset/TSRichTextReader.h>
#include <typeset/TypesetExport.h>

#include <string>

/// Writes a rich-text document as RTF in the subset TSRichTextReader reads:
/// a font and a colour table, per run \f \fs \b \i \cf \expndtw \kerning
/// (after \plain), per paragraph \pard with its alignment and tab stops,
/// \paperw \paperh and \vieww \viewh when the document has them. Characters
/// outside printable ASCII are written as \uN with no fallback (\uc0).
///
/// Threads: no shared state.
class TS_EXPORT TSRichTextWriter {
public:
    static std::string write(const TSRichTextDocument& document);
    /// The document of an attributed string, the reverse of
    /// TSRichTextReader::attributedString: a run wherever the interface font,
    /// the colour or the kern changes (bold and italic from the face the
    /// font's name finds), a paragraph per line feed with its alignment and
    /// tab stops.
    static TSRichTextDocument document(const TSAttributedString& text);
};
