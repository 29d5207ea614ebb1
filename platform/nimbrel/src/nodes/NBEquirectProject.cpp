/*
 * Renders a flat perspective view of an equirectangular panorama. For each output pixel, Direction
 * builds a rotated ray through the frustum's near plane, and NBSampleEquirect looks up the
 * panorama along it. Both sizes come from the parameters, not from the input's domain.
 */
#include <nimbrel/nodes/NBEquirectProject.h>

#include <nimbrel/nodes/NBEquirectReorient.h>

#include "NBPixelLoop.h"

#include <cmath>
#include <numbers>

NBEquirectProject::NBEquirectProject(const NBEquirectProjectParams& params) : NBNode(1, 0), _p(params)
{
    // Equal left and right edges count as no frustum, and one is built from the full view angles
    // in degrees: 90 at distance 1 puts the edges at -1 and 1.
    if (_p.frustum[1] == _p.frustum[0]) {
        const double n = _p.frustum[4] > 0 ? _p.frustum[4] : 1.0;
        const double hx = n * std::tan(_p.angles[0] * std::numbers::pi / 360.0);
        const double hy = n * std::tan(_p.angles[1] * std::numbers::pi / 360.0);
        _p.frustum[0] = static_cast<float>(-hx);
        _p.frustum[1] = static_cast<float>(hx);
        _p.frustum[2] = static_cast<float>(-hy);
        _p.frustum[3] = static_cast<float>(hy);
        _p.frustum[4] = static_cast<float>(n);
    }
}

NBRect NBEquirectProject::GetDOD(NBRenderer*, int input, NBRect)
{
    return input == 0 ? NBRect{0, 0, _p.width, _p.height} : NBRectNull();
}

NBRect NBEquirectProject::GetROI(NBRenderer*, int input, NBRect)
{
    // Rays may land anywhere in the panorama, so the whole of it is requested for any tile.
    return input == 0 ? NBRect{0, 0, _p.texWidth, _p.texHeight} : NBRectNull();
}

void NBEquirectProject::Direction(int x, int y, double* dx, double* dy, double* dz) const
{
    // Samples at pixel centres: with width 4, x = 0 gives 0.125.
    const double fx = (x + 0.5) / _p.width;
    double fy = (y + 0.5) / _p.height;
    if (_p.flipY)
        fy = 1.0 - fy;
    const double px = _p.frustum[0] + fx * (_p.frustum[1] - _p.frustum[0]);
    // Counts down from the upper edge, so row 0 looks towards frustum[3] unless flipY is set.
    const double py = _p.frustum[3] - fy * (_p.frustum[3] - _p.frustum[2]);
    const double pz = _p.frustum[4];
    const float* R = _p.rotation;
    *dx = R[0] * px + R[1] * py + R[2] * pz;
    *dy = R[3] * px + R[4] * py + R[5] * pz;
    *dz = R[6] * px + R[7] * py + R[8] * pz;
}

int NBEquirectProject::RenderTile(NBTile* tile)
{
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        double dx, dy, dz;
        Direction(x, y, &dx, &dy, &dz);
        out = NBSampleEquirect(*tile, 0, _p.texWidth, _p.texHeight, dx, dy, dz, _p.wrap);
    });
    return 0;
}

NBRef<NBNode> NewEquirectProjectNode(const NBEquirectProjectParams& params, NBNode* input)
{
    NBRef<NBNode> n = NBMakeRef<NBEquirectProject>(params);
    n->SetInput(0, input);
    return n;
}

double computeDistanceToEquirectImagePlane(double width, double degrees)
{
    // Half the width over the tangent of half the angle: 200 at 90 degrees gives 100.
    return width / 2.0 / std::tan(degrees * std::numbers::pi / 360.0);
}
