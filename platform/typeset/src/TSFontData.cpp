/*
 * Opens font files through FreeType and answers queries about them: metrics, glyph indices,
 * advances, outlines and rendered glyph images. forFile hands out one shared TSFontData per path
 * and index, and the face behind it is opened by the first query, not on creation. Each query
 * takes the face's lock, calls open() and then works in design units, scaling to the requested em
 * size at the end. The library's lock is taken inside a face's lock and never the other way round,
 * an order that has to hold to avoid deadlock. Rasterising either resamples a colour bitmap or
 * maps the outline to pixels, strokes it if asked and renders it grey.
 */
#include <typeset/TSFontData.h>

#include <kernwell/KWDiagnostics.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_BBOX_H
#include FT_ERRORS_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H
#include FT_STROKER_H
#include FT_BITMAP_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace {

// The process's FreeType library. Opening and closing faces go through its
// lock (FreeType does not serialise them); each face then has its own lock.
struct Library {
    std::mutex lock;
    FT_Library library = nullptr;
    // A failed initialisation is kept here; open() starts from this status, so each font then
    // reports the error and FT_New_Face is not called.
    FT_Error error = 0;

    Library() { error = FT_Init_FreeType(&library); }
};

// The first caller creates the instance; C++ makes other threads that arrive meanwhile wait for
// the finished object.
Library& library()
{
    // Never destroyed: faces may still be in use while the process exits.
    static Library* const instance = new Library();
    return *instance;
}

// Without scaling, coordinates and advances come back in design units whatever size is selected on
// the face, so the strike that rasterize() selects for colour glyphs cannot disturb later
// measurements.
constexpr FT_Int32 kUnscaledLoad = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;

// Collects FT_Outline_Decompose's calls as path elements, scaled.
struct OutlineBuilder {
    // Borrowed from the caller, and must outlive the decomposition.
    TSGlyphOutline* outline;
    double scale;
    // True from a contour's first point until its kClose has been written.
    bool open = false;

    // With 2048 units per em and an em size of 12 the scale is 12 / 2048, so x = 1024 becomes 6.
    TSPoint point(const FT_Vector* v) const { return {static_cast<double>(v->x) * scale, static_cast<double>(v->y) * scale}; }

    // FreeType announces the start of a contour but not its end. So a contour is closed when the
    // next one begins, and the last by outline() after decomposition. The flag keeps the first
    // moveTo from writing a kClose ahead of everything.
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
        // Zero tells FreeType to go on; any other value would abort the decomposition.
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
    // A contour begins with exactly one kMoveTo, so counting those counts contours, whether or not
    // a kClose follows.
    return static_cast<std::size_t>(std::count_if(elements.begin(), elements.end(), [](const TSPathElement& e) {
        return e.kind == TSPathElementKind::kMoveTo;
    }));
}

// The state behind one TSFontData. Apart from the lock itself, everything here is read and written
// with `lock` held, since a FreeType face and its single glyph slot cannot serve two threads at
// once.
struct TSFontData::Impl {
    std::mutex lock;
    // Set by the first open() whatever its outcome, so a file that failed is not tried again.
    bool tried = false;
    // Null before the first open() and after a failed one; open() reports success by this pointer
    // alone.
    FT_Face face = nullptr;
    /// Design units per em (the header's for faces of bitmaps only).
    unsigned unitsPerEm = 0;
    // Stays empty unless opening failed.
    std::string error;
    // Figures for an em size of 1000, filled once by open().
    TSFontMetrics metrics;
    /// The font file, once opened: named when its glyphs cannot be read.
    std::string file;
    /// Whether a glyph that could not be read was told of (once a font).
    bool glyphFailureTold = false;

    ~Impl()
    {
        if (face != nullptr) {
            // Closing a face changes the library's own list of faces, which other threads may be
            // changing by opening theirs.
            std::lock_guard libraryLock(library().lock);
            FT_Done_Face(face);
        }
    }

    // With `lock` held: opens the face on the first call.
    bool open(const std::string& file, int index)
    {
        // Later calls ignore their arguments and repeat the first result; the callers pass the
        // same file and index each time.
        if (tried)
            return face != nullptr;
        tried = true;
        Library& lib = library();
        FT_Error status = lib.error;
        this->file = file;
        if (status == 0) {
            std::lock_guard libraryLock(lib.lock);
            status = FT_New_Face(lib.library, file.c_str(), index, &face);
        }
        if (status != 0 || face == nullptr) {
            face = nullptr;
            // FreeType returns null here when built without its error texts, so the message must
            // do without one.
            const char* text = FT_Error_String(status);
            error = "cannot read the font file \"" + file + "\"" + (text ? std::string(": ") + text : std::string());
            return false;
        }
        unitsPerEm = face->units_per_EM;
        if (unitsPerEm == 0) {
            // Faces of colour bitmaps only: FreeType gives no units, the
            // font's header still has them.
            if (const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD)))
                unitsPerEm = head->Units_Per_EM;
        }
        // unitScale() divides by this value, so a face still without units is closed and treated
        // as unreadable.
        if (unitsPerEm == 0) {
            error = "the font file \"" + file + "\" has no outline units";
            std::lock_guard libraryLock(lib.lock);
            FT_Done_Face(face);
            face = nullptr;
            return false;
        }
        // Needs unitsPerEm to be set and not zero, hence the last step.
        readMetrics();
        return true;
    }

    // Pixels, or whatever emSize is measured in, per design unit: 16 / 2048 = 0.0078125 for an em
    // size of 16.
    double unitScale(double emSize) const { return emSize / static_cast<double>(unitsPerEm); }

    // The top of a glyph's box in design units (0 without contours).
    double glyphTop(char32_t character)
    {
        // Index 0 is the missing-glyph shape; measuring it would give a height that has nothing to
        // do with the character.
        const FT_UInt glyph = FT_Get_Char_Index(face, character);
        if (glyph == 0 || FT_Load_Glyph(face, glyph, kUnscaledLoad) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points == 0)
            return 0;
        FT_BBox box;
        // The exact box of the curves. The control box could reach above the visible shape where a
        // control point lies outside it.
        FT_Outline_Get_BBox(&face->glyph->outline, &box);
        return static_cast<double>(box.yMax);
    }

    void readMetrics()
    {
        // An ascender of 1900 in a font of 2048 units is stored as about 927.7.
        const double s = unitScale(1000.0);
        metrics.unitsPerEm = unitsPerEm;
        double ascent = face->ascender;
        // FreeType gives the descender as a negative height below the baseline; the metrics hold
        // it as a positive depth.
        double descent = -static_cast<double>(face->descender);
        // The height is the distance between baselines, so what ascent and descent leave over is
        // the leading: 2400 - (1900 + 400) = 100. A height smaller than their sum gives 0.
        double leading = std::max(0.0, static_cast<double>(face->height) - (ascent + descent));
        // Where the horizontal header exists it replaces all three figures together, so that they
        // come from one source.
        if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
            ascent = hhea->Ascender;
            descent = -static_cast<double>(hhea->Descender);
            leading = hhea->Line_Gap;
        }
        double capHeight = 0;
        double xHeight = 0;
        // FreeType marks an absent OS/2 table with version 0xFFFF, and the two heights exist only
        // from version 2 on.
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
        // An index outside the font is the caller's matter, not a damaged file, so it fails
        // without using up the one message.
        if (glyph >= face->num_glyphs)
            return false;
        if (const FT_Error status = FT_Load_Glyph(face, glyph, kUnscaledLoad); status != 0) {
            // A damaged glyph table draws nothing: said once a font, or its
            // text would go blank without a word.
            if (!glyphFailureTold) {
                glyphFailureTold = true;
                const char* why = FT_Error_String(status);
                KWDiagnostics::write("the font file \"" + file + "\": glyph " + std::to_string(glyph) +
                                     " cannot be read" + (why ? std::string(" (") + why + ")" : std::string()) +
                                     ": text in this font draws nothing for the glyphs it cannot read");
            }
            return false;
        }
        // The outline sits in the face's glyph slot, where the next load overwrites it, so callers
        // must finish with it before releasing the lock. A glyph in another format has no outline
        // to read and counts as a failure.
        return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
    }
};

std::shared_ptr<TSFontData> TSFontData::forFace(const TSFontFace& face)
{
    return forFile(face.file, face.index);
}

// The key is the path as spelled, so two spellings of one file give two separate objects.
std::shared_ptr<TSFontData> TSFontData::forFile(const std::string& path, int index)
{
    static std::mutex cacheLock;
    // Never destroyed, like the library.
    static auto* const cache = new std::map<std::pair<std::string, int>, std::shared_ptr<TSFontData>>();
    // Held across lookup and creation, so two threads asking for the same font cannot both create
    // it. The wait is short because the constructor does not touch the file.
    std::lock_guard lock(cacheLock);
    // A missing key is inserted with a null pointer, which the test below fills in through the
    // reference.
    std::shared_ptr<TSFontData>& entry = (*cache)[{path, index}];
    if (!entry)
        entry.reset(new TSFontData(path, index));
    return entry;
}

TSFontData::TSFontData(std::string file, int index)
    : _file(std::move(file)), _index(index), _impl(std::make_unique<Impl>())
{
}

// Defined here because destroying the unique_ptr needs the complete Impl.
TSFontData::~TSFontData() = default;

bool TSFontData::isAvailable() const
{
    std::lock_guard lock(_impl->lock);
    return _impl->open(_file, _index);
}

std::string TSFontData::loadError() const
{
    std::lock_guard lock(_impl->lock);
    // The result is not needed: the message is empty exactly when the face opened.
    _impl->open(_file, _index);
    return _impl->error;
}

TSFontMetrics TSFontData::metrics() const
{
    std::lock_guard lock(_impl->lock);
    // If opening fails, the caller receives the metrics as default-constructed.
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

// Returns 0, the missing glyph, both for a character the font lacks and for a font that cannot be
// opened.
std::uint16_t TSFontData::glyphForCharacter(char32_t character) const
{
    std::lock_guard lock(_impl->lock);
    if (!_impl->open(_file, _index))
        return 0;
    const FT_UInt glyph = FT_Get_Char_Index(_impl->face, character);
    // An index beyond 16 bits would wrap into an unrelated glyph, 0x10005 into 5, so it counts as
    // missing.
    return glyph <= 0xFFFF ? static_cast<std::uint16_t>(glyph) : 0;
}

KWRect<double> TSFontData::glyphBounds(std::uint16_t glyph, double emSize) const
{
    std::lock_guard lock(_impl->lock);
    // A glyph without points, such as a space, has no box to measure and gives the empty
    // rectangle.
    if (!_impl->open(_file, _index) || !_impl->loadOutline(glyph) || _impl->face->glyph->outline.n_points == 0)
        return KWRect<double>(0, 0, 0, 0);
    FT_BBox box;
    FT_Outline_Get_BBox(&_impl->face->glyph->outline, &box);
    const double s = _impl->unitScale(emSize);
    // Origin and size, y upwards from the baseline. In a font of 1000 units at em size 10, xMin
    // 100 and xMax 1100 give x = 1 and width = 10.
    return KWRect<double>(static_cast<double>(box.xMin) * s, static_cast<double>(box.yMin) * s,
                          static_cast<double>(box.xMax - box.xMin) * s, static_cast<double>(box.yMax - box.yMin) * s);
}

double TSFontData::advance(std::uint16_t glyph, double emSize) const
{
    std::lock_guard lock(_impl->lock);
    if (!_impl->open(_file, _index) || glyph >= _impl->face->num_glyphs)
        return 0;
    FT_Fixed units = 0;
    // Because the load is unscaled, FreeType answers in whole design units and not in 16.16 fixed
    // point, so no division by 65536 follows.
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
    // Zeroing also clears shift and delta, so FreeType passes the coordinates through unchanged.
    FT_Outline_Funcs funcs{};
    funcs.move_to = &OutlineBuilder::moveTo;
    funcs.line_to = &OutlineBuilder::lineTo;
    funcs.conic_to = &OutlineBuilder::conicTo;
    funcs.cubic_to = &OutlineBuilder::cubicTo;
    // A failure may come halfway, with some elements already written; the caller gets an empty
    // outline, not a fragment.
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

std::string TSFontData::formatName() const
{
    std::lock_guard lock(_impl->lock);
    if (!_impl->open(_file, _index))
        return {};
    const char* name = FT_Get_Font_Format(_impl->face);
    return name ? name : std::string();
}

// --- Rasterising ------------------------------------------------------------------------------------

namespace {

// 26.6 fixed point of a pixel coordinate.
FT_Pos toFixed(double v)
{
    // One pixel is 64 units: 1.5 becomes 96. Rounding to nearest avoids the pull towards zero that
    // a plain cast would give.
    return static_cast<FT_Pos>(std::lround(v * 64.0));
}

// An outline of its own that FreeType frees with the library.
struct OwnedOutline {
    FT_Library library = nullptr;
    FT_Outline outline{};
    // Stays false when allocation failed, in which case there is nothing to free.
    bool made = false;

    OwnedOutline(FT_Library lib, FT_UInt points, FT_Int contours) : library(lib)
    {
        made = FT_Outline_New(library, points, contours, &outline) == 0;
    }
    ~OwnedOutline()
    {
        if (made)
            FT_Outline_Done(library, &outline);
    }
    // A copy would hold the same arrays and free them a second time.
    OwnedOutline(const OwnedOutline&) = delete;
    OwnedOutline& operator=(const OwnedOutline&) = delete;
};

// Renders an outline already in 26.6 pixels into a grey image covering its
// box plus the margin.
TSGlyphImage renderGrey(FT_Library library, FT_Outline& outline, int margin)
{
    TSGlyphImage image;
    if (outline.n_points == 0)
        return image;
    FT_BBox box;
    // The control box encloses the curves and is cheap to compute; being a little too large only
    // adds empty pixels.
    FT_Outline_Get_CBox(&outline, &box);
    // Edges are rounded outwards to whole pixels: an xMin of -10, about -0.16 pixels, starts the
    // image at -1 before the margin.
    const int x0 = static_cast<int>(std::floor(static_cast<double>(box.xMin) / 64.0)) - margin;
    const int y0 = static_cast<int>(std::floor(static_cast<double>(box.yMin) / 64.0)) - margin;
    const int x1 = static_cast<int>(std::ceil(static_cast<double>(box.xMax) / 64.0)) + margin;
    const int y1 = static_cast<int>(std::ceil(static_cast<double>(box.yMax) / 64.0)) + margin;
    if (x1 <= x0 || y1 <= y0)
        return image;
    image.x = x0;
    image.y = y0;
    image.width = x1 - x0;
    image.height = y1 - y0;
    // Starts at zero because the renderer writes just the spans the shape covers.
    std::vector<std::uint8_t> topDown(static_cast<std::size_t>(image.width) * image.height, 0);
    // Brings the image's lower left corner to the origin, where the bitmap begins. The shift is by
    // whole pixels, so antialiasing is unaffected, but the caller's outline is changed.
    FT_Outline_Translate(&outline, -static_cast<FT_Pos>(x0) * 64, -static_cast<FT_Pos>(y0) * 64);
    FT_Bitmap target;
    FT_Bitmap_Init(&target);
    target.rows = static_cast<unsigned>(image.height);
    target.width = static_cast<unsigned>(image.width);
    // A positive pitch means that the buffer's first row is the top one.
    target.pitch = image.width;
    target.buffer = topDown.data();
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Raster_Params params{};
    params.target = &target;
    params.source = &outline;
    params.flags = FT_RASTER_FLAG_AA;
    if (FT_Outline_Render(library, &outline, &params) != 0)
        return TSGlyphImage();
    // FreeType writes the top row first; images hold the bottom row first.
    image.pixels.resize(topDown.size());
    // With a height of 3, output row 0 is copied from row 2 of the buffer.
    for (int row = 0; row < image.height; ++row)
        std::copy_n(topDown.data() + static_cast<std::size_t>(image.height - 1 - row) * image.width, image.width,
                    image.pixels.data() + static_cast<std::size_t>(row) * image.width);
    return image;
}

// A premultiplied BGRA bitmap (top row first, its top left corner at
// (left, top) of strike pixels, y up) drawn under p' = m · p + t: each
// output pixel averages 4 × 4 bilinear samples taken through the inverse map.
TSGlyphImage resampleColor(const FT_Bitmap& bitmap, int left, int top, const double m[2][2], double tx, double ty,
                           int margin)
{
    TSGlyphImage image;
    const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
    if (w <= 0 || h <= 0)
        return image;
    const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    // A map that flattens the plane has no inverse to sample through, and its image would have no
    // area.
    if (std::abs(det) < 1e-12)
        return image;
    // The strike's corners in output pixels.
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    // Bit 0 of c picks the right edge and bit 1 the bottom one, so c = 3 is (left + w, top - h).
    // All four corners are needed, as a rotation can make any of them the extreme.
    for (int c = 0; c < 4; ++c) {
        const double px = left + ((c & 1) ? w : 0), py = top - ((c & 2) ? h : 0);
        const double ox = m[0][0] * px + m[0][1] * py + tx, oy = m[1][0] * px + m[1][1] * py + ty;
        minX = std::min(minX, ox), maxX = std::max(maxX, ox);
        minY = std::min(minY, oy), maxY = std::max(maxY, oy);
    }
    image.x = static_cast<int>(std::floor(minX)) - margin;
    image.y = static_cast<int>(std::floor(minY)) - margin;
    image.width = static_cast<int>(std::ceil(maxX)) + margin - image.x;
    image.height = static_cast<int>(std::ceil(maxY)) + margin - image.y;
    image.color = true;
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height * 4, 0);
    // Going backwards from each output pixel leaves no holes when the strike is enlarged or
    // turned.
    const double inv[2][2] = {{m[1][1] / det, -m[0][1] / det}, {-m[1][0] / det, m[0][0] / det}};
    // Outside the strike everything is transparent, so the interpolation fades the bitmap's edges
    // out.
    auto texel = [&](int col, int row, int channel) -> double {
        if (col < 0 || row < 0 || col >= w || row >= h)
            return 0.0;
        return bitmap.buffer[static_cast<std::size_t>(row) * bitmap.pitch + col * 4 + channel];
    };
    constexpr int kSamples = 4;
    for (int row = 0; row < image.height; ++row)
        for (int col = 0; col < image.width; ++col) {
            double sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    // The samples lie at 0.125, 0.375, 0.625 and 0.875 of the pixel. The
                    // translation is taken off first, since the inverse covers only the matrix.
                    const double ox = image.x + col + (sx + 0.5) / kSamples - tx;
                    const double oy = image.y + row + (sy + 0.5) / kSamples - ty;
                    const double px = inv[0][0] * ox + inv[0][1] * oy;
                    const double py = inv[1][0] * ox + inv[1][1] * oy;
                    // Strike pixel centres: column c at left + c + 0.5, row r at top - r - 0.5.
                    const double u = px - left - 0.5, v = top - py - 0.5;
                    // Floor, not truncation, keeps the weights right left of the first column: u =
                    // -0.25 gives u0 = -1 and fu = 0.75.
                    const int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
                    const double fu = u - u0, fv = v - v0;
                    // The channels can be averaged independently because the colour is
                    // premultiplied: transparent texels add no colour of their own.
                    for (int ch = 0; ch < 4; ++ch)
                        sum[ch] += (texel(u0, v0, ch) * (1 - fu) + texel(u0 + 1, v0, ch) * fu) * (1 - fv) +
                                   (texel(u0, v0 + 1, ch) * (1 - fu) + texel(u0 + 1, v0 + 1, ch) * fu) * fv;
                }
            std::uint8_t* out = image.pixels.data() + (static_cast<std::size_t>(row) * image.width + col) * 4;
            // BGRA in, RGBA out.
            const int order[4] = {2, 1, 0, 3};
            for (int ch = 0; ch < 4; ++ch)
                out[ch] = static_cast<std::uint8_t>(
                    std::clamp(std::lround(sum[order[ch]] / (kSamples * kSamples)), 0L, 255L));
        }
    return image;
}

} // namespace

// An image is returned empty when the font, the glyph or a FreeType step fails, and also for
// glyphs that draw nothing. The face's lock is held throughout, as both paths read the glyph slot.
TSGlyphImage TSFontData::rasterize(std::uint16_t glyph, const TSRasterRequest& request) const
{
    std::lock_guard lock(_impl->lock);
    if (!_impl->open(_file, _index) || glyph >= _impl->face->num_glyphs)
        return TSGlyphImage();
    FT_Face face = _impl->face;
    Library& lib = library();

    // Strikes serve fills only; a stroke needs the outline's contours.
    if (FT_HAS_COLOR(face) && request.strokeWidth <= 0.0 && face->num_fixed_sizes > 0) {
        // Colour glyphs come as bitmaps of the face's largest strike.
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; ++i)
            if (face->available_sizes[i].y_ppem > face->available_sizes[best].y_ppem)
                best = i;
        // If any of these tests fails, a scalable face goes on to its outline below, while a face
        // of bitmaps only gives up.
        if (FT_Select_Size(face, best) == 0 && FT_Load_Glyph(face, glyph, FT_LOAD_COLOR) == 0 &&
            face->glyph->format == FT_GLYPH_FORMAT_BITMAP && face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
            // The strike's size is in 26.6 fixed point: 6976 / 64 = 109 pixels per em. An em size
            // of 16 then scales the bitmap by about 0.147.
            const double ppem = static_cast<double>(face->available_sizes[best].y_ppem) / 64.0;
            const double s = ppem > 0.0 ? request.emSize / ppem : 1.0;
            // Only the matrix takes the strike's scale; tx and ty are already in output pixels.
            const double m[2][2] = {{request.matrix[0][0] * s, request.matrix[0][1] * s},
                                    {request.matrix[1][0] * s, request.matrix[1][1] * s}};
            return resampleColor(face->glyph->bitmap, face->glyph->bitmap_left, face->glyph->bitmap_top, m,
                                 request.tx, request.ty, request.margin);
        }
        if (!FT_IS_SCALABLE(face))
            return TSGlyphImage();
    }

    if (!_impl->loadOutline(glyph))
        return TSGlyphImage();
    const FT_Outline& source = face->glyph->outline;
    if (source.n_points == 0)
        return TSGlyphImage();

    // The outline in pixels, mapped in doubles from the font's units.
    std::lock_guard libraryLock(lib.lock);
    // Declared after the library's lock guard, so it is destroyed first and its arrays are freed
    // with the lock still held. The slot's own outline stays untouched.
    OwnedOutline mapped(lib.library, static_cast<FT_UInt>(source.n_points), source.n_contours);
    if (!mapped.made)
        return TSGlyphImage();
    const double unit = _impl->unitScale(request.emSize);
    const auto& m = request.matrix;
    for (int i = 0; i < source.n_points; ++i) {
        const double x = static_cast<double>(source.points[i].x) * unit;
        const double y = static_cast<double>(source.points[i].y) * unit;
        // Rounding happens once, after scaling and mapping, so small sizes do not lose precision
        // in between.
        mapped.outline.points[i].x = toFixed(m[0][0] * x + m[0][1] * y + request.tx);
        mapped.outline.points[i].y = toFixed(m[1][0] * x + m[1][1] * y + request.ty);
        mapped.outline.tags[i] = source.tags[i];
    }
    std::copy_n(source.contours, source.n_contours, mapped.outline.contours);
    // The source's flags, keeping the mark that this outline owns its arrays
    // (FT_Outline_Done frees them only then).
    mapped.outline.flags = source.flags | FT_OUTLINE_OWNER;
    // A mirroring map turns the contours round.
    if (m[0][0] * m[1][1] - m[0][1] * m[1][0] < 0.0)
        mapped.outline.flags ^= FT_OUTLINE_REVERSE_FILL;

    if (request.strokeWidth <= 0.0)
        return renderGrey(lib.library, mapped.outline, request.margin);

    // The stroke's radius in pixels follows the map's mean scale.
    const double scale = std::sqrt(std::abs(m[0][0] * m[1][1] - m[0][1] * m[1][0]));
    FT_Stroker stroker = nullptr;
    if (FT_Stroker_New(lib.library, &stroker) != 0)
        return TSGlyphImage();
    // Radius in 26.6, miter limit in 16.16. Joins sharper than the limit are bevelled.
    FT_Stroker_Set(stroker, toFixed(request.strokeWidth * 0.5 * scale), FT_STROKER_LINECAP_BUTT,
                   FT_STROKER_LINEJOIN_MITER_FIXED, static_cast<FT_Fixed>(std::lround(20.5 * 65536.0)));
    TSGlyphImage image;
    FT_UInt points = 0, contours = 0;
    // The false argument asks for closed contours, so the stroke runs around each one without end
    // caps.
    if (FT_Stroker_ParseOutline(stroker, &mapped.outline, false) == 0 &&
        FT_Stroker_GetCounts(stroker, &points, &contours) == 0) {
        OwnedOutline stroked(lib.library, points, static_cast<FT_Int>(contours));
        if (stroked.made) {
            // The allocation set the counts to full capacity, but the export appends after the
            // points already counted. Without the reset it would write past the arrays.
            stroked.outline.n_points = 0;
            stroked.outline.n_contours = 0;
            FT_Stroker_Export(stroker, &stroked.outline);
            image = renderGrey(lib.library, stroked.outline, request.margin);
        }
    }
    // Reached whether or not the steps above succeeded, so the stroker is released on every path
    // after its creation.
    FT_Stroker_Done(stroker);
    return image;
}
