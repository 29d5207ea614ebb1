/*
 * Finds misspelt words with a Hunspell dictionary, using ICU to split text into words and to
 * encode them. Loading runs from loadDefault() through setLanguage() to setDictionary(), which
 * alone replaces the dictionary. checkSpelling() passes each word holding a letter to
 * isCorrectWord(), which encodes it and asks Hunspell. One mutex guards the dictionary and its
 * language name. The functions that lock it do not call one another, and code calling them must
 * not already hold it.
 */
#include <typeset/TSSpellChecker.h>

#include <hunspell.h>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

// Owns both C handles and frees them on destruction, whichever of them were opened. It must not be
// copied, or each handle would be released twice.
struct TSSpellChecker::Dictionary {
    Hunhandle* handle = nullptr;
    /// Converter into the dictionary's encoding; none for UTF-8.
    UConverter* converter = nullptr;

    ~Dictionary()
    {
        if (converter)
            ucnv_close(converter);
        if (handle)
            Hunspell_destroy(handle);
    }

    /// The word in the dictionary's encoding; empty when it cannot be written.
    std::string encode(const std::u16string& word) const
    {
        // A converter carries state that a conversion changes, so despite being const this must
        // run under the checker's mutex.
        std::string out;
        UErrorCode status = U_ZERO_ERROR;
        if (!converter) {
            // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for
            // its two units; the extra byte leaves room for the terminator.
            out.resize(word.size() * 3 + 1);
            int32_t length = 0;
            u_strToUTF8(out.data(), int32_t(out.size()), &length, reinterpret_cast<const UChar*>(word.data()),
                        int32_t(word.size()), &status);
            // An unpaired surrogate fails here; the empty result makes isCorrectWord() report the
            // word as wrong.
            if (U_FAILURE(status))
                return {};
            out.resize(std::size_t(length));
            return out;
        }
        out.resize(word.size() * 4 + 1);
        const int32_t length = ucnv_fromUChars(converter, out.data(), int32_t(out.size()),
                                               reinterpret_cast<const UChar*>(word.data()), int32_t(word.size()), &status);
        if (U_FAILURE(status))
            return {};
        out.resize(std::size_t(length));
        return out;
    }
};

namespace {

bool spellReadable(const std::string& path) { return std::ifstream(path).good(); }

/// Letters and digits make words; an apostrophe joins two of them.
bool spellWordCharacter(UChar32 c) { return u_isalnum(c) || u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }

// Accepts the ASCII apostrophe and the typographic one, U+2019.
bool spellApostrophe(UChar32 c) { return c == u'\'' || c == 0x2019; }

// Reads a whole code point and sets next to the index after it, two units on for a surrogate pair.
// The index i must be below the text's size.
UChar32 spellCodePointAt(const std::u16string& text, std::size_t i, std::size_t& next)
{
    UChar32 c;
    std::size_t index = i;
    U16_NEXT(text.data(), index, text.size(), c);
    next = index;
    return c;
}

} // namespace

TSSpellChecker::TSSpellChecker() = default;
TSSpellChecker::~TSSpellChecker() = default;

TSSpellChecker& TSSpellChecker::shared()
{
    // Initialised once even when several threads arrive together. The object is never deleted, so
    // it stays usable while other statics are destroyed at exit. If no dictionary loads, it still
    // works and accepts every word.
    static TSSpellChecker* checker = [] {
        auto* made = new TSSpellChecker;
        made->loadDefault();
        return made;
    }();
    return *checker;
}

bool TSSpellChecker::loadDefault()
{
    // The first variable that is set and not empty decides; the break keeps later ones from being
    // tried even when its dictionary is missing, and en_US is used instead.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string language(value);
        // Drops the encoding and modifier: "de_DE.UTF-8" becomes "de_DE".
        language = language.substr(0, language.find_first_of(".@"));
        if (language != "C" && language != "POSIX" && setLanguage(language))
            return true;
        break;
    }
    return setLanguage("en_US");
}

bool TSSpellChecker::setDictionary(const std::string& affixPath, const std::string& dictionaryPath)
{
    std::lock_guard lock(_mutex);
    // The old dictionary goes first, so a failure further down leaves none loaded and an empty
    // language name.
    _dictionary.reset();
    _language.clear();
    if (!spellReadable(affixPath) || !spellReadable(dictionaryPath))
        return false;
    // Held locally until complete, so an early return frees whatever was opened and the member
    // never holds a half-built dictionary.
    auto dictionary = std::make_unique<Dictionary>();
    dictionary->handle = Hunspell_create(affixPath.c_str(), dictionaryPath.c_str());
    if (!dictionary->handle)
        return false;
    // An encoding that is missing or empty is treated as UTF-8, which needs no converter.
    const std::string encoding = Hunspell_get_dic_encoding(dictionary->handle) ? Hunspell_get_dic_encoding(dictionary->handle) : "";
    if (encoding != "UTF-8" && encoding != "utf-8" && !encoding.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        dictionary->converter = ucnv_open(encoding.c_str(), &status);
        if (U_FAILURE(status))
            return false;
        // A character the dictionary's encoding lacks makes the word unknown.
        ucnv_setFromUCallBack(dictionary->converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    // The language name is the file name without its extension: "/usr/share/hunspell/en_GB.dic"
    // gives "en_GB".
    const std::size_t slash = dictionaryPath.find_last_of('/');
    _language = dictionaryPath.substr(slash == std::string::npos ? 0 : slash + 1);
    if (_language.size() > 4 && _language.compare(_language.size() - 4, 4, ".dic") == 0)
        _language.resize(_language.size() - 4);
    _dictionary = std::move(dictionary);
    return true;
}

// Returns false with the current dictionary untouched when the name is refused or no folder holds
// both files. Once setDictionary() is called, the old dictionary is gone even if loading fails.
bool TSSpellChecker::setLanguage(const std::string& language)
{
    // A language names a file in a system folder, never a path.
    if (language.empty() || language.find_first_of("/\\") != std::string::npos || language[0] == '.')
        return false;
    // The first folder with both files settles the result; later folders are not tried if loading
    // from it fails.
    for (const char* folder : {"/usr/share/hunspell/", "/usr/share/myspell/", "/usr/share/myspell/dicts/"}) {
        const std::string base = std::string(folder) + language;
        if (spellReadable(base + ".dic") && spellReadable(base + ".aff"))
            return setDictionary(base + ".aff", base + ".dic");
    }
    return false;
}

std::string TSSpellChecker::language() const
{
    std::lock_guard lock(_mutex);
    return _language;
}

bool TSSpellChecker::hasDictionary() const
{
    std::lock_guard lock(_mutex);
    return _dictionary != nullptr;
}

bool TSSpellChecker::isCorrectWord(const std::u16string& word) const
{
    // Held through the Hunspell call, so that setDictionary() cannot free the handle while it is
    // in use.
    std::lock_guard lock(_mutex);
    // With no dictionary nothing can be judged, so every word passes and checkSpelling() reports
    // nothing.
    if (!_dictionary || word.empty())
        return true;
    const std::string encoded = _dictionary->encode(word);
    // A word that cannot be written in the dictionary's encoding cannot be in it, so it counts as
    // misspelt.
    return !encoded.empty() && Hunspell_spell(_dictionary->handle, encoded.c_str()) != 0;
}

// Returns the first misspelt word from start on, as a position and length in UTF-16 units, or a
// default Range when there is none. The lock is taken per word, so a dictionary change during the
// scan affects the words after it.
TSSpellChecker::Range TSSpellChecker::checkSpelling(const std::u16string& text, std::size_t start) const
{
    std::size_t i = std::min(start, text.size());
    // A word that began before the start is not checked.
    if (i > 0 && i < text.size()) {
        // Looks at the character before the start, stepping back over a whole surrogate pair. In
        // "hello wrld" with start 2 that is a letter, so the scan moves to 5; with start 6 it is a
        // space and "wrld" is checked.
        std::size_t before = i - 1;
        if (U16_IS_TRAIL(text[before]) && before > 0)
            --before;
        std::size_t next = 0;
        if (spellWordCharacter(spellCodePointAt(text, before, next)))
            while (i < text.size()) {
                const UChar32 c = spellCodePointAt(text, i, next);
                if (!spellWordCharacter(c) && !spellApostrophe(c))
                    break;
                i = next;
            }
    }
    while (i < text.size()) {
        std::size_t next = 0;
        const UChar32 c = spellCodePointAt(text, i, next);
        if (!spellWordCharacter(c)) {
            i = next;
            continue;
        }
        // A word: letters and digits, an apostrophe only between two of them.
        const std::size_t wordStart = i;
        // Words made only of digits, such as "2024", are skipped, while "3rd" is checked.
        bool hasLetter = false;
        std::size_t end = i;
        while (end < text.size()) {
            std::size_t after = 0;
            const UChar32 d = spellCodePointAt(text, end, after);
            if (spellWordCharacter(d)) {
                hasLetter = hasLetter || u_hasBinaryProperty(d, UCHAR_ALPHABETIC);
                end = after;
                continue;
            }
            std::size_t beyond = 0;
            // The apostrophe is kept only when a word character follows: "don't" stays whole, but
            // "dogs' " yields "dogs".
            if (spellApostrophe(d) && after < text.size() && spellWordCharacter(spellCodePointAt(text, after, beyond))) {
                end = after;
                continue;
            }
            break;
        }
        if (hasLetter && !isCorrectWord(text.substr(wordStart, end - wordStart)))
            return Range{wordStart, end - wordStart};
        i = end;
    }
    return Range{};
}
