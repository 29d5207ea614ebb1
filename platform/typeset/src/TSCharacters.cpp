/*
 * Classifies, maps and counts characters and decodes bytes to UTF-16, all on top of ICU. The
 * category tests share one helper that turns a code point into a bit mask, which each test
 * compares with its own group. The character set functions open a converter for each call and
 * close it before returning.
 */
#include <typeset/TSCharacters.h>

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

namespace {

std::uint32_t tsCategoryMask(std::uint32_t c)
{
    // The category comes back as a single set bit, so one AND tests a whole group. Values above
    // 0x10FFFF give 0 and fail each test.
    return c <= 0x10FFFF ? U_GET_GC_MASK(static_cast<UChar32>(c)) : 0;
}

} // namespace

bool TSCharacters::isSpaceSeparator(std::uint32_t c) { return (tsCategoryMask(c) & U_GC_ZS_MASK) != 0; }

bool TSCharacters::isPunctuation(std::uint32_t c) { return (tsCategoryMask(c) & U_GC_P_MASK) != 0; }

bool TSCharacters::isLowercaseLetter(std::uint32_t c) { return (tsCategoryMask(c) & U_GC_LL_MASK) != 0; }

bool TSCharacters::isUppercaseLetter(std::uint32_t c) { return (tsCategoryMask(c) & U_GC_LU_MASK) != 0; }

// Marks count as letters too, so a combining accent such as U+0301 passes.
bool TSCharacters::isLetter(std::uint32_t c) { return (tsCategoryMask(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0; }

bool TSCharacters::isSeparator(std::uint32_t c) { return (tsCategoryMask(c) & U_GC_Z_MASK) != 0; }

std::u16string TSCharacters::foldCaseUnits(std::u16string text)
{
    // Folding one unit to one unit keeps the length, so offsets into the result fit the original
    // text. Characters stored as surrogate pairs stay unfolded, and "ß" does not become "ss".
    for (char16_t& c : text)
        if (!U16_IS_SURROGATE(c))
            c = static_cast<char16_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
    return text;
}

std::u16string TSCharacters::upperCase(std::u16string_view text)
{
    icu::UnicodeString s(text.data(), static_cast<std::int32_t>(text.size()));
    // Full case mapping can change the length: "ß" becomes "SS". The root locale keeps the result
    // independent of the user's language.
    s.toUpper(icu::Locale::getRoot());
    return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

std::u16string TSCharacters::lowerCase(std::u16string_view text)
{
    icu::UnicodeString s(text.data(), static_cast<std::int32_t>(text.size()));
    s.toLower(icu::Locale::getRoot());
    return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

std::uint32_t TSCharacters::codePointAt(std::u16string_view text, std::size_t index)
{
    if (index >= text.size())
        return 0;
    UChar32 c = 0;
    // An index on the second half of a pair still yields the whole character; an unpaired
    // surrogate is returned as it is.
    U16_GET(text.data(), 0, static_cast<std::int32_t>(index), static_cast<std::int32_t>(text.size()), c);
    return static_cast<std::uint32_t>(c);
}

std::size_t TSCharacters::codePointCount(std::u16string_view text)
{
    std::size_t count = 0;
    // A complete pair advances by two and counts once; an unpaired surrogate counts as one. "a"
    // followed by a pair is 3 units and 2 code points.
    for (std::size_t i = 0; i < text.size(); ++count)
        i += U16_IS_LEAD(text[i]) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1]) ? 2 : 1;
    return count;
}

void TSCharacters::appendCodePoint(std::u16string& out, std::uint32_t c)
{
    // Above U+FFFF a character needs two units: U+1F600 is appended as D83D DE00.
    if (c >= 0x10000) {
        out.push_back(static_cast<char16_t>(U16_LEAD(c)));
        out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

bool TSCharsets::isKnown(const std::string& charset)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset.c_str(), &status);
    if (converter)
        ucnv_close(converter);
    return U_SUCCESS(status) && converter;
}

bool TSCharsets::toUTF16(std::string_view bytes, const std::string& charset, std::u16string& out)
{
    out.clear();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset.c_str(), &status);
    if (U_FAILURE(status) || !converter) {
        if (converter)
            ucnv_close(converter);
        return false;
    }
    // No byte of a legacy character set becomes more than two units.
    out.resize(bytes.size() * 2 + 2);
    const std::int32_t length =
        ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()), static_cast<std::int32_t>(out.size()),
                      bytes.data(), static_cast<std::int32_t>(bytes.size()), &status);
    ucnv_close(converter);
    // Malformed bytes do not end up here, since ICU's default is to substitute U+FFFD for them. On
    // failure the caller gets an empty string, not a partial one.
    if (U_FAILURE(status)) {
        out.clear();
        return false;
    }
    out.resize(static_cast<std::size_t>(length));
    return true;
}
