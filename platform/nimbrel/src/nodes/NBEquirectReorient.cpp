#include <nimbrel/nodes/NBEquirectReorient.h>

#include <nimbrel/core/NBTile.h>

#include "NBPixelLoop.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
    const double a = u - 0.5, b = std::clamp(v, 0.5, h - 0.5) - 0.5;
    const int i = static_cast<int>(std::floor(a)), j = static_cast<int>(std::floor(b));
    const float fx = static_cast<float>(a - i), fy = static_cast<float>(b - j);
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
void NBEquirectReorient::SetInputPTX(float s) { _inPTX = s; ClearBits(); }
void NBEquirectReorient::SetInputPTY(float s) { _inPTY = s; ClearBits(); }
void NBEquirectReorient::SetInverseOutputPTX(float s) { _invOutPTX = s; ClearBits(); }
void NBEquirectReorient::SetInverseOutputPTY(float s) { _invOutPTY = s; ClearBits(); }
void NBEquirectReorient::SetWrapTexture(bool wrap) { _wrap = wrap; ClearBits(); }

NBRect NBEquirectReorient::GetDOD(NBRenderer*, int input, NBRect) { return input == 0 ? NBRect{0, 0, _w, _h} : NBRectNull(); }

NBRect NBEquirectReorient::GetROI(NBRenderer*, int input, NBRect) { return input == 0 ? NBRect{0, 0, _w, _h} : NBRectNull(); }

void NBEquirectReorient::SourcePosition(int x, int y, double* u, double* v) const
{
    const double px = (x + 0.5) * _invOutPTX;
    const double py = (y + 0.5) * _invOutPTY;
    const double lon = px / _w * 2 * std::numbers::pi - std::numbers::pi;
    const double lat = std::numbers::pi / 2 - py / _h * std::numbers::pi;
    const double dx = std::cos(lat) * std::sin(lon), dy = std::sin(lat), dz = std::cos(lat) * std::cos(lon);
    const double rx = _col[0].x * dx + _col[1].x * dy + _col[2].x * dz;
    const double ry = _col[0].y * dx + _col[1].y * dy + _col[2].y * dz;
    const double rz = _col[0].z * dx + _col[1].z * dy + _col[2].z * dz;
    const double len = std::sqrt(rx * rx + ry * ry + rz * rz);
    const double lon2 = std::atan2(rx, rz);
    const double lat2 = std::asin(std::clamp(ry / len, -1.0, 1.0));
    *u = (lon2 + std::numbers::pi) / (2 * std::numbers::pi) * _w * _inPTX;
    *v = (std::numbers::pi / 2 - lat2) / std::numbers::pi * _h * _inPTY;
}

int NBEquirectReorient::RenderTile(NBTile* tile)
{
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        double u, v;
        SourcePosition(x, y, &u, &v);
        const double a = u - 0.5, b = std::clamp(v, 0.5, _h - 0.5) - 0.5;
        const int i = static_cast<int>(std::floor(a)), j = static_cast<int>(std::floor(b));
        const float fx = static_cast<float>(a - i), fy = static_cast<float>(b - j);
        auto col = [&](int c) { return _wrap ? ((c % _w) + _w) % _w : std::clamp(c, 0, _w - 1); };
        const int j1 = std::min(j + 1, _h - 1);
        auto mix = [](const NBVec4f& p, const NBVec4f& q, float f) {
            return NBVec4f{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.z + (q.z - p.z) * f, p.w + (q.w - p.w) * f};
        };
        out = mix(mix(tile->InputPixel(0, col(i), j), tile->InputPixel(0, col(i + 1), j), fx),
                  mix(tile->InputPixel(0, col(i), j1), tile->InputPixel(0, col(i + 1), j1), fx), fy);
    });
    return 0;
}
