/*
 * Lists ICU's locales and turns their identifiers into names in the language of a given locale.
 * Showing and sorting build the names through the same helper, so the order agrees with what the
 * user reads.
 */
#include <typeset/TSLocaleNames.h>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace tslocalenames {

std::vector<std::string> availableIdentifiers()
{
    int32_t count = 0;
    // The array belongs to ICU; the names are copied out of it.
    const icu::Locale* all = icu::Locale::getAvailableLocales(count);
    std::vector<std::string> out;
    out.reserve(std::size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
        out.emplace_back(all[i].getName());
    return out;
}

namespace {

icu::UnicodeString displayNameUnicode(const std::string& identifier, const std::string& displayLocale)
{
    icu::UnicodeString name;
    icu::Locale(identifier.c_str()).getDisplayName(icu::Locale(displayLocale.c_str()), name);
    return name;
}

} // namespace

std::string displayName(const std::string& identifier, const std::string& displayLocale)
{
    std::string out;
    displayNameUnicode(identifier, displayLocale).toUTF8String(out);
    return out;
}

void sortByDisplayName(std::vector<std::string>& identifiers, const std::string& userLocale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale(userLocale.c_str()), status));
    // Names are built once before the sort, because building them inside the comparison would
    // repeat the lookup for each pair.
    std::vector<std::pair<icu::UnicodeString, std::string>> named;
    named.reserve(identifiers.size());
    for (const std::string& id : identifiers)
        named.emplace_back(displayNameUnicode(id, userLocale), id);
    std::stable_sort(named.begin(), named.end(), [&](const auto& a, const auto& b) -> bool {
        // Identifiers without a name go last; among themselves they compare equal, and the stable
        // sort keeps their order.
        if (a.first.isEmpty() != b.first.isEmpty())
            return b.first.isEmpty();
        // Whether there is a collator is settled before the sort, so pairs are not judged by a mix
        // of the locale's rules and plain code unit order.
        if (U_SUCCESS(status) && collator) {
            UErrorCode compare = U_ZERO_ERROR;
            return collator->compare(a.first, b.first, compare) == UCOL_LESS;
        }
        return bool(a.first < b.first);
    });
    for (std::size_t i = 0; i < named.size(); ++i)
        identifiers[i] = std::move(named[i].second);
}

} // namespace tslocalenames
