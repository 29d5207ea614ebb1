#pragma once

#include <Letterloom/LetterloomExport.h>

#include <cstdint>
#include <memory>
#include <vector>

class TXParagraphStyle;
class TXTextLayout;
class TXTextObject;

/// Where the caret belongs in bidirectional text: the paragraph of a cursor
/// index, the glyph object of a character, and each paragraph's caret
/// movement map (which caret position lies left and right of each).
namespace TXHelperFunctions {

/// A side of the movement map without a caret position.
inline constexpr std::uint64_t kNoCaretNeighbour = 0xFFFFFFFFu;

/// The first paragraph with start <= c < end, else the last (null when the
/// layer has none).
TX_EXPORT TXParagraphStyle* GetParagraphContainingCursorIndex(const TXTextLayout& layer, std::uint64_t c);
/// The first glyph object whose characters hold offset o (empty when none),
/// under the layer's lock.
TX_EXPORT std::shared_ptr<TXTextObject> GetTextObjectContainingCharIndex(TXTextLayout& layer, std::uint64_t o);
/// The glyph object next to which the caret for cursor index c is drawn,
/// and in *leftEdge whether the caret sits on its left edge (else its right
/// edge), through bidirectional runs, soft line breaks and paragraph ends;
/// alternate asks for the caret's secondary place where two directions
/// meet. A composed character of several units gives its first glyph for a
/// left edge and its last for a right edge. Empty for an empty string or
/// when the layer has no glyph there (before its first layout); *leftEdge
/// is then left as set where the rules give no side.
TX_EXPORT std::shared_ptr<TXTextObject> GetTextObjectForCursorIndex(TXTextLayout& layer, std::uint64_t c,
                                                                    bool* leftEdge, bool alternate);
/// Stores into the paragraph, for each caret position of its laid-out lines
/// (each line in visual order, left to right), its left and right
/// neighbours: across a line's start or end onto the previous or next line
/// as the paragraph's direction asks; kNoCaretNeighbour where there is
/// none. Earlier pairs are dropped.
TX_EXPORT void SetCaretMovementMap(TXParagraphStyle& paragraph, const std::vector<std::vector<std::uint64_t>>& lines);
/// Debug aid: writes the glyph object's address, identifier, first
/// character offset, character count and composed character to standard
/// error, its character code (" (char 0xXXXX) ") to standard output, and
/// ends the line on standard error.
TX_EXPORT void PrintTextObjectDebugInfo(const TXTextObject& object);

} // namespace TXHelperFunctions
