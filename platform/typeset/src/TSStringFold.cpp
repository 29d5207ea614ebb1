/*
 * Reduces text to a form in which case, diacritics or both no longer count, for comparing and
 * searching. UTF-8 input is converted to UTF-16, folded with ICU in fold16(), and then either
 * converted back by fold() or searched by contains(). Results are comparable only when both sides
 * were folded with the same flags.
 */
#include <typeset/TSStringFold.h>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <vector>

namespace {

std::u16string fromUTF8(std::string_view text)
{
    // UTF-8 never decodes to more UTF-16 units than it has bytes, so the byte count plus a
    // terminator is enough.
    std::u16string out(text.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // Ill-formed input becomes U+FFFD rather than failing the search.
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                         text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string toUTF8(const std::u16string& text)
{
    // Three bytes per unit is the worst case, reached for example by U+20AC.
    std::string out(text.size() * 3 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, reinterpret_cast<const UChar*>(text.data()),
                static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Strips diacritics first, then folds case: "É" becomes "E" plus U+0301, then "E", then "e". If an
// ICU step fails, the text as it stood before that step is returned. Without the diacritic flag
// nothing is normalised, so a composed and a decomposed "é" remain different.
std::u16string fold16(const std::u16string& text, bool caseInsensitive, bool diacriticInsensitive)
{
    std::u16string current = text;
    UErrorCode status = U_ZERO_ERROR;
    if (diacriticInsensitive) {
        const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
        if (U_FAILURE(status))
            return current;
        // Decomposition can lengthen text: U+1F82 alone becomes four units.
        std::vector<UChar> buffer(current.size() * 4 + 16);
        int32_t length = unorm2_normalize(nfd, reinterpret_cast<const UChar*>(current.data()),
                                          static_cast<int32_t>(current.size()), buffer.data(),
                                          static_cast<int32_t>(buffer.size()), &status);
        if (U_FAILURE(status))
            return current;
        std::u16string stripped;
        for (int32_t i = 0; i < length;) {
            UChar32 c;
            int32_t start = i;
            U16_NEXT(buffer.data(), i, length, c);
            // Only nonspacing marks are dropped. Letters without a decomposition, such as "ø",
            // stay as they are, and the remaining text is not recomposed.
            if (u_charType(c) != U_NON_SPACING_MARK)
                stripped.append(reinterpret_cast<const char16_t*>(buffer.data()) + start,
                                static_cast<std::size_t>(i - start));
        }
        current = std::move(stripped);
    }
    if (caseInsensitive) {
        status = U_ZERO_ERROR;
        // Full case folding can also lengthen text: "ß" becomes "ss", so a case-insensitive search
        // for "SS" finds it.
        std::vector<UChar> buffer(current.size() * 3 + 16);
        int32_t length = u_strFoldCase(buffer.data(), static_cast<int32_t>(buffer.size()),
                                       reinterpret_cast<const UChar*>(current.data()),
                                       static_cast<int32_t>(current.size()), U_FOLD_CASE_DEFAULT, &status);
        if (U_FAILURE(status))
            return current;
        current.assign(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<std::size_t>(length));
    }
    return current;
}

} // namespace

std::string TSStringFold::fold(std::string_view text, bool caseInsensitive, bool diacriticInsensitive)
{
    return toUTF8(fold16(fromUTF8(text), caseInsensitive, diacriticInsensitive));
}

bool TSStringFold::contains(std::string_view text, std::string_view pattern, bool caseInsensitive,
                            bool diacriticInsensitive)
{
    // An empty pattern is found in any text, so the conversions can be skipped.
    if (pattern.empty())
        return true;
    const std::u16string haystack = fold16(fromUTF8(text), caseInsensitive, diacriticInsensitive);
    const std::u16string needle = fold16(fromUTF8(pattern), caseInsensitive, diacriticInsensitive);
    return haystack.find(needle) != std::u16string::npos;
}
