#pragma once

// The eight handles around a box (1 top left, clockwise to 8 on the left
// edge) as the transform and shape controls number, map and draw them.

#include <handlewick/HKMultiResTexture.h>
#include <handlewick/HKOnScreenControl.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace qvboxhandles {

inline bool isLeft(std::int32_t p) { return p == 1 || p == 7 || p == 8; }
inline bool isRight(std::int32_t p) { return p == 3 || p == 4 || p == 5; }
inline bool isTop(std::int32_t p) { return p == 1 || p == 2 || p == 3; }
inline bool isBottom(std::int32_t p) { return p == 5 || p == 6 || p == 7; }
inline bool isCorner(std::int32_t p) { return p == 1 || p == 3 || p == 5 || p == 7; }

/// The resize cursor of handle p (1 … 8); empty for any other part.
inline std::string resizeCursor(std::int32_t p)
{
    switch (p) {
    case 1:
    case 5:
        return "resizeTopLeft";
    case 2:
    case 6:
        return "resizeUpDown";
    case 3:
    case 7:
        return "resizeTopRight";
    case 4:
    case 8:
        return "resizeLeftRight";
    default:
        return {};
    }
}

/// m · p with the homogeneous divide; NO behind the eye.
inline bool mapPoint(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& p, KWVector2<double>& out)
{
    const double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
    if (!(w > 1e-12))
        return false;
    out = KWVector2<double>((m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3)) / w,
                            (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3)) / w);
    return true;
}

/// m · p, divided by w unless w is (nearly) zero.
inline KWVector3<double> transformPoint(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& p)
{
    const double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
    const double d = std::abs(w) > 1e-12 ? w : 1.0;
    return KWVector3<double>((m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3)) / d,
                             (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3)) / d,
                             (m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)) / d);
}

/// A filled square of half side h about (x, y) on a dark rim: white, or
/// amber when active; in a pick pass only its area.
inline void drawHandle(Rasterine::GL& gl, double x, double y, double h, bool active)
{
    const bool selecting = HKIsSelecting();
    if (!selecting)
        gl.color4f(0.0f, 0.0f, 0.0f, 0.5f);
    gl.begin(Rasterine::GLenums::kQuads);
    gl.vertex2d(x - h - 1, y - h - 1);
    gl.vertex2d(x + h + 1, y - h - 1);
    gl.vertex2d(x + h + 1, y + h + 1);
    gl.vertex2d(x - h - 1, y + h + 1);
    gl.end();
    if (selecting)
        return;
    if (active)
        gl.color4f(1.0f, 0.8f, 0.2f, 1.0f);
    else
        gl.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    gl.begin(Rasterine::GLenums::kQuads);
    gl.vertex2d(x - h, y - h);
    gl.vertex2d(x + h, y - h);
    gl.vertex2d(x + h, y + h);
    gl.vertex2d(x - h, y + h);
    gl.end();
}

/// The states of the kit's transform handle images.
enum HandleTextureState { kHandleNormal = 0, kHandlePressed = 1, kHandleDisabled = 2 };

/// The kit's shared transform handle images (scale handles, the centre, the
/// rotation handle, each normal, pressed and disabled, and the roundness
/// handle), loaded from its bundle once for the process; a missing one is
/// null.
struct HandleTextures {
    std::shared_ptr<HKMultiResTexture> scale[3], pivot[3], rotate[3], roundness;
};

inline const HandleTextures& handleTextures()
{
    static const HandleTextures textures = [] {
        HandleTextures t;
        static const char* const states[3] = {"Normal", "Pressed", "Disabled"};
        for (int i = 0; i < 3; ++i) {
            t.scale[i] = HKMakeTextureFromAssetName(std::string("Shared_OSC_TransformScale_8x_") + states[i],
                                                    handlewickBundle());
            t.pivot[i] = HKMakeTextureFromAssetName(std::string("Shared_OSC_TransformCenter_8x_") + states[i],
                                                    handlewickBundle());
            t.rotate[i] = HKMakeTextureFromAssetName(std::string("Shared_OSC_TransformRotate_8x_") + states[i],
                                                     handlewickBundle());
        }
        t.roundness = HKMakeTextureFromAssetName("Shared_OSC_ShapeMaskCornerRadius_8x_Normal", handlewickBundle());
        return t;
    }();
    return textures;
}

} // namespace qvboxhandles
