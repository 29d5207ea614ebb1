// The glyph object's link to the font glyph that draws it (the cached
// glyph, glyph requests and their on-screen scale, the curve-shader test)
// and to the camera it is seen through (rays into glyph space, points on
// the glyph's plane, drags in that plane or at constant depth, and cuts at
// the camera's near plane).

#include <Letterloom/TXTextObject.h>

#include <Letterloom/TXCoreTextFont.h>
#include <Letterloom/TXCoreTextGlyph.h>
#include <Letterloom/TXCoreTextTypeface.h>
#include <Letterloom/TXFontManager.h>
#include <Letterloom/TXGlyphRequest.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/TXTextureGlyph.h>

#include "detail/TXGlyphChannels.h"

#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxImagePolygon.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWPlane.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

// Fetches and caches the font glyph behind a glyph object, and converts between screen points, the
// camera and the glyph's own plane z = 0. Glyph lookups meet in syncGlyph, which works under the
// layout's group lock, keeps its result until glyphDirty is set again, and fills in a request on
// the way. Screen points become glyph-space rays in computeRay; projection and both drag
// conversions intersect those rays with a plane. Clipping goes the other way: pullBack carries the
// camera's near plane into glyph space, so outlines and points are tested there in their own
// coordinates.
constexpr double kDegenerateRay = 1e-7;
// Compared with a squared length, so it stands for a normal about 1e-12 long.
constexpr double kDegenerateNormal = 1e-24;

double lengthSquared(const KWVector3<double>& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// The glyph plane z = 0, facing the viewer.
KWPlane<double> glyphPlane() { return KWPlane<double>({0.0, 0.0, 0.0}, {0.0, 0.0, -1.0}); }

// The plane (point o, normal n) of the eye or camera carried back through
// G into glyph space: n' = Gᵀn − (n·o)·row 3 of G; none (the plane as it is)
// when n' vanishes.
KWPlane<double> pullBack(const KWPlane<double>& plane, const KWMatrix44Tmpl<double>& G)
{
    const KWVector3<double>& n = plane.normal;
    const double no = n.dot(plane.point);
    KWVector3<double> np;
    double dp = 0.0;
    double* out[3] = {&np.x, &np.y, &np.z};
    // From n·(x/w) = n·o with (x, w) = Gp follows (Gᵀn)·p − (n·o)·(row 3 of G)·p = 0: three
    // coefficients make the new normal, dp is the constant term. With G moving by 5 along z and
    // both n and o equal to (0, 0, -1), no = 1, np = (0, 0, -1) and dp = -6.
    for (int c = 0; c < 3; ++c)
        *out[c] = G(0, c) * n.x + G(1, c) * n.y + G(2, c) * n.z - no * G(3, c);
    dp = G(0, 3) * n.x + G(1, 3) * n.y + G(2, 3) * n.z - no * G(3, 3);
    const double len2 = lengthSquared(np);
    // The negated >= also catches a NaN length, which a plain < would let through.
    if (!(len2 >= kDegenerateNormal))
        return plane;
    // The plane's point nearest the origin, since np·p + dp = 0 holds for p = −dp·np/len2. The
    // numbers above give (0, 0, -6), which G moves to z = -1, back on the original plane.
    return KWPlane<double>(np * (-dp / len2), np);
}

} // namespace

// --- The font glyph -------------------------------------------------------------------------------

TXTextureGlyph* TXTextObject::syncGlyph(const CMTime& time, TXGlyphRequest* request)
{
    // Without a style run, layout or style there is nothing to look up, and the request is left
    // untouched.
    if (!styleRun || !layout)
        return nullptr;
    const std::shared_ptr<TXTextStyle> style = styleRun->getStyle();
    if (!style)
        return nullptr;
    // Held to the end of the method, so the dirty test, the lookup and the store into glyph are
    // one step for threads that take the same group lock.
    std::lock_guard<QVLockingGroupMutex> lock(layout->getGroupMutex());
    // Filled before the cached glyph is returned, so a cache hit still hands back a request with
    // the current size and face.
    if (request) {
        request->size = static_cast<double>(style->getSize(time, charIndex));
        // An owned matrix is freed, not leaked, when the pointer is cleared.
        request->setBorrowedTransform(nullptr);
        request->faceID = substituteFontID;
    }
    // Both tests are needed: a lookup that gave no usable glyph clears glyphDirty but leaves glyph
    // null, and must be tried again on the next call.
    if (!glyphDirty && glyph)
        return glyph;
    TXFont* font = nullptr;
    // A substitute font takes precedence over the style's font name. If its face is not a Core
    // Text typeface, font stays null and the lookup ends below, with glyph and glyphDirty
    // unchanged.
    if (substituteFontID != 0) {
        if (auto* face = dynamic_cast<TXCoreTextTypeface*>(substituteFace.get()))
            font = face->getCoreTextFont();
    } else {
        font = layout->getFont(style->getFontName());
    }
    // A missing font leaves the style's lock alone: the font queries report
    // it.
    if (!font)
        return nullptr;
    std::uint16_t character = uniChar;
    // Capitals are made here for ASCII only: 0x61 becomes 0x41, while 0xE9 passes through
    // unchanged. The limit also keeps the narrowing cast to unsigned char from losing bits.
    // glyphID is passed on as it is.
    if (isAllCapsEnabled() && character < 0x80)
        character = static_cast<std::uint16_t>(std::toupper(static_cast<unsigned char>(character)));
    glyph = dynamic_cast<TXTextureGlyph*>(font->getGlyph(glyphID, character));
    glyphDirty = false;
    return glyph;
}

TXCoreTextGlyph* TXTextObject::getSystemGlyph(const CMTime& time, TXGlyphRequest* request)
{
    // Null both when syncGlyph finds nothing and when the glyph found is of another kind.
    return dynamic_cast<TXCoreTextGlyph*>(syncGlyph(time, request));
}

TXGlyphRequest TXTextObject::buildGlyphRequest(const QVRenderParams& params, bool outline, double outlineWidth,
                                               const KWMatrix44Tmpl<double>& screen)
{
    TXGlyphRequest request;
    request.outline = outline;
    request.outlineWidth = outlineWidth;
    const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr;
    // Reads the size directly instead of going through syncGlyph, so building a request neither
    // looks up a glyph nor changes the cached one.
    if (style && layout)
        request.size = static_cast<double>(style->getSize(params.getTime(), charIndex));
    // An identity screen matrix needs no scale, so the request is left without an owned transform.
    if (!screen.isIdentity()) {
        double sx = 1.0, sy = 1.0;
        // The negative width and height mean no clip: computeScaleFactors then measures the whole
        // image rectangle.
        computeScaleFactors(params, getImageBounds(params.getRenderState()), screen, KWRect<double>(0, 0, -1, -1),
                            &sx, &sy);
        request.setOwnedScale(sx, sy);
    }
    request.faceID = substituteFontID;
    // The CPU renderer gets an RGBA glyph in the working colour space, the others a linear gray
    // one.
    request.rgba = params.getRenderingTechnology().getIsCPU();
    request.colorSpace = request.rgba ? params.getWorkingColorSpace() : KWColorSpaceCache::cgLinearGray();
    return request;
}

void TXTextObject::computeScaleFactors(const QVRenderParams& params, const KWRect<double>& image,
                                       const KWMatrix44Tmpl<double>& m, const KWRect<double>& clip, double* sx,
                                       double* sy)
{
    VxImagePolygon polygon;
    polygon.set(image, VxImagePolygon::kHardEdge);
    // An empty clip of size 0 still clips; a negative width or height is what turns clipping off.
    if (clip.width >= 0.0 && clip.height >= 0.0)
        vxTransformAndClip(clip, m, polygon);
    computeScaleFactors(params, polygon, m, clip, sx, sy);
}

void TXTextObject::computeScaleFactors(const QVRenderParams& params, const VxImagePolygon& polygon,
                                       const KWMatrix44Tmpl<double>& m, const KWRect<double>&, double* sx,
                                       double* sy)
{
    // min() is the smallest positive normal double, not the most negative one. The results
    // therefore stay above zero even when the polygon has no vertices or no finite scale.
    double x = std::numeric_limits<double>::min(), y = std::numeric_limits<double>::min();
    // Takes the largest finite scale per axis, so the glyph is detailed enough where it appears
    // biggest. Vertices scaled (1, 2) and (3, 0.5) give x = 3 and y = 2. A non-finite value drops
    // out on its own axis alone.
    for (const auto& vertex : polygon.vertices()) {
        const KWVector3<double> s = ::getScale(m, vertex.pos);
        if (std::isfinite(s.x))
            x = std::max(x, s.x);
        if (std::isfinite(s.y))
            y = std::max(y, s.y);
    }
    // Here both axes share the larger scale, so the 3 and 2 above become 3 and 3.
    if (params.getTextRenderQuality() == 6 && params.getRenderingTechnology().getSharpText())
        x = y = std::max(x, y);
    if (sx)
        *sx = x;
    if (sy)
        *sy = y;
}

bool TXTextObject::useCurveShader()
{
    TXGlyphRequest request;
    // Called for the request as much as for the glyph: syncGlyph copies the substitute font's ID
    // into faceID, which picks the test below.
    auto* g = dynamic_cast<TXCoreTextGlyph*>(syncGlyph(kCMTimeZero, &request));
    if (!g || !g->isOutlineShape())
        return false;
    // Zero means no substitute font, so the glyph's own font answers; otherwise the font manager
    // answers for the substitute face.
    if (request.faceID == 0)
        return g->getFont() && g->getFont()->isCurveShaderSafe();
    // The manager's set is read under its lock: render threads add faces.
    TXFontManager* manager = TXFontManager::getInstance();
    return manager && manager->isCurveShaderSafe(request.faceID);
}

// --- Cameras --------------------------------------------------------------------------------------

KWMatrix44Tmpl<double> TXTextObject::getEyeMatrix(QVRenderParams& params) const
{
    // The local-only flag is set on a copy, so the caller's params still carry their own state
    // when the layout is asked for its eye matrix below.
    QVRenderParams local(params);
    QVRenderState state = local.getRenderState();
    state.setLocalOnly(true);
    local.setState(state);
    KWMatrix44Tmpl<double> G;
    getTransformMatrix(G, local, false, true, 0.0, 0.0, nullptr);
    KWMatrix44Tmpl<double> E;
    // The layout's eye matrix goes first; the camera is consulted only when there is no layout.
    if (layout)
        layout->getEyeMatrix(&E, params);
    else if (params.getCamera())
        E = params.getCamera()->worldToLocalMatrix();
    // Points are columns here, so G acts first: glyph space to the scene, then to the eye.
    return E * G;
}

KWRay3<double> TXTextObject::computeRay(const KWVector3<double>& point, const VxCamera* camera,
                                        const QVRenderState& state, KWMatrix44Tmpl<double>* local) const
{
    // Without a camera the view is parallel: the ray starts at the point and runs along -z.
    KWRay3<double> ray = camera ? camera->ray(point) : KWRay3<double>(point, KWVector3<double>(0.0, 0.0, -1.0));
    QVRenderState S = state;
    S.setLocalOnly(true);
    std::vector<QVTransformNode*> nodes;
    const QVTransformNode* reference = state.getLocalOriginNode();
    // Collects the layout and its ancestors, innermost first, stopping before the local origin
    // node or at the first node that is not a transform.
    for (QVSceneNode* node = layout; node && node != reference;) {
        auto* transform = dynamic_cast<QVTransformNode*>(node);
        if (!transform)
            break;
        nodes.push_back(transform);
        node = node->getParent();
    }
    if (reference) {
        const double ratio = reference->getPixelAspectRatio();
        // Horizontal stretch between the two pixel shapes: 0.9 over a reference of 1.8 gives a =
        // 0.5. A zero reference ratio counts as no stretch.
        const double a = ratio != 0.0 ? state.getPixelAspectRatio() / ratio : 1.0;
        if (a != 1.0) {
            KWMatrix44Tmpl<double> stretch;
            stretch(0, 0) = a;
            ray.transform(stretch);
        }
    }
    QVRenderParams params;
    params.setState(S);
    KWMatrix44Tmpl<double> G;
    getTransformMatrix(G, params, true, true, 0.0, 0.0, nullptr);
    // Undone from the outermost node inwards, the reverse of the order in which the transforms
    // apply to the glyph.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        (*it)->invTransformRay(ray, S);
        // The limit is on the squared length, so a direction shorter than about 0.0003 counts as
        // collapsed. The ray is returned as it is, and projectPointToObject makes the same test to
        // report failure.
        if (lengthSquared(ray.direction) < kDegenerateRay)
            return ray;
    }
    // A caller's matrix replaces the glyph's own; the inverse transforms of the parent nodes have
    // already been applied either way.
    KWMatrix44Tmpl<double> X = local ? *local : G;
    KWMatrix44Tmpl<double> inverse;
    if (!inverse.invert(X, 0.0)) {
        // A glyph flattened in depth has no inverse: scales (2, 2, 0) fail, but (2, 2, 0.1) can be
        // inverted, and points on z = 0 map the same. If that fails too, a zero direction marks
        // the ray as unusable.
        X(2, 2) = 0.1;
        if (!inverse.invert(X, 0.0)) {
            ray.direction = KWVector3<double>(0.0, 0.0, 0.0);
            return ray;
        }
    }
    ray.transform(inverse);
    return ray;
}

bool TXTextObject::projectPointToObject(const VxCamera* camera, double* x, double* y, double* z,
                                        const QVRenderState& state, KWMatrix44Tmpl<double>* local) const
{
    // x, y and z are both input and output, and are written only after a hit.
    const KWRay3<double> ray = computeRay(KWVector3<double>(*x, *y, *z), camera, state, local);
    if (lengthSquared(ray.direction) < kDegenerateRay)
        return false;
    KWVector3<double> hit;
    // A ray along the glyph's plane meets it nowhere: the point stays.
    if (!KWIntersectRayWithPlane(ray, glyphPlane(), hit))
        return false;
    *x = hit.x, *y = hit.y, *z = hit.z;
    return true;
}

void TXTextObject::calcTranslationRelativeToObject(const KWVector3<double>& from, const KWVector3<double>& to,
                                                   const VxCamera* camera, const QVRenderState& state,
                                                   KWVector3<double>* out) const
{
    if (!out)
        return;
    KWVector3<double> h1, h2;
    KWIntersectRayWithPlane(computeRay(from, camera, state, nullptr), glyphPlane(), h1);
    KWIntersectRayWithPlane(computeRay(to, camera, state, nullptr), glyphPlane(), h2);
    double sx = 1.0, sy = 1.0;
    if (const std::shared_ptr<TXTextStyle> style = styleRun ? styleRun->getStyle() : nullptr) {
        // Removes the style's own scale, so the drag is in unscaled glyph units: 30 units at scale
        // 1.5 become 20. A missing scale component counts as 1.
        sx = txglyph::componentOf(&style->getScaleChannel(), 0, state.time, charIndex, 1.0);
        sy = txglyph::componentOf(&style->getScaleChannel(), 1, state.time, charIndex, 1.0);
    }
    *out = KWVector3<double>((h2.x - h1.x) / sx, (h2.y - h1.y) / sy, h2.z - h1.z);
}

void TXTextObject::calcTranslationRelativeToCamera(const KWVector3<double>& from, const KWVector3<double>& to,
                                                   const VxCamera* camera, const QVRenderState& state,
                                                   KWVector3<double>* out) const
{
    if (!out)
        return;
    QVRenderParams P;
    {
        QVRenderState localState = P.getRenderState();
        localState.setLocalOnly(true);
        P.setState(localState);
    }
    KWMatrix44Tmpl<double> G;
    // G comes from a local-only state and is used at the end to turn both hits into the space the
    // glyph is placed in. It must be taken before P receives the caller's state.
    getTransformMatrix(G, P, true, true, 0.0, 0.0, nullptr);
    KWVector3<double> h1;
    KWIntersectRayWithPlane(computeRay(from, camera, state, nullptr), glyphPlane(), h1);
    P.setState(state);
    // getEyeMatrix reads the camera from the params when there is no layout. The cast is there
    // because the params hold a pointer to a non-const camera.
    if (camera)
        P.setCamera(KWPtr<VxCamera>(const_cast<VxCamera*>(camera)));
    const KWMatrix44Tmpl<double> E = getEyeMatrix(P);
    const KWVector4<double> e1 = E.transform(KWVector4<double>(h1.x, h1.y, h1.z, 1.0));
    // The eye depth of the first hit, after the perspective divide; the second hit is sought at
    // this same depth.
    const double ez = e1.w != 0.0 ? e1.z / e1.w : e1.z;
    // Glyph-space points at eye depth ez: (row 2 of E − ez · row 3 of E)·p = 0.
    KWVector4<double> equation(E(2, 0) - ez * E(3, 0), E(2, 1) - ez * E(3, 1), E(2, 2) - ez * E(3, 2),
                               E(2, 3) - ez * E(3, 3));
    // Serves as a starting object only; setImplicit replaces it with the constant-depth plane. If
    // E only moves by -10 along z, then ez = -10 and the equation is (0, 0, 1, 0), the glyph's
    // plane itself.
    KWPlane<double> plane = glyphPlane();
    plane.setImplicit(equation);
    KWVector3<double> h2;
    KWIntersectRayWithPlane(computeRay(to, camera, state, nullptr), plane, h2);
    *out = G.transform(h2) - G.transform(h1);
}

void TXTextObject::clipOutline(const VxCamera* camera, const QVRenderState& state, const KWVector2<double>* points,
                               int count, KWVector2<double>* segments, std::vector<bool>& keep) const
{
    KWPlane<double> plane;
    if (!camera || !camera->getNearClip(&plane)) {
        // A negative count would turn into a huge size in the cast, hence the max.
        keep.assign(static_cast<std::size_t>(std::max(count, 0)), true);
        // The outline is closed, so three points give 0-1, 1-2 and 2-0, and segments needs room
        // for 2 * count points. With count 0 the loop is skipped and the remainder is not taken.
        for (int i = 0; i < count; ++i) {
            segments[2 * i] = points[i];
            segments[2 * i + 1] = points[(i + 1) % count];
        }
        return;
    }
    QVRenderParams params;
    params.setState(state);
    KWMatrix44Tmpl<double> G;
    getTransformMatrix(G, params, false, true, 0.0, 0.0, nullptr);
    std::vector<KWVector2<double>> cut;
    KWClipLinesToPlane2D(pullBack(plane, G), points, count, cut, keep);
    // The caller's array must have room for as many points as the cut yields.
    std::copy(cut.begin(), cut.end(), segments);
}

void TXTextObject::clipPoints(const VxCamera* camera, const QVRenderState& state,
                              const std::vector<KWVector3<double>>& points, std::vector<bool>& keep) const
{
    // Sized first, so keep matches points index for index on both paths.
    keep.assign(points.size(), false);
    KWPlane<double> plane;
    if (!camera || !camera->getNearClip(&plane)) {
        std::fill(keep.begin(), keep.end(), true);
        return;
    }
    QVRenderState S = state;
    // The near plane belongs to the camera, so G must include the parents' transforms even if the
    // caller's state is local only.
    S.setLocalOnly(false);
    QVRenderParams params;
    params.setState(S);
    KWMatrix44Tmpl<double> G;
    getTransformMatrix(G, params, false, true, 0.0, 0.0, nullptr);
    // Pulled back once for the whole set, which costs less than transforming each point.
    const KWPlane<double> pulled = pullBack(plane, G);
    for (std::size_t i = 0; i < points.size(); ++i)
        keep[i] = KWClipPointToPlane(pulled, points[i]);
}
