#pragma once

#include <typeset/TypesetExport.h>

#include <string>
#include <vector>

/// Names of locales for people: the identifiers ICU has data for, a
/// locale's display name in another locale's language, and identifiers put
/// in the order of their display names as a reader of a locale sorts them.
namespace tslocalenames {

/// Every available locale identifier, in ICU's order ("en", "en_GB", ...).
TS_EXPORT std::vector<std::string> availableIdentifiers();
/// The display name of `identifier` in the language of `displayLocale`
/// ("English (United Kingdom)"); empty when ICU has none.
TS_EXPORT std::string displayName(const std::string& identifier, const std::string& displayLocale);
/// Sorts `identifiers` by their display names in `userLocale`, compared by
/// that locale's collation (identifiers without a name keep their places
/// after the named ones, in their order).
TS_EXPORT void sortByDisplayName(std::vector<std::string>& identifiers, const std::string& userLocale);

} // namespace tslocalenames
