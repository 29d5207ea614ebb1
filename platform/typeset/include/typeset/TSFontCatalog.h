#pragma once

#include <typeset/TSFontFace.h>
#include <typeset/TypesetExport.h>

#include <kernwell/KWString.h>

#include <cstddef>
#include <deque>
#include <shared_mutex>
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
/// The catalogue grows when font files are added for this process
/// (addFontFile); faces are never removed, and a face once listed keeps its
/// address (findPostScriptName and findFamilyAndStyle answer pointers that
/// stay valid for the catalogue's life).
///
/// Threads: the process's catalogue is read on first use under a once-flag;
/// lookups and additions may run on any thread (readers share a lock that
/// additions take alone).
class TS_EXPORT TSFontCatalog {
public:
    /// The process's catalogue (read on first use).
    static TSFontCatalog& shared();
    /// A catalogue of the given faces (tests and embedding).
    explicit TSFontCatalog(std::vector<TSFontFace> faces);
    ~TSFontCatalog();
    TSFontCatalog(const TSFontCatalog&) = delete;
    TSFontCatalog& operator=(const TSFontCatalog&) = delete;

    /// A copy of the faces, sorted by PostScript name, then any added later
    /// in the order they were added.
    std::vector<TSFontFace> faces() const;
    /// The number of faces listed.
    std::size_t size() const;

    /// Registers a font file for this process: reads its faces as
    /// fontconfig's application fonts and lists them here. Answers the number of faces added: 0 when
    /// the file cannot be read as a font, or when every face of it has a
    /// PostScript name the catalogue lists already.
    std::size_t addFontFile(const std::string& path);

    /// The face for a name, as the lookup order says.
    TSFontLookup find(const KWString& name) const;
    /// The face with exactly this PostScript name.
    const TSFontFace* findPostScriptName(const KWString& name) const;
    /// The face of this family and style (names compared ignoring case, spaces
    /// and hyphens). An empty style takes the family's regular face ("Regular",
    /// "Book", "Roman", "Normal", "Medium"), else its first face.
    const TSFontFace* findFamilyAndStyle(std::u16string_view family, std::u16string_view style) const;

    /// The name of the face of the same family as name with the traits
    /// asked for (bold, italic), as the platform's font manager converts a
    /// font to have a trait: first the platform's own naming ("Name-Bold",
    /// "Name-Italic", "Name-BoldItalic", also "Oblique") when a face with
    /// those traits answers it, else the PostScript name of the family's
    /// face of that style. Empty when no face has the traits; name itself
    /// when neither trait is asked for.
    KWString nameWithTraits(const KWString& name, bool bold, bool italic) const;
    /// The primary family names of the faces, each once, in name order.
    std::vector<KWString> familyNames() const;
    /// The faces whose primary family is exactly `family`, one per PostScript
    /// name, in the catalogue's order.
    std::vector<TSFontMember> familyMembers(const KWString& family) const;

    /// The family's name in the language given (a tag such as "de" or
    /// "ja_JP": its language part is compared), when a face of the family
    /// names itself in that language; otherwise the family name itself.
    KWString localizedFamilyName(const KWString& family, std::string_view language) const;
    /// The user's language tag for names: LANGUAGE's first entry, else
    /// LC_ALL, LC_MESSAGES, LANG; "en" when none is set or it is "C" or
    /// "POSIX".
    static std::string userLanguage();

    /// The name of the default system font ("Helvetica").
    static KWString defaultSystemFontName();

    /// Whether the GPU curve shader may draw the face's glyphs: every
    /// scalable outline face without colour glyphs, unless its PostScript
    /// name is in the exclusion list (faces whose outlines the shader is
    /// known to draw badly).
    static bool isCurveShaderSafe(const TSFontFace& face);
    /// Whether the PostScript name is in that exclusion list (exact).
    static bool isExcludedFromCurveShader(const KWString& postScriptName);

private:
    // A face's names as lookups compare them (see findFamilyAndStyle).
    struct FoldedNames {
        std::u16string family;
        std::u16string style;
        std::vector<std::u16string> families;
        std::vector<std::u16string> styles;
        std::u16string fullName;
    };
    void append(TSFontFace face);

    // Lookups without the lock (the caller holds it).
    const TSFontFace* findPostScriptNameLocked(const KWString& name) const;
    const TSFontFace* findFamilyAndStyleLocked(std::u16string_view family, std::u16string_view style) const;
    const TSFontFace* findByFamilyAndStyleName(const KWString& name) const;
    const TSFontFace* findSubstitute(const KWString& name) const;

    mutable std::shared_mutex _lock;
    std::deque<TSFontFace> _faces;
    std::deque<FoldedNames> _folded;
    std::unordered_map<std::u16string, std::size_t> _byPostScriptName;
};
