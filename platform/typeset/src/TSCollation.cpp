/*
 * Orders two UTF-8 strings by the collation of ICU's default locale, giving -1, 0 or 1. Each
 * thread opens its collator on the first comparison and reuses it. When no collator can be had, or
 * a comparison fails, the order comes from comparing folded copies of both strings instead.
 */
#include <typeset/TSCollation.h>

#include <typeset/TSStringFold.h>

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <memory>
#include <string>

namespace {

struct TsCollatorDeleter {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

// One collator per thread: collators are not safe to share while comparing.
UCollator* tsCollator()
{
    // Runs once in a thread, so a later change of the default locale does not reach a collator
    // already made; a null result is kept too.
    thread_local std::unique_ptr<UCollator, TsCollatorDeleter> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The C locale reads as "en_US_POSIX", whose collation sorts every
        // capital first; names sort by the root collation there.
        const char* locale = uloc_getDefault();
        if (!locale || std::string_view(locale).rfind("en_US_POSIX", 0) == 0)
            locale = "";
        UCollator* made = ucol_open(locale, &status);
        if (U_FAILURE(status) || !made) {
            status = U_ZERO_ERROR;
            made = ucol_open("", &status);
        }
        if (made) {
            // Secondary strength counts accents but not case: "a" equals "A", yet differs from
            // "á".
            ucol_setStrength(made, UCOL_SECONDARY);
            status = U_ZERO_ERROR;
            // With numeric collation off, digits compare one by one, so "10" sorts before "9".
            ucol_setAttribute(made, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
        }
        return std::unique_ptr<UCollator, TsCollatorDeleter>(made);
    }();
    return instance.get();
}

int tsFoldedCompare(std::string_view a, std::string_view b)
{
    return TSStringFold::fold(a, true, false).compare(TSStringFold::fold(b, true, false));
}

} // namespace

int TSCollation::compare(std::string_view a, std::string_view b)
{
    UCollator* collator = tsCollator();
    if (!collator)
        return tsFoldedCompare(a, b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                     static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status))
        return tsFoldedCompare(a, b);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}
