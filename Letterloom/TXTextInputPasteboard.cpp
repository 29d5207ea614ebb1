/*
 * Moves text between an editable layer and a pasteboard. Reading tries a copied layer first, then
 * rich text, then a plain string, and gives back bare text without styles; pasting inserts that
 * text at the start of the selection. Copying writes the selected characters, or the whole text
 * without a selection, as both rich text and a plain string.
 */
#include <Letterloom/TXTextInput.h>

#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <cmtime/CMTime.h>
#include <runtime/Pasteboard.h>
#include <typeset/TSAttributedString.h>
#include <typeset/TSRichTextReader.h>
#include <typeset/TSRichTextWriter.h>

#include <algorithm>
#include <memory>

const char* const TXPasteEntryType = "TXPasteEntryType";

KWString TXTextInput::getStringFromPasteboard() { return getStringFromPasteboard(rt::Pasteboard::general()); }

KWString TXTextInput::getStringFromPasteboard(rt::Pasteboard& board)
{
    if (std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
        list && board.hasType(TXPasteEntryType)) {
        // A copied layer: its own text, never the board's other flavours.
        QVPasteEntry* entry = list->at(0);
        auto* layer = entry ? dynamic_cast<TXTextInput*>(entry->getInstance()) : nullptr;
        return layer ? layer->getString() : KWString();
    }
    if (board.hasType(rt::Pasteboard::kTypeRTF)) {
        const std::optional<std::string> rtf = board.dataForType(rt::Pasteboard::kTypeRTF);
        TSRichTextDocument document;
        // Rich text that cannot be read ends the search with an empty string; the plain flavour is
        // not tried after it.
        if (!rtf || !TSRichTextReader::read(*rtf, document))
            return KWString();
        return KWString(TSRichTextReader::attributedString(document).text());
    }
    if (board.hasType(rt::Pasteboard::kTypeString))
        return KWString(board.stringForType(rt::Pasteboard::kTypeString).value_or(std::string()));
    return KWString();
}

bool TXTextInput::copyToPasteboard(rt::Pasteboard& board, const CMTime& time)
{
    const std::uint32_t n = static_cast<std::uint32_t>(getString().size());
    if (n == 0)
        return false;
    // Both ends are held to the length: a selection of 8 to 20 in a 12-character text copies 8 to
    // 12. An empty range means the whole text.
    std::uint32_t start = std::min(getSelectionStart(), n);
    std::uint32_t end = std::min(getSelectionEnd(), n);
    if (start >= end) {
        start = 0;
        end = n;
    }
    const TSAttributedString whole = createAttributedString(time, false);
    const TSAttributedString part = whole.substring(TSRange{start, end - start});
    const std::string rtf = TSRichTextWriter::write(TSRichTextWriter::document(part));
    board.declareTypes({rt::Pasteboard::kTypeRTF, rt::Pasteboard::kTypeString});
    board.setData(rtf, rt::Pasteboard::kTypeRTF);
    board.setString(KWString(part.text()).toUTF8(), rt::Pasteboard::kTypeString);
    return true;
}

bool TXTextInput::pasteFromPasteboard(rt::Pasteboard& board, const CMTime& time)
{
    const KWString text = getStringFromPasteboard(board);
    if (text.empty() || !isStringValid(text))
        return false;
    // Reached after the text has been checked, so a refused paste starts no undo group.
    setNewUndoGroup(true);
    return insert(time, getSelectionStart(), text, nullptr, true, true);
}
