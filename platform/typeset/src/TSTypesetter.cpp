/*
 * Turns an attributed string into shaped glyphs once, then measures, breaks and cuts lines from
 * that result. Construction runs shape(), which marks white space, finds bidi levels, clusters and
 * break points, picks a face per code unit and shapes stretches of equal font, face, script and
 * level with HarfBuzz. suggestLineBreak() works from the stored advances; createLine() puts the
 * shaped glyphs in visual order and resolves tabs, whose width depends on the pen. Faces come from
 * a process-wide cache guarded by a mutex. Glyphs refer to the text by UTF-16 index into the whole
 * string, not into their item or line.
 */
#include <typeset/TSTypesetter.h>

#include <typeset/TSFontCatalog.h>
#include <typeset/TSFontData.h>

#include "detail/TSFontconfig.h"

#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

/// A face ready for shaping: one HarfBuzz font at its design units (shared
/// read-only by every typesetter) and the face's metrics.
struct ShapingFace {
    KWString postScriptName;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    // Font units per em; the HarfBuzz font is scaled to the same value, so shaping results come
    // out in design units and size / unitsPerEm turns them into text units.
    double unitsPerEm = 1000.0;
    /// Metrics at 1000 units per em.
    TSFontMetrics metrics;
    /// The font data of the file the face is shaped from.
    std::shared_ptr<TSFontData> data;
    // Glyph drawn in place of tabs and line ends; stays 0 when the face maps no space.
    std::uint16_t spaceGlyph = 0;
    /// The advance (design units) every glyph takes in monospace text.
    double monospaceAdvance = 0.0;

    ~ShapingFace()
    {
        // The font holds its own reference to the face, so the two references taken in
        // forFaceLocked() are released separately.
        if (font)
            hb_font_destroy(font);
        if (face)
            hb_face_destroy(face);
    }

    bool hasCharacter(char32_t c) const
    {
        hb_codepoint_t glyph = 0;
        // Glyph 0 is the missing-glyph box, so a mapping to it counts as not having the character.
        return font && hb_font_get_nominal_glyph(font, c, &glyph) && glyph != 0;
    }
};

using FaceRef = std::shared_ptr<const ShapingFace>;

/// Every installed file (and face index) of a PostScript name.
std::vector<std::pair<std::string, int>> filesForPostScriptName(const KWString& name)
{
    std::vector<std::pair<std::string, int>> files;
    FcPattern* pattern = FcPatternCreate();
    // The temporary UTF-8 string lives until the end of this call, which is enough because
    // fontconfig copies the value into the pattern.
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.toUTF8().c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    if (FcFontSet* set = FcFontList(ts::detail::fontconfig(), pattern, objects)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* path = nullptr;
            int index = 0;
            // The path points into the pattern and dies with the font set, so it is copied into
            // the result before the set is destroyed. Entries without a path are skipped, and the
            // index stays 0 when the pattern has none.
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &path) == FcResultMatch && path) {
                FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
                files.emplace_back(reinterpret_cast<const char*>(path), index);
            }
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return files;
}

/// The process's shaping faces by file and index, and the faces asked for
/// by name; never emptied (a few dozen faces at most in practice).
struct FaceCache {
    // Guards the maps below. It is not recursive, so code that already holds it must call
    // forFaceLocked() and not forFace().
    std::mutex mutex;
    // Keyed by the file and index that were asked for, even when the face ended up being loaded
    // from another file.
    std::map<std::pair<std::string, int>, FaceRef> byFile;
    // Null values are stored too: they record that a name resolves to no face, so the catalogue is
    // not searched again for it.
    std::unordered_map<std::u16string, FaceRef> byName;
    // PostScript name of the fallback per character; an empty name records that no font with the
    // character was found.
    std::unordered_map<char32_t, KWString> fallbackName;

    static FaceCache& shared()
    {
        // Allocated once and not deleted, so the cache stays usable for code that runs during
        // static destruction and its faces are not torn down at exit.
        static FaceCache* cache = new FaceCache;
        return *cache;
    }

    FaceRef forFace(const TSFontFace& face)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return forFaceLocked(face);
    }

    // Finds or loads a face; the caller must hold the mutex. Loading happens under the lock, so
    // two threads asking for the same file cannot both build it.
    FaceRef forFaceLocked(const TSFontFace& face)
    {
        const auto key = std::make_pair(face.file, face.index);
        if (auto found = byFile.find(key); found != byFile.end())
            return found->second;
        auto made = std::make_shared<ShapingFace>();
        made->postScriptName = face.postScriptName;
        std::string file = face.file;
        int index = face.index;
        // The face takes its own reference to the blob, so the local one can be dropped at once. A
        // file that cannot be opened yields an empty blob and so a face with no glyphs, which the
        // check below treats like an unreadable format.
        auto open = [&](const std::string& path, int i) {
            hb_blob_t* blob = hb_blob_create_from_file(path.c_str());
            hb_face_t* f = hb_face_create(blob, static_cast<unsigned>(i));
            hb_blob_destroy(blob);
            return f;
        };
        made->face = open(file, index);
        if (hb_face_get_glyph_count(made->face) == 0) {
            // A Type 1 file, which the shaper cannot read: the same face in
            // another file (an OpenType one) when one is installed.
            for (const auto& [path, i] : filesForPostScriptName(face.postScriptName)) {
                hb_face_t* other = open(path, i);
                if (hb_face_get_glyph_count(other) > 0) {
                    // The replacement takes over ownership: the empty face is released first, and
                    // candidates that are no better are released at the end of their turn. If none
                    // has glyphs, the empty face stays in use.
                    hb_face_destroy(made->face);
                    made->face = other;
                    // The file and index must follow the replacement, because the font data loaded
                    // below has to describe the same file the glyph numbers come from.
                    file = path;
                    index = i;
                    break;
                }
                hb_face_destroy(other);
            }
        }
        made->font = hb_font_create(made->face);
        const unsigned upem = hb_face_get_upem(made->face);
        // Guards the later division by this value in typesetShapeItem().
        made->unitsPerEm = upem > 0 ? upem : 1000.0;
        // With the scale equal to the units per em, one HarfBuzz unit is one design unit. An
        // advance of 500 in a 1000-unit face at size 12 later becomes 500 * 12 / 1000 = 6.
        hb_font_set_scale(made->font, static_cast<int>(made->unitsPerEm), static_cast<int>(made->unitsPerEm));
        // Must follow the scale, since setters have no effect on an immutable font. From here on
        // the font can be shared read-only between threads.
        hb_font_make_immutable(made->font);
        made->data = TSFontData::forFile(file, index);
        made->metrics = made->data->metrics();
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(made->font, U' ', &glyph))
            made->spaceGlyph = static_cast<std::uint16_t>(glyph);
        // The digit zero sets the cell width for monospace text. A face without it gets 0.6 em,
        // which is 600 units at 1000 units per em.
        hb_codepoint_t zero = 0;
        if (hb_font_get_nominal_glyph(made->font, U'0', &zero))
            made->monospaceAdvance = hb_font_get_glyph_h_advance(made->font, zero);
        else
            made->monospaceAdvance = made->unitsPerEm * 0.6;
        byFile.emplace(key, made);
        return made;
    }

    /// The face a font name resolves to in the process's catalogue; null
    /// when no face answers it.
    FaceRef forName(const KWString& name)
    {
        {
            // The lock is held just for the map lookup and released before the catalogue search,
            // so a slow search does not block threads whose names are already known.
            std::lock_guard<std::mutex> lock(mutex);
            if (auto found = byName.find(name.utf16()); found != byName.end())
                return found->second;
        }
        const TSFontLookup lookup = TSFontCatalog::shared().find(name);
        // Another thread may have resolved the same name in between. That is harmless:
        // forFaceLocked() returns the face already stored for the file, and emplace() keeps an
        // existing entry.
        std::lock_guard<std::mutex> lock(mutex);
        FaceRef face = lookup ? forFaceLocked(lookup.face) : FaceRef{};
        byName.emplace(name.utf16(), face);
        return face;
    }

    KWString fallbackFor(char32_t c)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (auto found = fallbackName.find(c); found != fallbackName.end())
                return found->second;
        }
        // Stays empty unless the match passes the checks below, and the empty name is cached as
        // well.
        KWString name;
        FcPattern* pattern = FcPatternCreate();
        FcCharSet* set = FcCharSetCreate();
        FcCharSetAddChar(set, static_cast<FcChar32>(c));
        FcPatternAddCharSet(pattern, FC_CHARSET, set);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfig* config = ts::detail::fontconfig();
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // Fontconfig answers with the closest font it has, even one lacking the character. The
        // match is therefore accepted only if its character set really contains the character and
        // it has a PostScript name to look up.
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcCharSet* has = nullptr;
            FcChar8* psName = nullptr;
            if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
                FcCharSetHasChar(has, static_cast<FcChar32>(c)) &&
                FcPatternGetString(match, FC_POSTSCRIPT_NAME, 0, &psName) == FcResultMatch && psName)
                name = KWString(reinterpret_cast<const char*>(psName));
            FcPatternDestroy(match);
        }
        FcCharSetDestroy(set);
        FcPatternDestroy(pattern);
        std::lock_guard<std::mutex> lock(mutex);
        fallbackName.emplace(c, name);
        return name;
    }
};

bool isLineEnd(char16_t c)
{
    // Line feed, carriage return, line and paragraph separators, next line, vertical tab and form
    // feed. Shaping replaces these with a space glyph of zero advance.
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0x0085 || c == 0x000B || c == 0x000C;
}

bool isWhiteSpaceUnit(char16_t c)
{
    // Wider than the set justification stretches: the typographic spaces from 0x2000 to 0x200A,
    // tabs and line ends count as white space here but are not widened.
    return c == u' ' || c == u'\t' || isLineEnd(c) || c == 0x00A0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A);
}

/// Joins its neighbour's cluster and keeps its font: marks, joiners and
/// variation selectors.
bool staysWithPrevious(char32_t c)
{
    // Besides the mark categories, this covers the two zero-width joiner characters, both
    // variation selector ranges, the emoji skin tones and the tag characters. Splitting any of
    // these from its base into another face would keep the shaper from combining them.
    const auto category = u_charType(static_cast<UChar32>(c));
    return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_COMBINING_SPACING_MARK ||
           c == 0x200D || c == 0x200C || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
           (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

// Lets a unique_ptr close the ICU object on each way out, including the early returns after an ICU
// error.
struct BidiCloser {
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

} // namespace

// A stretch of text shaped in one go. The range is in code units of the whole string, and the face
// may be null, in which case the item has no glyphs and createLine() passes over it.
struct TSTypesetter::Item {
    struct Glyph {
        std::uint16_t glyph = 0;
        // Index of the code unit the glyph comes from, counted from the start of the string. A
        // ligature carries the index of its first unit.
        std::int64_t cluster = 0;
        // Distance along the line in text units, kerning included; vertical text keeps its
        // downward advance here too. For a tab it holds no usable width, since createLine() works
        // that out from the pen.
        double advanceX = 0.0;
        double advanceY = 0.0;
        double offsetX = 0.0;
        double offsetY = 0.0;
        KWRect<double> bounds{0, 0, 0, 0};
        // Filled for vertical text only: the move from the horizontal glyph origin to the vertical
        // one.
        double translateX = 0.0;
        double translateY = 0.0;
        bool tab = false;
    };

    TSRange range;
    // Bidi embedding level; an odd level is shaped right to left.
    std::uint8_t level = 0;
    int fontIndex = -1;
    FaceRef face;
    TSFontAttribute font;
    /// Glyphs in logical order.
    std::vector<Glyph> glyphs;
};

namespace {

/// The glyphs of [range) of an item, in visual order for the direction.
template <typename F>
void forItemGlyphs(const TSTypesetter::Item& item, TSRange range, bool rightToLeft, F&& f)
{
    const std::size_t n = item.glyphs.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t g = rightToLeft ? n - 1 - k : k;
        const auto& glyph = item.glyphs[g];
        // A glyph belongs to the range that holds its cluster index. A ligature cut by a line
        // break therefore goes whole to the line with its first unit.
        if (glyph.cluster >= range.location && glyph.cluster < range.end())
            f(glyph);
    }
}

} // namespace

double TSGlyphRun::typographicWidth(std::size_t first, std::ptrdiff_t count) const
{
    // A negative count means up to the last glyph. A larger count is cut to the glyphs present,
    // and a first index past the end sums to 0.
    const std::size_t end = count < 0 ? advances.size() : std::min(advances.size(), first + static_cast<std::size_t>(count));
    double width = 0.0;
    for (std::size_t g = first; g < end; ++g)
        width += advances[g][0];
    return width;
}

// --- Line -------------------------------------------------------------------------------------

std::size_t TSLine::glyphCount() const
{
    std::size_t count = 0;
    for (const TSGlyphRun& run : _runs)
        count += run.glyphCount();
    return count;
}

double TSLine::typographicWidth() const
{
    double width = 0.0;
    for (const TSGlyphRun& run : _runs)
        width += run.typographicWidth();
    return width;
}

double TSLine::trailingWhitespaceWidth() const
{
    // Walks back from the logical end over white space, then sums the glyphs whose text index lies
    // in that tail. Going by index and not by glyph order matters because in right-to-left lines
    // the tail can sit at the visual left. For four units "ab" plus two spaces the tail starts at
    // 2.
    std::int64_t trailingStart = _range.end();
    while (trailingStart > _range.location && _whitespace[static_cast<std::size_t>(trailingStart - 1 - _range.location)])
        --trailingStart;
    double width = 0.0;
    for (const TSGlyphRun& run : _runs)
        for (std::size_t g = 0; g < run.glyphCount(); ++g)
            if (run.stringIndices[g] >= trailingStart)
                width += run.advances[g][0];
    return width;
}

// Spreads the missing width evenly over the spaces inside the line and returns a widened copy.
// With width 100, visible width 80, factor 1 and two gaps, each gap grows by 10; factor 0.5 gives
// 5. There is no result when the line is already too wide, the numbers are not finite or there is
// no gap to widen.
std::optional<TSLine> TSLine::justified(double factor, double width) const
{
    const double visible = typographicWidth() - trailingWhitespaceWidth();
    const double extra = factor * (width - visible);
    if (!std::isfinite(extra) || extra < 0.0)
        return std::nullopt;
    // Trailing spaces are left out of the visible width above, so they must not count as gaps
    // either; otherwise part of the extra width would vanish in the invisible tail.
    std::int64_t trailingStart = _range.end();
    while (trailingStart > _range.location && _whitespace[static_cast<std::size_t>(trailingStart - 1 - _range.location)])
        --trailingStart;
    auto isGap = [&](const TSGlyphRun& run, std::size_t g) {
        const std::int64_t i = run.stringIndices[g];
        if (i >= trailingStart || i < _range.location)
            return false;
        const auto unit = static_cast<std::size_t>(i - _range.location);
        // Value 2 marks stretchable spaces; tabs and other white space hold 1 and keep their
        // width.
        return _whitespace[unit] == 2;
    };
    std::size_t gaps = 0;
    for (const TSGlyphRun& run : _runs)
        for (std::size_t g = 0; g < run.glyphCount(); ++g)
            gaps += isGap(run, g) ? 1 : 0;
    if (gaps == 0)
        return std::nullopt;
    const double each = extra / static_cast<double>(gaps);
    TSLine out = *this;
    // Runs and glyphs are stored in visual order, so a single running shift is enough. A gap's own
    // glyph moves by the gaps before it, and its growth reaches the glyphs after it.
    double shift = 0.0;
    for (TSGlyphRun& run : out._runs) {
        for (std::size_t g = 0; g < run.glyphCount(); ++g) {
            run.positions[g][0] += shift;
            if (isGap(run, g)) {
                run.advances[g][0] += each;
                shift += each;
            }
        }
    }
    return out;
}

double TSLine::penOffsetForFlush(double flush, double width) const
{
    const double visible = typographicWidth() - trailingWhitespaceWidth();
    // Trailing white space does not count. With width 100 and visible width 80, flush 0 gives 0,
    // 0.5 gives 10 and 1 gives 20. The result turns negative for positive flush when the text is
    // wider than the width.
    return (width - visible) * flush;
}

// Calls back twice for each cluster that has a glyph in the line, in visual order. A left-to-right
// cluster reports true and then false, a right-to-left one false and then true.
void TSLine::enumerateCaretOffsets(const std::function<void(std::int64_t, bool)>& callback) const
{
    // One flag per code unit of the line, set at the cluster's start, so a base letter and its
    // separately shaped accent are reported once.
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(_range.length), 0);
    for (const TSGlyphRun& run : _runs) {
        for (std::size_t g = 0; g < run.glyphCount(); ++g) {
            const std::int64_t i = run.stringIndices[g];
            if (i < _range.location || i >= _range.end())
                continue;
            // createLine() raises cluster starts to the line's start, so the index into the flags
            // below cannot go negative for a cluster the line cuts.
            const std::int64_t cluster = _clusterStart[static_cast<std::size_t>(i - _range.location)];
            auto& mark = seen[static_cast<std::size_t>(cluster - _range.location)];
            if (mark)
                continue;
            mark = 1;
            callback(cluster, !run.rightToLeft);
            callback(cluster, run.rightToLeft);
        }
    }
}

// --- Typesetter -------------------------------------------------------------------------------

TSTypesetter::TSTypesetter(TSAttributedString string) : _string(std::move(string))
{
    // Shaping runs here once, so the const methods can rely on filled arrays.
    shape();
}

// Defined here because destroying the items needs the complete Item type, which this source file
// provides.
TSTypesetter::~TSTypesetter() = default;

namespace {

/// One code unit's script, font and face.
struct TypesetUnit {
    UScriptCode script = USCRIPT_COMMON;
    int fontIndex = -1;
    FaceRef face;
};

/// Script, font and face per code unit: common and inherited characters
/// take the script around them; a character the font lacks takes a fallback
/// face that has it, and a character that stays with the previous one its face.
std::vector<TypesetUnit> typesetUnits(const TSAttributedString& string, FaceCache& cache)
{
    const std::u16string& text = string.text();
    const auto n = static_cast<std::int32_t>(text.size());
    // Names are resolved once per font and not per character, which saves a lock and a lookup for
    // each code unit.
    std::vector<FaceRef> requested(string.fonts().size());
    for (std::size_t f = 0; f < requested.size(); ++f)
        requested[f] = cache.forName(string.fonts()[f].name);
    // Text without a font takes the first one. With no fonts at all the index stays -1 and the
    // units get no face, hence no glyphs and no width.
    const int defaultFont = string.fonts().empty() ? -1 : 0;

    std::vector<TypesetUnit> units(text.size());
    UScriptCode current = USCRIPT_COMMON;
    std::int32_t runStart = 0;
    for (std::int32_t i = 0; i < n;) {
        UChar32 c = 0;
        const std::int32_t at = i;
        // Advances i past a whole character. For a surrogate pair at 4, at stays 4 and i becomes
        // 6, so the loop at the end gives units 4 and 5 the same entry.
        U16_NEXT(text.data(), i, n, c);
        UErrorCode scriptStatus = U_ZERO_ERROR;
        UScriptCode script = uscript_getScript(c, &scriptStatus);
        if (script == USCRIPT_INHERITED || script == USCRIPT_COMMON) {
            script = current;
        } else if (current == USCRIPT_COMMON) {
            // Leading punctuation and spaces have no script before them to take, so they receive
            // the first real script that follows: in "(abc", the bracket becomes Latin once the
            // "a" is reached.
            for (std::int32_t k = runStart; k < at; ++k)
                units[static_cast<std::size_t>(k)].script = script;
            current = script;
        } else if (script != current) {
            current = script;
            runStart = at;
        }
        int fontIndex = string.fontIndexAt(at);
        if (fontIndex < 0)
            fontIndex = defaultFont;
        FaceRef face = fontIndex >= 0 ? requested[static_cast<std::size_t>(fontIndex)] : FaceRef{};
        // The previous unit is already filled in, since the loop runs in text order. The font
        // index must match too: a mark given a different font by the string uses that font's own
        // face.
        if (at > 0 && staysWithPrevious(static_cast<char32_t>(c)) &&
            units[static_cast<std::size_t>(at - 1)].fontIndex == fontIndex) {
            face = units[static_cast<std::size_t>(at - 1)].face;
        } else if (face && !face->hasCharacter(static_cast<char32_t>(c)) && !u_iscntrl(c) &&
                   !(u_charType(c) == U_FORMAT_CHAR)) {
            const KWString fallback = cache.fallbackFor(static_cast<char32_t>(c));
            // The fallback is tested again after the name lookup, because the catalogue may
            // resolve the name to a face that lacks the character. If nothing fits, the requested
            // face stays and shows its missing glyph.
            if (!fallback.utf16().empty())
                if (FaceRef other = cache.forName(fallback); other && other->hasCharacter(static_cast<char32_t>(c)))
                    face = other;
        }
        for (std::int32_t k = at; k < i; ++k)
            units[static_cast<std::size_t>(k)] = {script, fontIndex, face};
    }
    return units;
}

/// The OpenType features the ligature level asks for.
std::vector<hb_feature_t> typesetFeatures(int ligatureLevel)
{
    // Zero or less turns the ligature features off, 1 returns an empty list and leaves the
    // shaper's defaults, and 2 or more adds discretionary ligatures. The range from 0 to the
    // largest unsigned value covers the whole buffer.
    std::vector<hb_feature_t> features;
    if (ligatureLevel <= 0) {
        for (const char* tag : {"liga", "clig", "dlig"})
            features.push_back({hb_tag_from_string(tag, -1), 0, 0, static_cast<unsigned>(-1)});
    } else if (ligatureLevel >= 2) {
        features.push_back({hb_tag_from_string("dlig", -1), 1, 0, static_cast<unsigned>(-1)});
    }
    return features;
}

/// One glyph's box: the glyph's extents through the font's matrix, scaled;
/// empty for an empty glyph.
KWRect<double> typesetGlyphBounds(const hb_glyph_extents_t& extents, const std::array<double, 4>& m, double scale)
{
    const double x0 = extents.x_bearing, x1 = extents.x_bearing + extents.width;
    // HarfBuzz measures the height downwards, so it is normally negative: bearing 700 with height
    // -700 gives y0 = 0 and y1 = 700.
    const double y1 = extents.y_bearing, y0 = extents.y_bearing + extents.height;
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    // A slanting or rotating matrix moves the corners apart, so the box is taken around all four.
    // With matrix {1, 0, 0.2, 1} and scale 0.01, a box 500 wide and 700 high becomes (500 + 140) *
    // 0.01 = 6.4 wide and 7 high.
    for (const auto& [px, py] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
        const double tx = (m[0] * px + m[2] * py) * scale;
        const double ty = (m[1] * px + m[3] * py) * scale;
        minX = std::min(minX, tx), maxX = std::max(maxX, tx);
        minY = std::min(minY, ty), maxY = std::max(maxY, ty);
    }
    return extents.width == 0 || extents.height == 0 ? KWRect<double>{0, 0, 0, 0}
                                                     : KWRect<double>{minX, minY, maxX - minX, maxY - minY};
}

/// An item's glyphs shaped by its face, in logical order: advances, offsets,
/// boxes and, for vertical text, the vertical origin's translation, all
/// through the font's matrix; line ends and tabs become zero-width spaces.
void typesetShapeItem(TSTypesetter::Item& item, hb_buffer_t* buffer, const std::u16string& text, bool vertical,
                      UScriptCode script, const std::vector<hb_feature_t>& features)
{
    // Requires an item with a face; shape() skips the call for items without one.
    const auto n = static_cast<std::int32_t>(text.size());
    const ShapingFace& face = *item.face;
    hb_buffer_clear_contents(buffer);
    // The whole text is passed with the item's offset and length. The shaper can then see the
    // neighbouring characters, which matters for joining scripts, and the cluster values come back
    // as indices into the whole string.
    hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text.data()), n,
                        static_cast<unsigned>(item.range.location), static_cast<int>(item.range.length));
    hb_buffer_set_direction(buffer, vertical ? HB_DIRECTION_TTB
                                             : ((item.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR));
    hb_buffer_set_script(buffer, hb_script_from_string(uscript_getShortName(script), -1));
    // Direction and script are already set, so this fills in what is left, the language.
    hb_buffer_guess_segment_properties(buffer);
    // Marks keep their own character index, as each character's
    // glyph does in the layout's glyph objects.
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_shape(face.font, buffer, features.data(), static_cast<unsigned>(features.size()));
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    const double scale = item.font.size / face.unitsPerEm;
    const auto& m = item.font.matrix;
    item.glyphs.resize(count);
    for (unsigned g = 0; g < count; ++g) {
        TSTypesetter::Item::Glyph& out = item.glyphs[g];
        const auto cluster = static_cast<std::int64_t>(infos[g].cluster);
        const char16_t unit = text[static_cast<std::size_t>(cluster)];
        out.glyph = static_cast<std::uint16_t>(infos[g].codepoint);
        out.cluster = cluster;
        // HarfBuzz advances downwards with negative y values in vertical text; the sign is flipped
        // so the advance is a positive distance along the line.
        double ax = vertical ? -positions[g].y_advance : positions[g].x_advance;
        // Vertical text: the offsets only move the horizontal origin
        // to the vertical one, which the vertical translation holds.
        double ox = vertical ? 0.0 : positions[g].x_offset;
        double oy = vertical ? 0.0 : positions[g].y_offset;
        // Glyphs without an advance, such as combining marks, keep zero so that they stay on their
        // base and do not take a cell of their own.
        if (item.font.monospace && ax != 0.0)
            ax = face.monospaceAdvance;
        hb_glyph_extents_t extents{};
        if (isLineEnd(unit) || unit == u'\t') {
            // A tab's width depends on where the pen stands in a particular line, so it is stored
            // as zero here and flagged for createLine(). The zero also overrides the monospace
            // width set above.
            out.glyph = face.spaceGlyph;
            out.tab = unit == u'\t';
            ax = 0.0;
            ox = oy = 0.0;
            out.bounds = {0, 0, 0, 0};
        } else if (hb_font_get_glyph_extents(face.font, infos[g].codepoint, &extents)) {
            // Box of the transformed rectangle.
            out.bounds = typesetGlyphBounds(extents, m, scale);
        }
        // The advance runs along the x axis before the matrix is applied, so just the matrix's
        // first column takes part; the offsets below need both columns.
        out.advanceX = (m[0] * ax) * scale;
        out.advanceY = (m[1] * ax) * scale;
        out.offsetX = (m[0] * ox + m[2] * oy) * scale;
        out.offsetY = (m[1] * ox + m[3] * oy) * scale;
        if (vertical) {
            hb_position_t vx = 0, vy = 0;
            hb_font_get_glyph_v_origin(face.font, infos[g].codepoint, &vx, &vy);
            // For an origin of (500, 880) at size 10 and 1000 units per em, the translation is
            // (-5, -8.8).
            out.translateX = -vx * scale;
            out.translateY = -vy * scale;
        }
    }
    // Logical order.
    if (HB_DIRECTION_IS_BACKWARD(hb_buffer_get_direction(buffer)))
        std::reverse(item.glyphs.begin(), item.glyphs.end());
}

} // namespace

void TSTypesetter::shape()
{
    const std::u16string& text = _string.text();
    const auto n = static_cast<std::int32_t>(text.size());
    // The arrays are sized before the early return, so an empty string still leaves them
    // consistent. The break arrays have one entry more than the text, because entry k describes
    // the boundary before unit k and the end of the text is a boundary as well.
    _levels.assign(text.size(), 0);
    _logicalAdvance.assign(text.size(), 0.0);
    _clusterStart.assign(text.size(), 0);
    _whitespace.assign(text.size(), 0);
    _breakAllowed.assign(text.size() + 1, 0);
    _breakMandatory.assign(text.size() + 1, 0);
    _items.clear();
    if (n == 0)
        return;
    // Levels must be known before the text is split into items, and cluster starts before
    // applyKernAndAdvances() looks them up.
    markWhitespace();
    findDirections();
    findClustersAndBreaks();
    const std::vector<TypesetUnit> units = typesetUnits(_string, FaceCache::shared());

    // Items: one font, one face, one script, one level.
    const bool vertical = _string.verticalForms() && _string.orientation() == 2;
    const std::vector<hb_feature_t> features = typesetFeatures(_string.ligatureLevel());
    // One buffer serves the whole loop; typesetShapeItem() clears it before each use.
    hb_buffer_t* buffer = hb_buffer_create();
    for (std::int32_t start = 0; start < n;) {
        std::int32_t end = start + 1;
        const TypesetUnit& first = units[static_cast<std::size_t>(start)];
        // The face is compared as well as the font index, since a fallback face can begin in the
        // middle of one font's text and glyph numbers mean nothing in another face.
        while (end < n) {
            const TypesetUnit& u = units[static_cast<std::size_t>(end)];
            if (u.fontIndex != first.fontIndex || u.face != first.face || u.script != first.script ||
                _levels[static_cast<std::size_t>(end)] != _levels[static_cast<std::size_t>(start)])
                break;
            ++end;
        }
        Item item;
        item.range = {start, end - start};
        item.level = _levels[static_cast<std::size_t>(start)];
        item.fontIndex = first.fontIndex;
        item.face = first.face;
        if (first.fontIndex >= 0)
            item.font = _string.fonts()[static_cast<std::size_t>(first.fontIndex)];
        // An item without a face is still stored, but its characters keep the zero advance
        // assigned above.
        if (item.face) {
            typesetShapeItem(item, buffer, text, vertical, first.script, features);
            applyKernAndAdvances(item);
        }
        _items.push_back(std::move(item));
        start = end;
    }
    hb_buffer_destroy(buffer);
}

void TSTypesetter::markWhitespace()
{
    const std::u16string& text = _string.text();
    // The result is 0 for visible text, 1 for white space of fixed width and 2 for stretchable
    // spaces. The units "a", tab, space, "b" give 0, 1, 2, 0.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // 2 marks the spaces that justification widens.
        _whitespace[i] = (c == u' ' || c == 0x00A0 || c == 0x3000) ? 2 : (isWhiteSpaceUnit(c) ? 1 : 0);
    }
}

void TSTypesetter::findDirections()
{
    const std::u16string& text = _string.text();
    const auto n = static_cast<std::int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    // If ICU fails here or just below, the levels keep the zeros from shape(), so the text is
    // treated as left to right.
    std::unique_ptr<UBiDi, BidiCloser> bidi(ubidi_openSized(n, 0, &status));
    if (!bidi || !U_SUCCESS(status))
        return;
    // The first strongly directional character decides the paragraph's direction, and text without
    // one counts as left to right.
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data()), n, UBIDI_DEFAULT_LTR, nullptr, &status);
    if (!U_SUCCESS(status))
        return;
    const UBiDiLevel* levels = ubidi_getLevels(bidi.get(), &status);
    if (U_SUCCESS(status) && levels)
        std::copy(levels, levels + n, _levels.begin());
    // Reduced to 0 or 1: later code needs just the direction, and createLine() hands the value
    // back to ICU as the base level.
    _paragraphLevel = ubidi_getParaLevel(bidi.get()) & 1;
}

void TSTypesetter::findClustersAndBreaks()
{
    const std::u16string& text = _string.text();
    const auto n = static_cast<std::int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    if (UBreakIterator* chars = ubrk_open(UBRK_CHARACTER, nullptr, reinterpret_cast<const UChar*>(text.data()), n, &status);
        U_SUCCESS(status) && chars) {
        std::int32_t start = ubrk_first(chars);
        // Each unit is given the start of its user-perceived character. For "e", a combining acute
        // and "x" the starts are 0, 0, 2.
        for (std::int32_t end = ubrk_next(chars); end != UBRK_DONE; start = end, end = ubrk_next(chars))
            for (std::int32_t i = start; i < end; ++i)
                _clusterStart[static_cast<std::size_t>(i)] = start;
        ubrk_close(chars);
    } else {
        // Without an iterator, each code unit becomes a cluster of its own, so callers still find
        // valid starts.
        for (std::int32_t i = 0; i < n; ++i)
            _clusterStart[static_cast<std::size_t>(i)] = i;
    }
    // ICU calls do nothing when handed a failed status, so an error from the character iterator
    // must be cleared first.
    status = U_ZERO_ERROR;
    if (UBreakIterator* lines = ubrk_open(UBRK_LINE, nullptr, reinterpret_cast<const UChar*>(text.data()), n, &status);
        U_SUCCESS(status) && lines) {
        ubrk_first(lines);
        for (std::int32_t at = ubrk_next(lines); at != UBRK_DONE; at = ubrk_next(lines)) {
            _breakAllowed[static_cast<std::size_t>(at)] = 1;
            // Tells required breaks from optional ones. In "ab cd" followed by a line feed and
            // "ef", the boundary at 3 is optional and the one at 6 is mandatory.
            const std::int32_t rule = ubrk_getRuleStatus(lines);
            if (rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT)
                _breakMandatory[static_cast<std::size_t>(at)] = 1;
        }
        ubrk_close(lines);
    }
    // The end of the text is a valid break even when no line iterator could be opened.
    _breakAllowed[text.size()] = 1;
}

void TSTypesetter::applyKernAndAdvances(Item& item)
{
    for (std::size_t g = 0; g < item.glyphs.size(); ++g) {
        const std::int64_t cluster = _clusterStart[static_cast<std::size_t>(item.glyphs[g].cluster)];
        // The kern is added once, after the cluster's last glyph in the item, so that it does not
        // open a gap between a letter and its accent. With a base of 6, an accent of 0 and a kern
        // of 2, the accent's advance becomes 2 and the cluster is 8 wide.
        const bool lastOfCluster = g + 1 == item.glyphs.size() ||
                                   _clusterStart[static_cast<std::size_t>(item.glyphs[g + 1].cluster)] != cluster;
        if (lastOfCluster && _string.hasKern(cluster)) {
            item.glyphs[g].advanceX += _string.kernAt(cluster);
        }
        // Summed per code unit because one character may give several glyphs. The later units of a
        // ligature keep 0, as its full width sits on the first.
        _logicalAdvance[static_cast<std::size_t>(item.glyphs[g].cluster)] += item.glyphs[g].advanceX;
    }
}

double TSTypesetter::logicalAdvance(std::int64_t index) const
{
    if (index < 0 || index >= _string.length())
        return 0.0;
    return _logicalAdvance[static_cast<std::size_t>(index)];
}

int TSTypesetter::levelAt(std::int64_t index) const
{
    // Positions outside the text, such as the one just after the last character, take the
    // paragraph's level.
    if (index < 0 || index >= _string.length())
        return _paragraphLevel;
    return _levels[static_cast<std::size_t>(index)];
}

bool TSTypesetter::isRightToLeft() const
{
    return (_paragraphLevel & 1) != 0;
}

namespace {

/// The advance of a tab at pen position `pen` of a line: to the next tab
/// stop past the pen (the paragraph's, then every default interval), less
/// the width of the text it aligns for centre, right and decimal stops.
double tabAdvance(const std::optional<TSParagraphAttribute>& style, double pen, double followingWidth,
                  double decimalWidth)
{
    constexpr double kEpsilon = 1e-9;
    if (style) {
        // The first stop past the pen wins, so the stops are expected in ascending order. The
        // small tolerance makes a pen standing on a stop go on to the next one.
        for (const TSTextTab& tab : style->tabs) {
            if (tab.location <= pen + kEpsilon)
                continue;
            // A right stop at 100 with the pen at 30 and 25 of following text aims for 75, an
            // advance of 45. If the following text is 90 wide the target falls behind the pen, and
            // the advance is held at 0 so the pen does not move back.
            double target = tab.location;
            if (tab.alignment == TSTabAlignment::kCenter)
                target -= followingWidth * 0.5;
            else if (tab.alignment == TSTabAlignment::kRight)
                target -= followingWidth;
            else if (!tab.columnTerminators.empty())
                target -= decimalWidth;
            return std::max(0.0, target - pen);
        }
    }
    // Beyond the paragraph's own stops, or without a style, stops repeat at a fixed interval. With
    // 28 and the pen at 30 the next stop is 56, an advance of 26; a pen at 56 goes on to 84.
    const double interval = style && style->defaultTabInterval > 0.0 ? style->defaultTabInterval : 28.0;
    const double next = (std::floor(pen / interval + kEpsilon) + 1.0) * interval;
    return next - pen;
}

} // namespace

// Returns the number of code units for the line, not an end index, and 0 for a start outside the
// text. With letters 10 wide, spaces 5 and width 46, "aa bb cc" gives 6: the second word ends at
// 45, the space after it may hang past the edge, and the next "c" reaches 60.
std::int64_t TSTypesetter::suggestLineBreak(std::int64_t start, double width) const
{
    const std::int64_t n = _string.length();
    if (start < 0 || start >= n)
        return 0;
    constexpr double kEpsilon = 1e-9;
    const auto& style = _string.paragraphStyle();
    double pen = 0.0;
    double visible = 0.0;
    std::int64_t lastFit = -1;
    for (std::int64_t i = start; i < n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        // Tabs are measured here as plain left-aligned stops, with no following text taken into
        // account.
        pen += _string.text()[u] == u'\t' ? tabAdvance(style, pen, 0.0, 0.0) : _logicalAdvance[u];
        // Only visible characters move this edge, so white space at the end of a line does not
        // push a word to the next one.
        if (!_whitespace[u])
            visible = pen;
        if (!_whitespace[u] && visible > width + kEpsilon)
            break;
        const std::int64_t end = i + 1;
        if (end == n || _breakAllowed[static_cast<std::size_t>(end)]) {
            lastFit = end;
            // A mandatory break ends the line even when more text would fit.
            if (_breakMandatory[static_cast<std::size_t>(end)])
                break;
        }
    }
    if (lastFit > start)
        return lastFit - start;
    // No opportunity fits: as many composed characters as fit, at least one.
    std::int64_t end = start;
    pen = 0.0;
    while (end < n) {
        std::int64_t next = end + 1;
        // Steps over the remaining units of the cluster, so a surrogate pair or a letter with its
        // marks is not torn apart.
        while (next < n && _clusterStart[static_cast<std::size_t>(next)] != next)
            ++next;
        double w = 0.0;
        for (std::int64_t i = end; i < next; ++i)
            w += _logicalAdvance[static_cast<std::size_t>(i)];
        // The first cluster is accepted whatever its width. The result is therefore at least 1
        // here, and a caller that advances by it makes progress even at width 0.
        if (end > start && pen + w > width + kEpsilon)
            break;
        pen += w;
        end = next;
    }
    return end - start;
}

TSLine TSTypesetter::createLine(TSRange range) const
{
    const std::int64_t n = _string.length();
    // A range outside the string is cut to what exists; the location is clamped first because the
    // permitted length depends on it.
    range.location = std::clamp<std::int64_t>(range.location, 0, n);
    range.length = std::clamp<std::int64_t>(range.length, 0, n - range.location);
    TSLine line;
    line._range = range;
    line._vertical = _string.verticalForms() && _string.orientation() == 2;
    line._clusterStart.resize(static_cast<std::size_t>(range.length));
    line._whitespace.resize(static_cast<std::size_t>(range.length));
    for (std::int64_t i = 0; i < range.length; ++i) {
        const auto u = static_cast<std::size_t>(range.location + i);
        // Stored per unit of the line, while the values stay positions in the whole string. A
        // cluster that began on the previous line is made to start at this one, which TSLine
        // relies on when it subtracts the line's start.
        line._clusterStart[static_cast<std::size_t>(i)] = std::max(_clusterStart[u], range.location);
        line._whitespace[static_cast<std::size_t>(i)] = _whitespace[u];
    }
    if (range.length == 0)
        return line;

    // Visual runs of the line (the bidi algorithm's line rules: trailing
    // white space takes the paragraph's direction).
    struct VisualRun {
        TSRange range;
        bool rightToLeft;
    };
    std::vector<VisualRun> visual;
    {
        const std::u16string& text = _string.text();
        UErrorCode status = U_ZERO_ERROR;
        // The line object refers to data of the paragraph object, which must outlive it; declared
        // first, the paragraph object is destroyed last.
        std::unique_ptr<UBiDi, BidiCloser> para(ubidi_openSized(static_cast<std::int32_t>(n), 0, &status));
        std::unique_ptr<UBiDi, BidiCloser> lineBidi(ubidi_openSized(static_cast<std::int32_t>(range.length), 0, &status));
        if (para && lineBidi && U_SUCCESS(status)) {
            ubidi_setPara(para.get(), reinterpret_cast<const UChar*>(text.data()), static_cast<std::int32_t>(n),
                          _paragraphLevel, nullptr, &status);
            ubidi_setLine(para.get(), static_cast<std::int32_t>(range.location), static_cast<std::int32_t>(range.end()),
                          lineBidi.get(), &status);
            const std::int32_t count = U_SUCCESS(status) ? ubidi_countRuns(lineBidi.get(), &status) : 0;
            for (std::int32_t r = 0; U_SUCCESS(status) && r < count; ++r) {
                std::int32_t start = 0, length = 0;
                const UBiDiDirection direction = ubidi_getVisualRun(lineBidi.get(), r, &start, &length);
                // ICU counts the run's start from the beginning of the line, so the line's
                // location is added to get back to string positions.
                visual.push_back({{range.location + start, length}, direction == UBIDI_RTL});
            }
        }
        // If ICU fails, including for a range that crosses a paragraph boundary, the line becomes
        // one run in the paragraph's direction.
        if (visual.empty())
            visual.push_back({range, isRightToLeft()});
    }

    const auto& style = _string.paragraphStyle();
    double pen = 0.0;
    for (const VisualRun& vr : visual) {
        std::vector<const Item*> items;
        for (const Item& item : _items)
            if (item.range.location < vr.range.end() && item.range.end() > vr.range.location && item.face)
                items.push_back(&item);
        // Items are stored in logical order, so a right-to-left run needs them last to first;
        // forItemGlyphs() then reverses the glyphs inside each.
        if (vr.rightToLeft)
            std::reverse(items.begin(), items.end());
        for (const Item* item : items) {
            TSGlyphRun run;
            run.rightToLeft = vr.rightToLeft;
            run.font = item->font;
            run.fontPostScriptName = item->face->postScriptName;
            // Metrics are given at 1000 units per em whatever the face's own units are: an ascent
            // of 750 at size 12 is 9.
            const double metricScale = item->font.size / 1000.0;
            run.ascent = item->face->metrics.ascent * metricScale;
            run.descent = item->face->metrics.descent * metricScale;
            run.leading = item->face->metrics.leading * metricScale;
            // An item may reach past the line or span several visual runs, so the run takes just
            // the overlap.
            std::int64_t lo = std::max(item->range.location, vr.range.location);
            std::int64_t hi = std::min(item->range.end(), vr.range.end());
            run.range = {lo, hi - lo};
            for (std::int64_t i = lo; i < hi; ++i)
                if (_string.hasKern(i)) {
                    run.hasKern = true;
                    run.kern = _string.kernAt(i);
                    break;
                }
            forItemGlyphs(*item, run.range, vr.rightToLeft, [&](const Item::Glyph& glyph) {
                double advance = glyph.advanceX;
                if (glyph.tab) {
                    // The text the tab aligns: up to the next tab or the
                    // line's end, and up to a column terminator.
                    double following = 0.0, decimal = 0.0;
                    bool terminated = false;
                    const TSTextTab* next = nullptr;
                    if (style)
                        for (const TSTextTab& tab : style->tabs)
                            if (tab.location > pen + 1e-9) {
                                // Chosen with the same test as in tabAdvance(), so both work with
                                // the same stop.
                                next = &tab;
                                break;
                            }
                    // Looks ahead in text order from the tab. With terminator ".", digits 6 wide
                    // and a point 3 wide, "12.5" gives following = 21 and decimal = 12. A stop at
                    // 100 with the pen at 40 then yields an advance of 48, which puts the point's
                    // left edge on the stop.
                    for (std::int64_t j = glyph.cluster + 1; j < range.end(); ++j) {
                        const char16_t c = _string.text()[static_cast<std::size_t>(j)];
                        if (c == u'\t')
                            break;
                        // The flag is set before the sums, so the terminator itself does not count
                        // towards the decimal part.
                        if (next && !terminated && next->columnTerminators.find(c) != std::u16string::npos)
                            terminated = true;
                        following += _logicalAdvance[static_cast<std::size_t>(j)];
                        if (!terminated)
                            decimal += _logicalAdvance[static_cast<std::size_t>(j)];
                    }
                    // The computed width replaces the stored advance, which held the tab's kern,
                    // so the kern is added again.
                    advance = tabAdvance(style, pen, following, decimal) + _string.kernAt(glyph.cluster);
                }
                run.glyphs.push_back(glyph.glyph);
                run.positions.push_back({pen + glyph.offsetX, glyph.offsetY});
                run.stringIndices.push_back(glyph.cluster);
                run.advances.push_back({advance, line._vertical ? 0.0 : glyph.advanceY});
                run.glyphBounds.push_back(glyph.bounds);
                if (line._vertical)
                    run.verticalTranslations.push_back({glyph.translateX, glyph.translateY});
                if (glyph.bounds.width > 0 && glyph.bounds.height > 0) {
                    // The boxes are relative to each glyph's own origin and the pen is not added.
                    // The run's box is thus the union of its glyphs drawn at one point: {0, 0, 5,
                    // 7} and {1, -2, 4, 6} give {0, -2, 5, 9}. While the run's box has a negative
                    // size, the glyph's box simply replaces it.
                    if (run.bounds.width < 0 || run.bounds.height < 0) {
                        run.bounds = glyph.bounds;
                    } else {
                        const double x0 = std::min(run.bounds.x, glyph.bounds.x);
                        const double y0 = std::min(run.bounds.y, glyph.bounds.y);
                        const double x1 = std::max(run.bounds.x + run.bounds.width, glyph.bounds.x + glyph.bounds.width);
                        const double y1 = std::max(run.bounds.y + run.bounds.height, glyph.bounds.y + glyph.bounds.height);
                        run.bounds = {x0, y0, x1 - x0, y1 - y0};
                    }
                }
                // The pen carries on across runs, so positions are measured from the start of the
                // line.
                pen += advance;
            });
            // An overlap can hold no glyph, for instance the second half of a ligature whose glyph
            // went to the previous line. Such a run is dropped before it can affect the line's
            // height.
            if (run.glyphs.empty())
                continue;
            line._ascent = std::max(line._ascent, run.ascent);
            line._descent = std::max(line._descent, run.descent);
            line._leading = std::max(line._leading, run.leading);
            line._runs.push_back(std::move(run));
        }
    }
    return line;
}

KWString TSFallbackFontName(char32_t character)
{
    // Gives an empty name when no installed font was found for the character.
    return FaceCache::shared().fallbackFor(character);
}

std::shared_ptr<TSFontData> TSTypesetter::glyphFontData(const KWString& fontName)
{
    FaceRef face = FaceCache::shared().forName(fontName);
    // The data belongs to the file the face was really loaded from, so glyph numbers from
    // createLine() fit it. The result is null when the name resolves to no face.
    return face ? face->data : nullptr;
}
