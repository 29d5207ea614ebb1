/*
 * Turns glyphs into extruded meshes through two shared caches. Text is laid out into glyphs and
 * pen positions; each glyph asks the mesh cache, and a miss there asks the skeleton cache, which
 * does not depend on size or profile. Outlines, skeletons and meshes are all made at 72 points,
 * and the requested size is applied last, as a transform. A glyph that fails yields an empty mesh
 * and is left out, so the rest of the text still appears.
 */
#include <Vantrix/VxTextExtrusion.h>

#include <Vantrix/VxGlyphOutline.h>
#include <Vantrix/VxGlyphSource.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxSceneIterator.h>
#include <Vantrix/VxSkeletonBisector.h>
#include <Vantrix/VxStraightExtrusion.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <typeset/TSAttributedString.h>
#include <typeset/TSTypesetter.h>

#include <algorithm>
#include <cmath>
#include <optional>

// --- Keys ----------------------------------------------------------------------------

namespace {

int compareFontNames(const KWString& a, const KWString& b)
{
    const int c = a.utf16().compare(b.utf16());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

int compare(const VxSkeletonKey& a, const VxSkeletonKey& b)
{
    // The integer fields are compared first, so the strings are looked at only when both match.
    if (a.glyph != b.glyph)
        return a.glyph < b.glyph ? -1 : 1;
    if (a.cornerStyle != b.cornerStyle)
        return a.cornerStyle < b.cornerStyle ? -1 : 1;
    return compareFontNames(a.fontName, b.fontName);
}

int compare(const VxTextMeshKey& a, const VxTextMeshKey& b)
{
    if (a.glyph != b.glyph)
        return a.glyph < b.glyph ? -1 : 1;
    if (a.size < b.size)
        return -1;
    if (b.size < a.size)
        return 1;
    if (const int c = compareFontNames(a.fontName, b.fontName))
        return c;
    // Null parameters rank as default ones. This agrees with owned(), which turns null into a
    // default copy, so a stored key still equals the key it was copied from.
    static const VxExtrusionParameters none;
    return compare(a.parameters ? *a.parameters : none, b.parameters ? *b.parameters : none);
}

VxTextMeshKey VxTextMeshKey::owned() const
{
    // The plain copy may still point at the caller's parameters, which can be gone after the call;
    // replacing the pointer lets the key outlive them.
    VxTextMeshKey copy = *this;
    copy.parameters = parameters ? std::make_shared<const VxExtrusionParameters>(*parameters)
                                 : std::make_shared<const VxExtrusionParameters>();
    return copy;
}

VxSkeletonValue::~VxSkeletonValue()
{
    // The outline is reachable only through the shoe set, so it is read first. The set goes before
    // the outline it was built on.
    VxOutline* outline = shoeSet ? shoeSet->outline : nullptr;
    delete shoeSet;
    delete outline;
}

// --- Caches --------------------------------------------------------------------------

TextMeshCache::TextMeshCache() : KWSingleton(99) {}
TextMeshCache::~TextMeshCache() = default;

TextMeshCache& TextMeshCache::instance()
{
    static TextMeshCache* const cache = new TextMeshCache();
    return *cache;
}

VxSkeletonCache& vxSkeletonCache()
{
    static VxSkeletonCache cache;
    return cache;
}

VxTextExtrusionHooks& vxTextExtrusionHooksForTesting()
{
    static VxTextExtrusionHooks hooks;
    return hooks;
}

// --- Skeletons -----------------------------------------------------------------------

namespace {

std::unique_ptr<VxGlyphSource> extrusionGlyphSource(const KWString& fontName)
{
    const VxTextExtrusionHooks& hooks = vxTextExtrusionHooksForTesting();
    // A hook that returns null falls through to the installed font.
    if (hooks.glyphSource)
        if (std::unique_ptr<VxGlyphSource> s = hooks.glyphSource(fontName))
            return s;
    std::shared_ptr<TSFontData> data = TSTypesetter::glyphFontData(fontName);
    if (!data)
        throw KWException("no font named " + fontName.toUTF8());
    return std::make_unique<VxFontGlyphSource>(std::move(data), 72.0);
}

PathComplexity getPathComplexity(const TSGlyphOutline& path)
{
    PathComplexity c;
    for (const TSPathElement& e : path.elements) {
        // Only close elements count as contours, so a path that is never closed adds nothing to
        // closedContours and gives no skeleton.
        if (e.kind == TSPathElementKind::kClose)
            ++c.closedContours;
        else
            ++c.otherElements;
    }
    return c;
}

void skeletonAttemptHook(int phase, int attempt)
{
    const VxTextExtrusionHooks& hooks = vxTextExtrusionHooksForTesting();
    if (hooks.skeletonAttempt)
        hooks.skeletonAttempt(phase, attempt);
}

} // namespace

VxShoeSet* vxMakeSkeletonForGlyph(const KWString& fontName, std::uint16_t glyph, VxCornerStyle style)
{
    const std::unique_ptr<VxGlyphSource> font = extrusionGlyphSource(fontName);
    const PathComplexity complexity = getPathComplexity(font->glyphPath(glyph));
    const int closed = complexity.closedContours;
    if (closed == 0)
        return nullptr;

    // The contour count sets the effort: up to 32 contours get four tries here, 33 to 99 get one,
    // and 100 or more go straight to the clipped outlines below.
    if (closed < 100) {
        auto outline = std::make_unique<VxOutline>();
        bool built = true;
        try {
            const VxGlyphOutline builder(outline.get(), *font, glyph, false, false, 0);
        } catch (const KWException&) {
            // An outline that cannot be built would fail the same way on every try, so this phase
            // is skipped rather than retried.
            built = false;
        }
        if (built) {
            // Done once, before the loop: the retries jitter this sanded outline and do not sand
            // it again.
            if (style != kVxCornerNone)
                outline->sand(style);
            const int attempts = closed < 33 ? 4 : 1;
            for (int attempt = 0; attempt < attempts; ++attempt) {
                // Building the shoe set belongs to the attempt: an outline it
                // cannot walk is jittered and tried again like a failed
                // skeleton.
                std::unique_ptr<VxShoeSet> set;
                try {
                    skeletonAttemptHook(1, attempt);
                    set = std::make_unique<VxShoeSet>(outline.get());
                    set->constructSkeleton();
                    // Ownership is given up only after the skeleton succeeded; until then an
                    // exception leaves both objects to their unique_ptrs. The caller reaches the
                    // outline through the returned set.
                    outline.release();
                    return set.release();
                } catch (const KWException&) {
                    // The set was built on this outline, so it is dropped before the points move.
                    // After the final try there is no jitter, since the outline is about to be
                    // discarded.
                    set.reset();
                    if (attempt + 1 < attempts)
                        jitterOutline(outline.get(), 0.0004);
                }
            }
        }
    }

    std::optional<KWException> last;
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Unlike the first phase, each try starts from a fresh outline and passes its number to
        // the builder, so nothing carries over from a failed one.
        auto outline = std::make_unique<VxOutline>();
        std::unique_ptr<VxShoeSet> set;
        try {
            const VxGlyphOutline builder(outline.get(), *font, glyph, false, true, attempt);
            if (style != kVxCornerNone)
                outline->sand(style);
            set = std::make_unique<VxShoeSet>(outline.get());
            skeletonAttemptHook(2, attempt);
            set->constructSkeleton();
            outline.release();
            return set.release();
        } catch (const KWException& e) {
            last = e;
        }
    }
    // Always holds a value here: every pass of the loop either returns or stores its exception.
    throw *last;
}

namespace {

void computeHook(const char* what)
{
    const VxTextExtrusionHooks& hooks = vxTextExtrusionHooksForTesting();
    if (hooks.beforeCompute)
        hooks.beforeCompute(what);
}

KWPtr<VxSkeletonValue> makeOutlineForGlyph(const KWString& fontName, std::uint16_t glyph, VxCornerStyle style)
{
    VxSkeletonCache& cache = vxSkeletonCache();
    const VxSkeletonKey key{fontName, glyph, style};
    KWPtr<VxSkeletonValue> value = cache.find(key);
    if (value)
        return value;
    VxSkeletonCache::Commission commission;
    cache.make(key, commission);
    // Another caller is already computing this key, so wait for its result instead of repeating
    // the work.
    if (!commission.granted)
        return commission.get();
    computeHook("skeleton");
    // The wrapper is made even for a null shoe set, so a glyph without closed contours is cached
    // as a real value and found next time. If the build throws, the commission's destructor
    // releases the waiters with a null wrapper.
    value = KWPtr<VxSkeletonValue>(new VxSkeletonValue(vxMakeSkeletonForGlyph(fontName, glyph, style)));
    commission.set(value);
    return value;
}

} // namespace

void vxCheckMeshGeometry(VxGroup& group, const VxShoeSet& set, const VxExtrusionParameters& parameters)
{
    KWBox<double> box;
    bool any = false;
    const KWMatrix44Tmpl<double> identity;
    for (VxSceneIterator<VxSceneObject, VxSceneIteratorAlways> it(&group); it; ++it) {
        KWBox<double> b;
        it->boundingBox(b, identity);
        if (b.isEmpty())
            continue;
        // The first non-empty box seeds the union, so the bounds of a default box never enter it.
        if (!any) {
            box = b;
            any = true;
        } else {
            box.minX = std::min(box.minX, b.minX);
            box.maxX = std::max(box.maxX, b.maxX);
            box.minY = std::min(box.minY, b.minY);
            box.maxY = std::max(box.maxY, b.maxY);
            box.minZ = std::min(box.minZ, b.minZ);
            box.maxZ = std::max(box.maxZ, b.maxZ);
        }
    }
    // With no boxes the size becomes -2 by -2, which the next test takes as nothing to check. That
    // test is written as a negation so that NaN sizes return too.
    const double mx = any ? box.minX : 1, my = any ? box.minY : 1;
    const double mw = any ? box.maxX - box.minX : -2, mh = any ? box.maxY - box.minY : -2;
    if (!(mw >= 0 && mh >= 0))
        return;
    KWRect<double> outline(0, 0, -1, -1);
    if (VxOutline* o = set.outline)
        o->bbox(outline);
    double extent = 0;
    for (const VxProfileSegment& s : parameters.profile.segments)
        for (int i = 0; i < s.curve.count(); ++i) {
            extent = std::max(extent, std::fabs(s.curve.c[i].y));
            // Only large positive x values are left out; a negative x counts by its magnitude,
            // however large.
            if (s.curve.c[i].x < 1000)
                extent = std::max(extent, std::fabs(s.curve.c[i].x));
        }
    // For an extent of 5, a weight of 0.1 and a 30 by 40 outline this is 10 + 10 + 0.05 * 50 =
    // 22.5 on each side, so the meshes must fit in 75 by 85.
    const double margin = 2 * extent + 100 * std::fabs(parameters.profile.weight) +
                          0.05 * std::sqrt(outline.width * outline.width + outline.height * outline.height);
    const double gx = outline.x - margin, gy = outline.y - margin;
    const double gw = outline.width + 2 * margin, gh = outline.height + 2 * margin;
    const bool contains = gw >= 0 && gh >= 0 && mx >= gx && my >= gy && mx + mw <= gx + gw && my + mh <= gy + gh;
    if (mw * mh == 0 || !contains)
        throw KWException("Invalid geometry");
}

KWPtr<VxSceneObject> vxExtrudeText(const KWString& fontName, float size, std::uint16_t glyph,
                                   const VxExtrusionParameters& parameters)
{
    VxTextMeshCache& cache = TextMeshCache::instance().cache;
    // The look-up key points at the caller's parameters; the cache keeps
    // a copy of its own when it stores the key.
    const VxTextMeshKey key{fontName, glyph,
                            std::shared_ptr<const VxExtrusionParameters>(std::shared_ptr<void>(), &parameters), size};
    if (KWPtr<VxSceneObject> found = cache.find(key))
        return found;
    // Once granted, this holds its mutex until set or destruction. The skeleton's commission is
    // taken while it is held, so skeleton code must not ask for a mesh in turn: two threads could
    // then wait for each other.
    VxTextMeshCache::Commission commission;
    cache.make(key, commission);
    if (!commission.granted)
        return commission.get();

    KWPtr<VxGroup> group(new VxGroup());
    try {
        computeHook("mesh");
        const KWPtr<VxSkeletonValue> skeleton = makeOutlineForGlyph(fontName, glyph, parameters.cornerStyle);
        // A null skeleton comes from a computation that failed in another caller; a null shoe set
        // means the glyph has no closed contours.
        if (!skeleton || !skeleton->shoeSet) {
            commission.set(KWPtr<VxSceneObject>());
            return KWPtr<VxSceneObject>();
        }
        vxDoStraightExtrude(skeleton->shoeSet, group.get(), parameters);
        // Must run before the transform is set: the outline is in 72-point units, and meshes
        // already scaled to another size would be measured against the wrong box.
        vxCheckMeshGeometry(*group, *skeleton->shoeSet, parameters);
    } catch (const KWException&) {
        // Publishing the empty result matters: set also takes the key off the pending list, while
        // leaving it to the destructor would keep the key pending for good.
        commission.set(KWPtr<VxSceneObject>());
        return KWPtr<VxSceneObject>();
    }
    // Size 36 gives 0.5. Depth is scaled along with width and height, so the profile keeps its
    // proportions to the glyph.
    const double s = static_cast<double>(size / 72.0f);
    KWMatrix44Tmpl<double> m;
    m(0, 0) = s;
    m(1, 1) = s;
    m(2, 2) = s;
    m(3, 3) = 1;
    group->setTransform(m);
    const KWPtr<VxSceneObject> result(group);
    commission.set(result);
    return result;
}

void vxExtrudeGlyph(const KWString& fontName, float size, std::uint16_t glyph,
                    const VxExtrusionParameters& parameters, const KWVector2<double>& pen,
                    const KWPtr<VxGroup>& parent)
{
    KWPtr<VxSceneObject> mesh;
    try {
        mesh = vxExtrudeText(fontName, size, glyph, parameters);
    } catch (const KWException&) {
        return;
    }
    if (!mesh)
        return;
    // The mesh is shared by every use of the glyph, so the position goes on a new group around it.
    // Setting it on the mesh would overwrite the size scale and move the other copies.
    KWPtr<VxGroup> placed(new VxGroup());
    placed->addChild(mesh);
    KWMatrix44Tmpl<double> m;
    m(0, 3) = pen.x;
    m(1, 3) = pen.y;
    placed->setTransform(m);
    parent->addChild(placed);
}

void vxLayoutGlyphs(
    const KWString& fontName, float size, const KWString& text,
    const std::function<void(const KWString& font, std::uint16_t glyph, const KWVector2<double>& pen)>& visit)
{
    TSAttributedString string(text.utf16());
    TSFontAttribute font;
    font.name = fontName;
    // Shaping is at 72 whatever the size, to match the glyph meshes; only the advances are scaled.
    // At size 18 the factor is 0.25, so an advance of 40 moves the pen by 10.
    font.size = 72;
    string.setFont({0, string.length()}, font);
    const TSTypesetter typesetter(std::move(string));
    const TSLine line = typesetter.createLine();
    KWVector2<double> pen(0, 0);
    const double s = static_cast<double>(size / 72.0f);
    for (const TSGlyphRun& run : line.runs()) {
        // Characters the font lacks come from another face; its glyph
        // numbers are that face's.
        const KWString& runFont =
            run.font.name == fontName || run.fontPostScriptName.utf16().empty() ? fontName : run.fontPostScriptName;
        for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
            // The pen is passed before it moves, so the first glyph sits at the origin. It carries
            // on across runs and advances even when the visitor draws nothing, which keeps the gap
            // for a space.
            visit(runFont, run.glyphs[g], pen);
            pen.x += run.advances[g][0] * s;
            pen.y += run.advances[g][1] * s;
        }
    }
}

KWPtr<VxSceneObject> vxExtrudeText(const KWString& fontName, float size, const KWString& text,
                                   const VxExtrusionParameters& parameters)
{
    KWPtr<VxGroup> result(new VxGroup());
    // The lambda captures by reference, which works because the layout calls it before returning.
    // Text without drawable glyphs gives an empty group, not null.
    vxLayoutGlyphs(fontName, size, text,
                   [&](const KWString& font, std::uint16_t glyph, const KWVector2<double>& pen) {
                       vxExtrudeGlyph(font, size, glyph, parameters, pen, result);
                   });
    return result;
}
