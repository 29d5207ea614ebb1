#include <Vantrix/VxCropToPolygon.h>

#include <Vantrix/VxImagePolygon.h>

#include <kernwell/KWRect.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBTile.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/region/NBRect.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kCropTol6 = 9.999999974752427e-7; // 1e-6f

struct VxCropPoint {
    double x;
    double y;
};

// Twice the signed area of a closed outline.
double cropArea2(const std::vector<VxCropPoint>& p)
{
    double a = 0.0;
    const std::size_t n = p.size();
    for (std::size_t i = 0; i < n; ++i) {
        const VxCropPoint& u = p[i];
        const VxCropPoint& v = p[(i + 1) % n];
        a += u.x * v.y - v.x * u.y;
    }
    return a;
}

// A half-plane a·x + b·y + c >= 0 with (a, b) of unit length.
struct VxCropHalfPlane {
    double a, b, c;
    double at(double x, double y) const { return a * x + b * y + c; }
};

// Keeps the part of the outline where h >= 0 (Sutherland-Hodgman step).
void cropClip(std::vector<VxCropPoint>& poly, std::vector<VxCropPoint>& scratch, const VxCropHalfPlane& h)
{
    scratch.clear();
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const VxCropPoint& u = poly[i];
        const VxCropPoint& v = poly[(i + 1) % n];
        const double du = h.at(u.x, u.y);
        const double dv = h.at(v.x, v.y);
        if (du >= 0.0)
            scratch.push_back(u);
        if ((du >= 0.0) != (dv >= 0.0)) {
            const double t = du / (du - dv);
            scratch.push_back({u.x + t * (v.x - u.x), u.y + t * (v.y - u.y)});
        }
    }
    poly.swap(scratch);
}

/// Input 0 multiplied by the part of each pixel's square that a polygon
/// covers (pixel space), times an opacity (parameter 0.x).
///
/// A convex polygon is the intersection of its edges' half-planes: along a
/// soft edge the coverage is the exact area inside it; a hard edge keeps or
/// drops a whole pixel by its centre. Any other polygon is covered by exact
/// area along every edge (by centres when all its edges are hard).
class VxNbPolygonCoverage : public NBNode {
public:
    VxNbPolygonCoverage(const VxImagePolygon& polygon, bool softEdges, float opacity) : NBNode(1, 1)
    {
        OrFlags(kNBFlagPointwise);
        InitParameter(0, opacity, 0.0f, 0.0f, 0.0f);
        const int n = polygon.size();
        for (int i = 0; i < n; ++i) {
            _points.push_back({polygon.pos()[i].x, polygon.pos()[i].y});
            _hard.push_back(!softEdges || polygon.edges()[i] != VxImagePolygon::kSoftEdge);
        }
        const double area2 = cropArea2(_points);
        const double orientation = area2 < 0.0 ? -1.0 : 1.0;
        bool anySoft = false;
        bool convex = n >= 3;
        for (int i = 0; i < n && convex; ++i) {
            const VxCropPoint& a = _points[static_cast<std::size_t>(i)];
            const VxCropPoint& b = _points[static_cast<std::size_t>((i + 1) % n)];
            const VxCropPoint& c = _points[static_cast<std::size_t>((i + 2) % n)];
            const double turn = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
            if (turn * orientation < -1e-12)
                convex = false;
        }
        _convex = convex;
        for (int i = 0; i < n; ++i) {
            const VxCropPoint& a = _points[static_cast<std::size_t>(i)];
            const VxCropPoint& b = _points[static_cast<std::size_t>((i + 1) % n)];
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double len = std::hypot(dx, dy);
            if (len <= 0.0)
                continue; // a repeated vertex bounds nothing
            // Inside lies to the left of a counter-clockwise outline.
            VxCropHalfPlane h{-dy * orientation / len, dx * orientation / len, 0.0};
            h.c = -(h.a * a.x + h.b * a.y);
            if (_hard[static_cast<std::size_t>(i)])
                _hardPlanes.push_back(h);
            else {
                _softPlanes.push_back(h);
                anySoft = true;
            }
        }
        _allHard = !anySoft;
        if (n > 0) {
            double x0 = _points[0].x, x1 = x0, y0 = _points[0].y, y1 = y0;
            for (const VxCropPoint& p : _points) {
                x0 = std::min(x0, p.x);
                x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y);
                y1 = std::max(y1, p.y);
            }
            _bounds = NBRectCanonical(NBRectMake4i(edge(std::floor(x0)), edge(std::floor(y0)), edge(std::ceil(x1)),
                                                   edge(std::ceil(y1))));
        }
        if (std::fabs(area2) <= 0.0)
            _bounds = NBRectNull();
    }

    NBRect GetDOD(NBRenderer*, int input, NBRect rect) override
    {
        return input == 0 ? NBRectIntersection(rect, _bounds) : NBRectNull();
    }

    NBRect GetROI(NBRenderer*, int input, NBRect rect) override
    {
        return input == 0 ? NBRectIntersection(rect, _bounds) : NBRectNull();
    }

    int RenderTile(NBTile* tile) override
    {
        const NBRect r = tile->rect;
        const float opacity = Param(0).x;
        std::vector<VxCropPoint> poly, scratch;
        for (int y = r.y0; y < r.y1; ++y) {
            NBVec4f* out = tile->OutputRow(y);
            for (int x = r.x0; x < r.x1; ++x) {
                const float k = static_cast<float>(coverage(x, y, poly, scratch)) * opacity;
                NBVec4f& o = out[x - r.x0];
                if (k <= 0.0f) {
                    o = NBVec4f{};
                    continue;
                }
                const NBVec4f p = tile->InputPixel(0, x, y);
                o = NBVec4f{p.x * k, p.y * k, p.z * k, p.w * k};
            }
        }
        return 0;
    }

    const char* GetClassName() const override { return "VxNbPolygonCoverage"; }

private:
    static int edge(double v)
    {
        return static_cast<int>(std::clamp(v, -static_cast<double>(kNBRectLimit), static_cast<double>(kNBRectLimit)));
    }

    double coverage(int px, int py, std::vector<VxCropPoint>& poly, std::vector<VxCropPoint>& scratch) const
    {
        const double cx = px + 0.5, cy = py + 0.5;
        if (_convex) {
            for (const VxCropHalfPlane& h : _hardPlanes)
                if (h.at(cx, cy) < 0.0)
                    return 0.0;
            // A square of side 1 lies wholly on one side of a unit-normal line
            // when its centre is at least half a diagonal away.
            constexpr double kHalfDiagonal = 0.70710678118654757;
            bool whole = true;
            for (const VxCropHalfPlane& h : _softPlanes) {
                const double d = h.at(cx, cy);
                if (d <= -kHalfDiagonal)
                    return 0.0;
                if (d < kHalfDiagonal)
                    whole = false;
            }
            if (whole)
                return 1.0;
            poly.assign({{double(px), double(py)}, {px + 1.0, double(py)}, {px + 1.0, py + 1.0}, {double(px), py + 1.0}});
            for (const VxCropHalfPlane& h : _softPlanes) {
                if (h.at(cx, cy) >= kHalfDiagonal)
                    continue;
                cropClip(poly, scratch, h);
                if (poly.empty())
                    return 0.0;
            }
            return std::clamp(std::fabs(cropArea2(poly)) * 0.5, 0.0, 1.0);
        }
        if (_allHard)
            return inside(cx, cy) ? 1.0 : 0.0;
        // The polygon cut to the pixel's square: the four sides are convex.
        poly = _points;
        const VxCropHalfPlane sides[4] = {{1.0, 0.0, -double(px)},
                                          {-1.0, 0.0, px + 1.0},
                                          {0.0, 1.0, -double(py)},
                                          {0.0, -1.0, py + 1.0}};
        for (const VxCropHalfPlane& h : sides) {
            cropClip(poly, scratch, h);
            if (poly.empty())
                return 0.0;
        }
        return std::clamp(std::fabs(cropArea2(poly)) * 0.5, 0.0, 1.0);
    }

    // Non-zero winding of the outline around (x, y).
    bool inside(double x, double y) const
    {
        int winding = 0;
        const std::size_t n = _points.size();
        for (std::size_t i = 0; i < n; ++i) {
            const VxCropPoint& a = _points[i];
            const VxCropPoint& b = _points[(i + 1) % n];
            const double side = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
            if (a.y <= y) {
                if (b.y > y && side > 0.0)
                    ++winding;
            } else if (b.y <= y && side < 0.0) {
                --winding;
            }
        }
        return winding != 0;
    }

    std::vector<VxCropPoint> _points;
    std::vector<bool> _hard;
    std::vector<VxCropHalfPlane> _softPlanes;
    std::vector<VxCropHalfPlane> _hardPlanes;
    bool _convex = false;
    bool _allHard = false;
    NBRect _bounds = NBRectNull();
};

bool cropNear(double a, double b)
{
    return std::fabs(a - b) <= kCropTol6;
}

// Whether the four vertices form an axis-parallel rectangle, either winding.
bool cropIsAxisRectangle(const VxImagePolygon& p)
{
    if (p.size() != 4)
        return false;
    const auto& v = p.pos();
    const bool first = cropNear(v[0].x, v[1].x) && cropNear(v[1].y, v[2].y) && cropNear(v[2].x, v[3].x) &&
                       cropNear(v[3].y, v[0].y);
    const bool second = cropNear(v[0].y, v[1].y) && cropNear(v[1].x, v[2].x) && cropNear(v[2].y, v[3].y) &&
                        cropNear(v[3].x, v[0].x);
    return first || second;
}

} // namespace

NBRef<NBNode> cropToPolygon(NBRenderer*, const NBRef<NBNode>& node, const VxImagePolygon& polygon, bool edgeFlag,
                            const NBRef<NBNode>& background, int blendMode, float, double opacity, bool,
                            bool preserveOpacity)
{
    // 1. A polygon that is exactly its whole-pixel rectangle: a plain crop.
    if (blendMode == 0 && opacity == 1.0 && cropIsAxisRectangle(polygon)) {
        const auto& v = polygon.pos();
        const double x = std::min(v[0].x, v[2].x), y = std::min(v[0].y, v[2].y);
        const double w = std::fabs(v[2].x - v[0].x), h = std::fabs(v[2].y - v[0].y);
        const KWRect<int> b = polygon.getDOD(0.0);
        if (cropNear(x, b.x) && cropNear(y, b.y) && cropNear(w, b.width) && cropNear(h, b.height)) {
            NBRef<NBNode> crop(new NBCrop(b.x, b.y, b.x + b.width, b.y + b.height));
            crop->SetInput(0, node.get());
            return crop;
        }
    }
    // 2. Nothing can be preserved over nothing.
    const double effective = !background && preserveOpacity ? 0.0 : opacity;
    // 3-5. The polygon's coverage. The background is not an input of the
    //      coverage node (no caller passes one).
    NBRef<NBNode> cut(new VxNbPolygonCoverage(polygon, edgeFlag, static_cast<float>(effective)));
    cut->SetInput(0, node.get());
    return cut;
}

NBRef<NBNode> cropToPolygon(NBRenderer* renderer, const NBRef<NBNode>& node, const VxImagePolygon& polygon,
                            bool edgeFlag, bool unused, bool preserveOpacity)
{
    return cropToPolygon(renderer, node, polygon, edgeFlag, NBRef<NBNode>(), 0, 1.0f, 1.0, unused, preserveOpacity);
}
