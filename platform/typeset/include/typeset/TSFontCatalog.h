#pragma once

#include <typeset/TSFontFace.h>
#include <typeset/TypesetExport.h>

#include <kernwell/KWString.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// How a font name was matched to an installed face.
enum class TSFontMatch {
    /// No face.
    kNone,
    /// The name is the face's PostScript name, exactly.
    kPostScriptName,
    /// The name gives the face's family and style ("Family-Style",
    /// "Family Style", or the family alone for its regular face).
    kFamilyAndStyle,
    /// The name is one the application names for a platform font that Linux
    /// does not have ("Helvetica", ".SF..." system fonts, ...); an installed
    /// stand-in face was taken from the substitution table.
    kSubstitution,
};

/// What a lookup found.
struct TS_EXPORT TSFontLookup {
    TSFontMatch match = TSFontMatch::kNone;
    /// The face found; meaningful unless match is kNone.
    TSFontFace face;

    explicit operator bool() const { return match != TSFontMatch::kNone; }
};

/// The installed faces (the fontconfig catalogue), read once per process, and
/// the lookup of a face by name.
///
/// Lookup order: the exact PostScript name; then family and style; then the
/// substitution table. The table maps the names the application uses for fonts
/// of its original platform to installed faces (Nimbus from the URW base 35
/// fonts when installed, DejaVu otherwise). Names stored in files are never
/// rewritten by the table: callers keep the name they were given.
///
/// Threads: the catalogue is read on first use under a once-flag; lookups are
/// read-only afterwards and may run on any thread.
class TS_EXPORT TSFontCatalog {
public:
    /// The process's catalogue (read on first use).
    static const TSFontCatalog& shared();
    /// A catalogue of the given faces (tests and embedding).
    explicit TSFontCatalog(std::vector<TSFontFace> faces);

    const std::vector<TSFontFace>& faces() const { return _faces; }

    /// The face for a name, as the lookup order says.
    TSFontLookup find(const KWString& name) const;
    /// The face with exactly this PostScript name.
    const TSFontFace* findPostScriptName(const KWString& name) const;
    /// The face of this family and style (names compared ignoring case, spaces
    /// and hyphens). An empty style takes the family's regular face ("Regular",
    /// "Book", "Roman", "Normal", "Medium"), else its first face.
    const TSFontFace* findFamilyAndStyle(std::u16string_view family, std::u16string_view style) const;

    /// The name of the default system font ("Helvetica").
    static KWString defaultSystemFontName();

private:
    // A face's names as lookups compare them (see findFamilyAndStyle).
    struct FoldedNames {
        std::u16string family;
        std::u16string style;
        std::vector<std::u16string> families;
        std::vector<std::u16string> styles;
        std::u16string fullName;
    };

    const TSFontFace* findByFamilyAndStyleName(const KWString& name) const;
    const TSFontFace* findSubstitute(const KWString& name) const;

    std::vector<TSFontFace> _faces;
    std::vector<FoldedNames> _folded;
    std::unordered_map<std::u16string, std::size_t> _byPostScriptName;
};
