/*
 * Keeps a list of font faces read from fontconfig and resolves names to them. Faces are sorted,
 * then append stores each one with its folded names and its place in the PostScript name index.
 * find tries the exact PostScript name, then family and style in several readings, then a table of
 * substitutes. Readers share _lock and addFontFile takes it alone; methods ending in Locked, and
 * the helpers find calls, expect it to be held already.
 */
#include <typeset/TSFontCatalog.h>

#include "detail/TSFontconfig.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>

namespace {

// Names compared without case, spaces, hyphens and underscores.
std::u16string folded(std::u16string_view text)
{
    // Only ASCII capitals are lowered, other letters stay as they are: "Nimbus Sans-Bold" becomes
    // "nimbussansbold".
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c == u' ' || c == u'-' || c == u'_')
            continue;
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        out.push_back(c);
    }
    return out;
}

bool startsWith(const KWString& text, std::u16string_view prefix)
{
    return text.utf16().size() >= prefix.size() && std::u16string_view(text.utf16()).substr(0, prefix.size()) == prefix;
}

// The styles taken for a family named alone, in order of preference.
constexpr std::array<std::u16string_view, 5> kRegularStyles = {u"regular", u"book", u"roman", u"normal", u"medium"};

// Stand-ins for the fonts of the original platform that the application names.
struct Candidate {
    // A null family marks the end of a candidate list.
    const char16_t* family;
    const char16_t* style;
};
// With prefix set, a row applies to names that begin with its name, otherwise to that exact name.
// Case and hyphens count here, unlike in the folded comparisons.
struct Substitution {
    const char16_t* name;
    bool prefix;
    std::array<Candidate, 3> candidates;
};

// Rows are tried from the top and the first that applies is final. Within a row, candidates stand
// in order of preference.
const Substitution kSubstitutions[] = {
    {u"Helvetica", false, {{{u"Nimbus Sans", u"Regular"}, {u"DejaVu Sans", u"Book"}, {}}}},
    {u"Helvetica-Bold", false, {{{u"Nimbus Sans", u"Bold"}, {u"DejaVu Sans", u"Bold"}, {}}}},
    {u"Helvetica-Oblique", false, {{{u"Nimbus Sans", u"Italic"}, {u"DejaVu Sans", u"Oblique"}, {}}}},
    {u"Helvetica-BoldOblique", false, {{{u"Nimbus Sans", u"Bold Italic"}, {u"DejaVu Sans", u"Bold Oblique"}, {}}}},
    {u"HelveticaNeue", false, {{{u"Nimbus Sans", u"Regular"}, {u"DejaVu Sans", u"Book"}, {}}}},
    {u"Helvetica Neue", false, {{{u"Nimbus Sans", u"Regular"}, {u"DejaVu Sans", u"Book"}, {}}}},
    {u"Helvetica Neue Italic", false, {{{u"Nimbus Sans", u"Italic"}, {u"DejaVu Sans", u"Oblique"}, {}}}},
    {u"LucidaGrande", false, {{{u"DejaVu Sans", u"Book"}, {u"Nimbus Sans", u"Regular"}, {}}}},
    {u"LucidaGrande-Bold", false, {{{u"DejaVu Sans", u"Bold"}, {u"Nimbus Sans", u"Bold"}, {}}}},
    {u"Times-Roman", false, {{{u"Nimbus Roman", u"Regular"}, {u"DejaVu Serif", u"Book"}, {}}}},
    {u"Times-Bold", false, {{{u"Nimbus Roman", u"Bold"}, {u"DejaVu Serif", u"Bold"}, {}}}},
    {u"Times-Italic", false, {{{u"Nimbus Roman", u"Italic"}, {u"DejaVu Serif", u"Italic"}, {}}}},
    {u"OrvaneColorEmoji", false, {{{u"Noto Color Emoji", u"Regular"}, {u"DejaVu Sans", u"Book"}, {}}}},
    // System fonts of the original platform (".SFNSText", ".SFNS-Bold", ...).
    {u".SF", true, {{{u"Nimbus Sans", u"Regular"}, {u"DejaVu Sans", u"Book"}, {}}}},
};

KWString fcString(FcPattern* pattern, const char* object, int index)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, index, &value) != FcResultMatch || value == nullptr)
        return KWString();
    return KWString(reinterpret_cast<const char*>(value));
}

// Reads values by rising index until fontconfig reports no more, so their order is that of the
// pattern.
std::vector<KWString> fcStrings(FcPattern* pattern, const char* object)
{
    std::vector<KWString> values;
    for (int i = 0;; ++i) {
        FcChar8* value = nullptr;
        if (FcPatternGetString(pattern, object, i, &value) != FcResultMatch || value == nullptr)
            break;
        values.emplace_back(reinterpret_cast<const char*>(value));
    }
    return values;
}

bool fcBool(FcPattern* pattern, const char* object, bool fallback)
{
    FcBool value = FcFalse;
    if (FcPatternGetBool(pattern, object, 0, &value) != FcResultMatch)
        return fallback;
    return value != FcFalse;
}

// The fallback is returned when the property is missing; listFaces passes the face's own initial
// value, which thus stays unchanged.
int fcInteger(FcPattern* pattern, const char* object, int fallback)
{
    int value = 0;
    if (FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch)
        return value;
    // Variable fonts give a range; their default instance is at its start.
    double real = 0;
    if (FcPatternGetDouble(pattern, object, 0, &real) == FcResultMatch)
        return static_cast<int>(real);
    return fallback;
}

// The language part of a tag ("pt_BR.UTF-8" -> "pt", "zh-TW" -> "zh"), lower case.
std::string languagePart(std::string_view tag)
{
    std::string part;
    for (char c : tag) {
        if (c == '_' || c == '-' || c == '.' || c == '@')
            break;
        part.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    return part;
}

// The faces of a list of fontconfig patterns; patterns without a PostScript
// name or a family are passed over.
std::vector<TSFontFace> listFaces(FcConfig* config, FcPattern* pattern)
{
    std::vector<TSFontFace> faces;
    // The listed patterns carry only the properties named here, so a property read in the loop
    // must be added to this list as well. The final null pointer is cast because a variadic call
    // does not convert it.
    FcObjectSet* objects = FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_FILE, FC_INDEX,
                                            FC_OUTLINE, FC_SCALABLE, FC_COLOR, FC_WEIGHT, FC_WIDTH, FC_SLANT,
                                            FC_FAMILYLANG, static_cast<char*>(nullptr));
    FcFontSet* set = FcFontList(config, pattern, objects);
    if (set != nullptr) {
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* font = set->fonts[i];
            TSFontFace face;
            face.postScriptName = fcString(font, FC_POSTSCRIPT_NAME, 0);
            face.families = fcStrings(font, FC_FAMILY);
            face.styles = fcStrings(font, FC_STYLE);
            if (face.postScriptName.empty() || face.families.empty())
                continue;
            // The first family is the primary name, by which familyNames and familyMembers group
            // faces.
            face.family = face.families.front();
            face.style = face.styles.empty() ? KWString() : face.styles.front();
            face.fullName = fcString(font, FC_FULLNAME, 0);
            FcChar8* file = nullptr;
            if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
                face.file = reinterpret_cast<const char*>(file);
            int index = 0;
            if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch)
                face.index = index;
            face.outline = fcBool(font, FC_OUTLINE, true);
            face.scalable = fcBool(font, FC_SCALABLE, true);
            face.color = fcBool(font, FC_COLOR, false);
            face.weight = fcInteger(font, FC_WEIGHT, face.weight);
            face.width = fcInteger(font, FC_WIDTH, face.width);
            face.slant = fcInteger(font, FC_SLANT, face.slant);
            // Languages run parallel to the families: entry i tells the language of families[i],
            // which localizedFamilyName relies on.
            for (const KWString& language : fcStrings(font, FC_FAMILYLANG))
                face.familyLanguages.push_back(language.toUTF8());
            faces.push_back(std::move(face));
        }
        // The set owns its patterns and the strings read from them, so it is destroyed only after
        // the faces are built.
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    return faces;
}

// PostScript names of faces the curve shader must not draw although they
// are scalable outlines.
const std::unordered_set<std::u16string>& curveShaderExclusions()
{
    // Built on first use and then only read, so it needs no lock.
    static const std::unordered_set<std::u16string> names = [] {
        std::unordered_set<std::u16string> set;
        for (const char16_t* name : {
#include "TSCurveShaderExclusions.inc"
             })
            set.emplace(name);
        return set;
    }();
    return names;
}

} // namespace

TSFontCatalog::TSFontCatalog(std::vector<TSFontFace> faces)
{
    // fontconfig lists in no fixed order: sort so that every lookup is stable.
    std::sort(faces.begin(), faces.end(), [](const TSFontFace& a, const TSFontFace& b) {
        // File and index break ties between equal PostScript names. The first of them wins in
        // append, so the winner does not depend on listing order.
        return std::tie(a.postScriptName, a.file, a.index) < std::tie(b.postScriptName, b.file, b.index);
    });
    for (TSFontFace& face : faces)
        append(std::move(face));
}

TSFontCatalog::~TSFontCatalog() = default;

// Keeps three containers in step: _faces[i] and _folded[i] describe the same face, and the name
// index holds such positions. Once the catalogue is in use, the caller must hold _lock
// exclusively.
void TSFontCatalog::append(TSFontFace face)
{
    FoldedNames names;
    names.family = folded(face.family.utf16());
    names.style = folded(face.style.utf16());
    for (const KWString& family : face.families)
        names.families.push_back(folded(family.utf16()));
    for (const KWString& style : face.styles)
        names.styles.push_back(folded(style.utf16()));
    names.fullName = folded(face.fullName.utf16());
    // The first face of a name wins (faces are sorted, additions come last).
    _byPostScriptName.emplace(face.postScriptName.utf16(), _faces.size());
    // Comes after the name index entry, which needs the name before the move and the size before
    // the push: with 10 faces held, the new one is at position 10.
    _faces.push_back(std::move(face));
    _folded.push_back(std::move(names));
}

// Made on first use and deliberately never deleted, so the reference stays good through program
// exit. Without a fontconfig configuration the catalogue starts empty.
TSFontCatalog& TSFontCatalog::shared()
{
    static TSFontCatalog* const catalog = [] {
        FcConfig* config = ts::detail::fontconfig();
        std::vector<TSFontFace> faces;
        if (config != nullptr) {
            // An empty pattern sets no conditions, so it matches each font of the configuration.
            FcPattern* pattern = FcPatternCreate();
            faces = listFaces(config, pattern);
            FcPatternDestroy(pattern);
        }
        return new TSFontCatalog(std::move(faces));
    }();
    return *catalog;
}

std::vector<TSFontFace> TSFontCatalog::faces() const
{
    std::shared_lock lock(_lock);
    return std::vector<TSFontFace>(_faces.begin(), _faces.end());
}

std::size_t TSFontCatalog::size() const
{
    std::shared_lock lock(_lock);
    return _faces.size();
}

// Returns how many faces were added. The file is read before the lock is taken, so lookups go on
// meanwhile. Names already held are skipped, so adding the same file twice gives 0 the second
// time.
std::size_t TSFontCatalog::addFontFile(const std::string& path)
{
    // The file's faces are read through a configuration of their own, made
    // for the one file: the catalogue is the process's list of fonts, and
    // nothing else asks fontconfig for them.
    // fontconfig would open a pipe or a device and wait on it.
    if (!ts::detail::isRegularFile(path))
        return 0;
    FcConfig* config = FcConfigCreate();
    if (config == nullptr)
        return 0;
    const auto* file = reinterpret_cast<const FcChar8*>(path.c_str());
    std::vector<TSFontFace> faces;
    if (FcConfigAppFontAddFile(config, file) != FcFalse) {
        FcPattern* pattern = FcPatternCreate();
        // Restricts the listing to faces of this file.
        FcPatternAddString(pattern, FC_FILE, file);
        faces = listFaces(config, pattern);
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    std::unique_lock lock(_lock);
    // If two faces in the file share a name, the one with the lower index gets in.
    std::sort(faces.begin(), faces.end(),
              [](const TSFontFace& a, const TSFontFace& b) { return a.index < b.index; });
    std::size_t added = 0;
    for (TSFontFace& face : faces) {
        if (_byPostScriptName.count(face.postScriptName.utf16()) != 0)
            continue;
        append(std::move(face));
        ++added;
    }
    return added;
}

std::vector<KWString> TSFontCatalog::familyNames() const
{
    std::shared_lock lock(_lock);
    // The set removes repeats and puts the names in order.
    std::set<KWString> names;
    for (const TSFontFace& face : _faces)
        names.insert(face.family);
    return std::vector<KWString>(names.begin(), names.end());
}

std::vector<TSFontMember> TSFontCatalog::familyMembers(const KWString& family) const
{
    std::shared_lock lock(_lock);
    std::vector<TSFontMember> members;
    // Faces with the same PostScript name, say from two installed copies, give one member: the
    // first in catalogue order.
    std::unordered_set<std::u16string> seen;
    for (const TSFontFace& face : _faces) {
        if (face.family != family || !seen.insert(face.postScriptName.utf16()).second)
            continue;
        members.push_back({face.postScriptName, face.style, face.weight, face.width, face.slant});
    }
    return members;
}

bool TSFontCatalog::isExcludedFromCurveShader(const KWString& postScriptName)
{
    return curveShaderExclusions().count(postScriptName.utf16()) != 0;
}

bool TSFontCatalog::isCurveShaderSafe(const TSFontFace& face)
{
    // The exclusion list is consulted last, only for scalable outlines without colour.
    return face.outline && face.scalable && !face.color && !isExcludedFromCurveShader(face.postScriptName);
}

KWString TSFontCatalog::localizedFamilyName(const KWString& family, std::string_view language) const
{
    // Only the language part counts, so "pt-BR" finds a name marked "pt". Without a language or a
    // match, the given family comes back unchanged.
    const std::string wanted = languagePart(language);
    if (wanted.empty())
        return family;
    std::shared_lock lock(_lock);
    for (const TSFontFace& face : _faces) {
        if (face.family != family)
            continue;
        // Stops at the end of the shorter list, as a font may give fewer languages than families.
        for (std::size_t i = 0; i < face.families.size() && i < face.familyLanguages.size(); ++i)
            if (languagePart(face.familyLanguages[i]) == wanted)
                return face.families[i];
    }
    return family;
}

// The first variable that is set decides, even if it only says "C": that gives "en" and the later
// ones are not read. With "de_AT:en" in LANGUAGE the result is "de".
std::string TSFontCatalog::userLanguage()
{
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0')
            continue;
        std::string tag(value);
        // LANGUAGE lists several, best first.
        tag = tag.substr(0, tag.find(':'));
        const std::string part = languagePart(tag);
        if (part.empty() || part == "c" || part == "posix")
            return "en";
        return part;
    }
    return "en";
}

// A name to be resolved by find, which can answer it from the substitution table when no such font
// is installed.
KWString TSFontCatalog::defaultSystemFontName()
{
    return KWString("Helvetica");
}

const TSFontFace* TSFontCatalog::findPostScriptName(const KWString& name) const
{
    std::shared_lock lock(_lock);
    return findPostScriptNameLocked(name);
}

const TSFontFace* TSFontCatalog::findFamilyAndStyle(std::u16string_view family, std::u16string_view style) const
{
    std::shared_lock lock(_lock);
    return findFamilyAndStyleLocked(family, style);
}

// For callers that hold _lock already; a thread must not lock a shared mutex again while it holds
// it, so they cannot use the public method.
const TSFontFace* TSFontCatalog::findPostScriptNameLocked(const KWString& name) const
{
    const auto found = _byPostScriptName.find(name.utf16());
    return found != _byPostScriptName.end() ? &_faces[found->second] : nullptr;
}

const TSFontFace* TSFontCatalog::findFamilyAndStyleLocked(std::u16string_view family,
                                                           std::u16string_view style) const
{
    const std::u16string wantedFamily = folded(family);
    // A family made only of separators folds to nothing and is refused here, so it cannot match a
    // face whose family folds to nothing too.
    if (wantedFamily.empty())
        return nullptr;
    const std::u16string wantedStyle = folded(style);
    auto contains = [](const std::vector<std::u16string>& names, std::u16string_view wanted) {
        return std::find(names.begin(), names.end(), wanted) != names.end();
    };
    // Primary names first, then any name the face also answers to.
    for (int pass = 0; pass < 2; ++pass) {
        // In the second pass family and style are looked up separately, so they need not stand at
        // the same place in their lists.
        auto matches = [&](const FoldedNames& names, std::u16string_view wanted) {
            if (pass == 0)
                return names.family == wantedFamily && names.style == wanted;
            return contains(names.families, wantedFamily) && contains(names.styles, wanted);
        };
        if (!wantedStyle.empty()) {
            for (std::size_t i = 0; i < _faces.size(); ++i)
                if (matches(_folded[i], wantedStyle))
                    return &_faces[i];
            // A style that was asked for is never replaced by a regular one; after both passes the
            // result is null.
            continue;
        }
        // The style is the outer loop, so a "Regular" face anywhere in the list beats a "Book"
        // face that comes earlier.
        for (std::u16string_view regular : kRegularStyles)
            for (std::size_t i = 0; i < _faces.size(); ++i)
                if (matches(_folded[i], regular))
                    return &_faces[i];
    }
    // For a family without a regular style, such as one with only "Light" and "Black", the first
    // face in catalogue order is taken.
    if (wantedStyle.empty())
        for (std::size_t i = 0; i < _faces.size(); ++i)
            if (_folded[i].family == wantedFamily)
                return &_faces[i];
    return nullptr;
}

// Tries the readings of a name from the most explicit to the loosest. The family alone comes
// before the split at spaces, so a family whose name has several words is not cut apart when it
// exists as a whole.
const TSFontFace* TSFontCatalog::findByFamilyAndStyleName(const KWString& name) const
{
    const std::u16string_view text(name.utf16());
    // "Family-Style".
    if (const std::size_t dash = text.rfind(u'-'); dash != std::u16string_view::npos && dash > 0)
        if (const TSFontFace* face = findFamilyAndStyleLocked(text.substr(0, dash), text.substr(dash + 1)))
            return face;
    // The family alone.
    if (const TSFontFace* face = findFamilyAndStyleLocked(text, std::u16string_view()))
        return face;
    // "Family Style", the style being the words after any space.
    for (std::size_t space = text.rfind(u' '); space != std::u16string_view::npos && space > 0;
         space = text.rfind(u' ', space - 1)) {
        // "Nimbus Sans Bold Italic" is split as "Nimbus Sans Bold" and "Italic", then as "Nimbus
        // Sans" and "Bold Italic", moving left until a face is found.
        if (const TSFontFace* face = findFamilyAndStyleLocked(text.substr(0, space), text.substr(space + 1)))
            return face;
    }
    // The full name.
    const std::u16string wanted = folded(text);
    // Faces without a full name are skipped, otherwise a name made only of separators would match
    // them.
    for (std::size_t i = 0; i < _faces.size(); ++i)
        if (!_folded[i].fullName.empty() && _folded[i].fullName == wanted)
            return &_faces[i];
    return nullptr;
}

const TSFontFace* TSFontCatalog::findSubstitute(const KWString& name) const
{
    for (const Substitution& entry : kSubstitutions) {
        const bool matches = entry.prefix ? startsWith(name, entry.name) : name == KWString(entry.name);
        if (!matches)
            continue;
        // The first round wants family and style together, so a bold face of the second family is
        // preferred to a regular one of the first.
        for (const Candidate& candidate : entry.candidates) {
            if (candidate.family == nullptr)
                break;
            if (const TSFontFace* face = findFamilyAndStyleLocked(candidate.family, candidate.style))
                return face;
        }
        // The second round settles for the family in a regular style.
        for (const Candidate& candidate : entry.candidates) {
            if (candidate.family == nullptr)
                break;
            if (const TSFontFace* face = findFamilyAndStyleLocked(candidate.family, std::u16string_view()))
                return face;
        }
        // The search ends with the row that applied; later rows are not tried.
        return nullptr;
    }
    return nullptr;
}

// The face is copied into the result while the lock is held. An empty or unknown name leaves the
// lookup as constructed, which tests as false.
TSFontLookup TSFontCatalog::find(const KWString& name) const
{
    TSFontLookup lookup;
    if (name.empty())
        return lookup;
    // One lock covers the three steps, so a font added meanwhile cannot come between them.
    std::shared_lock lock(_lock);
    if (const TSFontFace* face = findPostScriptNameLocked(name)) {
        lookup.match = TSFontMatch::kPostScriptName;
        lookup.face = *face;
    } else if (const TSFontFace* face = findByFamilyAndStyleName(name)) {
        lookup.match = TSFontMatch::kFamilyAndStyle;
        lookup.face = *face;
    } else if (const TSFontFace* face = findSubstitute(name)) {
        lookup.match = TSFontMatch::kSubstitution;
        lookup.face = *face;
    }
    return lookup;
}

namespace {

// Finds the word anywhere in the text, so "SemiBold" contains "bold". The word must be given in
// lower case, since only the text is lowered.
bool tsfcHasWord(const KWString& text, std::u16string_view word)
{
    std::u16string lower = text.utf16();
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return lower.find(word) != std::u16string::npos;
}

// Whether a face has exactly the traits: bold (or heavier: black, heavy) and
// italic (or oblique).
bool tsfcHasTraits(const TSFontFace& face, bool bold, bool italic)
{
    const KWString& style = face.style;
    const bool isBold = tsfcHasWord(style, u"bold") || tsfcHasWord(style, u"black") || tsfcHasWord(style, u"heavy");
    const bool isItalic = tsfcHasWord(style, u"italic") || tsfcHasWord(style, u"oblique");
    // Both traits must agree: a "Bold Italic" face does not pass when only bold is wanted.
    return isBold == bold && isItalic == italic;
}

} // namespace

// Returns a name that leads to a face with the wanted traits, first by adding suffixes to the
// name's stem, then by asking the family of the resolved face. An empty result means that the base
// name is unknown or no such face exists. With no traits wanted the name comes back without a
// lookup.
KWString TSFontCatalog::nameWithTraits(const KWString& name, bool bold, bool italic) const
{
    if (!bold && !italic)
        return name;
    const TSFontLookup base = find(name);
    if (!base)
        return KWString();
    std::u16string stem = name.utf16();
    // Cuts at the first hyphen, so "Helvetica-Oblique" gives the stem "Helvetica" and its old
    // style does not mix with the new suffix.
    if (const std::size_t dash = stem.find(u'-'); dash != std::u16string::npos)
        stem.resize(dash);
    std::vector<std::u16string> suffixes;
    if (bold && italic)
        suffixes = {u"BoldItalic", u"BoldOblique"};
    else if (bold)
        suffixes = {u"Bold"};
    else
        suffixes = {u"Italic", u"Oblique"};
    for (const std::u16string& suffix : suffixes) {
        const KWString candidate(stem + u"-" + suffix);
        const TSFontLookup found = find(candidate);
        // The traits are checked because find may settle for a regular face of a substitute
        // family. The constructed name is returned, not the face's own: "Helvetica-Bold" stays so
        // even when Nimbus Sans stands in for it.
        if (found && tsfcHasTraits(found.face, bold, italic))
            return candidate;
    }
    const std::vector<std::u16string> styles = bold && italic ? std::vector<std::u16string>{u"Bold Italic", u"Bold Oblique"}
                                               : bold         ? std::vector<std::u16string>{u"Bold"}
                                                              : std::vector<std::u16string>{u"Italic", u"Oblique"};
    // Goes by the family of the face actually found, which may be a substitute's.
    // findFamilyAndStyle takes the lock itself, which works because find has released its own by
    // now.
    for (const std::u16string& style : styles)
        if (const TSFontFace* face = findFamilyAndStyle(base.face.family.utf16(), style))
            if (tsfcHasTraits(*face, bold, italic))
                return face->postScriptName;
    return KWString();
}
