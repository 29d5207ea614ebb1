/*
 * Turns POSIX locale names, taken from the environment or a caller, into ICU identifiers and picks
 * a locale for the user. Every name passes through canonicalize(), which drops encoding and
 * modifier before ICU sees it and never answers an empty string. The environment gives two
 * answers: current() follows the formatting variables, while preferred() follows the language list
 * and falls back to current(). It is read again on each call.
 */
#include <typeset/TSLocale.h>

#include <unicode/uloc.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The identifier of a POSIX locale name: encoding and modifier dropped,
// "-" read as "_"; empty for "C", "POSIX" and an empty name.
std::string txPosixBase(std::string_view name)
{
    std::string id(name);
    const std::size_t cut = id.find_first_of(".@");
    if (cut != std::string::npos)
        id.resize(cut);
    std::replace(id.begin(), id.end(), '-', '_');
    if (id == "C" || id == "POSIX")
        return {};
    return id;
}

const char* txEnv(const char* name)
{
    // Set but empty counts as unset, so callers move on to their next choice.
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

} // namespace

std::string TSLocale::canonicalize(std::string_view name)
{
    const std::string base = txPosixBase(name);
    if (base.empty())
        return "en_US_POSIX";
    char out[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_canonicalize(base.c_str(), out, ULOC_FULLNAME_CAPACITY, &status);
    // A result that exactly fills the buffer is only a warning to ICU and has no terminator, so
    // the length is checked as well.
    if (U_FAILURE(status) || length <= 0 || length >= ULOC_FULLNAME_CAPACITY)
        return base;
    return std::string(out, static_cast<std::size_t>(length));
}

TSLocale::TSLocale(std::string_view identifier) : _identifier(canonicalize(identifier)) {}

std::string TSLocale::language() const
{
    char out[ULOC_LANG_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLanguage(_identifier.c_str(), out, ULOC_LANG_CAPACITY, &status);
    if (U_FAILURE(status) || length <= 0 || length >= ULOC_LANG_CAPACITY)
        return {};
    return std::string(out, static_cast<std::size_t>(length));
}

std::shared_ptr<const TSLocale> TSLocale::make(std::string_view identifier)
{
    return std::make_shared<const TSLocale>(identifier);
}

std::shared_ptr<const TSLocale> TSLocale::current()
{
    // The first variable set wins: with LC_ALL=C and LANG=de_DE the answer is en_US_POSIX.
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"})
        if (const char* value = txEnv(name))
            return make(value);
    return make(uloc_getDefault());
}

std::vector<std::string> TSLocale::preferredLanguages()
{
    std::vector<std::string> names;
    auto add = [&](std::string_view entry) {
        const std::string base = txPosixBase(entry);
        // "C" names no language, so it adds nothing here although canonicalize() would accept it.
        if (base.empty())
            return;
        std::string id = canonicalize(base);
        // Duplicates keep their first place: "de:en_US.UTF-8:de" gives de, en_US.
        if (std::find(names.begin(), names.end(), id) == names.end())
            names.push_back(std::move(id));
    };
    if (const char* language = txEnv("LANGUAGE")) {
        std::string_view list(language);
        while (!list.empty()) {
            const std::size_t colon = list.find(':');
            add(list.substr(0, colon));
            if (colon == std::string_view::npos)
                break;
            list.remove_prefix(colon + 1);
        }
    }
    if (const char* lang = txEnv("LANG"))
        add(lang);
    return names;
}

std::shared_ptr<const TSLocale> TSLocale::preferred()
{
    const std::vector<std::string> names = preferredLanguages();
    if (!names.empty())
        return make(names.front());
    return current();
}
