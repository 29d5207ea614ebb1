#pragma once

#include <typeset/TypesetExport.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

/// The shared spell checker of the text views: words of a UTF-16 text
/// looked up in a Hunspell dictionary (an .aff/.dic pair). A checker without
/// a dictionary finds no misspelling.
class TS_EXPORT TSSpellChecker {
public:
    /// A range of UTF-16 units; location npos when nothing was found.
    struct Range {
        std::size_t location = npos;
        std::size_t length = 0;
        bool found() const { return location != npos; }
    };
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    TSSpellChecker();
    ~TSSpellChecker();
    TSSpellChecker(const TSSpellChecker&) = delete;
    TSSpellChecker& operator=(const TSSpellChecker&) = delete;

    /// The process-wide checker. On first use it takes the dictionary of the
    /// user's language (LC_ALL, LC_MESSAGES, LANG), else of "en_US", from the
    /// system's dictionary folders; none when neither is installed.
    static TSSpellChecker& shared();

    /// Loads a dictionary pair; false (and no dictionary) when either file
    /// cannot be read.
    bool setDictionary(const std::string& affixPath, const std::string& dictionaryPath);
    /// The dictionary of a language ("en_US") from /usr/share/hunspell or
    /// /usr/share/myspell; false when there is none.
    bool setLanguage(const std::string& language);
    /// The language of the loaded dictionary (the file's name without ".dic").
    std::string language() const;
    bool hasDictionary() const;

    /// Whether the dictionary knows a word (true without a dictionary).
    bool isCorrectWord(const std::u16string& word) const;
    /// The first misspelled word of text at or after `start`. Words are runs
    /// of letters and digits, with apostrophes inside; a word without a
    /// letter is not checked, nor one that began before `start`.
    Range checkSpelling(const std::u16string& text, std::size_t start = 0) const;

private:
    struct Dictionary;
    bool loadDefault();
    mutable std::mutex _mutex;
    std::unique_ptr<Dictionary> _dictionary;
    std::string _language;
};
