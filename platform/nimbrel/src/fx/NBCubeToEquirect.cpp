/*
 * Resamples six square cube faces into one equirectangular picture. For each output pixel,
 * RenderTile gets the viewing direction of its centre from Direction, turns it by the stored 3x3
 * matrix, lets FaceOf choose a face and a position on it, and blends four texels of that face. The
 * face number doubles as the input index.
 */
#include <nimbrel/fx/NBCubeToEquirect.h>

#include <nimbrel/core/NBTile.h>

#include "nodes/NBPixelLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

NBCubeToEquirect::NBCubeToEquirect(int faceSize, int width, int height, const double* rotation)
    : NBNode(6, 0), _size(std::max(faceSize, 1)), _width(std::max(width, 0)), _height(std::max(height, 0))
{
    // A null rotation means identity; otherwise nine doubles, row by row, are copied, so the
    // caller's array need not outlive the call.
    const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(_rotation, rotation ? rotation : id, sizeof _rotation);
}

NBRect NBCubeToEquirect::GetDOD(NBRenderer*, int input, NBRect)
{
    return input >= 0 && input < 6 ? NBRect{0, 0, _width, _height} : NBRectNull();
}

// Asks for whole faces whatever the rect, since a rotated direction can land anywhere on a face.
NBRect NBCubeToEquirect::GetROI(NBRenderer*, int input, NBRect)
{
    return input >= 0 && input < 6 ? NBRect{0, 0, _size, _size} : NBRectNull();
}

void NBCubeToEquirect::Direction(int x, int y, double* dx, double* dy, double* dz) const
{
    // Longitude runs from -pi at the left edge to pi at the right, and latitude from pi/2 at the
    // top down to -pi/2, so the picture's centre looks along +z. With a width of 4, x = 0 gives
    // 0.125 * 2pi - pi = -0.75pi.
    const double lon = (x + 0.5) / _width * 2.0 * std::numbers::pi - std::numbers::pi;
    const double lat = std::numbers::pi / 2 - (y + 0.5) / _height * std::numbers::pi;
    *dx = std::cos(lat) * std::sin(lon);
    *dy = std::sin(lat);
    *dz = std::cos(lat) * std::cos(lon);
}

int NBCubeToEquirect::FaceOf(double dx, double dy, double dz, int size, double* u, double* v)
{
    const double ax = std::fabs(dx), ay = std::fabs(dy), az = std::fabs(dz);
    int face;
    double s, t; // in [-1, 1], t growing downwards
    // The largest component picks the face, with ties going to x, then y. Dividing the other two
    // by it puts them in [-1, 1]: (0, 0, 1) gives s = t = 0 on the front face, the middle, so u =
    // v = 256 for size 512.
    if (ax >= ay && ax >= az) {
        face = dx > 0 ? kRight : kLeft;
        s = dx > 0 ? -dz / ax : dz / ax;
        t = -dy / ax;
    } else if (ay >= az) {
        face = dy > 0 ? kTop : kBottom;
        s = dx / ay;
        t = dy > 0 ? dz / ay : -dz / ay;
        if (face == kBottom)
            t = -t; // stored upside down
    } else {
        face = dz > 0 ? kFront : kBack;
        s = dz > 0 ? dx / az : -dx / az;
        t = -dy / az;
    }
    *u = (s + 1.0) * 0.5 * size;
    *v = (t + 1.0) * 0.5 * size;
    return face;
}

int NBCubeToEquirect::RenderTile(NBTile* tile)
{
    const double* R = _rotation;
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        double dx, dy, dz;
        Direction(x, y, &dx, &dy, &dz);
        const double rx = R[0] * dx + R[1] * dy + R[2] * dz;
        const double ry = R[3] * dx + R[4] * dy + R[5] * dz;
        const double rz = R[6] * dx + R[7] * dy + R[8] * dz;
        double u, v;
        const int face = FaceOf(rx, ry, rz, _size, &u, &v);
        // Bilinear, edge pixels held.
        const double a = std::clamp(u, 0.5, _size - 0.5) - 0.5;
        // Texel centres lie at halves. For size 4, v = 0.2 is held at 0.5 and gives row 0, and v =
        // 4 gives row 3 with j1 held at 3, so blending stays within one face.
        const double b = std::clamp(v, 0.5, _size - 0.5) - 0.5;
        const int i = static_cast<int>(std::floor(a)), j = static_cast<int>(std::floor(b));
        const float fx = static_cast<float>(a - i), fy = static_cast<float>(b - j);
        const int i1 = std::min(i + 1, _size - 1), j1 = std::min(j + 1, _size - 1);
        auto mix = [](const NBVec4f& p, const NBVec4f& q, float f) {
            return NBVec4f{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.z + (q.z - p.z) * f, p.w + (q.w - p.w) * f};
        };
        out = mix(mix(tile->InputPixel(face, i, j), tile->InputPixel(face, i1, j), fx),
                  mix(tile->InputPixel(face, i, j1), tile->InputPixel(face, i1, j1), fx), fy);
    });
    return 0;
}
