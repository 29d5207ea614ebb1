// The built-in OpenEXR tone map bundle of the framework's PlugIns folder:
// found by a scan of that folder, made as a plug-in filter with the footage
// channels' defaults, and rendering its image-graph output over its input
// with the parameters at the render's time, against the curve worked out
// here.

#include "../EffectTestKit.h"

#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>

#include "../../../Vantrix/VxNodeTestSupport.h"

#include <extenda/ADNAddonry.h>
#include <extenda/FxPlugIn.h>
#include <paramlink/QVChannel.h>

#include <cmath>

namespace exrtonemapbundletest {

using namespace vxnodetest;
// Selects the plug-in in createEffect, so it must equal the identifier under which the scanned
// bundle registers its filter.
constexpr const char* kToneMapUUID = "ECA5A044-91D9-46F2-B03A-A4D411EA1D16";

// The expected curve for one unpremultiplied component: subtract defog, scale by a power of two,
// compress above the knee, apply gamma. Above lo the value approaches hi without reaching it, and
// the slope at lo is 1, so the parts join smoothly. With 1.5, 0.02, 0.5 and 4, an input of 1
// becomes 2.772, the knee from 1.414 to 16 lowers it to 2.711, and gamma gives about 1.573.
double toned(double c, double exposure, double defog, double kneeLow, double kneeHigh)
{
    double v = std::max(c - defog, 0.0) * std::pow(2.0, exposure);
    // With hi equal to lo the division below would be by zero, so the knee is skipped unless hi is
    // greater.
    const double lo = std::pow(2.0, kneeLow), hi = std::pow(2.0, kneeHigh);
    if (hi > lo && v > lo)
        v = lo + (hi - lo) * (1.0 - std::exp((lo - v) / (hi - lo)));
    return std::pow(v, 1.0 / 2.2);
}

// The add-on registry is shared by the process, so it is emptied before the scan and again
// afterwards to keep this bundle out of other tests.
class EXRToneMapBundleTest : public fxtest::EffectTest {
protected:
    void SetUp() override
    {
        ADNAddonry::sharedAddonry().reset();
        ADNAddonry::sharedAddonry().scanFolders({PLEXA_TALVEX_BUNDLE_DIR "/PlugIns"});
    }
    void TearDown() override { ADNAddonry::sharedAddonry().reset(); }
};

TEST_F(EXRToneMapBundleTest, TonesItsInputNodeWithItsParameters)
{
    auto* factory = dynamic_cast<QVFxFilter_Factory*>(
        QVFactories::getInstance().findFactory(fxtest::classOf("QVFxFilter_Factory")));
    std::unique_ptr<QVFxFilter> filter(
        dynamic_cast<QVFxFilter*>(factory->createEffect(KWString(kToneMapUUID), 0, -1, false)));
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(filter->getPlugInObject(), nullptr) << "the bundle is not in the framework's PlugIns folder";
    EXPECT_TRUE(filter->doesSupportNimbrelRendering(kCMTimeZero));
    QVExtendaParameterHandler& handler = filter->getParameterHandler();
    const double defaults[4] = {0, 0, 0, 5};
    for (std::uint32_t id = 1; id <= 4; ++id) {
        // Starts at a value that is none of the defaults, so a call that succeeds without writing
        // is noticed.
        double value = -1;
        ASSERT_TRUE(handler.getFloatValue(&value, id, kCMTimeZero)) << id;
        EXPECT_EQ(value, defaults[id - 1]) << id;
    }
    // Indexed by parameter ID minus one, in the order toned takes them: exposure, defog, low knee,
    // high knee.
    const double settings[4] = {1.5, 0.02, 0.5, 4.0};
    for (std::uint32_t id = 1; id <= 4; ++id)
        dynamic_cast<QVChannel*>(handler.channelWithID(id))->setValue(kCMTimeZero, settings[id - 1]);

    const NBRect out = NBRectMake4i(0, 0, 12, 9);
    Pixels picture = randomPixels(out, 91);
    for (NBVec4f& p : picture.v) {
        // Raises two components so that bright values can reach the knee, which starts near 1.41
        // with these settings.
        p.x *= 20.0f;
        p.y *= 6.0f;
    }
    NBRef<NBNode> source = sourceOf(picture);
    FxNimbrelImage input, output;
    input.node = source.get();
    // An in-house plug-in, on rational time.
    ASSERT_FALSE(filter->isExternal());
    ASSERT_TRUE(handler.usesRationalTime());
    const CMTime zero = kCMTimeZero;
    FxRenderInfo info;
    // Passes an address, so zero must live until renderOutput returns. It is also the time at
    // which the settings were written.
    info.time.time = &zero;
    auto* plugIn = static_cast<FxFilter*>(filter->getPlugInObject());
    ASSERT_TRUE(plugIn->renderOutput(&output, &input, info));
    ASSERT_NE(output.node, nullptr);
    NBRef<NBNode> toneMap(static_cast<NBNode*>(output.node));
    toneMap->Release(); // the reference the plug-in handed over
    EXPECT_STREQ(toneMap->GetClassName(), "NbcEXRToneMap");
    const Pixels got = renderPixelsCPU(toneMap.get(), out);
    for (std::size_t i = 0; i < picture.v.size(); ++i) {
        const NBVec4f& p = picture.v[i];
        // The comparison divides by alpha, so pixels without coverage are left out.
        if (p.w <= 0)
            continue;
        const float in[3] = {p.x, p.y, p.z};
        const float result[3] = {got.v[i].x, got.v[i].y, got.v[i].z};
        for (int c = 0; c < 3; ++c) {
            // The node's colours are premultiplied: a component of 0.5 at alpha 0.5 is toned as 1,
            // giving 1.573, and is expected back as about 0.787.
            const double want = toned(in[c] / p.w, settings[0], settings[1], settings[2], settings[3]) * p.w;
            // The tolerance is absolute up to 1 and grows with the expected value above it.
            EXPECT_NEAR(result[c], want, 1e-4 * std::max(1.0, want)) << i << "/" << c;
        }
    }
    // Bitmaps and textures are not its road.
    FxBitmap bitmap;
    EXPECT_FALSE(plugIn->renderOutput(&bitmap, &input, info));
}

} // namespace exrtonemapbundletest
