/*
 * Checks which identifiers come out of POSIX and BCP 47 locale names and of the locale environment
 * variables. A test that depends on the environment builds a LocaleEnvironment in a block of its
 * own, asks TSLocale inside that block, and gets the old variables back at the closing brace. The
 * environment belongs to the whole process, so these tests must not run on parallel threads.
 */
#include <typeset/TSLocale.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace tslocale_test {

using Values = std::map<std::string, std::optional<std::string>>;

// Sets the locale variables for one test and puts the old values back.
class LocaleEnvironment {
public:
    explicit LocaleEnvironment(const Values& values)
    {
        // Only these four names are saved and restored, so a test may set no others. They are all
        // unset first, which keeps the machine's own locale out of the results.
        for (const char* name : {"LANGUAGE", "LANG", "LC_ALL", "LC_NUMERIC"}) {
            const char* old = std::getenv(name);
            // The text is copied before unsetenv, which may invalidate the pointer. nullopt
            // records an unset variable, as distinct from an empty one.
            _saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
            ::unsetenv(name);
        }
        for (const auto& [name, value] : values)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
    }
    ~LocaleEnvironment()
    {
        for (const auto& [name, value] : _saved)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> _saved;
};

} // namespace tslocale_test

using tslocale_test::LocaleEnvironment;
using tslocale_test::Values;

TEST(TSLocale, CanonicalizesPosixAndBcp47Names)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "de_DE"}, {"fr_FR.UTF-8@euro", "fr_FR"}, {"en-US", "en_US"}, {"ja_JP", "ja_JP"},
        {"es", "es"},             {"C", "en_US_POSIX"},          {"POSIX", "en_US_POSIX"}, {"", "en_US_POSIX"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSLocale::canonicalize(c.name), c.expected) << c.name;
    EXPECT_EQ(TSLocale("de_DE.UTF-8").language(), "de");
}

TEST(TSLocale, PreferredLanguageComesFromLanguageThenLang)
{
    {
        LocaleEnvironment env(Values{{"LANGUAGE", "fr_FR:de"}, {"LANG", "es_ES.UTF-8"}});
        // LANGUAGE is split at the colon and comes first; LANG follows without its codeset, which
        // makes three entries.
        EXPECT_EQ(TSLocale::preferredLanguages(), (std::vector<std::string>{"fr_FR", "de", "es_ES"}));
        EXPECT_EQ(TSLocale::preferred()->identifier(), "fr_FR");
    }
    {
        // An empty LANGUAGE entry and "C" are no preference.
        LocaleEnvironment env(Values{{"LANGUAGE", ":C"}, {"LANG", "ja_JP.UTF-8"}});
        EXPECT_EQ(TSLocale::preferred()->identifier(), "ja_JP");
    }
    {
        LocaleEnvironment env(Values{{"LANG", "C.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}});
        // LC_ALL does not count as a language preference, although the fallback below takes de_DE
        // from it.
        EXPECT_TRUE(TSLocale::preferredLanguages().empty());
        // No preferred language: the current locale.
        EXPECT_EQ(TSLocale::preferred()->identifier(), "de_DE");
    }
}

TEST(TSLocale, CurrentLocaleReadsLcAllThenNumericThenLang)
{
    {
        LocaleEnvironment env(Values{{"LC_NUMERIC", "fr_FR.UTF-8"}, {"LANG", "en_GB.UTF-8"}});
        EXPECT_EQ(TSLocale::current()->identifier(), "fr_FR");
    }
    {
        LocaleEnvironment env(Values{{"LANG", "C"}});
        EXPECT_EQ(TSLocale::current()->identifier(), "en_US_POSIX");
    }
}
