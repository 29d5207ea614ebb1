#pragma once

#include <nimbrel/core/NBNode.h>

/// A gradient over the plane, coloured through a lookup row (input 0: row
/// y0 of its domain, left = start colour, right = end colour; without it a
/// grey ramp from transparent black to opaque white).
/// Mode 0 linear, 1 radial. Parameters: 0 = (aspect, 0, 0, 0), default 1;
/// 1 = (start x, start y, 0, 0); 2 = (end x, end y, 0, 0) for linear,
/// (radius, 0, 0, 0) for radial; 3, 4, 5 = rows of a 3x3 map applied to the
/// pixel centre first, each row written (m0, m1, unused, constant) as a
/// 4 x 4 transform's rows without their z column: q = (r3 . c, r4 . c) /
/// (r5 . c) with r . c = r.x (x + 0.5) + r.y (y + 0.5) + r.w, default
/// identity. Linear: t = (q - s) . (e - s) / |e - s|^2; radial (the start
/// point given with x already times the aspect): t = |(aspect * q.x - s.x,
/// q.y - s.y)| / radius; t is clamped to
/// [0, 1] and looked up at u = x0 + t (x1 - x0) along the row, mixing the
/// two pixels around u linearly (edge pixels held).
class NB_EXPORT NBGradient : public NBNode {
public:
    explicit NBGradient(int mode = 0);
    void SetMode(int mode);
    int GetMode() const { return _mode; }
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBGradient"; }
    /// The gradient parameter t at a pixel centre (before clamping).
    float ParameterAt(double x, double y) const;

private:
    int _mode;
};
