#include <Vantrix/VxShape.h>

#include <Vantrix/VxOverlayDrawing.h>
#include <Vantrix/VxTessellation.h>

#include <kernwell/KWException.h>

#include <nimbrel/nodes/NBGLNode.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSTesselator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

namespace {

using V4 = KWVector4<double>;

// The single-precision 1e-7 below which a direction is left unnormalised.
constexpr double kShEpsilon = 1.0000000116860974e-07;
// The soft edge: 1.7 device units wide, centred on the path.
constexpr double kShHalfBand = 0.85;
constexpr double kShBand = 1.7;

V4 shUnit(const V4& v)
{
    const double length = v.length();
    if (length > -kShEpsilon && length < kShEpsilon)
        return v;
    return v / length;
}

// The left normal in x and y.
V4 shLeft(const V4& v) { return V4(-v.y, v.x, 0.0, 0.0); }

double shCross(const V4& p, const V4& q) { return p.x * q.y - p.y * q.x; }

bool shSame(const V4& a, const V4& b) { return (a - b).length() < kShEpsilon; }

// Device points (x / w, y / w, 0, 1) of the homogeneous points, with each
// point that repeats the one before it (the last one also against the
// first) left out: a zero-length segment has no direction, and the corners
// next to it would come out infinite. `kept` receives the homogeneous
// points that stay.
std::vector<V4> shDevicePoints(const std::vector<V4>& q, std::vector<V4>& kept)
{
    std::vector<V4> d;
    kept.clear();
    for (const V4& p : q) {
        if (p.w == 0.0)
            continue;
        const V4 dp(p.x / p.w, p.y / p.w, 0.0, 1.0);
        if (!std::isfinite(dp.x) || !std::isfinite(dp.y))
            continue;
        if (!d.empty() && shSame(dp, d.back()))
            continue;
        d.push_back(dp);
        kept.push_back(p);
    }
    while (d.size() > 1 && shSame(d.back(), d.front())) {
        d.pop_back();
        kept.pop_back();
    }
    return d;
}

// Where the soft edge's vertices go: each comes as a device point with the
// corner it belongs to.
class ShSink {
public:
    virtual ~ShSink() = default;
    virtual void begin(unsigned mode) = 0;
    virtual void vertex(const V4& s, std::size_t corner, bool full) = 0;
    virtual void end() = 0;
};

class ShNodeSink : public ShSink {
public:
    ShNodeSink(NBGLNode& node, const NBVec4f& full) : _node(node), _full(full) {}
    void begin(unsigned mode) override
    {
        // Quads go in as fans of four: the same two triangles.
        _node.nblBegin(mode == Rasterine::GLenums::kQuads ? NBGLNode::kTriangleFan : static_cast<int>(mode));
    }
    void vertex(const V4& s, std::size_t, bool full) override
    {
        if (full)
            _node.nblColor4f(_full.x, _full.y, _full.z, _full.w);
        else
            _node.nblColor4f(0.0f, 0.0f, 0.0f, 0.0f);
        _node.nblVertex2f(static_cast<float>(s.x), static_cast<float>(s.y));
    }
    void end() override { _node.nblEnd(); }

private:
    NBGLNode& _node;
    NBVec4f _full;
};

// Immediate mode: each device vertex S of corner c goes back through
// (S − D_c)·w_c + Q_c, so an offset keeps its size on screen, and then to
// the shape's own coordinates through the inverse of the local-to-device
// matrix.
class ShGLSink : public ShSink {
public:
    ShGLSink(Rasterine::GL& gl, const KWVector4<float>& full, const std::vector<V4>& q,
             const KWMatrix44Tmpl<double>& toLocal)
        : _gl(gl), _full(full), _q(q), _toLocal(toLocal)
    {
    }
    void begin(unsigned mode) override { _gl.begin(mode); }
    void vertex(const V4& s, std::size_t corner, bool full) override
    {
        if (full)
            _gl.color4f(_full.x, _full.y, _full.z, _full.w);
        else
            _gl.color4f(0.0f, 0.0f, 0.0f, 0.0f);
        const V4& qc = _q[corner];
        const V4 device(qc.x + (s.x - qc.x / qc.w) * qc.w, qc.y + (s.y - qc.y / qc.w) * qc.w, qc.z, qc.w);
        const V4 p = _toLocal.transform(device);
        _gl.vertex4d(p.x, p.y, p.z, p.w);
    }
    void end() override { _gl.end(); }

private:
    Rasterine::GL& _gl;
    KWVector4<float> _full;
    const std::vector<V4>& _q;
    const KWMatrix44Tmpl<double>& _toLocal;
};

// The turn from direction p to direction q at a corner.
struct ShCorner {
    bool convex = true;
    double factor = 1.0; // above 1 exactly when the turn is sharper than 90°
    V4 mitre;
};

ShCorner shCorner(const V4& p, const V4& q)
{
    ShCorner c;
    c.convex = shCross(p, q) < 0.0;
    const double denominator = p.x * (p.x + q.x) + p.y * (p.y + q.y);
    // A full reversal has no mitre (the normals cancel): keep it finite.
    c.factor = denominator > 0.0 ? 1.0 / denominator : 1.0;
    c.mitre = (shLeft(p) + shLeft(q)) * (c.factor * kShHalfBand);
    return c;
}

// The inner and outer ends of the band of an edge with direction o at a
// corner.
void shEnds(const V4& corner, const ShCorner& c, const V4& o, V4& inner, V4& outer)
{
    if (c.convex) {
        inner = corner - c.mitre;
        outer = inner + shLeft(o) * kShBand;
    } else {
        outer = corner + c.mitre;
        inner = outer - shLeft(o) * kShBand;
    }
}

// The soft edge of the closed polygon q (homogeneous device points): the
// band pieces go to the sink, the interior's triangles into `interior`.
// `kept` receives the homogeneous points the sink's corner numbers refer to.
void shFeather(const std::vector<V4>& q, ShSink& sink, VxTessellation& interior, std::vector<V4>& kept)
{
    std::vector<V4> d = shDevicePoints(q, kept);
    const std::size_t n = d.size();
    if (n < 3)
        return;
    double s = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        const V4& a = d[(j + n - 1) % n];
        const V4& b = d[j];
        if (b.x != a.x)
            s += (b.x - a.x) * (b.y + a.y);
    }
    if (s < 0.0) {
        std::reverse(d.begin(), d.end());
        std::reverse(kept.begin(), kept.end());
    }

    // The interior's points: device x and y, the corner's depth.
    std::deque<std::array<double, 3>> stored;
    RSTesselator tessellator;
    tessellator.setNormal(0.0, 0.0, 1.0);
    // Strips and fans as GLU makes them: the recording replays any primitive.
    tessellator.setTrianglesOnly(false);
    tessellator.setBeginCallback([&](unsigned type) { interior.begin(type); });
    tessellator.setVertexCallback(
        [&](int k) { interior.vertex3dv(stored[static_cast<std::size_t>(k)].data()); });
    tessellator.beginPolygon();
    tessellator.beginContour();
    auto addInterior = [&](const V4& p, std::size_t corner) {
        const V4& qc = kept[corner];
        stored.push_back({p.x, p.y, qc.z / qc.w});
        tessellator.addVertex(p.x, p.y, 0.0, static_cast<int>(stored.size() - 1));
    };

    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t ib = (i + 1) % n, ic = (i + 2) % n, id = (i + 3) % n;
        const V4& a = d[i];
        const V4& b = d[ib];
        const V4& c = d[ic];
        const V4& dd = d[id];
        const V4 g = shUnit(b - a), o = shUnit(c - b), t = shUnit(dd - c);
        const ShCorner atB = shCorner(g, o);
        const ShCorner atC = shCorner(o, t);
        const V4 No = shLeft(o), Nt = shLeft(t);

        // The corner piece at c.
        if (atC.convex) {
            const V4 Ic = c - atC.mitre;
            const V4 Oo = Ic + No * kShBand;
            const V4 Ot = Ic + Nt * kShBand;
            if (atC.factor <= 1.0) {
                sink.begin(Rasterine::GLenums::kTriangles);
                sink.vertex(Oo, ic, false);
                sink.vertex(Ic, ic, true);
                sink.vertex(Ot, ic, false);
            } else {
                sink.begin(Rasterine::GLenums::kTriangleStrip);
                sink.vertex(Oo, ic, false);
                sink.vertex(c + o + No, ic, false);
                sink.vertex(Ic, ic, true);
                sink.vertex(c + Nt - t, ic, false);
                sink.vertex(Ot, ic, false);
            }
            sink.end();
            addInterior(Ic, ic);
        } else {
            const V4 G = c + atC.mitre;
            const V4 Io = G - No * kShBand;
            const V4 It = G - Nt * kShBand;
            if (atC.factor <= 1.0) {
                sink.begin(Rasterine::GLenums::kTriangles);
                sink.vertex(G, ic, false);
                sink.vertex(Io, ic, true);
                sink.vertex(It, ic, true);
                sink.end();
                addInterior(Io, ic);
                addInterior(It, ic);
            } else {
                const V4 ahead = c + o - No;
                const V4 behind = c - t - Nt;
                sink.begin(Rasterine::GLenums::kTriangleStrip);
                sink.vertex(Io, ic, true);
                sink.vertex(ahead, ic, true);
                sink.vertex(G, ic, false);
                sink.vertex(behind, ic, true);
                sink.vertex(It, ic, true);
                sink.end();
                addInterior(Io, ic);
                addInterior(ahead, ic);
                addInterior(behind, ic);
                addInterior(It, ic);
            }
        }

        // The band of the edge b → c.
        V4 innerB, outerB, innerC, outerC;
        shEnds(b, atB, o, innerB, outerB);
        shEnds(c, atC, o, innerC, outerC);
        sink.begin(Rasterine::GLenums::kQuads);
        sink.vertex(innerB, ib, true);
        sink.vertex(innerC, ic, true);
        sink.vertex(outerC, ic, false);
        sink.vertex(outerB, ib, false);
        sink.end();
    }
    tessellator.endContour();
    tessellator.endPolygon();
}

void shLocalToDevice(KWMatrix44Tmpl<double>& m, KWMatrix44Tmpl<double>& inverse, bool& invertible)
{
    vxLocalToDevice(m);
    // A model-view flat in z (a layer squashed onto its plane) has no full
    // inverse; the shape's points then go back into its plane z = 0.
    invertible = inverse.invert(m, 0.0) || inverse.planarInverseZ(m, 0.0);
}

} // namespace

VxShape::~VxShape() = default;

void VxShape::append(const V4& p, bool first)
{
    if (first && !points.empty())
        throw KWIllegalArgumentException("compound shapes not implemented yet");
    if (!first && points.empty())
        throw KWIllegalArgumentException("must call moveTo first");
    points.push_back(p);
}

void VxShape::moveTo(const KWVector2<double>& p) { append(V4(p.x, p.y, 0.0, 1.0), true); }
void VxShape::moveTo(const KWVector3<double>& p) { append(V4(p.x, p.y, p.z, 1.0), true); }
void VxShape::moveTo(const KWVector4<double>& p) { append(p, true); }
void VxShape::lineTo(const KWVector2<double>& p) { append(V4(p.x, p.y, 0.0, 1.0), false); }
void VxShape::lineTo(const KWVector3<double>& p) { append(V4(p.x, p.y, p.z, 1.0), false); }
void VxShape::lineTo(const KWVector4<double>& p) { append(p, false); }

void VxShape::outline(VxShape& target, double width, double angle) const
{
    KWMatrix44Tmpl<double> m, inverse;
    bool invertible = false;
    shLocalToDevice(m, inverse, invertible);
    std::vector<V4> transformed;
    transformed.reserve(points.size());
    for (const V4& p : points)
        transformed.push_back(m.transform(p));
    std::vector<V4> kept;
    const std::vector<V4> d = shDevicePoints(transformed, kept);
    target.points.clear();
    const std::size_t n = d.size();
    if (n < 2)
        return;
    const double h = width / 2.0;
    const double limit = std::cos(angle * 0.017453292519943295);
    // Each outline point keeps the depth of the path point it offsets, so
    // that it comes back on the path and not on the device plane z = 0,
    // which a perspective projection puts outside its depth range.
    auto deep = [&](V4 p, std::size_t i) {
        p.z = kept[i].z / kept[i].w;
        return p;
    };
    std::vector<V4> left, right;
    V4 previous;
    for (std::size_t k = 1; k <= n; ++k) {
        const V4 u = shUnit(d[k % n] - d[k - 1]);
        const V4 N(-u.y, u.x, 0.0, u.w);
        if (k == 1) {
            left.push_back(deep(d[0] + N * h, 0));
            right.push_back(deep(d[0] - N * h, 0));
        } else if (k == n) {
            // The closing segment does not shape the outline of an open
            // polyline: the last point takes the last segment's normal.
            const V4 Np(-previous.y, previous.x, 0.0, previous.w);
            left.push_back(deep(d[n - 1] + Np * h, n - 1));
            right.push_back(deep(d[n - 1] - Np * h, n - 1));
        } else {
            const V4& p = previous;
            const V4 Np(-p.y, p.x, 0.0, p.w);
            const V4& D = d[k - 1];
            const double cross = p.x * u.y - p.y * u.x;
            const double along = p.x * u.x + p.y * u.y;
            const V4 sum = Np + N;
            const double denominator = Np.x * sum.x + Np.y * sum.y;
            // A full reversal has no mitre: it is bevelled whatever the angle.
            if ((cross < 0.0 || !(-along > limit)) && denominator > 0.0) {
                const V4 G = sum * (h / denominator);
                left.push_back(deep(D + G, k - 1));
                right.push_back(deep(D - G, k - 1));
            } else {
                left.push_back(deep(D + Np * h, k - 1));
                left.push_back(deep(D + N * h, k - 1));
                right.push_back(deep(D - Np * h, k - 1));
                right.push_back(deep(D - N * h, k - 1));
            }
        }
        previous = u;
    }
    target.points = left;
    target.points.insert(target.points.end(), right.rbegin(), right.rend());
    // The way back may give a point its negative w; GL clips every vertex
    // whose w is not positive, so the same point is kept with w above 0.
    if (invertible)
        for (V4& p : target.points) {
            p = inverse.transform(p);
            if (p.w < 0)
                p = p * -1.0;
        }
}

void VxShape::fill(const KWVector4<float>&) const { fill_dumb(); }

void VxShape::fill_dumb() const
{
    Rasterine::GL gl;
    gl.begin(Rasterine::GLenums::kPolygon);
    for (const V4& p : points)
        gl.vertex4d(p.x, p.y, p.z, p.w);
    gl.end();
}

void VxShape::fill(NBGLNode& node, const KWWorkingColorVector& color) const
{
    const float a = color.alpha();
    const NBVec4f full{color.red() * a, color.green() * a, color.blue() * a, a};
    ShNodeSink sink(node, full);
    VxTessellation interior;
    std::vector<V4> kept;
    shFeather(points, sink, interior, kept);
    node.nblColor4f(full.x, full.y, full.z, full.w);
    interior.execute(node);
}

void VxShape::fill_strip(const KWVector4<float>& color) const
{
    KWMatrix44Tmpl<double> m, inverse;
    bool invertible = false;
    shLocalToDevice(m, inverse, invertible);
    // Without a way back to the shape's coordinates (an empty viewport)
    // nothing can be drawn.
    if (!invertible)
        return;
    std::vector<V4> q;
    q.reserve(points.size());
    for (const V4& p : points)
        q.push_back(m.transform(p));
    Rasterine::GL gl;
    std::vector<V4> kept;
    ShGLSink sink(gl, color, kept, inverse);
    VxTessellation interior;
    shFeather(q, sink, interior, kept);
    gl.color4f(color.x, color.y, color.z, color.w);
    interior.execute(&inverse);
}
