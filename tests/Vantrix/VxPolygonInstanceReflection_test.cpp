// Reflections of a render: a white card above a reflective grey floor, seen
// from straight above; the card's mirror image shows on the floor where its
// corners mirrored in the floor's plane project, and nowhere else.

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <gtest/gtest.h>

#include <support/GLTestContext.h>
#include <support/GoldenImage.h>
#include <support/ReflectWorld.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vxreflection_test {

using Matrix = KWMatrix44Tmpl<double>;

using plexa::test::ReflectWorld;
constexpr int kSize = plexa::test::kReflectSize;
constexpr float kFloor = plexa::test::kReflectFloor;

std::vector<NBVec4f> render(const ReflectWorld& w, NBRenderer* nb)
{
    std::vector<NBVec4f> out = plexa::test::renderReflectWorld(w, nb);
    EXPECT_EQ(out.size(), std::size_t(kSize) * kSize) << "the world renders";
    out.resize(std::size_t(kSize) * kSize);
    return out;
}

const NBVec4f& at(const std::vector<NBVec4f>& img, int x, int y)
{
    return img[static_cast<std::size_t>(y + kSize / 2) * kSize + static_cast<std::size_t>(x + kSize / 2)];
}

void checkMirrorImage(NBRenderer* nb)
{
    const std::vector<NBVec4f> plain = render(ReflectWorld{0.0, 2}, nb);
    const std::vector<NBVec4f> shiny = render(ReflectWorld{0.5, 2}, nb);
    // Seen from 40 above, the card (x in [15, 35], y in [-10, 10], 30 away)
    // covers pixels x in [20, 46.7], |y| <= 13.3; its mirror image 50 away
    // covers x in [12, 28], |y| <= 8, and shows left of the card.
    struct Probe {
        int x, y;
        bool mirrored;
        const char* what;
    };
    const Probe probes[] = {
        {14, 0, true, "the mirror image's left part"},
        {18, 5, true, "the mirror image near the card"},
        {9, 0, false, "left of the mirror image"},
        {16, 11, false, "beyond the mirror image's edge"},
        {-20, -20, false, "the far side of the floor"},
    };
    for (const Probe& p : probes) {
        if (p.mirrored)
            EXPECT_GT(at(shiny, p.x, p.y).x, at(plain, p.x, p.y).x + 0.2) << p.what;
        else
            EXPECT_NEAR(at(shiny, p.x, p.y).x, at(plain, p.x, p.y).x, 0.03) << p.what;
    }
    EXPECT_NEAR(at(shiny, 30, 0).x, 1.0, 1e-3) << "the card itself";
    EXPECT_NEAR(at(plain, 14, 0).x, kFloor, 1e-3);

    // With the budget used up the floor only dims by its reflectivity.
    const std::vector<NBVec4f> spent = render(ReflectWorld{0.5, 0}, nb);
    EXPECT_NEAR(at(spent, 14, 0).w, 0.5, 1e-3) << "opacity × (1 − reflectivity)";
    EXPECT_NEAR(at(spent, 9, 0).w, 0.5, 1e-3);
}

/// The fall-off fades the mirror image by how far behind the mirror it
/// lies: the card stands 10 above the floor, so all of its mirror image is
/// 10 behind it, and with begin B and end E the image keeps
/// clamp((E − 10) / (E − min(B, E − 1)), 0, 1) ^ exponent of its weight.
/// The mix is linear in the reflection, so a probe of the mirror image
/// lies that fraction of the way from the bare floor to the unfaded mirror.
void checkFalloff(NBRenderer* nb)
{
    const std::vector<NBVec4f> plain = render(ReflectWorld{0.0, 2}, nb);
    const std::vector<NBVec4f> shiny = render(ReflectWorld{0.5, 2}, nb);
    struct Case {
        double begin, end, exponent, kept;
        const char* what;
    };
    const Case cases[] = {
        {0, 20, 1.0, 0.5, "halfway, linear"},
        {0, 20, 2.0, 0.25, "halfway, squared"},
        {0, 40, 1.8, std::pow(0.75, 1.8), "a quarter of the way"},
        {0, 8, 1.8, 0.0, "beyond the end: gone"},
        {12, 40, 1.8, 1.0, "before the begin: whole"},
        {30, 20, 1.0, 1.0, "a begin past the end starts 1 before it: 10 of 1, clamped whole"},
    };
    for (const Case& c : cases) {
        ReflectWorld w{0.5, 2};
        w.falloffBegin = c.begin;
        w.falloffEnd = c.end;
        w.falloffExponent = c.exponent;
        const std::vector<NBVec4f> faded = render(w, nb);
        for (const auto& [x, y] : {std::pair{14, 0}, std::pair{16, 6}, std::pair{18, -5}}) {
            const double bare = at(plain, x, y).x, whole = at(shiny, x, y).x;
            ASSERT_GT(whole, bare + 0.2) << "a probe of the mirror image";
            EXPECT_NEAR(at(faded, x, y).x, bare + c.kept * (whole - bare), 2e-3)
                << c.what << " at (" << x << ", " << y << ")";
        }
        EXPECT_NEAR(at(faded, 30, 0).x, 1.0, 1e-3) << c.what << ": the card itself";
        EXPECT_NEAR(at(faded, -20, -20).x, at(plain, -20, -20).x, 1e-3) << c.what << ": the bare floor";
    }
}

std::shared_ptr<KWBitmap> eightBit(const std::vector<NBVec4f>& img)
{
    auto b = std::make_shared<KWBitmap>(kSize, kSize, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    auto* data = static_cast<unsigned char*>(b->getData());
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const NBVec4f& p = img[static_cast<std::size_t>(y) * kSize + x];
            const float c[4] = {p.x, p.y, p.z, p.w};
            for (int k = 0; k < 4; ++k)
                data[y * b->getBytesPerRow() + 4 * x + k] =
                    static_cast<unsigned char>(std::clamp(c[k], 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    return b;
}

void checkGolden(NBRenderer* nb)
{
    plexa::test::expectGoldenImage(eightBit(render(ReflectWorld{0.5, 2}, nb)),
                                   std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/reflect.png"), "reflect");
}

class VxReflectionGL : public plexa::test::GLContextTest {};

TEST(VxReflection, TheCardsMirrorImageSitsWhereItsCornersMirror)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    checkMirrorImage(cpu.get());
    checkGolden(cpu.get());
}

TEST(VxReflection, FallOffFadesTheMirrorImageByItsDistanceBehindTheMirror)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    checkFalloff(cpu.get());
}

TEST_F(VxReflectionGL, FallOffFadesTheMirrorImageByItsDistanceBehindTheMirror)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    checkFalloff(gl.get());
    EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "every page drawn by GL";
}

TEST_F(VxReflectionGL, TheCardsMirrorImageSitsWhereItsCornersMirror)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    checkMirrorImage(gl.get());
    checkGolden(gl.get());
    EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "every page drawn by GL";
}

} // namespace vxreflection_test
