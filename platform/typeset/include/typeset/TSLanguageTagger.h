#pragma once

#include <typeset/TypesetExport.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The languages of UTF-16 text, told by the n-gram statistics of the
/// system's language fingerprints (libexttextcat). The text is cut into
/// sentences by the root locale's rules; each sentence is given the
/// language whose fingerprint it matches best, and neighbouring sentences
/// of one language make one run. A sentence that matches no language well
/// enough (too short, or as close to several) has no tag.
class TS_EXPORT TSLanguageTagger {
public:
    struct Run {
        std::int32_t start = 0;  ///< in UTF-16 units
        std::int32_t length = 0; ///< in UTF-16 units
        std::string tag;         ///< a language code: "en", "fr", "pt-PT", ...
        bool operator==(const Run&) const = default;
    };

    /// The tagged runs of `text` in text order; stretches without a tag are
    /// left out. Empty when the fingerprints cannot be read.
    static std::vector<Run> languageRuns(std::u16string_view text);
    /// Whether the fingerprints could be read (with the reason when not).
    static bool isAvailable(std::string* why = nullptr);
};
