/*
 * Checks the projection of a flat picture, standing on a plane in front of the eye, into an
 * equirectangular image. The first tests set the geometry on the node directly and compare single
 * positions and the domain with worked numbers. The later ones build the node through its factory,
 * feed it a generated picture and render it: one uses the node's own position mapping to decide
 * what each pixel should hold, the other looks at the result through the opposite projection and
 * expects the picture back.
 */
#include "../NBTestSupport.h"

#include <nimbrel/nodes/NBEquirectProject.h>
#include <nimbrel/nodes/NBFlatToEquirect.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Rotations are stored row by row, and the third column is the direction the view looks along: (0,
// 0, 1) here, (1, 0, 0) in the next one.
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// The view turned a quarter about y: it looks along +x.
const float kLooksAlongX[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};

KWMatrix44Tmpl<double> scaled(double s, double tx, double ty)
{
    KWMatrix44Tmpl<double> m;
    m(0, 0) = s;
    m(1, 1) = s;
    // The translation sits in the last column, so a point maps to (s * x + tx, s * y + ty).
    m(0, 3) = tx;
    m(1, 3) = ty;
    return m;
}

KWMatrix44Tmpl<double> inverted(const KWMatrix44Tmpl<double>& m)
{
    KWMatrix44Tmpl<double> inverse;
    // A matrix that cannot be inverted fails the running test, but the helper still returns.
    EXPECT_TRUE(inverse.invert(m, 0.0));
    return inverse;
}

// A smooth flat picture (premultiplied, opaque) over `rect`.
nbtest::Image smoothPicture(NBRect rect)
{
    nbtest::Image img{rect, std::vector<NBVec4f>(static_cast<std::size_t>(NBRectArea(rect)))};
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x) {
            const float fx = float(x - rect.x0) / float(rect.Width());
            const float fy = float(y - rect.y0) / float(rect.Height());
            img.ref(x, y) = NBVec4f{fx, fy, 0.5f + 0.4f * std::sin(6.0f * fx + 3.0f * fy), 1.0f};
        }
    return img;
}

} // namespace

TEST(NBFlatToEquirect, OutputPixelsReadThePlaneWhereTheirDirectionMeetsIt)
{
    // Worked example, 45 right and up: x = 225 is 45 degrees past the centre column, so u = 100 *
    // tan 45 = 100. In that column the plane is 141.42 away, so 45 degrees up gives v = -141.42.
    // With scale 2 the output position is halved first (450 to 225) and the plane position doubled
    // afterwards (100 to 200).
    struct Case {
        const char* what;
        const float* rotation;
        double scale;
        float x, y;      // output pixel centre
        bool ahead;
        float u, v;      // input position
    };
    // 360 x 180 equirect, plane at 100: one output pixel per degree.
    const Case cases[] = {
        {"centre looks along +z", kIdentity, 1, 180, 90, true, 0, 0},
        {"45 degrees right", kIdentity, 1, 225, 90, true, 100, 0},
        {"45 degrees up reads upwards", kIdentity, 1, 180, 45, true, 0, -100},
        {"45 right and up", kIdentity, 1, 225, 45, true, 100, -141.421356f},
        {"90 degrees right runs along the plane", kIdentity, 1, 270, 90, false, 0, 0},
        {"behind the eye", kIdentity, 1, 0.5f, 90, false, 0, 0},
        {"a turned view looks at 90 degrees", kLooksAlongX, 1, 270, 90, true, 0, 0},
        {"a turned view, 45 past its axis", kLooksAlongX, 1, 315, 90, true, 100, 0},
        {"pixel transform scale 2", kIdentity, 2, 450, 180, true, 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NBFlatToEquirect node;
        const KWMatrix44Tmpl<double> m = scaled(c.scale, 0, 0);
        node.SetGeometry(360, 180, 100.0f, c.rotation, m, inverted(m));
        float u = 0, v = 0;
        EXPECT_EQ(node.SourcePosition(c.x, c.y, &u, &v), c.ahead);
        // Without a meeting point there is no position to compare. The tolerance grows with the
        // value: 0.002 at 0, about 0.2 at 100.
        if (c.ahead) {
            EXPECT_NEAR(u, c.u, 2e-3 * (1 + std::fabs(c.u)));
            EXPECT_NEAR(v, c.v, 2e-3 * (1 + std::fabs(c.v)));
        }
    }
}

TEST(NBFlatToEquirect, DomainIsTheEquirectangularRectangleThroughThePixelTransform)
{
    NBFlatToEquirect node;
    const KWMatrix44Tmpl<double> m = scaled(0.5, 10, -4);
    node.SetGeometry(96, 64, 30.0f, kIdentity, m, inverted(m));
    // The far corner (96, 64) maps to (0.5 * 96 + 10, 0.5 * 64 - 4) = (58, 28).
    const NBRect d = node.GetDOD(nullptr, 0, NBRectNull());
    EXPECT_EQ(d.x0, 10);
    EXPECT_EQ(d.y0, -4);
    EXPECT_EQ(d.x1, 58);
    EXPECT_EQ(d.y1, 28);
    EXPECT_TRUE(NBRectIsNull(node.GetDOD(nullptr, 1, NBRectNull())));

    // A zero width gives the null rectangle even though the height is 64.
    NBFlatToEquirect empty;
    empty.SetGeometry(0, 64, 30.0f, kIdentity, KWMatrix44Tmpl<double>(), KWMatrix44Tmpl<double>());
    EXPECT_TRUE(NBRectIsNull(empty.GetDOD(nullptr, 0, NBRectNull())));
}

TEST(NBFlatToEquirect, TilesFollowThePositionsAndLeaveTheRestTransparent)
{
    // A flat picture centred on the axis, 80 x 60 pixels, plane at 50.
    const nbtest::Image flat = smoothPicture(NBRectMake4i(-40, -30, 40, 30));
    const KWMatrix44Tmpl<double> identity;
    NBRef<NBNode> node = NewEquirectProjectNode(192, 96, 0, 0, 50.0f, KWMatrix44Tmpl<double>(), identity, identity,
                                                false);
    node->SetFilter(1);
    node->SetInput(0, nbtest::source(flat));
    auto* f = dynamic_cast<NBFlatToEquirect*>(node.get());
    // Stops the test if the factory built another type, since f is dereferenced below. f only
    // borrows the object; node keeps it alive.
    ASSERT_TRUE(f);
    const NBRect out = NBRectMake4i(0, 0, 192, 96);
    const nbtest::Image img = nbtest::render(node.get(), out);
    int inside = 0, outside = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 192; ++x) {
            float u = 0, v = 0;
            const bool ahead = f->SourcePosition(x + 0.5f, y + 0.5f, &u, &v);
            const NBVec4f got = img.at(x, y);
            // Well inside: the picture's own smooth value there.
            if (ahead && u > -39 && u < 39 && v > -29 && v < 29) {
                // One picture pixel changes x by 1/80 = 0.0125 and y by 1/60, about 0.017, so 0.02
                // leaves room for a position off the pixel's centre.
                const NBVec4f want = flat.at(int(std::floor(u)), int(std::floor(v)));
                EXPECT_NEAR(got.x, want.x, 0.02f) << x << ", " << y;
                EXPECT_NEAR(got.y, want.y, 0.02f) << x << ", " << y;
                EXPECT_EQ(got.w, 1.0f) << x << ", " << y;
                ++inside;
            } else if (!ahead || u < -41 || u > 41 || v < -31 || v > 31) {
                // Positions within a pixel of the picture's edge fall in neither branch, as
                // filtering there can mix picture and transparency.
                EXPECT_EQ(got.w, 0.0f) << x << ", " << y;
                EXPECT_EQ(got.x, 0.0f) << x << ", " << y;
                ++outside;
            }
        }
    // The counts prove that both branches ran. Of the 18432 pixels, 9216 look away from the plane,
    // so passing 10000 also takes pixels that meet the plane beyond the picture.
    EXPECT_GT(inside, 500);
    EXPECT_GT(outside, 10000);
}

// Looking at the equirectangular image through the perspective node with the
// same plane gives the flat picture back (two resamplings apart).
TEST(NBFlatToEquirect, ThePerspectiveViewOfTheResultGivesThePictureBack)
{
    const nbtest::Image flat = smoothPicture(NBRectMake4i(-50, -40, 50, 40));
    const KWMatrix44Tmpl<double> identity;
    // The same rotation goes to the first node as a 4 x 4 matrix and to the second as nine floats;
    // they must agree or the view looks elsewhere.
    KWMatrix44Tmpl<double> turn;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            turn(i, j) = kLooksAlongX[3 * i + j];
    NBRef<NBNode> equirect = NewEquirectProjectNode(720, 360, 0, 0, 100.0f, turn, identity, identity, false);
    equirect->SetFilter(1);
    equirect->SetInput(0, nbtest::source(flat));

    NBEquirectProjectParams p;
    std::copy(kLooksAlongX, kLooksAlongX + 9, p.rotation);
    // The window spans 100 x 80 units at distance 100 and is seen by 100 x 80 pixels, so view
    // pixel (x, y) matches picture pixel (x - 50, y - 40).
    p.frustum[0] = -50;
    p.frustum[1] = 50;
    p.frustum[2] = -40;
    p.frustum[3] = 40;
    p.frustum[4] = 100;
    p.width = 100;
    p.height = 80;
    p.texWidth = 720;
    p.texHeight = 360;
    NBRef<NBNode> view = NewEquirectProjectNode(p, equirect.get());
    const nbtest::Image back = nbtest::render(view.get(), NBRectMake4i(0, 0, 100, 80));
    // Away from the picture's edge the colours come back.
    float worst = 0;
    for (int y = 3; y < 77; ++y)
        for (int x = 3; x < 97; ++x) {
            const NBVec4f a = back.at(x, y), b = flat.at(x - 50, y - 40);
            worst = std::max({worst, std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z),
                              std::fabs(a.w - b.w)});
        }
    EXPECT_LT(worst, 0.03f);
}
