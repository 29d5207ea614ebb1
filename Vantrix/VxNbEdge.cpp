/*
 * Cuts an image to a convex outline by multiplying each pixel with the falloff of every edge line
 * near it. Lines holds the geometry and does the shared arithmetic: classify sorts the lines for a
 * tile, profile gives the falloff across a band, and box bounds the outline. RenderTile classifies
 * once per tile and then works row by row, while GetDOD and GetROI narrow their rectangles with
 * box. Thickness and falloff arrays are looked up when needed, so they may be set before or after
 * the lines.
 */
#include <Vantrix/VxNbEdge.h>

#include <nimbrel/core/NBTile.h>
#include <nimbrel/core/NBVec.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vxedge {

float Lines::thicknessOf(std::size_t i) const
{
    // A missing or short array means width 0, a hard edge, for the lines it does not cover.
    return thickness && i < thickness->GetCount() ? (*thickness)[i] : 0.0f;
}

void Lines::set(const NBArray<NBVec3f>& v)
{
    lines.assign(v.GetCount(), HLine{});
    for (std::size_t i = 0; i < v.GetCount(); ++i)
        lines[i].setLine(v[i]);
}

// Returns false when the tile lies wholly outside some line; active may then be only partly filled
// and must not be used. On true it holds just the lines whose band reaches the tile, since the
// others leave every pixel unchanged.
bool Lines::classify(const NBRect& r, std::vector<ActiveLine>& active) const
{
    active.clear();
    const std::size_t n = filter ? filter->GetCount() : 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const HLine& l = lines[i];
        const float th = thicknessOf(i);
        const float t = th * 0.5f;
        // Pixel centres of the corners farthest inside and farthest outside.
        const float inX = l.a > 0.0f ? float(r.x1) - 0.5f : float(r.x0) + 0.5f;
        const float inY = l.b > 0.0f ? float(r.y1) - 0.5f : float(r.y0) + 0.5f;
        const float outX = l.a > 0.0f ? float(r.x0) + 0.5f : float(r.x1) - 0.5f;
        const float outY = l.b > 0.0f ? float(r.y0) + 0.5f : float(r.y1) - 0.5f;
        // For the line (1, 0, -10) with thickness 4, a tile over x 0 to 8 has its innermost centre
        // at 7.5, so the value is -2.5, below -2, and the tile is empty.
        if (l.a * inX + l.b * inY + l.c < -t)
            return false;
        if (l.a * outX + l.b * outY + l.c <= t) {
            // s converts distance into profile samples: five samples over a thickness of 4 give 1
            // per unit. It stays 0 when there is nothing to interpolate, which profile tests for.
            const float s = (n > 1 && th > 0.0f) ? float(n - 1) / th : 0.0f;
            active.push_back(ActiveLine{l.a, l.b, l.c, t, s});
        }
    }
    return true;
}

float Lines::profile(const ActiveLine& l, float d) const
{
    const std::size_t n = filter ? filter->GetCount() : 0;
    // Without a profile the edge is a step at d = 0, whatever its thickness. With a profile but no
    // scale, the first sample is used.
    if (n == 0 || l.s == 0.0f)
        return d >= 0.0f && n == 0 ? 1.0f : (n ? (*filter)[0] : 0.0f);
    // Clamped so that a pixel on the band's inner border reads the last sample.
    const float p = std::clamp((d + l.t) * l.s, 0.0f, float(n - 1));
    const std::size_t k = static_cast<std::size_t>(p);
    const float f = p - float(k);
    const float* fl = filter->GetData();
    // The bound on k keeps the read inside the array at the last sample. For samples 0, 0.5, 1 and
    // thickness 4, d = 1 gives p = 1.5 and a result of 0.75.
    if (f >= 1e-6f && k + 1 < n)
        return fl[k] + f * (fl[k + 1] - fl[k]);
    return fl[k];
}

NBRect Lines::box() const
{
    const std::size_t n = lines.size();
    // Fewer than three lines cannot enclose an area, so the outline has no bounds.
    if (n < 3)
        return NBRectInfinite();
    std::vector<HLine> dl(n);
    for (std::size_t i = 0; i < n; ++i)
        dl[i] = lines[i].dilate(thicknessOf(i));
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    bool any = false;
    std::size_t partner = 0;
    for (std::size_t k = 1; k <= n; ++k) {
        const HLine& l = dl[k % n];
        NBVec2f p;
        if (!l.intersect(dl[partner], p))
            continue; // parallel: the partner stays
        any = true;
        x0 = std::min(x0, double(p.x));
        y0 = std::min(y0, double(p.y));
        x1 = std::max(x1, double(p.x));
        y1 = std::max(y1, double(p.y));
        partner = k % n;
    }
    if (!any)
        return NBRectNull();
    // Nearly parallel lines can meet very far away; clamping comes before the cast because
    // converting a double outside the range of int is undefined.
    const double lim = kNBRectLimit;
    auto clampI = [lim](double v) { return static_cast<int>(std::clamp(v, -lim, lim)); };
    return NBRectMake4i(clampI(std::floor(x0)), clampI(std::floor(y0)), clampI(std::ceil(x1)), clampI(std::ceil(y1)));
}

} // namespace vxedge

VxNbEdge::VxNbEdge() : NBNode3D(1, 1) {}

void VxNbEdge::setLines(const NBArray<NBVec3f>& lines)
{
    _e.set(lines);
    ClearBits();
}

int VxNbEdge::SetParameter(int index, float x, float y, float z, float w)
{
    if (index != 0)
        return -1;
    if (_param[0] == x && _param[1] == x && _param[2] == x && _param[3] == x)
        return 0;
    // The first four entries are the opacity per channel that RenderTile multiplies by; the last
    // four keep the values as given, for GetParameter.
    const float v[8] = {x, x, x, x, x, y, z, w};
    std::copy(v, v + 8, _param);
    ClearBits();
    return 1;
}

int VxNbEdge::GetParameter(int index, float* out)
{
    if (index != 0)
        return -1;
    std::copy(_param + 4, _param + 8, out);
    return 0;
}

int VxNbEdge::RenderTile(NBTile* tile)
{
    const NBRect r = tile->rect;
    std::vector<vxedge::ActiveLine> active;
    const bool inside = _e.classify(r, active);
    const float o0 = _param[0], o1 = _param[1], o2 = _param[2], o3 = _param[3];
    for (int y = r.y0; y < r.y1; ++y) {
        NBVec4f* out = tile->OutputRow(y);
        const int w = r.Width();
        if (!inside) {
            std::fill(out, out + w, NBVec4f{});
            continue;
        }
        // Every pixel starts as the input times the opacity (the whole tile
        // when no band crosses it).
        for (int x = 0; x < w; ++x) {
            const NBVec4f p = tile->InputPixel(0, r.x0 + x, y);
            out[x] = NBVec4f{p.x * o0, p.y * o1, p.z * o2, p.w * o3};
        }
        const float cy = float(y) + 0.5f;
        for (const vxedge::ActiveLine& l : active) {
            const float base = l.b * cy + l.c;
            const float dl = l.a * (float(r.x0) + 0.5f) + base;
            const float dr = l.a * (float(r.x1) + 0.5f) + base;
            // d is linear in x, so if both ends are beyond the band the whole row is. The right
            // end is taken one pixel past the last centre, which can only make these shortcuts
            // rarer, never wrong.
            if (dl > l.t && dr > l.t)
                continue;
            if (dl < -l.t && dr < -l.t) {
                std::fill(out, out + w, NBVec4f{});
                // The row is already zero and further lines could only scale it.
                break;
            }
            for (int x = 0; x < w; ++x) {
                const float d = l.a * (float(r.x0 + x) + 0.5f) + base;
                if (d > l.t)
                    continue;
                if (d < -l.t) {
                    out[x] = NBVec4f{};
                    continue;
                }
                const float k = _e.profile(l, d);
                // Factors of successive lines multiply, so where two bands overlap at a corner 0.5
                // and 0.5 leave 0.25.
                out[x] = NBVec4f{out[x].x * k, out[x].y * k, out[x].z * k, out[x].w * k};
            }
        }
    }
    return 0;
}

NBRect VxNbEdge::GetDOD(NBRenderer* renderer, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    NBRect b = _e.box();
    // Filtering can spread the edge by a pixel, so a box from 10 to 20 becomes 9 to 21; infinite
    // and null boxes pass unchanged.
    if (!NBRectIsInfinite(b) && !NBRectIsNull(b) && GetFilter(renderer) > 0)
        b = NBRectMake4i(b.x0 - 1, b.y0 - 1, b.x1 + 1, b.y1 + 1);
    // Nothing shows beyond the input either.
    return NBRectIntersection(b, rect);
}

NBRect VxNbEdge::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    const int reach = GetFilter(renderer) > 0 ? 1 : 0;
    if (reach && !NBRectIsInfinite(rect))
        rect = NBRectMake4i(rect.x0 - 1, rect.y0 - 1, rect.x1 + 1, rect.y1 + 1);
    if (!_readWithinBox)
        return rect;
    // Nothing beyond the outline's box shows, so nothing beyond it (and the
    // reach of pixel filtering around it) is read.
    const NBRect b = _e.box();
    // Neither kind of box gives a usable limit, so the full request stands.
    if (NBRectIsNull(b) || NBRectIsInfinite(b))
        return rect;
    // With filtering, a request for x 90 to 200 against a box 0 to 100 is first grown to 89 to 201
    // and then cut to 89 to 102.
    return NBRectIntersection(rect, boxReadLimit(b));
}

NBRect VxNbEdge::boxReadLimit(NBRect box)
{
    return NBRectMake4i(box.x0 - 2, box.y0 - 2, box.x1 + 2, box.y1 + 2);
}
