/*
 * Classifies characters for text layout and shifts code points within their Unicode block. The
 * tests combine the category lookups of TSCharacters with the control characters those categories
 * leave out. The block functions share one table, while GetTXUnicodeSet picks from a separate,
 * fixed list.
 */
#include <Letterloom/TXCharacterSet.h>

#include <typeset/TSCharacters.h>

namespace {

// Order matters if ranges overlap, because TXOffsetUnicodeChar uses the first block that holds the
// character.
const TXUnicodeBlock sCharacterSets[] = {
#include <Letterloom/detail/TXUnicodeBlocks.inc>
};

// Tab is a control character in Unicode and not a space separator, so it is tested by itself.
bool txIsSpaceSeparatorOrTab(std::uint32_t c)
{
    return c == 0x09 || TSCharacters::isSpaceSeparator(c);
}

bool txIsPunctuation(std::uint32_t c)
{
    return TSCharacters::isPunctuation(c);
}

} // namespace

// The char16_t tests see one UTF-16 unit at a time, so a character above U+FFFF reaches them only
// as surrogate halves.
bool isCFWhiteSpace(char16_t c) { return txIsSpaceSeparatorOrTab(c); }

bool isCFPunctuation(char16_t c) { return txIsPunctuation(c); }

bool isPunctOrAnyWhiteSpaceChar(char16_t c) { return isCFPunctuation(c) || isCFWhiteSpace(c) || c == u'\n' || c == u'\t'; }

bool isWhiteSpaceChar(char16_t c) { return isCFWhiteSpace(c) || c == u'\t' || c == u'\n'; }

bool isReturnChar(char16_t c) { return c == u'\r' || c == u'\n'; }

bool TXCharacterSetIsLowercase(std::uint32_t c)
{
    return TSCharacters::isLowercaseLetter(c);
}

// Values past U+10FFFF are no code points and are turned away before the lookup.
bool TXCharacterSetIsPunctuation(std::uint32_t c) { return c <= 0x10FFFF && txIsPunctuation(c); }

bool TXCharacterSetIsWhitespace(std::uint32_t c) { return c <= 0x10FFFF && txIsSpaceSeparatorOrTab(c); }

bool TXCharacterSetIsWhitespaceAndNewline(std::uint32_t c)
{
    if (c > 0x10FFFF)
        return false;
    // Line feed to carriage return, next line and tab are control characters, which the separator
    // categories do not include.
    if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x09)
        return true;
    return TSCharacters::isSeparator(c);
}

TXUnicodeBlock GetTXUnicodeSet(std::uint32_t setName)
{
    static constexpr TXUnicodeBlock kSets[32] = {
        {0x0000, 0x007F},   {0x0020, 0x007E},   {0x0080, 0x00FF},   {0x00A0, 0x00FF},   {0x0100, 0x017F},
        {0x0180, 0x024F},   {0x2E80, 0x2EFF},   {0x3000, 0x303F},   {0x31C0, 0x31EF},   {0x3200, 0x32FF},
        {0x3300, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
        {0x20000, 0x2A6DF}, {0x2A700, 0x2B73F}, {0x2B740, 0x2B81F}, {0x2B820, 0x2CEAF}, {0x2CEB0, 0x2EBEF},
        {0x2F800, 0x2FA1F}, {0x0600, 0x06FF},   {0x0750, 0x077F},   {0x08A0, 0x08FF},   {0x0590, 0x05FF},
        {0xFB00, 0xFB4F},   {0x0900, 0x097F},   {0x0A00, 0x0A7F},   {0x0D00, 0x0D7F},   {0x0F00, 0x0FFF},
        {0x0E00, 0x0E7F},   {0x2800, 0x28FF},
    };
    // Both ends of a range belong to it. An index of 32 or more falls back to the first entry,
    // 0x0000 to 0x007F.
    return setName < 32 ? kSets[setName] : kSets[0];
}

const std::vector<TXUnicodeBlock>& TXGetUnicodeBlocks()
{
    // The table is copied once, on the first call, and the returned reference stays valid until
    // the program's static objects are destroyed.
    static const std::vector<TXUnicodeBlock> blocks(std::begin(sCharacterSets), std::end(sCharacterSets));
    return blocks;
}

std::uint32_t TXOffsetUnicodeChar(std::uint32_t c, std::uint32_t offset)
{
    for (const TXUnicodeBlock& block : sCharacterSets) {
        if (c < block.first || c > block.last)
            continue;
        // Sizes and sums use 64 bits so that adding cannot overflow. Reducing the offset by the
        // block size first means the sum passes the end by less than one block.
        const std::uint64_t size = std::uint64_t(block.last) - block.first + 1;
        const std::uint64_t sum = std::uint64_t(c) + offset % size;
        if (sum <= block.last)
            return static_cast<std::uint32_t>(sum);
        // Past the end, counting resumes at the block's start. In a block from 0x41 to 0x5A, with
        // 26 characters, 0x59 moved by 3 gives the sum 0x5C, which is 1 past the start and so
        // 0x42; an offset of 29 gives the same.
        return static_cast<std::uint32_t>(block.first + (sum - block.last - 1) % size);
    }
    // A character outside the listed blocks is returned unchanged.
    return c;
}
