/*
 * Turns a layer outline into coverage in two forms: lines with thicknesses for the edge nodes, and
 * indexed triangles whose texture coordinates run across a soft band around each edge. Both follow
 * one convention: edge i joins vertex i to vertex i + 1, and the inside is the positive side of a
 * line. `makeRasterizer` and `drawPolygon` copy the stored outline, turn the copy clockwise and
 * pass it to `makeGeometry`, which relies on that order for its outward normals. `makeGeometry`
 * then calls `applyCornerLine` for sharp corners, which recuts the triangles already built.
 * `drawRect` replaces the stored outline with its clipped rectangle before it calls `drawPolygon`.
 */
#include <Vantrix/VxFilteredPolygon.h>

#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxEdgeTexture.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxMatrixStack.h>
#include <Vantrix/VxNbEdge.h>
#include <Vantrix/VxNbEdgeMask.h>

#include <kernwell/KWException.h>
#include <nimbrel/core/NBVec.h>
#include <nimbrel/nodes/NBGLNode.h>
#include <nimbrel/region/NBTransform.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/VertexAttributeHandle.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

struct FpVec {
    double x = 0, y = 0;
};
FpVec operator+(FpVec a, FpVec b) { return {a.x + b.x, a.y + b.y}; }
FpVec operator-(FpVec a, FpVec b) { return {a.x - b.x, a.y - b.y}; }
FpVec operator*(double k, FpVec a) { return {k * a.x, k * a.y}; }
double fp_dot(FpVec a, FpVec b) { return a.x * b.x + a.y * b.y; }
double fp_cross(FpVec a, FpVec b) { return a.x * b.y - a.y * b.x; }
double fp_len(FpVec a) { return std::sqrt(fp_dot(a, a)); }
// A quarter turn: with y up, the left side of a clockwise square runs along (0, 1), and its normal
// (-1, 0) points away from the square.
FpVec fp_nrm(FpVec v) { return {-v.y, v.x}; } // outward for a clockwise outline
// A zero vector stays zero instead of becoming NaN, so dot products with the direction of a
// zero-length edge come out as 0.
FpVec fp_unit(FpVec v)
{
    const double l = fp_len(v);
    return l > 0.0 ? (1.0 / l) * v : FpVec{};
}

// `applyCornerLine` reads profile 0 as well, which keeps the ramp in the geometry equal to the one
// `makeEdge` hands to its node. Both arrays are built on the first call, whichever is asked for.
NBRef<NBArray<float>> fp_sharedProfile(int which)
{
    // One profile per node class, made once.
    static const NBRef<NBArray<float>> edge = VxEdgeTexture::createArray(0, VxEdgeTexture::erfc_filter);
    static const NBRef<NBArray<float>> mask = VxEdgeTexture::createArray(0, VxEdgeTexture::erfc_filter);
    return which == 0 ? edge : mask;
}

using Matrix = KWMatrix44Tmpl<double>;

// GL's column-major layout and back.
void fp_toGL(const Matrix& m, double out[16])
{
    // Rows and columns swap places: the x translation m[0][3] lands in out[12].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * c + r] = m[r][c];
}
Matrix fp_fromGL(const double in[16])
{
    Matrix m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = in[4 * c + r];
    return m;
}

} // namespace

void VxFilteredPolygon::setPolygon(const VxImagePolygon& p)
{
    positions.clear();
    kinds.clear();
    // Kind i belongs to the edge that leaves vertex i, so `edges()` must hold an entry for every
    // vertex.
    for (int i = 0; i < p.pos().size(); ++i) {
        positions.push_back(p.pos()[i]);
        kinds.push_back(p.edges()[i]);
    }
}

// Sums the trapezoids between each edge and the x axis; positive means clockwise with y up. The
// unit square (0,0), (0,1), (1,1), (1,0) gets 2 from its top edge and 0 from the others, so the
// result is 1. An empty list gives 0.
double VxFilteredPolygon::signed_area(const std::vector<Vec3>& v)
{
    double a = 0.0;
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& p = v[i];
        const Vec3& q = v[(i + 1) % n];
        a += (q.x - p.x) * (q.y + p.y);
    }
    return 0.5 * a;
}

// Reverses the vertices of a counterclockwise outline and moves the kinds along with their edges.
// An outline of zero area is left as it is.
void VxFilteredPolygon::make_clockwise(std::vector<Vec3>& v, std::vector<int32_t>& k)
{
    if (signed_area(v) >= 0.0)
        return;
    std::reverse(v.begin(), v.end());
    const std::size_t n = k.size();
    if (n < 2)
        return;
    // After the reversal, new edge j joins old vertices n - 1 - j and n - 2 - j, which is old edge
    // n - 2 - j. The closing edge keeps its place, so kinds {A, B, C, D} become {C, B, A, D}. A
    // plain reversal would shift each kind to a neighbouring edge.
    std::vector<int32_t> old = k;
    for (std::size_t j = 0; j + 1 < n; ++j)
        k[j] = old[n - 2 - j];
    k[n - 1] = old[n - 1];
}

// Appends one line (a, b, c) per edge, with a x + b y + c positive inside, plus an extra line at
// each sharp corner of two soft edges. The two outputs grow in step, so entry i of `thickness`
// belongs to line i.
void VxFilteredPolygon::edgeLines(NBArray<NBVec3f>& lines, std::vector<float>& thickness) const
{
    const std::size_t n = positions.size();
    const double area = signed_area(positions);
    // The stored outline may run either way here, as nothing has turned it clockwise. The sign
    // flips the lines of a counterclockwise one so that their positive side is still the inside.
    const double s = area > 1e-11 ? 1.0 : (area < -1e-11 ? -1.0 : 0.0);
    // Without the filter every edge is hard.
    auto kindOf = [&](std::size_t e) { return !filter ? 2 : e < kinds.size() ? kinds[e] : 0; };
    if (s == 0.0) {
        // No area, no coverage: two opposite half-planes leave nothing, a
        // third across them bounds the domain.
        for (NBVec3f l : {NBVec3f{1, 0, -1}, NBVec3f{-1, 0, -1}, NBVec3f{0, 1, 0}}) {
            lines.Append(l);
            thickness.push_back(0.0f);
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const Vec3& pi = positions[i];
        const Vec3& pj = positions[j];
        const double a = pj.y - pi.y, b = pi.x - pj.x;
        if (std::sqrt(a * a + b * b) < 1e-12)
            continue; // a zero-length edge has no line
        // For the edge (0,0) to (0,10) of a clockwise outline, a = 10, b = 0 and c = 0, so points
        // with positive x are inside. The coefficients keep the edge's length as their scale.
        lines.Append(NBVec3f{static_cast<float>(s * a), static_cast<float>(s * b),
                             static_cast<float>(s * -(pi.y * b + pi.x * a))});
        thickness.push_back(kindOf(i) == 0 ? static_cast<float>(edgeWidth) : 0.0f);
        // The corner at vertex j needs soft edges on both sides. Its line passes through the
        // vertex, with a normal that points into the polygon along the bisector.
        if (kindOf(i) == 0 && kindOf(j) == 0) {
            const Vec3& pk = positions[(j + 1) % n];
            FpVec d1{pj.x - pi.x, pj.y - pi.y}, d2{pj.x - pk.x, pj.y - pk.y};
            // A side shorter than 1e-7 stays unscaled, which keeps the dot product below near
            // zero, so such a corner gets no line.
            if (fp_len(d1) >= 1e-7)
                d1 = fp_unit(d1);
            if (fp_len(d2) >= 1e-7)
                d2 = fp_unit(d2);
            // Both directions point towards the corner, so the dot product is the cosine of the
            // interior angle. Above 0.2 means an angle under about 78 degrees: a square corner (0)
            // gets no line, a 60 degree one (0.5) does. `makeGeometry` repeats this test, and the
            // two must agree for both products to give the same coverage.
            if (fp_dot(d1, d2) > 0.2) {
                const double ca = -(d1.x + d2.x), cb = -(d1.y + d2.y);
                lines.Append(NBVec3f{static_cast<float>(ca), static_cast<float>(cb),
                                     static_cast<float>(-(ca * pj.x + cb * pj.y))});
                thickness.push_back(static_cast<float>(edgeWidth));
            }
        }
    }
}

NBRef<NBGLNode> VxFilteredPolygon::makeRasterizer(const NBTransform* textureTransform, NBRenderer*) const
{
    if (positions.empty())
        throw KWIllegalArgumentException("empty vertex channel");
    // Works on copies, since the method is const and `make_clockwise` reorders in place.
    std::vector<Vec3> pos = positions;
    std::vector<int32_t> k = kinds;
    make_clockwise(pos, k);
    VxFilteredPolygon_Geometry g;
    // A polygon of no area covers nothing (its bands alone would show).
    if (std::fabs(signed_area(pos)) > 1e-11)
        makeGeometry(g, pos, k, false, false);

    NBRef<NBGLNode> node = NBMakeRef<NBGLNode>();
    node->nbglClear();
    if (textureTransform) {
        double m[16];
        textureTransform->GetMatrixd(m);
        float f[16];
        for (int i = 0; i < 16; ++i)
            f[i] = static_cast<float>(m[i]);
        node->nbglMatrixMode(NBGLNode::kTextureMatrix);
        node->nbglActiveTexture(NBGLNode::kTexture0);
        node->nbglLoadMatrixf(f);
        node->nbglTexParameteri(NBGLNode::kTextureRectangle, NBGLNode::kMinFilter, NBGLNode::kLinear);
        node->nbglTexParameteri(NBGLNode::kTextureRectangle, NBGLNode::kMagFilter, NBGLNode::kLinear);
    }
    // For an outline without area `g` is still empty here: the count is 0 and no draw call is
    // recorded further down.
    const int count = g.vertexCount();
    node->nbglEnableClientState(NBGLNode::kVertexArray);
    node->nbglVertexArray(3, g.positions.GetData(), count);
    node->nbglActiveTexture(NBGLNode::kTexture0);
    node->nbglActiveTexture(NBGLNode::kTexture0 + 1);
    // The band coordinates belong to unit 1, whose texture matrix is the
    // identity; the transform above applies to unit 0 only.
    node->nbglMatrixMode(NBGLNode::kTextureMatrix);
    node->nbglLoadIdentity();
    node->nbglMatrixMode(NBGLNode::kModelView);
    node->nbglEnableClientState(NBGLNode::kTexCoordArray);
    node->nbglTexCoordArray(2, g.texCoords.GetData(), count);
    std::vector<unsigned> indices;
    indices.reserve(g.indices.GetCount());
    for (std::size_t i = 0; i + 2 < g.indices.GetCount(); i += 3) {
        // `applyCornerLine` fills the index slots it no longer needs with vertex 0; those
        // triangles are dropped here.
        if (g.indices[i] == g.indices[i + 1] && g.indices[i] == g.indices[i + 2])
            continue;
        for (std::size_t k = i; k < i + 3; ++k)
            indices.push_back(static_cast<unsigned>(g.indices[k]));
    }
    // The corner lines' ramps travel as the vertices' colour.
    bool ramps = false;
    for (std::size_t i = 0; i < g.factors.GetCount(); ++i)
        ramps = ramps || g.factors[i] != 1.0f;
    // Each factor is repeated for all four colour components. When every factor is 1 no colour
    // array is sent at all.
    std::vector<float> colours;
    if (ramps)
        for (std::size_t i = 0; i < g.factors.GetCount(); ++i)
            colours.insert(colours.end(), 4, g.factors[i]);
    if (ramps)
        node->nbglColorArray(colours.data(), count);
    if (!indices.empty())
        node->nbglDrawElements(NBGLNode::kTriangles, indices.data(), static_cast<int>(indices.size()));
    return node;
}

// Hands the lines to a node together with profile 0, the one `applyCornerLine` samples.
NBRef<VxNbEdge> VxFilteredPolygon::makeEdge() const
{
    NBArray<NBVec3f> lines;
    std::vector<float> th;
    edgeLines(lines, th);
    NBRef<VxNbEdge> e = NBMakeRef<VxNbEdge>();
    e->setFilter(fp_sharedProfile(0));
    e->setLines(lines);
    e->setThickness(NBMakeRef<NBArray<float>>(std::move(th)));
    return e;
}

// Takes the same lines and thicknesses as `makeEdge`, so mask and multiplied image agree along the
// outline.
NBRef<VxNbEdgeMask> VxFilteredPolygon::makeEdgeMask() const
{
    NBArray<NBVec3f> lines;
    std::vector<float> th;
    edgeLines(lines, th);
    NBRef<VxNbEdgeMask> e = NBMakeRef<VxNbEdgeMask>();
    e->setFilter(fp_sharedProfile(1));
    e->setLines(lines);
    e->setThickness(NBMakeRef<NBArray<float>>(std::move(th)));
    return e;
}

// Chooses, for an outward direction (dx, dy), the side of the filter rectangle that lies that way
// on each axis. The scale is one over the band width and its sign points back into the rectangle.
// For dx = 1 and the default width 1.7, the origin is the right side and the scale about -0.588.
// The offset holds the size of each component, so an axis-aligned edge leaves the other axis at 0.
void VxFilteredPolygon_State::unfilter(const VxFilteredPolygon& p, double dx, double dy)
{
    origin[0] = static_cast<float>(dx > 0.0 ? p.filterX + p.filterWidth : p.filterX);
    origin[1] = static_cast<float>(dy > 0.0 ? p.filterY + p.filterHeight : p.filterY);
    scale[0] = static_cast<float>((dx > 0.0 ? -1.0 : 1.0) / p.edgeWidth);
    scale[1] = static_cast<float>((dy > 0.0 ? -1.0 : 1.0) / p.edgeWidth);
    offset[0] = static_cast<float>(std::fabs(dx));
    offset[1] = static_cast<float>(std::fabs(dy));
}

// Appends one vertex with the state `s` holds at this moment, so `unfilter` or `reset` must run
// before the vertices they are meant for. All per-vertex arrays grow together; `applyCornerLine`
// depends on that when it indexes them by vertex. Returns the new vertex's index.
int VxFilteredPolygon::add(VxFilteredPolygon_Geometry& g, const VxFilteredPolygon_State& s, const Vec3& p,
                           double u, double v)
{
    const int index = g.vertexCount();
    g.positions.Append(static_cast<float>(p.x));
    g.positions.Append(static_cast<float>(p.y));
    g.positions.Append(0.5f);
    g.texCoords.Append(static_cast<float>(u));
    g.texCoords.Append(static_cast<float>(v));
    g.factors.Append(1.0f);
    for (int k = 0; k < 2; ++k) {
        g.origins.Append(s.origin[k]);
        g.scales.Append(s.scale[k]);
        g.offsets.Append(s.offset[k]);
    }
    return index;
}

void VxFilteredPolygon::tri(VxFilteredPolygon_Geometry& g, int a, int b, int c)
{
    g.indices.Append(a);
    g.indices.Append(b);
    g.indices.Append(c);
}

// Walks the outline once, building a band per soft edge and a piece per corner, then fills the
// inside with a fan and finally cuts the sharp corners. `pos` must be clockwise, as the normals
// point outward only then, and the fans suit convex outlines. It appends to `g`, and an unknown
// kind throws after some vertices may already be there.
void VxFilteredPolygon::makeGeometry(VxFilteredPolygon_Geometry& g, const std::vector<Vec3>& pos,
                                     const std::vector<int32_t>& kinds, bool unfilter, bool normalized) const
{
    const double R = VxEdgeTexture::getDefaultResolution();
    // The two ends of the ramp: `o` is the coordinate on a band's outer border and `in` the one on
    // its inner border. They lie just over half a texel from the texture's ends.
    const double o = normalized ? 0.501 / R : 0.501;
    const double in = normalized ? (R - 0.501) / R : R - 0.501;
    const int n = static_cast<int>(pos.size());
    VxFilteredPolygon_State st;
    auto at = [](FpVec p) { return Vec3(p.x, p.y, 0.0); };
    if (!filter) {
        if (n > 2) {
            for (int i = 0; i < n; ++i)
                add(g, st, pos[static_cast<std::size_t>(i)], in, in);
            // Taken after the vertices were added, so the fan is right even if `g` was not empty
            // before.
            const int base = g.vertexCount() - n;
            for (int k = 0; k + 2 < n; ++k)
                tri(g, base, base + k + 1, base + k + 2);
        }
        return;
    }
    if (n == 0)
        return;
    // A missing list means all edges are soft. Kind 1 is treated as hard unless `keepKind1` is
    // set.
    auto kindOf = [&](int e) {
        const int32_t k = kinds.empty() ? 0 : kinds[static_cast<std::size_t>(e)];
        return k == 1 && !keepKind1 ? 2 : k;
    };
    auto p2 = [&](int i) { return FpVec{pos[static_cast<std::size_t>(i % n)].x, pos[static_cast<std::size_t>(i % n)].y}; };
    // With the default width of 1.7, each band reaches 0.85 to either side of its edge.
    const double h = edgeWidth / 2.0, W = edgeWidth;
    const auto softKind = [](int k) { return k == 0 || k == 1; };
    // Where two soft edges meet, both bands reach over the corner, and the
    // edge nodes multiply the two edges' profiles there. The geometry does
    // the same: near such a corner the edge-texture coordinates are the two
    // edges' own ramps (s across the incoming edge, t across the outgoing
    // one, carried on linearly and clamped by the texture), out to where
    // the outer borders meet. The band of each such edge is split at its
    // middle: the half at the corner carries the other edge's ramp in t.
    // That needs the other edge's ramp to be full at the middle; a corner
    // too blunt for its edges' lengths keeps the miter or the square cap.
    // A corner the edge nodes cut with a corner line gets the same cut
    // afterwards.
    std::vector<char> sharp(static_cast<std::size_t>(n), 0);
    for (int j = 0; j < n; ++j) {
        const FpVec P = p2(j), du = P - p2(j + n - 1), dw = p2(j + 1) - P;
        const FpVec u = fp_unit(du), w = fp_unit(dw);
        // A corner that runs straight on needs no corner piece of two ramps, and a hard neighbour
        // has no ramp to multiply with.
        if (!softKind(kindOf((j + n - 1) % n)) || !softKind(kindOf(j)) || fp_dot(u, w) >= 1.0 - 1e-9)
            continue;
        // Inward distances from the two edges' lines.
        const auto fromU = [&](FpVec X) { return -fp_dot(fp_nrm(u), X - P); };
        const auto fromW = [&](FpVec X) { return -fp_dot(fp_nrm(w), X - P); };
        const FpVec midU = P - (0.5 * fp_len(du)) * u, midW = P + (0.5 * fp_len(dw)) * w;
        // The outer borders must meet within the miter's reach, too.
        const double miter = fp_len((h / (1.0 + fp_dot(u, w))) * fp_nrm(u + w));
        // The distance from the corner to the crossing of the outer borders must not exceed either
        // edge. At a square corner with h = 0.85 it is about 1.2, so sides of 10 pass.
        bool full = miter <= std::min(fp_len(du), fp_len(dw));
        // Tests both borders of each band at the edge's middle: each point must lie at least h
        // inside the other edge's line, where that edge's ramp has reached its full value.
        // Otherwise the coverage would jump where the band is split.
        for (double side : {-h, h})
            full = full && fromW(midU + side * fp_nrm(u)) >= h && fromU(midW + side * fp_nrm(w)) >= h;
        sharp[static_cast<std::size_t>(j)] = full;
    }
    // The ramp of edge e (vertex e to e + 1) at X: o on its outer border,
    // i on its inner one.
    const auto ramp = [&](int e, FpVec X) {
        // Runs linearly from `o` at distance -h to `in` at +h and is not clamped, so values beyond
        // the borders leave that range.
        const FpVec a = p2(e), d = fp_unit(p2(e + 1) - a);
        const double inward = -fp_dot(fp_nrm(d), X - a);
        return o + (inward + h) / W * (in - o);
    };
    int aIdx = -1;
    FpVec aPrev, cPrev;
    std::vector<int> inner;
    // Step k handles the edge from vertex k to k + 1 and the corner at its end. Step 0 only
    // records where the band of edge 1 starts; steps 1 to n emit the bands, ending with edge 0,
    // which is why the loop runs n + 1 times.
    for (int k = 0; k <= n; ++k) {
        const FpVec P = p2(k + 1);
        const int a = kindOf(k % n), b = kindOf((k + 1) % n);
        const FpVec du = P - p2(k), dw = p2(k + 2) - P;
        const double Lu = fp_len(du), Lw = fp_len(dw);
        const FpVec u = fp_unit(du), w = fp_unit(dw);
        const double K = 1.0 / (1.0 + fp_dot(u, w));
        // The vector from the corner to the crossing of the outer borders; its negative leads to
        // the crossing of the inner ones. In an equilateral triangle the turn is 120 degrees, K is
        // 2, and with h = 0.85 the length is 1.7.
        FpVec m = (h * K) * fp_nrm(u + w);
        const double lm = fp_len(m), lim = std::min(Lu, Lw);
        // On short edges the inner point would run past the neighbouring vertex, so the vector is
        // cut to the shorter edge. Corners marked sharp have passed that test and keep the full
        // length.
        if (lm > lim)
            m = (lm > 0.0 ? lim / lm : 0.0) * m;
        // Moving h * f along a hard edge gets h away from the soft edge's line. The factor is 1 at
        // a square corner and grows as the edges become parallel; the limit of 6 stops the point
        // from running off to infinity.
        const double f = std::clamp(1.0 / fp_cross(w, u), -6.0, 6.0);
        FpVec E, Q, C;
        const bool softA = a == 0 || a == 1, softB = b == 0 || b == 1;
        if (softA && softB) {
            // E is the inner corner point, Q the outer end of this edge's band, and C the outer
            // start of the next edge's band.
            E = P - m;
            Q = E + W * fp_nrm(u);
            C = E + W * fp_nrm(w);
        } else if (a == 0 && b == 2) {
            // The band ends on the line of the hard edge, so nothing spills over it. Capping at
            // half the hard edge leaves room for a soft band at its other end.
            E = P + std::min(h * f, Lw / 2.0) * w;
            Q = P - (h * f) * w;
            C = E;
        } else if (a == 1 && b == 2) {
            E = P + (h * f) * w;
            Q = P - (h * f) * w;
            C = E;
        } else if (a == 2 && softB) {
            // The mirror case: this edge is hard and the next band starts on its line. Q is not
            // used for a band, as a hard edge emits none.
            E = P - std::min(h * f, Lu / 2.0) * u;
            Q = E;
            C = P + (h * f) * u;
        } else if (a == 2 && b == 2) {
            E = Q = C = P;
        } else {
            throw KWException("unknown edge type");
        }
        // E is added before `unfilter` runs for this edge, so it carries the zero offsets left by
        // `reset`.
        const int eIdx = add(g, st, at(E), in, in);
        if (k > 0) {
            inner.push_back(eIdx);
            if (a != 2) {
                if (unfilter)
                    st.unfilter(*this, fp_nrm(u).x, fp_nrm(u).y);
                const int e = k % n, start = k % n, end = (k + 1) % n;
                const bool sharpStart = sharp[static_cast<std::size_t>(start)] != 0;
                const bool sharpEnd = sharp[static_cast<std::size_t>(end)] != 0;
                if (!sharpStart && !sharpEnd) {
                    const int c1 = add(g, st, at(cPrev), o, in);
                    const int q1 = add(g, st, at(Q), o, in);
                    tri(g, aIdx, c1, eIdx);
                    tri(g, c1, q1, eIdx);
                } else {
                    // Am and Cm are the middles of the band's inner and outer borders, where the
                    // start corner's ramp hands over to the end corner's.
                    const FpVec Am = 0.5 * (aPrev + E), Cm = 0.5 * (cPrev + Q);
                    // The inner fan passes through the split point too, so
                    // that no pixel centre falls between it and the band.
                    inner.insert(inner.end() - 1, add(g, st, at(Am), in, in));
                    // Four corners of one half: inner, outer at its start,
                    // outer, inner at its end.
                    auto half = [&](FpVec i0, FpVec o0, FpVec o1, FpVec i1, int other) {
                        // An `other` below zero marks an end that is not sharp: that half keeps
                        // the plain coordinates, with t at full value, and only s crosses the
                        // band.
                        int v[4];
                        const FpVec X[4] = {i0, o0, o1, i1};
                        const double sOld[4] = {in, o, o, in};
                        for (int q = 0; q < 4; ++q)
                            v[q] = other < 0 ? add(g, st, at(X[q]), sOld[q], in)
                                             : add(g, st, at(X[q]), ramp(e, X[q]), ramp(other, X[q]));
                        tri(g, v[0], v[1], v[3]);
                        tri(g, v[1], v[2], v[3]);
                    };
                    // The first half meets the previous edge's ramp and the second half the next
                    // edge's.
                    half(aPrev, cPrev, Cm, Am, sharpStart ? (e + n - 1) % n : -1);
                    half(Am, Cm, Q, E, sharpEnd ? (e + 1) % n : -1);
                }
                if (b != 2 && sharpEnd) {
                    if (unfilter) {
                        // The corner piece faces both ways at once: for a square corner between
                        // axis-aligned edges both components have size 1, so both axes of the
                        // filter state take part.
                        const FpVec d = fp_nrm(u + w);
                        st.unfilter(*this, d.x, d.y);
                    }
                    // The corner out to where the two outer borders meet.
                    const int w0 = (k + 1) % n;
                    // M is where the outer borders meet, so both ramps are at `o` there. E gets a
                    // second vertex here, because the first one has the inner state with zero
                    // offsets.
                    const FpVec M = P + m;
                    const int q2 = add(g, st, at(Q), ramp(e, Q), ramp(w0, Q));
                    const int mi = add(g, st, at(M), ramp(e, M), ramp(w0, M));
                    const int ci = add(g, st, at(C), ramp(e, C), ramp(w0, C));
                    const int ei = add(g, st, at(E), ramp(e, E), ramp(w0, E));
                    tri(g, q2, mi, ei);
                    tri(g, ei, mi, ci);
                } else if (b != 2) {
                    if (unfilter) {
                        const FpVec d = fp_nrm(u + w);
                        st.unfilter(*this, d.x, d.y);
                    }
                    const int q2 = add(g, st, at(Q), o, in);
                    // K is at most 1 for turns up to 90 degrees, where one outer point is enough.
                    // For sharper turns the crossing would lie far out, so two points cut it off
                    // squarely, each h along and h outward from the corner.
                    if (K <= 1.0) {
                        const int mi = add(g, st, at(P + m), o, o);
                        const int ci = add(g, st, at(C), in, o);
                        tri(g, q2, mi, eIdx);
                        tri(g, eIdx, mi, ci);
                    } else {
                        const int m1 = add(g, st, at(P + h * (u + fp_nrm(u))), o, o);
                        const int m2 = add(g, st, at(P + h * (fp_nrm(w) - w)), o, o);
                        const int ci = add(g, st, at(C), in, o);
                        tri(g, q2, m1, eIdx);
                        tri(g, eIdx, m1, m2);
                        tri(g, eIdx, m2, ci);
                    }
                }
            }
        }
        // Clears the offsets so that the next inner point is added without them.
        if (unfilter)
            st.reset();
        aIdx = eIdx;
        aPrev = E;
        cPrev = C;
    }
    // Fan over the inner points, which were collected in outline order. Fewer than three points
    // make no triangle.
    for (std::size_t k = 1; k + 1 < inner.size(); ++k)
        tri(g, inner[0], inner[k], inner[k + 1]);
    // The corner lines of the edge nodes, with their rule.
    for (int j = 0; j < n; ++j) {
        // Runs after all triangles exist, because each cut rewrites the whole index list. Only
        // kind 0 on both sides counts, as in `edgeLines`; a kept kind 1 gets no corner line.
        if (kindOf((j + n - 1) % n) != 0 || kindOf(j) != 0)
            continue;
        const FpVec pj = p2(j);
        FpVec d1 = pj - p2(j + n - 1), d2 = pj - p2(j + 1);
        if (fp_len(d1) >= 1e-7)
            d1 = fp_unit(d1);
        if (fp_len(d2) >= 1e-7)
            d2 = fp_unit(d2);
        if (!(fp_dot(d1, d2) > 0.2))
            continue;
        // Normalised, unlike the line in `edgeLines`, because `applyCornerLine` compares distances
        // with the band's half width.
        const FpVec nrm = fp_unit(FpVec{-(d1.x + d2.x), -(d1.y + d2.y)});
        applyCornerLine(g, nrm.x, nrm.y, -(nrm.x * pj.x + nrm.y * pj.y));
    }
}

// First cuts every triangle at the distances of the profile's samples, then multiplies the ramp
// into the factors of all vertices. Several corners may be applied in turn, and their ramps
// multiply.
void VxFilteredPolygon::applyCornerLine(VxFilteredPolygon_Geometry& g, double a, double b, double c) const
{
    const NBRef<NBArray<float>> profile = fp_sharedProfile(0);
    const int samples = static_cast<int>(profile->GetCount());
    const double W = edgeWidth, h = W / 2.0, step = W / (samples - 1);
    const auto dist = [&](int v) { return a * g.positions[3 * v] + b * g.positions[3 * v + 1] + c; };
    // The ramp, linear between its samples as the edge nodes read it.
    const auto ramp = [&](double d) {
        // With 5 samples and W = 1.6, the step is 0.4 and h is 0.8. A distance of 0.1 gives q =
        // 2.25, a quarter of the way from sample 2 to sample 3. Holding k at samples - 2 keeps f[k
        // + 1] inside the array.
        const double q = std::clamp((d + h) / step, 0.0, double(samples - 1));
        const int k = std::min(static_cast<int>(q), samples - 2);
        const float* f = profile->GetData();
        return f[k] + (q - k) * (f[k + 1] - f[k]);
    };
    // A new vertex between u and v where the distance is d (the pair taken
    // in a fixed order, so that both triangles of an edge make the same).
    std::map<std::tuple<int, int, int>, int> made;
    // Returns one vertex per edge and cut. Two triangles sharing an edge thus get the same index
    // and no gap opens between them.
    const auto between = [&](int u, int v, int cut) {
        if (u > v)
            std::swap(u, v);
        const auto key = std::make_tuple(u, v, cut);
        if (auto it = made.find(key); it != made.end())
            return it->second;
        const double du = dist(u), dv = dist(v), d = -h + cut * step;
        // The ends lie on different sides of the cut when this is called, so the divisor is not
        // zero. For du = -0.2, dv = 0.6 and d = 0, t is 0.25.
        const double t = (d - du) / (dv - du);
        // Must be read before the positions are appended, since they determine the vertex count.
        const int i = g.vertexCount();
        auto mix = [&](NBArray<float>& arr, int width) {
            for (int k = 0; k < width; ++k)
                arr.Append(static_cast<float>(arr[width * u + k] + t * (arr[width * v + k] - arr[width * u + k])));
        };
        mix(g.positions, 3);
        mix(g.texCoords, 2);
        mix(g.origins, 2);
        mix(g.scales, 2);
        mix(g.offsets, 2);
        mix(g.factors, 1);
        made.emplace(key, i);
        return i;
    };
    std::vector<int> kept;
    const std::size_t count = g.indices.GetCount();
    for (std::size_t t = 0; t + 2 < count; t += 3) {
        const int v[3] = {g.indices[t], g.indices[t + 1], g.indices[t + 2]};
        double lo = dist(v[0]), hi = lo;
        for (int k = 1; k < 3; ++k) {
            lo = std::min(lo, dist(v[k]));
            hi = std::max(hi, dist(v[k]));
        }
        // A triangle wholly inside the band's inner border stays whole, as the ramp is full there.
        // One wholly beyond the outer border is dropped.
        if (lo >= h || hi <= -h) {
            if (lo >= h)
                for (int k = 0; k < 3; ++k)
                    kept.push_back(v[k]);
            continue;
        }
        // Cut the triangle into the pieces between successive samples.
        const int first = std::max(0, static_cast<int>(std::floor((lo + h) / step)));
        const int last = std::min(samples - 1, static_cast<int>(std::ceil((hi + h) / step)));
        std::vector<int> poly(v, v + 3);
        // Each cut splits off the part below it as a finished piece and carries the part above on
        // to the next cut. Crossing points go to both parts, so the pieces share their borders.
        for (int cut = first; cut <= last && !poly.empty(); ++cut) {
            const double d = -h + cut * step;
            std::vector<int> below, above;
            for (std::size_t k = 0; k < poly.size(); ++k) {
                const int p = poly[k], q = poly[(k + 1) % poly.size()];
                const double dp = dist(p), dq = dist(q);
                (dp < d ? below : above).push_back(p);
                if ((dp < d) != (dq < d)) {
                    const int x = between(p, q, cut);
                    below.push_back(x);
                    above.push_back(x);
                }
            }
            // Below the first cut nothing is covered.
            if (cut > 0 && below.size() >= 3)
                for (std::size_t k = 1; k + 1 < below.size(); ++k) {
                    kept.push_back(below[0]);
                    kept.push_back(below[k]);
                    kept.push_back(below[k + 1]);
                }
            // What remains with fewer than three corners has no area and ends the loop.
            poly = above.size() >= 3 ? above : std::vector<int>{};
        }
        for (std::size_t k = 1; k + 1 < poly.size(); ++k) {
            kept.push_back(poly[0]);
            kept.push_back(poly[k]);
            kept.push_back(poly[k + 1]);
        }
    }
    // The array only grows: what is left over becomes empty triangles of
    // vertex 0, which cover nothing (and the rasterizer leaves out).
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (k < count)
            g.indices[k] = kept[k];
        else
            g.indices.Append(kept[k]);
    }
    for (std::size_t k = kept.size(); k < count; ++k)
        g.indices[k] = 0;
    // Every vertex within the band takes the ramp once (a vertex made here
    // carries its ends' factors before the ramp, as its ends do).
    for (int i = 0; i < g.vertexCount(); ++i) {
        const double d = dist(i);
        // This has to come after the cutting: interpolating factors that already held the ramp
        // would apply it twice to the new vertices. Vertices at h or beyond keep their factor.
        if (d < h)
            g.factors[i] = static_cast<float>(g.factors[i] * ramp(d));
    }
}

void VxFilteredPolygon::drawPolygon()
{
    using namespace Rasterine::GLenums;
    if (positions.empty())
        throw KWException("empty vertex channel");
    Rasterine::GL gl;
    std::vector<Vec3> pos = positions;
    std::vector<int32_t> k = kinds;
    // Declared so that the model-view stack is restored last and stays the
    // current matrix mode.
    VxMatrixStack modelView, projection, texture;
    // Without a window transform the points are used as given, flattened to z = 0, and the current
    // matrices stay in force.
    if (pixelSpace || !filter) {
        for (Vec3& p : pos)
            p.z = 0.0;
    } else {
        int viewport[4] = {0, 0, 0, 0};
        double p[16], mv[16];
        gl.getIntegerv(kViewport, viewport);
        gl.getDoublev(kProjectionMatrix, p);
        gl.getDoublev(kModelviewMatrix, mv);
        // All three matrices are read before any is replaced below, as the window transform is
        // built from the caller's.
        const double x = viewport[0], y = viewport[1], w = viewport[2], h = viewport[3];
        Matrix toWindow;
        // Maps clip space to pixels: for a viewport 200 wide at x = 0, clip x = 1 gives 100 + 100
        // = 200. The division by w can wait until after this step, because the shift sits in the
        // column that w multiplies.
        toWindow[0][0] = 0.5 * w;
        toWindow[0][3] = x + 0.5 * w;
        toWindow[1][1] = 0.5 * h;
        toWindow[1][3] = y + 0.5 * h;
        const Matrix window = toWindow * fp_fromGL(p) * fp_fromGL(mv);
        for (Vec3& v : pos) {
            const KWVector4<double> q = window.transform(KWVector4<double>(v.x, v.y, v.z, 1.0));
            // A point with w = 0 cannot be divided; it is used undivided.
            const double d = q.w != 0.0 ? q.w : 1.0;
            v = Vec3(q.x / d, q.y / d, q.z / d);
        }
        // From here on a unit of vertex position is a pixel, so `edgeWidth` is measured in pixels.
        // The geometry's z of 0.5 lies within the -1 to 1 range.
        projection.setMode(kProjection, true);
        gl.loadIdentity();
        gl.ortho(x, x + w, y, y + h, -1.0, 1.0);
        modelView.setMode(kModelview, true);
        gl.loadIdentity();
        Matrix inverse;
        // The vertices are now window pixels, so coordinates generated from them would be pixels
        // as well; the inverse takes them back to the object plane z = 0. If there is no inverse
        // the texture matrix is left alone.
        if (textureTransform && inverse.planarInverseZ(window, 0.0)) {
            texture.setMode(kTexture, true);
            double m[16];
            fp_toGL(inverse, m);
            gl.multMatrixd(m);
        }
        gl.matrixMode(kModelview);
    }
    // Done after the transform, since a mirroring matrix reverses the direction of the outline.
    make_clockwise(pos, k);
    // A polygon of no area covers nothing (its bands alone would show).
    if (std::fabs(signed_area(pos)) <= 1e-11)
        return;
    // The default filter size of -1 keeps this off even when the handles are set.
    const bool unfilter =
        filterWidth > 0.0 && filterHeight > 0.0 && originHandle && scaleHandle && offsetHandle;
    VxFilteredPolygon_Geometry g;
    makeGeometry(g, pos, k, unfilter, true);
    if (g.indices.GetCount() == 0)
        return;
    gl.enableClientState(kVertexArray);
    gl.vertexPointer(3, kFloat, 0, g.positions.GetData());
    if (texCoordHandle)
        texCoordHandle->enable(gl, 2, g.texCoords.GetData());
    if (unfilter) {
        originHandle->enable(gl, 2, g.origins.GetData());
        scaleHandle->enable(gl, 2, g.scales.GetData());
        offsetHandle->enable(gl, 2, g.offsets.GetData());
    }
    // The indices are stored as int but are never negative, so they can be read as unsigned.
    // Emptied triangles are sent too and cover nothing.
    gl.drawElements(kTriangles, static_cast<int>(g.indices.GetCount()), kUnsignedInt, g.indices.GetData());
    if (unfilter) {
        offsetHandle->disable(gl);
        scaleHandle->disable(gl);
        originHandle->disable(gl);
    }
    if (texCoordHandle)
        texCoordHandle->disable(gl);
    gl.disableClientState(kVertexArray);
}

void VxFilteredPolygon::drawRect(const KWRect<double>& source, const KWRect<double>& destination,
                                 const Matrix& m, const VxClipSet& clipSet, bool hard)
{
    using namespace Rasterine::GLenums;
    pixelSpace = false;
    // Written as negations so that a NaN size is rejected too.
    if (!(source.width > 0.0) || !(source.height > 0.0))
        return;
    VxImagePolygon outline;
    outline.set(source, static_cast<VxImagePolygon::EdgeType>(hard ? 2 : 0));
    // The planes are transformed in a copy; the caller's clip set stays as it was.
    VxClipSet planes(clipSet);
    transform(m, planes);
    outline.clip(planes);
    if (outline.size() <= 2)
        return;
    // Overwrites the stored positions and kinds, which keep the clipped outline after the call.
    setPolygon(outline);

    Rasterine::GL gl;
    // A source from x = 10, 20 wide, drawn to a destination from x = 0, 40 wide, gives sx = 2 and
    // a shift of -20: 10 maps to 0 and 30 to 40.
    const double sx = destination.width / source.width, sy = destination.height / source.height;
    Matrix t;
    t[0][0] = sx;
    t[1][1] = sy;
    t[0][3] = destination.x - sx * source.x;
    t[1][3] = destination.y - sy * source.y;
    double tm[16];
    fp_toGL(t, tm);
    gl.activeTexture(kTexture0);
    gl.matrixMode(kTexture);
    // Loaded before `drawPolygon`, which multiplies its inverse window transform onto it. A
    // generated pixel coordinate thus goes back to source space first and then to the destination.
    gl.loadMatrixd(tm);
    gl.matrixMode(kModelview);
    static const double planeS[4] = {1.0, 0.0, 0.0, 0.0};
    static const double planeT[4] = {0.0, 1.0, 0.0, 0.0};
    gl.texGeni(kS, kTextureGenMode, static_cast<int>(kObjectLinear));
    gl.texGendv(kS, kObjectPlane, planeS);
    gl.texGeni(kT, kTextureGenMode, static_cast<int>(kObjectLinear));
    gl.texGendv(kT, kObjectPlane, planeT);
    gl.enable(kTextureGenS);
    gl.enable(kTextureGenT);
    // Sets the texture matrix to identity rather than to its earlier value, and leaves the
    // model-view matrix mode current.
    auto reset = [&gl] {
        gl.disable(kTextureGenS);
        gl.disable(kTextureGenT);
        gl.activeTexture(kTexture0);
        gl.matrixMode(kTexture);
        gl.loadIdentity();
        gl.matrixMode(kModelview);
    };
    // `drawPolygon` can throw, so the texture state is reset on that path too before the exception
    // goes on.
    try {
        drawPolygon();
    } catch (...) {
        reset();
        throw;
    }
    reset();
}
