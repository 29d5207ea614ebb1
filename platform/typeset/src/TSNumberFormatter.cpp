/*
 * Formats a double in a chosen style and locale through ICU, and puts text into title case by a
 * locale's rules. Each call of stringFromNumber() opens a formatter, applies the stored settings
 * and closes it again, so the setters here only store values and may come in either order. Both
 * conversions try a guessed buffer first and repeat once with the size ICU asks for.
 */
#include <typeset/TSNumberFormatter.h>

#include <unicode/ubrk.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <vector>

namespace {

struct TsnfCloser {
    void operator()(UNumberFormat* f) const { unum_close(f); }
};
using TsnfHandle = std::unique_ptr<UNumberFormat, TsnfCloser>;

TsnfHandle tsnfOpen(int style, const char* locale)
{
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* f = nullptr;
    switch (style) {
    case TSNumberFormatter::kDecimal:
        f = unum_open(UNUM_DECIMAL, nullptr, 0, locale, nullptr, &status);
        break;
    case TSNumberFormatter::kCurrency:
        f = unum_open(UNUM_CURRENCY, nullptr, 0, locale, nullptr, &status);
        break;
    case TSNumberFormatter::kPercent:
        f = unum_open(UNUM_PERCENT, nullptr, 0, locale, nullptr, &status);
        break;
    case TSNumberFormatter::kScientific:
        f = unum_open(UNUM_SCIENTIFIC, nullptr, 0, locale, nullptr, &status);
        break;
    case TSNumberFormatter::kSpellOut:
        f = unum_open(UNUM_SPELLOUT, nullptr, 0, locale, nullptr, &status);
        break;
    default: {
        // The plain style: the locale's symbols, no grouping of its own.
        static const UChar kPattern[] = {u'#', 0};
        // The length -1 tells ICU that the pattern ends at its zero unit.
        f = unum_open(UNUM_PATTERN_DECIMAL, kPattern, -1, locale, nullptr, &status);
        break;
    }
    }
    // Null is the one sign of failure; stringFromNumber() turns it into an empty string.
    if (U_FAILURE(status)) {
        if (f)
            unum_close(f);
        return nullptr;
    }
    return TsnfHandle(f);
}

} // namespace

TSNumberFormatter::TSNumberFormatter() = default;
TSNumberFormatter::~TSNumberFormatter() = default;

void TSNumberFormatter::setNumberStyle(int style)
{
    // The range test relies on kNone being the lowest style number and kSpellOut the highest. A
    // number outside becomes the plain style.
    _style = (style >= kNone && style <= kSpellOut) ? style : kNone;
}

void TSNumberFormatter::setLocale(const TSLocaleRef& locale) { _locale = locale; }

std::u16string TSNumberFormatter::stringFromNumber(double value) const
{
    // Without a locale of its own the formatter asks for the user's at each call, so a changed
    // environment shows at once.
    const TSLocaleRef locale = _locale ? _locale : TSLocale::preferred();
    TsnfHandle f = tsnfOpen(_style, locale->identifier().c_str());
    if (!f)
        return {};
    UNumberFormat* nf = f.get();
    unum_setAttribute(nf, UNUM_MAX_FRACTION_DIGITS, _maxFraction);
    unum_setAttribute(nf, UNUM_MIN_FRACTION_DIGITS, _minFraction);
    unum_setAttribute(nf, UNUM_ROUNDING_MODE, _rounding);
    // Spelled-out numbers come from ICU's rule-based formatter, which has no grouping or padding
    // to set.
    if (_style != kSpellOut) {
        unum_setAttribute(nf, UNUM_GROUPING_USED, _grouping ? 1 : 0);
        if (_grouping)
            unum_setAttribute(nf, UNUM_GROUPING_SIZE, _groupingSize);
        if (_width > 0) {
            UErrorCode status = U_ZERO_ERROR;
            // The padding is a single UTF-16 unit, the first one given, or a space when none is.
            const std::u16string pad = _padding.empty() ? std::u16string(u" ") : _padding.substr(0, 1);
            unum_setTextAttribute(nf, UNUM_PADDING_CHARACTER, reinterpret_cast<const UChar*>(pad.data()),
                                  static_cast<int32_t>(pad.size()), &status);
            // Padding goes ahead of the sign: -42 in a width of 6 with "*" gives "***-42".
            unum_setAttribute(nf, UNUM_PADDING_POSITION, UNUM_PAD_BEFORE_PREFIX);
            unum_setAttribute(nf, UNUM_FORMAT_WIDTH, _width);
        }
    }
    std::vector<UChar> out(64);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            unum_formatDouble(nf, value, out.data(), static_cast<int32_t>(out.size()), nullptr, &status);
        // On overflow the length is the full size needed, so a text of 100 units gets 101 with its
        // terminator and the second attempt fits.
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.resize(static_cast<std::size_t>(length) + 1);
            continue;
        }
        if (U_FAILURE(status) || length < 0)
            return {};
        return std::u16string(reinterpret_cast<const char16_t*>(out.data()), static_cast<std::size_t>(length));
    }
    return {};
}

std::u16string TSNumberFormatter::capitalized(std::u16string_view text, const TSLocaleRef& locale)
{
    if (text.empty())
        return {};
    // An empty identifier is passed on as null, which makes ICU use its default locale.
    const std::string id = locale ? locale->identifier() : std::string();
    // Title case can lengthen text, as "ß" becomes "Ss", hence the spare room. Letters after the
    // first of a word are lowered: "hELLO" gives "Hello".
    std::vector<UChar> out(text.size() * 2 + 16);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strToTitle(out.data(), static_cast<int32_t>(out.size()),
                                            reinterpret_cast<const UChar*>(text.data()),
                                            static_cast<int32_t>(text.size()), nullptr,
                                            id.empty() ? nullptr : id.c_str(), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.resize(static_cast<std::size_t>(length) + 1);
            continue;
        }
        // Failure gives the text back unchanged, where stringFromNumber() answers with an empty
        // string.
        if (U_FAILURE(status) || length < 0)
            return std::u16string(text);
        return std::u16string(reinterpret_cast<const char16_t*>(out.data()), static_cast<std::size_t>(length));
    }
    return std::u16string(text);
}
