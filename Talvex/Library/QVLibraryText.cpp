#include <Talvex/Library/QVLibraryText.h>

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <memory>
#include <mutex>
#include <vector>

namespace QVLibraryText {
namespace {

struct CollatorDeleter {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

// One collator per thread: ICU collators are not safe to share while
// comparing.
UCollator* collator()
{
    thread_local std::unique_ptr<UCollator, CollatorDeleter> instance = [] {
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
            ucol_setStrength(made, UCOL_SECONDARY);
            status = U_ZERO_ERROR;
            ucol_setAttribute(made, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
        }
        return std::unique_ptr<UCollator, CollatorDeleter>(made);
    }();
    return instance.get();
}

std::u16string toUTF16(std::string_view text)
{
    std::u16string out(text.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                         text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::u16string folded16(std::string_view text)
{
    const std::u16string source = toUTF16(text);
    std::u16string out(source.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                         reinterpret_cast<const UChar*>(source.data()),
                                         static_cast<int32_t>(source.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return source;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

} // namespace

int compareLocalized(std::string_view a, std::string_view b)
{
    UCollator* c = collator();
    if (!c)
        return foldCase(a).compare(foldCase(b));
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                     static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status))
        return foldCase(a).compare(foldCase(b));
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

std::string foldCase(std::string_view text)
{
    const std::u16string f = folded16(text);
    std::string out(f.size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, reinterpret_cast<const UChar*>(f.data()),
                static_cast<int32_t>(f.size()), &status);
    if (U_FAILURE(status))
        return std::string(text);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return folded16(a) == folded16(b); }

bool containsIgnoringCase(std::string_view haystack, std::string_view needle)
{
    if (needle.empty())
        return true;
    return folded16(haystack).find(folded16(needle)) != std::u16string::npos;
}

std::string pathExtension(std::string_view name)
{
    const auto slash = name.rfind('/');
    if (slash != std::string_view::npos)
        name = name.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return std::string(name.substr(dot + 1));
}

std::string deletingPathExtension(std::string_view name)
{
    const std::string extension = pathExtension(name);
    if (extension.empty())
        return std::string(name);
    return std::string(name.substr(0, name.size() - extension.size() - 1));
}

} // namespace QVLibraryText
