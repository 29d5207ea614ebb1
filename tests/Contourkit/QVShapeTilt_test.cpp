// A shape on a 3-D layer: a filled disc tilted 60° about the x axis under
// perspective, drawn with its anti-aliased border on the processor and on
// GL. The border's ramps must run without seams across the quads of the
// band, the fill must stay opaque, and both paths must agree.

#include "ShapeTestSupport.h"
#include "platform/nimbrel/gl/NBGLTestSupport.h"

#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/gl/NBGLRenderer.h>

#include <paramlink/QVChannel2D.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qvshapetilt_test {

using Matrix = KWMatrix44Tmpl<double>;
using nbtest::Image;

class QVShapeTilt : public nbtest::NBGLTest {};

// Shape space (x, y, 0, 1) to pixels: y turned 60° away from the viewer
// about the x axis, seen from 300 units away, centred on (cx, cy):
// W = 1 + y·sin60/300, x' = x/W + cx, y' = y·cos60/W + cy.
constexpr double kCx = 128, kCy = 100, kDistance = 300;
const double kSin = std::sin(std::numbers::pi / 3), kCos = std::cos(std::numbers::pi / 3);

Matrix tilt()
{
    Matrix m;
    m(0, 0) = 1;
    m(0, 1) = kCx * kSin / kDistance;
    m(0, 3) = kCx;
    m(1, 1) = kCos + kCy * kSin / kDistance;
    m(1, 3) = kCy;
    m(3, 1) = kSin / kDistance;
    m(3, 3) = 1;
    return m;
}

// Where the tilted circle of radius 60 crosses the vertical through its
// centre, in pixels.
double mappedY(double y) { return y * kCos / (1 + y * kSin / kDistance) + kCy; }

TEST_F(QVShapeTilt, rampsOfATiltedDiscRunWithoutSeams)
{
    shapetest::OwnedShape shape;
    shape.setInterpolation(QVShape::kEllipse);
    shape.getEllipseRadiusChannel()->setValue(kCMTimeZero, 60, 60);
    QVShapeRenderState state;
    state.colorSpace = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
    Matrix geometry = tilt(), gradient;
    const NBRef<NBNode> node = shape.getNimbrel(state, geometry, gradient, true);
    ASSERT_TRUE(node);
    const NBRect rect = NBRectMake4i(48, 40, 208, 140);
    const Image cpu = nbtest::render(node.get(), rect);
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    const Image g = nbtest::renderGL(node.get(), rect, gl.get());
    EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "drawn by the GL side";

    for (const Image* img : {&cpu, &g}) {
        SCOPED_TRACE(img == &cpu ? "processor" : "GL");
        // Inside the disc opaque, beyond the border's reach (2 pixels)
        // transparent, on the vertical through the centre.
        const double top = mappedY(60), bottom = mappedY(-60);
        const int x = static_cast<int>(kCx);
        EXPECT_NEAR(img->at(x, static_cast<int>(kCy)).w, 1.0f, 1e-5);
        EXPECT_NEAR(img->at(x, static_cast<int>(std::floor(top)) - 3).w, 1.0f, 1e-5);
        EXPECT_EQ(img->at(x, static_cast<int>(std::floor(top)) + 3).w, 0.0f);
        EXPECT_NEAR(img->at(x, static_cast<int>(std::floor(bottom)) + 3).w, 1.0f, 1e-5);
        EXPECT_EQ(img->at(x, static_cast<int>(std::floor(bottom)) - 3).w, 0.0f);
        EXPECT_EQ(img->at(kCx + 64, static_cast<int>(kCy)).w, 0.0f);
        // Every row and every column rises to its peak and falls again:
        // a seam between two quads of the band would show as a dip.
        auto unimodal = [&](auto value, int n) {
            int peak = 0;
            for (int i = 1; i < n; ++i)
                if (value(i) > value(peak))
                    peak = i;
            for (int i = 1; i <= peak; ++i)
                if (value(i) < value(i - 1) - 1e-4f)
                    return false;
            for (int i = peak + 1; i < n; ++i)
                if (value(i) > value(i - 1) + 1e-4f)
                    return false;
            return true;
        };
        for (int y = rect.y0; y < rect.y1; ++y)
            EXPECT_TRUE(unimodal([&](int i) { return img->at(rect.x0 + i, y).w; }, rect.Width())) << "row " << y;
        for (int cx = rect.x0; cx < rect.x1; ++cx)
            EXPECT_TRUE(unimodal([&](int i) { return img->at(cx, rect.y0 + i).w; }, rect.Height())) << "column " << cx;
    }
    // The two paths agree: each channel within 2/255, at most 0.1 % of the
    // pixels beyond 1/255.
    int beyond = 0;
    float worst = 0;
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x) {
            const NBVec4f a = cpu.at(x, y), b = g.at(x, y);
            const float d = std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z),
                                      std::fabs(a.w - b.w)});
            worst = std::max(worst, d);
            beyond += d > 1.0f / 255;
        }
    EXPECT_LE(worst, 2.0f / 255) << nbtest::worstPixel(g, cpu);
    EXPECT_LE(beyond, NBRectArea(rect) / 1000);
}

} // namespace qvshapetilt_test
