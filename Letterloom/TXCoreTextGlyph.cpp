/*
 * Turns one glyph of a font into vector paths, metrics, bitmaps and textures. For shapes, init
 * builds the quadratic paths once under a lock and tessellates them. For images, a request is
 * hashed into a key, sized by TXGetGlyphBitmapInfo and drawn by TXDrawGlyphToBitmap, with metrics,
 * images and textures looked up under that key. Sizing may shrink the request's matrix in place,
 * so the key is taken before sizing and the matrix is copied after it. Colour faces go round the
 * image and texture caches.
 */
#include <Letterloom/TXCoreTextGlyph.h>

#include <Letterloom/TXCoreTextFont.h>
#include <Letterloom/TXGlyphRequest.h>
#include <Letterloom/TXGlyphTexture.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUtilities.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/Shapes/QVQuadraticPath.h>

#include <Vantrix/CubicToQuads.h>
#include <Vantrix/VxGlyphOutline.h>
#include <Vantrix/VxGlyphSource.h>
#include <Vantrix/VxOutline.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMutex.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/RSTexture.h>

#include <typeset/TSFontData.h>
#include <typeset/TSGlyphRaster.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Counts the glyph textures made by getTexture in the whole process; atomic because several
// threads may make them at once.
std::atomic<unsigned> gTextureUploads{0};

using V2f = KWVector2<float>;

V2f toFloat(const KWVector2<double>& p)
{
    return V2f(static_cast<float>(p.x), static_cast<float>(p.y));
}

V2f toFloat(const TSPoint& p)
{
    return V2f(static_cast<float>(p.x), static_cast<float>(p.y));
}

// The tolerance holds for each axis separately and absorbs the rounding of coordinates stored as
// float.
bool near(const V2f& p, double x, double y)
{
    return std::fabs(p.x - x) <= 1e-5 && std::fabs(p.y - y) <= 1e-5;
}

float cross(const V2f& a, const V2f& b)
{
    return a.x * b.y - a.y * b.x;
}

float dot(const V2f& a, const V2f& b)
{
    return a.x * b.x + a.y * b.y;
}

float length(const V2f& a)
{
    return std::sqrt(dot(a, a));
}

// The repairs of the outlines of the font whose ID is 0, by character: a
// segment matching a row's points takes the row's points. False when the
// segment is to be left out.
bool repairSegment(std::uint16_t character, QVQuadraticSegment& q)
{
    switch (character) {
    case 'U':
        if (near(q.start, 542, 741) && near(q.control, 543, 752) && near(q.end, 543, 550))
            q.control = V2f(541.0f, 730.0f);
        break;
    case 'E':
        if (near(q.start, 76.796875, 670) && near(q.control, 226.28125, 660) && near(q.end, 216.328125, 660)) {
            // Control and end change places, so the curve now runs on to x 226.28125 and does not
            // stop at 216.328125.
            q.control = V2f(216.328125f, 660.0f);
            q.end = V2f(226.28125f, 660.0f);
        }
        // This short segment covered the stretch from 216.328125 to 226.28125, which the exchanged
        // curve above already reaches, so it is left out.
        if (near(q.start, 216.328125, 660) && near(q.control, 226.28125, 660) && near(q.end, 226.28125, 660))
            return false;
        break;
    case 'j':
        if (near(q.start, 159, 234) && near(q.control, 160, 29) && near(q.end, 160, 43))
            q.control = V2f(160.0f, 43.0f);
        break;
    case 'L':
        if (near(q.start, 171, 291) && near(q.control, 171, 293) && near(q.end, 169, 252))
            q.control = V2f(171.0f, 289.0f);
        break;
    case 'v':
        if (near(q.start, 454, 355) && near(q.control, 465, 355) && near(q.end, 403, 330))
            q.control = V2f(454.0f, 355.0f);
        break;
    case 'B':
        // The same point is moved one unit right whether it starts or ends a segment, so the two
        // segments that share it still meet.
        if (near(q.start, 231.84375, 249))
            q.start = V2f(232.84375f, 249.0f);
        else if (near(q.end, 231.84375, 249))
            q.end = V2f(232.84375f, 249.0f);
        break;
    default: break;
    }
    return true;
}

// Must name the same characters as the cases of repairSegment: ctQuadraticCurveProc asks here
// first, so a case added only there would not be reached. Characters named here also skip the
// smoothing of joints.
bool isRepaired(std::uint16_t character)
{
    switch (character) {
    case 'U':
    case 'E':
    case 'j':
    case 'L':
    case 'v':
    case 'B': return true;
    default: return false;
    }
}

// Smooths the joint of a quadratic with the quadratic before it (J the
// joint, P the previous control point, C this one): a control point lying
// on the other's tangent leg near the joint becomes the joint.
void smoothJoint(QVQuadraticSegment& previous, QVQuadraticSegment& q)
{
    // These are copies on purpose: the branches below exchange points between the two segments and
    // must read the old positions.
    const V2f J = previous.end, P = previous.control, C = q.control;
    const V2f JP = J - P, CP = C - P;
    const float c1 = cross(JP, CP);
    const float d1 = dot(CP, JP);
    // C lies on the leg from P to J, within 10 units of J: the cross product is near zero and the
    // dot product falls between 0 and the leg's squared length. With P (0,0), J (8,0) and C (5,0)
    // the dot product is 40 of 64 and the distance 3, so the joint moves to (5,0) and (8,0)
    // becomes the next control point.
    if (c1 >= -0.0001f && c1 <= 0.0001f && d1 >= 0.0f && d1 <= dot(JP, JP) && length(J - C) < 10.0f) {
        previous.end = C;
        q.start = C;
        q.control = J;
        return;
    }
    const V2f CJ = C - J, PJ = P - J;
    const float c2 = cross(CJ, PJ);
    const float d2 = dot(CJ, PJ);
    // The mirrored case, with P on the leg from J to C. With J (0,0), P (3,0) and C (8,0) the dot
    // product is 24 of 64, so the previous segment gets control (0,0) and end (3,0), and the next
    // one starts at (3,0).
    if (c2 >= -0.0001f && c2 <= 0.0001f && d2 >= 0.0f && d2 <= dot(CJ, CJ) && length(P - J) < 10.0f) {
        previous.control = J;
        previous.end = P;
        q.start = P;
    }
}


// Rounds half up, as pixel positions of glyph images are rounded.
int rnd(double v)
{
    // The small extra term lets a value that arithmetic left just under a half still round up:
    // 2.49999995 gives 3. Halves go towards positive infinity, so -1.5 gives -1.
    const double r = std::floor(v + 0.5 + 1e-7);
    // Far outside any image: held at the ends of int (and 0 for NaN).
    if (!(r == r))
        return 0;
    // The clamp comes before the cast because converting a double outside the range of int is
    // undefined behaviour.
    return static_cast<int>(std::clamp(r, -2147483648.0, 2147483647.0));
}

struct FontNameLess {
    bool operator()(const KWString& a, const KWString& b) const { return a.compare(b) < 0; }
};

// The faces glyph images are drawn from, by font name, for the whole
// process: made once per name and never dropped.
std::map<KWString, std::shared_ptr<TSFontData>, FontNameLess>& sFontMap()
{
    // The map is allocated and not deleted, so a thread still drawing while the process exits does
    // not meet a destroyed map. The mutex below is kept the same way.
    static auto* map = new std::map<KWString, std::shared_ptr<TSFontData>, FontNameLess>;
    return *map;
}

KWMutex& sFontMapMutex()
{
    static auto* mutex = new KWMutex;
    return *mutex;
}

std::shared_ptr<TSFontData> drawingFontNamed(const KWString& name)
{
    // The lock is held over the lookup and the load, so two threads asking for the same new name
    // cannot both load it.
    std::lock_guard lock(sFontMapMutex());
    auto& map = sFontMap();
    const auto found = map.find(name);
    if (found != map.end())
        return found->second;
    std::shared_ptr<TSFontData> data = TXCoreTextFont::fontDataForName(name);
    // A name without data is not stored, so the next request for it searches again.
    if (data)
        map.emplace(name, data);
    return data;
}

} // namespace

// A font of another class makes the cast give null, which is why the methods here test font before
// using it.
TXCoreTextGlyph::TXCoreTextGlyph(std::uint16_t glyphID_, std::uint16_t character_, TXFont* font_)
    : glyphID(glyphID_), character(character_), font(dynamic_cast<TXCoreTextFont*>(font_))
{
    // Only a scalable face without colour is marked as an outline shape; a bitmap or colour face
    // has outlineShape set to false.
    if (font)
        if (const std::shared_ptr<TSFontData>& data = font->getFontData())
            outlineShape = data->isScalable() && !data->hasColor();
}

TXCoreTextGlyph::~TXCoreTextGlyph() = default;

QVVectorShape::Paths::iterator TXCoreTextGlyph::begin()
{
    return QVVectorShape::begin();
}

std::string TXCoreTextGlyph::describe() const
{
    // Only the low byte of the character is kept, so U+0141 prints as "A"; the text serves the
    // error messages below.
    std::string text(1, static_cast<char>(character & 0xFF));
    text += " (";
    if (font)
        text += font->getFontName().toUTF8();
    text += ")";
    return text;
}

// Runs from init with _outlineMutex held and only while there are no paths. Without face data it
// leaves the glyph with no paths but still valid.
void TXCoreTextGlyph::buildOutline()
{
    // The conditional produces a temporary, so this reference binds to a copy of the shared
    // pointer, which keeps the face's data alive until the method returns.
    const std::shared_ptr<TSFontData>& data = font ? font->getFontData() : nullptr;
    if (!data)
        return;
    try {
        // The outline objects go at the end of the block, thrown or not.
        const VxFontGlyphSource pathFont(data, TXFontGetPathFontSize());
        VxOutline outline;
        const VxGlyphOutline glyphOutline(&outline, pathFont, glyphID, true, false, 0);
        for (int i = 0; i < glyphOutline.paths.count(); ++i) {
            const VxGlyphOutline::Path& path = glyphOutline.paths[i];
            // The path is added before its points are looked at, so a contour without points still
            // takes its place as an empty path.
            auto* quadratic = new QVQuadraticPath();
            addPath(quadratic);
            if (path.points.count() == 0)
                continue;
            const KWVector2<double> first = path.points[0];
            const KWVector2<double> last = path.points[path.points.count() - 1];
            // Neighbouring segments share a point, so j moves by two for a quadratic and by one
            // for a line. A line followed by a quadratic uses points 0 and 1, then 1, 2 and 3:
            // four points in all.
            int j = 0;
            for (int k = 0; k < path.prims.count(); ++k) {
                switch (path.prims[k]) {
                case VxGlyphOutline::Path::kQuad:
                    quadratic->append(QVQuadraticSegment::quadratic(
                        toFloat(path.points[j]), toFloat(path.points[j + 1]), toFloat(path.points[j + 2])));
                    j += 2;
                    break;
                case VxGlyphOutline::Path::kLine:
                    quadratic->append(QVQuadraticSegment::line(toFloat(path.points[j]), toFloat(path.points[j + 1])));
                    j += 1;
                    break;
                default: break;
                }
            }
            // An open contour is closed with a line. The exact comparison avoids a zero-length
            // segment when the last point already equals the first.
            if (first.x != last.x || first.y != last.y)
                quadratic->append(QVQuadraticSegment::line(toFloat(last), toFloat(first)));
        }
    } catch (const std::exception&) {
        std::fprintf(stderr, "VxGlyphOutline path generation threw an exception; glyph path invalid: %s\n",
                     describe().c_str());
        // Paths added before the exception stay in the shape; this flag is what keeps init from
        // tessellating them.
        pathValid.store(false);
    }
}

void TXCoreTextGlyph::init(unsigned int)
{
    // The quick way out for a glyph that is ready. The acquire load pairs with the release store
    // at the end, so a thread that sees true also sees the finished paths.
    if (_initialized.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(_outlineMutex);
    // Another thread may have finished while this one waited for the lock; the mutex already
    // orders the memory, so a relaxed load is enough.
    if (_initialized.load(std::memory_order_relaxed))
        return;
    // Paths that getGlyphPaths made earlier are kept and tessellated as they are.
    if (paths().empty())
        buildOutline();
    if (font && font->getFontID() == 0 && character == 'K')
        epsilon = 0.005;
    if (pathValid.load()) {
        try {
            tesselate();
        } catch (const std::exception&) {
            std::fprintf(stderr, "tesselation an exception; glyph path invalid: %s\n", describe().c_str());
            pathValid.store(false);
        }
    }
    // Set after a failure too, so a glyph that threw is not built again on each call; pathValid
    // tells the two outcomes apart.
    _initialized.store(true, std::memory_order_release);
}

void TXCoreTextGlyph::ctQuadraticNewPathProc() { addPath(new QVQuadraticPath()); }

// Called from getGlyphPaths with the lock held. A line that comes before any move has no path to
// go into and is dropped.
void TXCoreTextGlyph::ctQuadraticLineProc(const V2f& from, const V2f& to)
{
    // A zero-length line is never stored.
    if (paths().empty() || (from.x == to.x && from.y == to.y))
        return;
    paths().back()->append(QVQuadraticSegment::line(from, to));
}

void TXCoreTextGlyph::ctQuadraticCurveProc(const V2f& start, const V2f& control, const V2f& end)
{
    if (paths().empty())
        return;
    QVQuadraticPath& path = *paths().back();
    QVQuadraticSegment q = QVQuadraticSegment::quadratic(start, control, end);
    // The repaired characters of the font with ID 0 have their points corrected and are not
    // smoothed. All other glyphs are smoothed, but only where the segment before in the same path
    // is a quadratic.
    if (font && font->getFontID() == 0 && isRepaired(character)) {
        if (!repairSegment(character, q))
            return;
    } else if (!path.empty() && path.segments().back()->kind == QVQuadraticSegment::kQuadratic) {
        // Changes the stored previous segment as well as the new one, so it has to run before q is
        // appended. The joint between a path's last and first segment is not treated.
        smoothJoint(*path.segments().back(), q);
    }
    path.append(q);
}

// Another way to fill the paths, walking the font's own outline elements with a pen. It does
// nothing if paths exist, and it does not tessellate; a later init does that.
void TXCoreTextGlyph::getGlyphPaths(unsigned int)
{
    std::lock_guard lock(_outlineMutex);
    if (!paths().empty() || !font)
        return;
    const TSGlyphOutline outline = font->getGlyphOutline(glyphID);
    // The pen of this walk, its own: glyphs of other threads walk theirs.
    V2f lastPoint(0.0f, 0.0f), firstPoint(0.0f, 0.0f);
    std::vector<QuadBezier> quads;
    for (const TSPathElement& e : outline.elements) {
        switch (e.kind) {
        case TSPathElementKind::kMoveTo:
            ctQuadraticNewPathProc();
            // The start of the contour is remembered so that a close element can draw back to it.
            lastPoint = firstPoint = toFloat(e.points[0]);
            break;
        case TSPathElementKind::kLineTo: {
            const V2f to = toFloat(e.points[0]);
            ctQuadraticLineProc(lastPoint, to);
            lastPoint = to;
            break;
        }
        case TSPathElementKind::kQuadTo: {
            const V2f end = toFloat(e.points[1]);
            ctQuadraticCurveProc(lastPoint, toFloat(e.points[0]), end);
            lastPoint = end;
            break;
        }
        case TSPathElementKind::kCubicTo: {
            const V2f end = toFloat(e.points[2]);
            // The cubic's ends are taken from the float pen positions, so the quadratics start and
            // finish where the neighbouring segments do.
            const KWVector2<double> p0(lastPoint.x, lastPoint.y);
            const KWVector2<double> p1(e.points[0].x, e.points[0].y), p2(e.points[1].x, e.points[1].y);
            const KWVector2<double> p3(end.x, end.y);
            // Only a result of 2 means quads holds curves to use. The vector is declared outside
            // the loop so that its storage can serve the next cubic.
            if (ConvertCubicToQuads(p0, p1, p2, p3, quads) == 2)
                for (const QuadBezier& q : quads)
                    ctQuadraticCurveProc(toFloat(q.c[0]), toFloat(q.c[1]), toFloat(q.c[2]));
            else
                // A straight (or degenerate) cubic is the line to its end:
                // leaving it out would break the path there.
                ctQuadraticLineProc(lastPoint, end);
            lastPoint = end;
            break;
        }
        case TSPathElementKind::kClose:
            if (lastPoint.x != firstPoint.x || lastPoint.y != firstPoint.y)
                ctQuadraticLineProc(lastPoint, firstPoint);
            // The pen returns to the start of the contour even when no closing line was needed, so
            // an element that follows without a move continues from there.
            lastPoint = firstPoint;
            break;
        }
    }
}

// Everything that changes the image has to be written here, or two different images would share a
// key. The matrix is read as it stands now, so callers take the key before sizing can shrink it.
KWHash128 TXCoreTextGlyph::getCacheHashKey(const TXGlyphRequest& request) const
{
    KWHashWriteStream stream;
    stream.reset();
    stream.writeValue(glyphID);
    stream.writeValue(font ? font->getFontID() : std::uint32_t(0));
    stream.writeValue(request.faceID);
    stream.writeValue(request.size);
    stream.writeValue(request.outline);
    stream.writeValue(request.outlineWidth);
    stream.writeValue(request.pad);
    // A request without a matrix is hashed as the identity, so it shares its key with one that
    // passes an identity matrix.
    const KWMatrix33Tmpl<double> identity;
    const KWMatrix33Tmpl<double>& m = request.transform ? *request.transform : identity;
    // These six terms are the ones that measuring and drawing read; the bottom row of the matrix
    // plays no part.
    for (const double v : {m(0, 0), m(0, 1), m(1, 0), m(1, 1), m(0, 2), m(1, 2)})
        stream.writeValue(v);
    // One alpha byte a pixel and four channels in a colour space are
    // different images: a reader of one must never get the other.
    stream.writeValue(request.rgba);
    stream.writeValue(request.colorSpace.isNull() ? KWHash128() : request.colorSpace.getMD5());
    stream.close();
    return stream.getHash();
}

TXTextureGlyphRep* TXCoreTextGlyph::makeTextureGlyphRep(const TXGlyphRequest& request) const
{
    // Metrics are the rasteriser's sizing alone, always with the margin; a
    // scale too large for a texture is reduced in the request's matrix, and
    // the rep keeps the reduced one.
    KWRect<double> bounds;
    double pivotX = 0.0;
    // The null pixel pointer makes this a measuring call: bounds and pivotX are filled, nothing is
    // drawn, and the false it returns carries no news here.
    TXDrawGlyphToBitmap(this, font, font ? font->getFontID() : 0, request.size, request.outline,
                        request.outlineWidth, KWColorSpaceHandle(), nullptr, bounds, pivotX, request.transform, false,
                        true);
    // Comes after the measuring, because makeRep copies the matrix that the sizing may just have
    // reduced.
    return makeRep(request, bounds, pivotX);
}

TXTextureGlyphRep* TXCoreTextGlyph::makeRep(const TXGlyphRequest& request, const KWRect<double>& bounds,
                                            double pivotX) const
{
    auto* rep = new TXTextureGlyphRep;
    rep->bounds = bounds;
    rep->pivotX = pivotX;
    rep->pivotY = 0.0;
    rep->size = request.size;
    rep->outline = request.outline;
    rep->outlineWidth = request.outlineWidth;
    rep->faceID = request.faceID;
    if (request.transform)
        rep->transform = *request.transform;
    return rep;
}

std::shared_ptr<const TXTextureGlyphRep> TXCoreTextGlyph::getGlyphRep(const TXGlyphRequest& request)
{
    const KWHash128 key = getCacheHashKey(request);
    std::shared_ptr<const TXTextureGlyphRep> rep = getCachedMetrics(key);
    if (rep) {
        // On a hit no sizing runs, so the reduced matrix is handed back from the stored rep, and
        // only if the request asks for it. On a miss the sizing has already changed the caller's
        // matrix in place.
        if (request.transform && request.returnTransform)
            *request.transform = rep->transform;
        return rep;
    }
    cacheMetrics(key, makeTextureGlyphRep(request));
    // Read back from the cache so that callers share one stored rep.
    rep = getCachedMetrics(key);
    if (!rep) // trimmed away by another thread at once: answer a fresh one
        rep.reset(makeTextureGlyphRep(request));
    return rep;
}

void TXCoreTextGlyph::getBounds(KWRect<double>* out, const TXGlyphRequest& request)
{
    if (out)
        *out = getGlyphRep(request)->bounds;
}

void TXCoreTextGlyph::getPivot(double* x, double* y, const TXGlyphRequest& request)
{
    const std::shared_ptr<const TXTextureGlyphRep> rep = getGlyphRep(request);
    if (x)
        *x = rep->pivotX;
    if (y)
        *y = rep->pivotY;
}

double TXCoreTextGlyph::getAdvanceWidth(const TXGlyphRequest& request)
{
    // This is the width of the padded image box, not the font's advance: a glyph 10 wide starting
    // at x 0, without an outline, gives 10 + 2 × 2 = 14.
    return getGlyphRep(request)->bounds.width;
}

KWMatrix33Tmpl<double> TXCoreTextGlyph::getTransform(const TXGlyphRequest& request)
{
    return getGlyphRep(request)->transform;
}

std::pair<double, double> TXCoreTextGlyph::getStratifiedTextureScale(const TXGlyphRequest& request)
{
    if (!request.transform)
        return {1.0, 1.0};
    return {(*request.transform)(0, 0), (*request.transform)(1, 1)};
}

TXCGRenderParams TXCoreTextGlyph::getBitmapRenderParams(const TXGlyphRequest& request, KWRect<double>* rect)
{
    TXCGRenderParams out;
    // Must come before the matrix is copied below, since it may reduce that matrix and the drawing
    // has to use the values the rectangle was measured with.
    TXGetGlyphBitmapInfo(this, font, request.size, request.outline, request.outlineWidth, out.bitmapRect, out.pivotX,
                         request.transform, out.metrics, out.margin, out.glyph, request.pad);
    out.request = request;
    out.fontID = font ? font->getFontID() : 0;
    out.size = request.size;
    out.outline = request.outline;
    out.lineWidth = request.outlineWidth;
    if (request.transform)
        out.transform = *request.transform;
    out.rgba = request.rgba;
    if (font)
        out.fontName = font->getFontName();
    if (rect)
        *rect = out.bitmapRect;
    return out;
}

std::shared_ptr<KWBitmap> TXCoreTextGlyph::getBitmap(KWRect<double>* rect, const TXGlyphRequest& request,
                                                     bool useMetricsCache, bool useImageCache)
{
    // Taken before the sizing on the next lines, which may alter the matrix that goes into the
    // key.
    const KWHash128 key = getCacheHashKey(request);
    KWRect<double> bounds;
    const TXCGRenderParams drawing = getBitmapRenderParams(request, &bounds);
    if (rect)
        *rect = bounds;
    const std::shared_ptr<TSFontData>& data = font ? font->getFontData() : nullptr;
    // Glyph images live in the render cache under their request's key (a
    // colour strike's image has a box of its own and is drawn each time).
    QVCacheManager* cache = useImageCache && data && !data->hasColor() ? QVCacheManager::Instance() : nullptr;
    if (cache)
        if (std::shared_ptr<KWBitmap> hit = cache->getImageForKey(key))
            if (hit->getWidth() == static_cast<int>(bounds.width) && hit->getHeight() == static_cast<int>(bounds.height))
                return hit;
    // An empty box has no image. With the margin on, even a glyph with an empty outline measures 4
    // by 4, so a colour strike still gets past this test.
    if (!data || static_cast<int>(bounds.width) <= 0 || static_cast<int>(bounds.height) <= 0)
        return nullptr;
    void* pixels = nullptr;
    KWRect<double> strike = bounds;
    // Because pixels is null, the drawing allocates the buffer with malloc, and every way out from
    // here on has to free it.
    const bool drew = TXDrawGlyphToBitmap(drawing, request.colorSpace, &pixels, &strike);
    if (!pixels)
        return nullptr;
    // A buffer without a drawing means the glyph has no visible pixels, as with a space; the
    // answer is then null, not a blank bitmap.
    if (!drew) {
        std::free(pixels);
        return nullptr;
    }
    if (strike != bounds) {
        // A colour glyph's bitmap has its own box (its outline box may be
        // empty): the image is the strike's pixels where they land.
        bounds = strike;
        if (rect)
            *rect = bounds;
    }
    const int width = static_cast<int>(bounds.width), height = static_cast<int>(bounds.height);
    const auto order = request.rgba ? KWPixelFormat::kRGBA8 : KWPixelFormat::kGray8;
    const KWColorSpaceHandle space =
        request.colorSpace.isNull() ? (request.rgba ? KWColorSpaceCache::sRGB() : KWColorSpaceCache::linearGray())
                                    : request.colorSpace;
    std::shared_ptr<KWBitmap> bitmap = KWCreateBitmap(width, height, order, space, true);
    auto* out = static_cast<std::uint8_t*>(bitmap->getData());
    const std::size_t stride = bitmap->getBytesPerRow();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * (request.rgba ? 4 : 1);
    // Copied row by row because the bitmap's stride may be longer than the tightly packed rows of
    // the drawing.
    for (int row = 0; row < height; ++row)
        std::memcpy(out + static_cast<std::size_t>(row) * stride,
                    static_cast<const std::uint8_t*>(pixels) + static_cast<std::size_t>(row) * rowBytes, rowBytes);
    std::free(pixels);
    if (cache)
        cache->addImage(bitmap, key, 100.0, kCMTimeZero);
    // The drawing's sizing is the metrics of its key when it had the margin
    // the metrics always have (an unpadded image is smaller than they are).
    if (useMetricsCache && request.pad && bounds == drawing.bitmapRect && !getCachedMetrics(key))
        cacheMetrics(key, makeRep(request, bounds, drawing.pivotX));
    return bitmap;
}

NBRef<NBBitmap> TXCoreTextGlyph::getNBBitmap(const TXGlyphRequest& request, KWRect<double>* rect)
{
    KWRect<double> bounds;
    const TXCGRenderParams drawing = getBitmapRenderParams(request, &bounds);
    if (rect)
        *rect = bounds;
    // Only the negative rectangle of a size that cannot be measured is turned away here.
    if (bounds.width < 0.0 || bounds.height < 0.0)
        return NBRef<NBBitmap>();
    // The bitmap's rows are the rasteriser's: four bytes a pixel for rgba,
    // one coverage byte otherwise.
    const int width = static_cast<int>(bounds.width), height = static_cast<int>(bounds.height);
    NBRef<NBBitmap> bitmap = NBMakeRef<NBBitmap>(NBRectMake4i(0, 0, width, height),
                                                 request.rgba ? kNBFormatRGBA8 : kNBFormatGray8);
    void* pixels = bitmap->GetData();
    // The bitmap's own memory is passed, so nothing is allocated and the drawing assumes rows of
    // exactly width times channels bytes. No strike rectangle is passed, so a colour image is
    // clipped to the measured box. A glyph without pixels leaves the bitmap cleared.
    TXDrawGlyphToBitmap(drawing, request.colorSpace, &pixels);
    return bitmap;
}

unsigned TXCoreTextGlyph::textureUploads()
{
    return gTextureUploads.load();
}

std::shared_ptr<RSTexture> TXCoreTextGlyph::getTexture(KWRect<double>* rect, const TXGlyphRequest& request, bool& flag,
                                                       KWMatrix44Tmpl<double>&, int virtualScreen, bool rgba, void*)
{
    flag = false;
    // Without a current graphics context no texture is looked up or made.
    if (!Rasterine::currentContext())
        return nullptr;
    // The kind of pixels is the caller's; it names the texture with the rest
    // of the request. A texture always has the 2-pixel margin, whatever
    // margin the request asks for (its sampler reads a clear rim around the
    // glyph), so requests that differ only in their margin share it.
    TXGlyphRequest drawn(request);
    drawn.rgba = rgba;
    drawn.pad = true;
    // Taken after rgba and pad are set, so the key describes what is drawn and not what the
    // request first said.
    const KWHash128 key = getCacheHashKey(drawn);
    const std::shared_ptr<TSFontData>& data = font ? font->getFontData() : nullptr;
    QVCacheManager* cache = data && !data->hasColor() ? QVCacheManager::Instance() : nullptr;
    if (cache)
        if (std::shared_ptr<RSTexture> hit = cache->getTextureForKey(virtualScreen, key, nullptr)) {
            KWRect<double> bounds;
            // Measured again even on a hit: the caller needs the rectangle, and a texture of
            // another size must not be used with it.
            getBitmapRenderParams(drawn, &bounds);
            if (hit->getWidth() == static_cast<int>(bounds.width) &&
                hit->getHeight() == static_cast<int>(bounds.height)) {
                if (rect)
                    *rect = bounds;
                return hit;
            }
        }
    // The bitmap is the texture's backing: it stays with the texture, not
    // in the image cache as well.
    std::shared_ptr<KWBitmap> bitmap = getBitmap(rect, drawn, true, false);
    std::shared_ptr<RSTexture> texture = TXMakeGlyphTexture(bitmap);
    if (!texture)
        return nullptr;
    // The glyph's texels are coverage, not premultiplied colour.
    texture->setPremultiplied(false);
    ++gTextureUploads;
    // Other threads' contexts share the texture: the upload must reach it
    // before they draw from it.
    Rasterine::GL().flush();
    // Colour faces have no cache here, so each call for one of their glyphs makes and uploads a
    // new texture.
    if (cache)
        cache->addTexture(texture, virtualScreen, key, 1.0, false);
    return texture;
}

// Works out the pixel box, pivot, margin and glyph number that the drawing relies on. The
// transform is both input and output: if the box is larger than a texture may be, its diagonal is
// reduced for the caller too.
void TXGetGlyphBitmapInfo(const TXGlyph* glyph, const TXCoreTextFont* font, double size, bool outline,
                          double outlineWidth, KWRect<double>& rect, double& pivotX, KWMatrix33Tmpl<double>* transform,
                          TXGlyphMetrics& metrics, double& margin, unsigned short& glyph16, bool pad)
{
    margin = pad ? 2.0 : 0.0;
    const auto* coreTextGlyph = dynamic_cast<const TXCoreTextGlyph*>(glyph);
    const double limit = QVGetMaxTextureSize(8);
    for (;;) {
        glyph16 = coreTextGlyph ? coreTextGlyph->getGlyphID() : 0;
        metrics = font ? font->getMetricsForGlyph(glyph16, size, transform) : TXGlyphMetrics();
        const double mx = metrics.boundsX, my = metrics.boundsY;
        const double mw = metrics.boundsWidth, mh = metrics.boundsHeight;
        // Checked before anything is rounded. The negative size set here is what getBitmap,
        // getNBBitmap and the drawing recognise as no image.
        if (!std::isfinite(size) || !std::isfinite(mx) || !std::isfinite(my) || !std::isfinite(mw) ||
            !std::isfinite(mh)) {
            // A size that cannot be measured has no image: a rectangle of
            // negative size, which nothing draws into.
            rect = KWRect<double>(0, 0, -1, -1);
            pivotX = 0.0;
            return;
        }
        // Adding |mx| makes the box take in the origin as well as the glyph. With mx -1.3, mw 10.2
        // and margin 2 the width is ceil(15.5) = 16 and x is -1 - 2 = -3; with mx 1.3 the width is
        // again 16, but x is -2.
        rect.width = std::ceil(std::fabs(mx) + mw + 2.0 * margin);
        rect.height = std::ceil(mh + 2.0 * margin);
        rect.x = (mx < 0.0 ? rnd(mx) : 0) - margin;
        rect.y = rnd(my) - margin;
        // The horizontal middle of the glyph, counted from its left edge when mx is negative and
        // from the origin otherwise: for mw 10, mx -3 gives 5 and mx 3 gives 8.
        pivotX = mx < 0.0 ? mw / 2.0 : mw / 2.0 + mx;
        if (outline) {
            // The stroke widens the box on both sides by its width times the scale: an outline
            // width of 1.5 at scale 2 adds 6 to the width and moves x by -3.
            const double sx = transform ? (*transform)(0, 0) : 1.0;
            const double sy = transform ? (*transform)(1, 1) : 1.0;
            rect.width = std::ceil(rect.width + 2.0 * outlineWidth * sx);
            rect.height = std::ceil(rect.height + 2.0 * outlineWidth * sy);
            rect.x += rnd(-outlineWidth * sx);
            rect.y += rnd(-outlineWidth * sy);
        }
        // Without a matrix there is nothing to reduce, and the clamp at the end deals with the
        // size. Otherwise each pass scales the diagonal by 0.9 and measures again: under a limit
        // of 8192, a box about 10000 wide goes to roughly 9000 and then 8100.
        if (!transform || (rect.width <= limit && rect.height <= limit))
            break;
        // The image passes the largest texture: the glyph is drawn smaller
        // (never below a scale of a millionth, where nothing is left to fit).
        if (std::fabs((*transform)(0, 0)) <= 1e-6 && std::fabs((*transform)(1, 1)) <= 1e-6)
            break;
        (*transform)(0, 0) *= 0.9;
        (*transform)(1, 1) *= 0.9;
    }
    static const KWString objectName = QVLocalizedString("Text Name");
    QVClampBoundsToMaxTextureSize(objectName, &rect, 8);
}

// If *pixels is null, a buffer is allocated with malloc and the caller frees it with free;
// otherwise *pixels must have room for width × height × channels bytes. A return of false can
// still leave a cleared buffer behind, so callers have to look at the pointer as well as the
// result.
bool TXDrawGlyphToBitmap(const TXCGRenderParams& params, const KWColorSpaceHandle& space, void** pixels,
                         KWRect<double>* strikeRect)
{
    (void)space; // white coverage reads the same in any space; the caller's bitmap takes it
    if (!pixels)
        return false;
    if (params.bitmapRect.width < 0.0 || params.bitmapRect.height < 0.0) {
        *pixels = nullptr;
        return false;
    }
    // Noted now, because *pixels is overwritten further down and could no longer tell whose buffer
    // it is.
    const bool ours = *pixels == nullptr;
    KWRect<double> box = params.bitmapRect;
    // The face is found by name in the process-wide map, so the drawing works from the parameters
    // alone and needs no font object.
    const std::shared_ptr<TSFontData> data = drawingFontNamed(params.fontName);
    TSGlyphImage image;
    if (data) {
        TSRasterRequest raster;
        raster.emSize = params.size;
        raster.matrix[0][0] = params.transform(0, 0);
        raster.matrix[0][1] = params.transform(0, 1);
        raster.matrix[1][0] = params.transform(1, 0);
        raster.matrix[1][1] = params.transform(1, 1);
        // The transform's translation places the glyph within its first
        // pixel (the image rectangle was sized with it).
        raster.tx = params.transform(0, 2);
        raster.ty = params.transform(1, 2);
        raster.strokeWidth = params.outline ? std::max(params.lineWidth, 0.0) : 0.0;
        raster.margin = static_cast<int>(params.margin);
        image = data->rasterize(params.glyph, raster);
    }
    // The box may follow the colour strike only when the buffer is allocated here; a caller's
    // buffer was sized for bitmapRect and would be overrun by a larger strike.
    if (image.color && ours && strikeRect) {
        box = KWRect<double>(image.x, image.y, image.width, image.height);
        *strikeRect = box;
    }
    const int width = static_cast<int>(box.width), height = static_cast<int>(box.height);
    const int channels = params.rgba ? 4 : 1;
    const std::size_t rowBytes = static_cast<std::size_t>(width > 0 ? width : 0) * static_cast<std::size_t>(channels);
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(height > 0 ? height : 0);
    if (bytes == 0) {
        // No bitmap can be made over an empty rectangle.
        if (ours)
            *pixels = nullptr;
        return false;
    }
    auto* out = static_cast<std::uint8_t*>(ours ? std::malloc(bytes) : *pixels);
    if (!out)
        return false;
    *pixels = out;
    // Cleared first, since only pixels that the glyph image covers are written below; the margin
    // stays transparent.
    std::memset(out, 0, bytes);
    if (image.empty())
        return false;
    const int x0 = static_cast<int>(box.x), y0 = static_cast<int>(box.y);
    for (int row = 0; row < image.height; ++row) {
        const int py = image.y + row; // pixel row, y up
        // The image's rows count upwards and the bitmap's downwards. With y0 -4 and height 12,
        // pixel row 7 lands in bitmap row 0 and pixel row -4 in row 11.
        const int dy = (y0 + height - 1) - py; // bitmap row, top first
        if (dy < 0 || dy >= height)
            continue;
        for (int col = 0; col < image.width; ++col) {
            // Columns outside the box are skipped, as rows are above, so an image larger than the
            // box is cut off and not written past the buffer.
            const int dx = image.x + col - x0;
            if (dx < 0 || dx >= width)
                continue;
            const std::uint8_t* in =
                image.pixels.data() + (static_cast<std::size_t>(row) * image.width + col) * image.bytesPerPixel();
            std::uint8_t* to = out + static_cast<std::size_t>(dy) * rowBytes + static_cast<std::size_t>(dx) * channels;
            if (channels == 1) {
                // A one-channel bitmap holds coverage only, so a colour pixel gives its fourth
                // byte and drops the other three.
                to[0] = image.color ? in[3] : in[0];
            } else if (image.color) {
                std::copy(in, in + 4, to);
            } else {
                // Coverage as white, premultiplied.
                to[0] = to[1] = to[2] = to[3] = in[0];
            }
        }
    }
    return true;
}

bool TXDrawGlyphToBitmap(const TXGlyph* glyph, const TXCoreTextFont* font, unsigned int fontID, double size,
                         bool outline, double outlineWidth, const KWColorSpaceHandle& space, void** pixels,
                         KWRect<double>& rect, double& pivotX, KWMatrix33Tmpl<double>* transform, bool rgba, bool pad)
{
    TXGlyphMetrics metrics;
    double margin = 0.0;
    unsigned short glyph16 = 0;
    TXGetGlyphBitmapInfo(glyph, font, size, outline, outlineWidth, rect, pivotX, transform, metrics, margin, glyph16,
                         pad);
    // Callers that only measure stop here, with rect, pivotX and the possibly reduced transform
    // already filled in.
    if (!pixels)
        return false;
    TXCGRenderParams params;
    params.request.pad = true;
    params.fontID = fontID;
    params.size = size;
    params.outline = outline;
    params.lineWidth = outlineWidth;
    params.bitmapRect = rect;
    params.pivotX = pivotX;
    params.margin = margin;
    params.glyph = glyph16;
    // Copied after the sizing, so the drawing uses the same reduced matrix that rect was measured
    // with.
    if (transform)
        params.transform = *transform;
    params.metrics = metrics;
    params.rgba = rgba;
    if (font)
        params.fontName = font->getFontName();
    return TXDrawGlyphToBitmap(params, space, pixels);
}
