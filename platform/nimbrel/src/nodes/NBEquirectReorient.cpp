/*
 * Turns an equirectangular image by a rotation and redraws it as another equirectangular image,
 * working backwards from output to input. RenderTile walks the output pixels; SourcePosition takes
 * a pixel centre through the inverse output rows to a direction, turns it by the three columns and
 * goes through the input rows to a position on the input's page. GetROI and RenderTile share
 * InputExtent, so the texels the sampler clamps or wraps to are the ones asked for.
 * NBSampleEquirect does a similar lookup for a bare direction.
 */
#include <nimbrel/nodes/NBEquirectReorient.h>

#include <nimbrel/core/NBTile.h>

#include "NBPixelLoop.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Longitude 0 is +z and falls in the middle of the image. With w = 360 and h = 180 the direction
// (0, 0, 1) gives u = 180 and v = 90, so columns 179 and 180 and rows 89 and 90 are mixed in equal
// parts.
NBVec4f NBSampleEquirect(const NBTile& tile, int input, int w, int h, double dx, double dy, double dz, bool wrap)
{
    if (w < 1 || h < 1)
        return NBVec4f{};
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(len > 0.0))
        return NBVec4f{};
    const double lon = std::atan2(dx, dz);
    const double lat = std::asin(std::clamp(dy / len, -1.0, 1.0));
    const double u = (lon + std::numbers::pi) / (2 * std::numbers::pi) * w;
    const double v = (std::numbers::pi / 2 - lat) / std::numbers::pi * h;
    // Texel centres lie at half-integers, hence the 0.5. v is held between the first and last row
    // centres, while u stays free and col deals with its overrun.
    const double a = u - 0.5, b = std::clamp(v, 0.5, h - 0.5) - 0.5;
    const int i = static_cast<int>(std::floor(a)), j = static_cast<int>(std::floor(b));
    const float fx = static_cast<float>(a - i), fy = static_cast<float>(b - j);
    // C++ keeps the sign of a negative dividend, so w is added before the second remainder: -1
    // becomes w - 1.
    auto col = [&](int c) { return wrap ? ((c % w) + w) % w : std::clamp(c, 0, w - 1); };
    const int j1 = std::min(j + 1, h - 1);
    auto mix = [](const NBVec4f& p, const NBVec4f& q, float f) {
        return NBVec4f{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.z + (q.z - p.z) * f, p.w + (q.w - p.w) * f};
    };
    return mix(mix(tile.InputPixel(input, col(i), j), tile.InputPixel(input, col(i + 1), j), fx),
               mix(tile.InputPixel(input, col(i), j1), tile.InputPixel(input, col(i + 1), j1), fx), fy);
}

NBEquirectReorient::NBEquirectReorient() : NBNode(1, 0) {}

void NBEquirectReorient::SetTexW(int w) { _w = std::max(w, 0); ClearBits(); }
void NBEquirectReorient::SetTexH(int h) { _h = std::max(h, 0); ClearBits(); }
void NBEquirectReorient::SetCol0(NBVec3f c) { _col[0] = c; ClearBits(); }
void NBEquirectReorient::SetCol1(NBVec3f c) { _col[1] = c; ClearBits(); }
void NBEquirectReorient::SetCol2(NBVec3f c) { _col[2] = c; ClearBits(); }
void NBEquirectReorient::SetInputPTX(NBVec4f row) { _inPTX = row; ClearBits(); }
void NBEquirectReorient::SetInputPTY(NBVec4f row) { _inPTY = row; ClearBits(); }
void NBEquirectReorient::SetInverseOutputPTX(NBVec4f row) { _invOutPTX = row; ClearBits(); }
void NBEquirectReorient::SetInverseOutputPTY(NBVec4f row) { _invOutPTY = row; ClearBits(); }
void NBEquirectReorient::SetWrapTexture(bool wrap) { _wrap = wrap; ClearBits(); }

namespace {

/// A row (m0, m1, m2, m3) applied to (x, y, 0, 1).
double applyRow(const NBVec4f& r, double x, double y)
{
    return r.x * x + r.y * y + r.w;
}

/// The smallest whole-pixel rectangle holding the four points.
NBRect boundsOf(const double (&xs)[4], const double (&ys)[4])
{
    const auto [x0, x1] = std::minmax_element(xs, xs + 4);
    const auto [y0, y1] = std::minmax_element(ys, ys + 4);
    // The 1e-6 absorbs rounding noise: an edge at 100.0000001 ends at 100 instead of taking in one
    // more column.
    return NBRect{static_cast<int>(std::floor(*x0 + 1e-6)), static_cast<int>(std::floor(*y0 + 1e-6)),
                  static_cast<int>(std::ceil(*x1 - 1e-6)), static_cast<int>(std::ceil(*y1 - 1e-6))};
}

} // namespace

NBRect NBEquirectReorient::InputExtent() const
{
    const double cx[4] = {0, double(_w), 0, double(_w)}, cy[4] = {0, 0, double(_h), double(_h)};
    double xs[4], ys[4];
    for (int k = 0; k < 4; ++k) {
        xs[k] = applyRow(_inPTX, cx[k], cy[k]);
        ys[k] = applyRow(_inPTY, cx[k], cy[k]);
    }
    return boundsOf(xs, ys);
}

NBRect NBEquirectReorient::GetDOD(NBRenderer*, int input, NBRect)
{
    if (input != 0)
        return NBRectNull();
    // The output pixels whose position lands on the image: the image's
    // rectangle through the inverse of the inverse output rows.
    const double a = _invOutPTX.x, b = _invOutPTX.y, c = _invOutPTY.x, d = _invOutPTY.y;
    // Solves the 2x2 system by Cramer's rule. Inverse rows that scale by 0.5 have det 0.25, and
    // the corner at 200 comes out at 0.5 * 200 / 0.25 = 400. A determinant near zero or NaN falls
    // back to the plain image rectangle.
    const double det = a * d - b * c;
    if (!(std::fabs(det) > 1e-12))
        return NBRect{0, 0, _w, _h};
    const double cx[4] = {0, double(_w), 0, double(_w)}, cy[4] = {0, 0, double(_h), double(_h)};
    double xs[4], ys[4];
    for (int k = 0; k < 4; ++k) {
        const double px = cx[k] - _invOutPTX.w, py = cy[k] - _invOutPTY.w;
        xs[k] = (d * px - b * py) / det;
        ys[k] = (a * py - c * px) / det;
    }
    return boundsOf(xs, ys);
}

NBRect NBEquirectReorient::GetROI(NBRenderer*, int input, NBRect)
{
    // The whole image is asked for whatever the rectangle, because a rotation can send
    // neighbouring output pixels to distant parts of it.
    return input == 0 ? InputExtent() : NBRectNull();
}

void NBEquirectReorient::SourcePosition(int x, int y, double* u, double* v) const
{
    const double px = applyRow(_invOutPTX, x + 0.5, y + 0.5);
    const double py = applyRow(_invOutPTY, x + 0.5, y + 0.5);
    const double lon = px / _w * 2 * std::numbers::pi - std::numbers::pi;
    const double lat = std::numbers::pi / 2 - py / _h * std::numbers::pi;
    const double dx = std::cos(lat) * std::sin(lon), dy = std::sin(lat), dz = std::cos(lat) * std::cos(lon);
    const double rx = _col[0].x * dx + _col[1].x * dy + _col[2].x * dz;
    const double ry = _col[0].y * dx + _col[1].y * dy + _col[2].y * dz;
    const double rz = _col[0].z * dx + _col[1].z * dy + _col[2].z * dz;
    const double len = std::sqrt(rx * rx + ry * ry + rz * rz);
    const double lon2 = std::atan2(rx, rz);
    // Dividing by the length keeps the sine right when the columns are not of unit length; atan2
    // above needs no such step.
    const double lat2 = std::asin(std::clamp(ry / len, -1.0, 1.0));
    const double ix = (lon2 + std::numbers::pi) / (2 * std::numbers::pi) * _w;
    const double iy = (std::numbers::pi / 2 - lat2) / std::numbers::pi * _h;
    *u = applyRow(_inPTX, ix, iy);
    *v = applyRow(_inPTY, ix, iy);
}

int NBEquirectReorient::RenderTile(NBTile* tile)
{
    const NBRect e = InputExtent();
    const int ew = e.x1 - e.x0, eh = e.y1 - e.y0;
    // An empty extent has nothing to sample, and its width would be a zero divisor in col.
    if (ew < 1 || eh < 1)
        return 0;
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        double u, v;
        SourcePosition(x, y, &u, &v);
        const double a = u - 0.5, b = std::clamp(v, e.y0 + 0.5, e.y1 - 0.5) - 0.5;
        const int i = static_cast<int>(std::floor(a)), j = static_cast<int>(std::floor(b));
        const float fx = static_cast<float>(a - i), fy = static_cast<float>(b - j);
        // Columns count from e.x0, since the extent need not start at 0: with e.x0 = 10 and ew =
        // 100, column 9 wraps to 109.
        auto col = [&](int c) { return _wrap ? e.x0 + (((c - e.x0) % ew) + ew) % ew : std::clamp(c, e.x0, e.x1 - 1); };
        const int j1 = std::min(j + 1, e.y1 - 1);
        auto mix = [](const NBVec4f& p, const NBVec4f& q, float f) {
            return NBVec4f{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.z + (q.z - p.z) * f, p.w + (q.w - p.w) * f};
        };
        out = mix(mix(tile->InputPixel(0, col(i), j), tile->InputPixel(0, col(i + 1), j), fx),
                  mix(tile->InputPixel(0, col(i), j1), tile->InputPixel(0, col(i + 1), j1), fx), fy);
    });
    return 0;
}
