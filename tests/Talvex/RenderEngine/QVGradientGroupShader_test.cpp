// The gradient group shader: the gradient of the channel's type, the vector
// from the channel, and a gradient of its own for each asked time.

#include "../Document/ProjectFileFixture.h"

#include <Contourkit/QVGradient1D.h>
#include <Contourkit/QVGradientGroupShader.h>
#include <Contourkit/QVGradientRadial.h>

#include <nimbrel/nodes/NBGradient.h>

#include <kernwell/KWColorGamut.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelGradientPositioned.h>

#include <gtest/gtest.h>

namespace qvgradientgroupshader_test {

class QVGradientGroupShaderTest : public doctest::ProjectFileFixture {
protected:
    QVGradientGroupShaderTest()
        : ProjectFileFixture("qvgroupshader"), _channel(KWString("g"), nullptr, 1, 0)
    {
        // Each stop is a position followed by red, green and blue, so the ramp runs from red at 0
        // to blue at 1. The sample checks rely on the two ends differing.
        _channel.setColorStops({{0.0, 1.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 1.0}});
    }
    QVChannelGradientPositioned _channel;
};

TEST_F(QVGradientGroupShaderTest, TheTypeChoosesTheGradient)
{
    // The aspect ratio of 2.0 tells the two kinds apart: the linear gradient still reports 1.0,
    // while the radial one takes the ratio over.
    QVGradientGroupShader shader(&_channel, KWGetWorkingColorSpace(), 2.0);
    // No gradient is current before the first update, so the pointer must not be used until then.
    EXPECT_EQ(shader.getCurrentGradient(), nullptr);
    shader.update(kCMTimeZero);
    QVGradient1D* linear = shader.getCurrentGradient();
    ASSERT_TRUE(linear);
    EXPECT_EQ(linear->getPixelAspectRatio(), 1.0);
    _channel.getTypeChannel().setValue(kCMTimeZero, 1.0);
    shader.update(kCMTimeZero);
    QVGradient1D* radial = shader.getCurrentGradient();
    EXPECT_NE(radial, linear);
    EXPECT_EQ(radial->getPixelAspectRatio(), 2.0);
    EXPECT_EQ(shader.getGradientType(kCMTimeZero), 1);
    EXPECT_EQ(radial, shader.getRadialGradient());
    NBRef<NBNode> texture = radial->getNimbrelGradientTexture(KWGetWorkingColorSpace());
    auto* generator = dynamic_cast<NBGradient*>(texture.get());
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->GetMode(), 1);
    // A gradient of its own for a time keeps the radial kind too.
    std::shared_ptr<QVGradient1D> own = shader.gradientAt(kCMTimeZero);
    EXPECT_NE(dynamic_cast<QVGradientRadial*>(own.get()), nullptr);
    _channel.getTypeChannel().setValue(kCMTimeZero, 0.0);
    shader.update(kCMTimeZero);
    // Going back to type 0 gives the same object as before, so a pointer to the linear gradient
    // still matches after a switch of type and back.
    EXPECT_EQ(shader.getCurrentGradient(), linear);
}

TEST_F(QVGradientGroupShaderTest, TheVectorComesFromTheChannel)
{
    QVGradientGroupShader shader(&_channel, KWGetWorkingColorSpace(), 1.0);
    _channel.getStartChannel().setValue(kCMTimeZero, 3.0, 4.0);
    _channel.getEndChannel().setValue(kCMTimeZero, 30.0, 40.0);
    shader.updateWithXForm(kCMTimeZero, nullptr);
    // The reference is taken after the update, because the pointer behind it is null before one.
    QVGradient1D& current = *shader.getCurrentGradient();
    EXPECT_EQ(current.getStart().x, 3.0f);
    EXPECT_EQ(current.getEnd().y, 40.0f);
    EXPECT_EQ(current.getTransform(), KWMatrix44Tmpl<double>()) << "the identity without a transform";
}

TEST_F(QVGradientGroupShaderTest, EachAskedTimeGetsAGradientOfItsOwn)
{
    QVGradientGroupShader shader(&_channel, KWGetWorkingColorSpace(), 1.0);
    std::shared_ptr<QVGradient1D> first = shader.gradientAt(kCMTimeZero);
    ASSERT_TRUE(first);
    const int n = first->getSampleCount();
    ASSERT_EQ(n, QVGradientGroupShader::kSampleCount);
    const float red = first->getSamples()[0];
    // A sample is four floats, so 4 * (n - 1) is where the last one starts and + 2 picks its blue.
    // Index 0 is the red of the first sample.
    const float blue = first->getSamples()[4 * (n - 1) + 2];
    EXPECT_GT(red, 0.5f);
    EXPECT_GT(blue, 0.5f);
    // Both stops are now green, so a fresh gradient has little red at its start. The first one
    // must keep its red, which shows that it holds samples of its own and does not follow the
    // channel.
    _channel.setColorStops({{0.0, 0.0, 1.0, 0.0}, {1.0, 0.0, 1.0, 0.0}});
    std::shared_ptr<QVGradient1D> second = shader.gradientAt(kCMTimeZero);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->getSamples()[0], red) << "an earlier answer never changes";
    EXPECT_LT(second->getSamples()[0], 0.5f);
    // Two calls of gradientAt leave the current gradient unset, since only the update calls in the
    // other tests set it.
    EXPECT_EQ(shader.getCurrentGradient(), nullptr) << "nothing shared was touched";
}

} // namespace qvgradientgroupshader_test
