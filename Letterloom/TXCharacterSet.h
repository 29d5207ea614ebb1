#pragma once

#include <Letterloom/LetterloomExport.h>

#include <cstdint>
#include <vector>

// Character classes of the text model, the layout and the sequence
// behaviours, on UTF-16 units and on code points, and the Unicode ranges
// characters are shifted in.
//
// The classes, on the character properties of the Unicode data behind the
// text framework:
// - white space: space separators (Zs) and tab;
// - punctuation: every punctuation category (P*);
// - lower case: lower-case letters (Ll);
// - white space and newline: every separator (Z*), line feed to carriage
//   return (U+000A to U+000D) and next line (U+0085).
// A unit of a surrogate pair is in none of them.

/// An inclusive range of code points.
struct TXUnicodeBlock {
    std::uint32_t first = 0;
    std::uint32_t last = 0;

    friend bool operator==(const TXUnicodeBlock&, const TXUnicodeBlock&) = default;
};

/// The named ranges GetTXUnicodeSet answers (any value above 31 names Basic
/// Latin).
enum TXUnicodeSetName : std::uint32_t {
    kTXUnicodeBasicLatin = 0,
    kTXUnicodePrintableBasicLatin = 1,
    kTXUnicodeLatin1Supplement = 2,
    kTXUnicodePrintableLatin1Supplement = 3,
    kTXUnicodeLatinExtendedA = 4,
    kTXUnicodeLatinExtendedB = 5,
    kTXUnicodeCJKRadicalsSupplement = 6,
    kTXUnicodeCJKSymbolsAndPunctuation = 7,
    kTXUnicodeCJKStrokes = 8,
    kTXUnicodeEnclosedCJKLettersAndMonths = 9,
    kTXUnicodeCJKCompatibility = 10,
    kTXUnicodeCJKExtensionA = 11,
    kTXUnicodeCJKUnifiedIdeographs = 12,
    kTXUnicodeCJKCompatibilityIdeographs = 13,
    kTXUnicodeCJKCompatibilityForms = 14,
    kTXUnicodeCJKExtensionB = 15,
    kTXUnicodeCJKExtensionC = 16,
    kTXUnicodeCJKExtensionD = 17,
    kTXUnicodeCJKExtensionE = 18,
    kTXUnicodeCJKExtensionF = 19,
    kTXUnicodeCJKCompatibilityIdeographsSupplement = 20,
    kTXUnicodeArabic = 21,
    kTXUnicodeArabicSupplement = 22,
    kTXUnicodeArabicExtendedA = 23,
    kTXUnicodeHebrew = 24,
    kTXUnicodeAlphabeticPresentationForms = 25,
    kTXUnicodeDevanagari = 26,
    kTXUnicodeGurmukhi = 27,
    kTXUnicodeMalayalam = 28,
    kTXUnicodeTibetan = 29,
    kTXUnicodeThai = 30,
    kTXUnicodeBraillePatterns = 31,
};

// --- UTF-16 units -----------------------------------------------------------------------------

TX_EXPORT bool isCFWhiteSpace(char16_t c);
TX_EXPORT bool isCFPunctuation(char16_t c);
/// Punctuation, white space, line feed or tab.
TX_EXPORT bool isPunctOrAnyWhiteSpaceChar(char16_t c);
/// White space, tab or line feed.
TX_EXPORT bool isWhiteSpaceChar(char16_t c);
/// Carriage return or line feed.
TX_EXPORT bool isReturnChar(char16_t c);

// --- Code points --------------------------------------------------------------------------------

TX_EXPORT bool TXCharacterSetIsLowercase(std::uint32_t c);
TX_EXPORT bool TXCharacterSetIsPunctuation(std::uint32_t c);
TX_EXPORT bool TXCharacterSetIsWhitespace(std::uint32_t c);
TX_EXPORT bool TXCharacterSetIsWhitespaceAndNewline(std::uint32_t c);

/// The range a set name stands for.
TX_EXPORT TXUnicodeBlock GetTXUnicodeSet(std::uint32_t setName);

/// The blocks characters are shifted in: a to z, A to Z, 0 to 9, U+0080 to
/// U+00FF, then the blocks of Unicode 9.0 from Latin Extended-A to CJK
/// Compatibility Ideographs Supplement (271 records).
TX_EXPORT const std::vector<TXUnicodeBlock>& TXGetUnicodeBlocks();

/// The code point moved `offset` places forward inside the first block that
/// holds it, wrapping round to the block's start; a code point in no block
/// stays as it is. The offset counts modulo the block's size, so a large
/// offset wraps the same way a small one does.
TX_EXPORT std::uint32_t TXOffsetUnicodeChar(std::uint32_t c, std::uint32_t offset);
