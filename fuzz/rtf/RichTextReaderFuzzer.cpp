// Reads any bytes as an RTF document. Runs cover the text in order,
// paragraphs too, and the text is never longer than the bytes could say.
// What the writer makes of the document reads back with the same text, and
// the document as an attributed string holds the same text.

#include <typeset/TSRichTextReader.h>
#include <typeset/TSRichTextWriter.h>

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TSRichTextDocument document;
    if (!TSRichTextReader::read(bytes, document))
        return 0;
    plexafuzz::check(document.text.size() <= size, "one character at most per byte");
    std::int64_t at = 0;
    for (const TSRichTextRun& run : document.runs) {
        plexafuzz::check(run.range.location == at && run.range.length > 0, "runs follow each other");
        at = run.range.end();
    }
    plexafuzz::check(at == static_cast<std::int64_t>(document.text.size()), "runs cover the text");
    at = 0;
    for (const TSRichTextParagraph& paragraph : document.paragraphs) {
        plexafuzz::check(paragraph.range.location == at && paragraph.range.length > 0, "paragraphs follow each other");
        at = paragraph.range.end();
    }
    plexafuzz::check(at == static_cast<std::int64_t>(document.text.size()), "paragraphs cover the text");
    const TSAttributedString attributed = TSRichTextReader::attributedString(document);
    plexafuzz::check(attributed.text() == document.text, "the attributed string keeps the text");
    TSRichTextDocument back;
    plexafuzz::check(TSRichTextReader::read(TSRichTextWriter::write(document), back), "the writing reads");
    plexafuzz::check(back.text == document.text, "the writing keeps the text");
    return 0;
}
