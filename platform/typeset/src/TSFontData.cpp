#include <typeset/TSFontData.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_BBOX_H
#include FT_ERRORS_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace {

// The process's FreeType library. Opening and closing faces go through its
// lock (FreeType does not serialise them); each face then has its own lock.
struct Library {
    std::mutex lock;
    FT_Library library = nullptr;
    FT_Error error = 0;

    Library() { error = FT_Init_FreeType(&library); }
};

Library& library()
{
    // Never destroyed: faces may still be in use while the process exits.
    static Library* const instance = new Library();
    return *instance;
}

constexpr FT_Int32 kUnscaledLoad = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;

// Collects FT_Outline_Decompose's calls as path elements, scaled.
struct OutlineBuilder {
    TSGlyphOutline* outline;
    double scale;
    bool open = false;

    TSPoint point(const FT_Vector* v) const { return {static_cast<double>(v->x) * scale, static_cast<double>(v->y) * scale}; }

    void close()
    {
        if (open)
            outline->elements.push_back({TSPathElementKind::kClose, {}});
        open = false;
    }

    static int moveTo(const FT_Vector* to, void* user)
    {
        auto* self = static_cast<OutlineBuilder*>(user);
        self->close();
        self->outline->elements.push_back({TSPathElementKind::kMoveTo, {self->point(to)}});
        self->open = true;
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user)
    {
        auto* self = static_cast<OutlineBuilder*>(user);
        self->outline->elements.push_back({TSPathElementKind::kLineTo, {self->point(to)}});
        return 0;
    }
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
    {
        auto* self = static_cast<OutlineBuilder*>(user);
        self->outline->elements.push_back({TSPathElementKind::kQuadTo, {self->point(control), self->point(to)}});
        return 0;
    }
    static int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
    {
        auto* self = static_cast<OutlineBuilder*>(user);
        self->outline->elements.push_back(
            {TSPathElementKind::kCubicTo, {self->point(control1), self->point(control2), self->point(to)}});
        return 0;
    }
};

} // namespace

std::size_t TSGlyphOutline::contourCount() const
{
    return static_cast<std::size_t>(std::count_if(elements.begin(), elements.end(), [](const TSPathElement& e) {
        return e.kind == TSPathElementKind::kMoveTo;
    }));
}

struct TSFontData::Impl {
    std::mutex lock;
    bool tried = false;
    FT_Face face = nullptr;
    std::string error;
    TSFontMetrics metrics;

    ~Impl()
    {
        if (face != nullptr) {
            std::lock_guard libraryLock(library().lock);
            FT_Done_Face(face);
        }
    }

    // With `lock` held: opens the face on the first call.
    bool open(const std::string& file, int index)
    {
        if (tried)
            return face != nullptr;
        tried = true;
        Library& lib = library();
        FT_Error status = lib.error;
        if (status == 0) {
            std::lock_guard libraryLock(lib.lock);
            status = FT_New_Face(lib.library, file.c_str(), index, &face);
        }
        if (status != 0 || face == nullptr) {
            face = nullptr;
            const char* text = FT_Error_String(status);
            error = "cannot read the font file \"" + file + "\"" + (text ? std::string(": ") + text : std::string());
            return false;
        }
        if (face->units_per_EM == 0) {
            error = "the font file \"" + file + "\" has no outline units";
            std::lock_guard libraryLock(lib.lock);
            FT_Done_Face(face);
            face = nullptr;
            return false;
        }
        readMetrics();
        return true;
    }

    double unitScale(double emSize) const { return emSize / static_cast<double>(face->units_per_EM); }

    // The top of a glyph's box in design units (0 without contours).
    double glyphTop(char32_t character)
    {
        const FT_UInt glyph = FT_Get_Char_Index(face, character);
        if (glyph == 0 || FT_Load_Glyph(face, glyph, kUnscaledLoad) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points == 0)
            return 0;
        FT_BBox box;
        FT_Outline_Get_BBox(&face->glyph->outline, &box);
        return static_cast<double>(box.yMax);
    }

    void readMetrics()
    {
        const double s = unitScale(1000.0);
        metrics.unitsPerEm = face->units_per_EM;
        double ascent = face->ascender;
        double descent = -static_cast<double>(face->descender);
        double leading = std::max(0.0, static_cast<double>(face->height) - (ascent + descent));
        if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
            ascent = hhea->Ascender;
            descent = -static_cast<double>(hhea->Descender);
            leading = hhea->Line_Gap;
        }
        double capHeight = 0;
        double xHeight = 0;
        if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            os2 != nullptr && os2->version != 0xFFFF && os2->version >= 2) {
            capHeight = os2->sCapHeight;
            xHeight = os2->sxHeight;
        }
        // Faces without the figures (Type 1, old TrueType): measure the glyphs.
        if (capHeight <= 0)
            capHeight = glyphTop(U'H');
        if (xHeight <= 0)
            xHeight = glyphTop(U'x');
        metrics.ascent = ascent * s;
        metrics.descent = descent * s;
        metrics.leading = leading * s;
        metrics.capHeight = capHeight * s;
        metrics.xHeight = xHeight * s;
        metrics.boundingBox = KWRect<double>(static_cast<double>(face->bbox.xMin) * s,
                                             static_cast<double>(face->bbox.yMin) * s,
                                             static_cast<double>(face->bbox.xMax - face->bbox.xMin) * s,
                                             static_cast<double>(face->bbox.yMax - face->bbox.yMin) * s);
    }

    // With `lock` held and the face open: loads the glyph's unscaled outline.
    bool loadOutline(std::uint16_t glyph)
    {
        if (glyph >= face->num_glyphs || FT_Load_Glyph(face, glyph, kUnscaledLoad) != 0)
            return false;
        return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
    }
};

std::shared_ptr<TSFontData> TSFontData::forFace(const TSFontFace& face)
{
    return forFile(face.file, face.index);
}

std::shared_ptr<TSFontData> TSFontData::forFile(const std::string& path, int index)
{
    static std::mutex cacheLock;
    // Never destroyed, like the library.
    static auto* const cache = new std::map<std::pair<std::string, int>, std::shared_ptr<TSFontData>>();
    std::lock_guard lock(cacheLock);
    std::shared_ptr<TSFontData>& entry = (*cache)[{path, index}];
    if (!entry)
        entry.reset(new TSFontData(path, index));
    return entry;
}

TSFontData::TSFontData(std::string file, int index)
    : _file(std::move(file)), _index(index), _impl(std::make_unique<Impl>())
{
}

TSFontData::~TSFontData() = default;

bool TSFontData::isAvailable() const
{
    std::lock_guard lock(_impl->lock);
    return _impl->open(_file, _index);
}

std::string TSFontData::loadError() const
{
    std::lock_guard lock(_impl->lock);
    _impl->open(_file, _index);
    return _impl->error;
}

TSFontMetrics TSFontData::metrics() const
{
    std::lock_guard lock(_impl->lock);
    _impl->open(_file, _index);
    return _impl->metrics;
}

std::uint32_t TSFontData::glyphCount() const
{
    std::lock_guard lock(_impl->lock);
    if (!_impl->open(_file, _index))
        return 0;
    return static_cast<std::uint32_t>(_impl->face->num_glyphs);
}

std::uint16_t TSFontData::glyphForCharacter(char32_t character) const
{
    std::lock_guard lock(_impl->lock);
    if (!_impl->open(_file, _index))
        return 0;
    const FT_UInt glyph = FT_Get_Char_Index(_impl->face, character);
    return glyph <= 0xFFFF ? static_cast<std::uint16_t>(glyph) : 0;
}

KWRect<double> TSFontData::glyphBounds(std::uint16_t glyph, double emSize) const
{
    std::lock_guard lock(_impl->lock);
    if (!_impl->open(_file, _index) || !_impl->loadOutline(glyph) || _impl->face->glyph->outline.n_points == 0)
        return KWRect<double>(0, 0, 0, 0);
    FT_BBox box;
    FT_Outline_Get_BBox(&_impl->face->glyph->outline, &box);
    const double s = _impl->unitScale(emSize);
    return KWRect<double>(static_cast<double>(box.xMin) * s, static_cast<double>(box.yMin) * s,
                          static_cast<double>(box.xMax - box.xMin) * s, static_cast<double>(box.yMax - box.yMin) * s);
}

double TSFontData::advance(std::uint16_t glyph, double emSize) const
{
    std::lock_guard lock(_impl->lock);
    if (!_impl->open(_file, _index) || glyph >= _impl->face->num_glyphs)
        return 0;
    FT_Fixed units = 0;
    if (FT_Get_Advance(_impl->face, glyph, kUnscaledLoad, &units) != 0)
        return 0;
    return static_cast<double>(units) * _impl->unitScale(emSize);
}

TSGlyphOutline TSFontData::outline(std::uint16_t glyph, double emSize) const
{
    TSGlyphOutline result;
    std::lock_guard lock(_impl->lock);
    if (!_impl->open(_file, _index) || !_impl->loadOutline(glyph))
        return result;
    OutlineBuilder builder{&result, _impl->unitScale(emSize)};
    FT_Outline_Funcs funcs{};
    funcs.move_to = &OutlineBuilder::moveTo;
    funcs.line_to = &OutlineBuilder::lineTo;
    funcs.conic_to = &OutlineBuilder::conicTo;
    funcs.cubic_to = &OutlineBuilder::cubicTo;
    if (FT_Outline_Decompose(&_impl->face->glyph->outline, &funcs, &builder) != 0) {
        result.elements.clear();
        return result;
    }
    builder.close();
    return result;
}

bool TSFontData::isScalable() const
{
    std::lock_guard lock(_impl->lock);
    return _impl->open(_file, _index) && FT_IS_SCALABLE(_impl->face);
}

bool TSFontData::hasColor() const
{
    std::lock_guard lock(_impl->lock);
    return _impl->open(_file, _index) && FT_HAS_COLOR(_impl->face);
}
