#pragma once

#include <typeset/TypesetExport.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// A locale for number and date formatting, named by an ICU identifier in
/// the underscore form ("en_US", "de_DE", "ja_JP", "fr"). Immutable; shared
/// through TSLocaleRef, so a formatter and its owner may hold one safely on
/// any thread.
///
/// Where the choices come from:
///  - the current locale: LC_ALL, LC_NUMERIC, then LANG (encoding and
///    modifier dropped; "C" and "POSIX" read as en_US_POSIX), else ICU's
///    default locale;
///  - the preferred languages: LANGUAGE (a colon-separated list, GNU
///    style), then LANG, in that order, each without encoding and modifier;
///    "C" and "POSIX" are no preference;
///  - the preferred locale: the first preferred language, else the current
///    locale. Number and date formatting both start from it.
class TS_EXPORT TSLocale {
public:
    /// The locale named by `identifier`, canonicalised (see canonicalize).
    explicit TSLocale(std::string_view identifier);

    /// The canonical identifier ("en_US"); never empty ("en_US_POSIX" for
    /// an empty or unusable name).
    const std::string& identifier() const { return _identifier; }
    /// The language part ("en" for "en_US").
    std::string language() const;

    /// A shared locale of `identifier`.
    static std::shared_ptr<const TSLocale> make(std::string_view identifier);
    /// The current locale (see above).
    static std::shared_ptr<const TSLocale> current();
    /// The first preferred language, else the current locale.
    static std::shared_ptr<const TSLocale> preferred();
    /// The preferred languages in order, canonical, without repeats; empty
    /// when the environment names none.
    static std::vector<std::string> preferredLanguages();

    /// "de_DE.UTF-8@euro" → "de_DE", "en-US" → "en_US", "C"/"POSIX"/"" →
    /// "en_US_POSIX"; anything else through ICU's canonicaliser.
    static std::string canonicalize(std::string_view name);

    friend bool operator==(const TSLocale& a, const TSLocale& b) { return a._identifier == b._identifier; }

private:
    std::string _identifier;
};

/// A shared, immutable locale; null means "no locale".
using TSLocaleRef = std::shared_ptr<const TSLocale>;
