/*
 * Pins the render state's starting values, its set of transform bits, how it derives an eye matrix
 * from a camera, and its copying. Each test builds its own state on the stack, so the tests share
 * nothing and can run in any order. The transform set starts with all 14 bits on, and its part
 * setters switch disjoint groups of those bits; the defaults test and the mask table both rely on
 * this.
 */
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxSimpleCamera.h>

#include <gtest/gtest.h>

TEST(QVRenderState, defaults)
{
    const QVRenderState s;
    // CMTime is a plain C struct with no equality operator, so times are compared by value through
    // CMTimeCompare.
    EXPECT_TRUE(CMTimeCompare(s.time, kCMTimeZero) == 0);
    EXPECT_EQ(s.resolution, KWVector2<double>(1, 1));
    EXPECT_EQ(s.pixelAspectRatio, 1.0);
    EXPECT_EQ(s.localTransformOnly, 0u);
    EXPECT_EQ(s.ownSpaceNode, nullptr);
    EXPECT_FALSE(s.eyeMatrixSet);
    EXPECT_EQ(s.eyeMatrix, KWMatrix44Tmpl<double>());
    EXPECT_TRUE(s.applyFlattenTransform);
    EXPECT_FALSE(s.ignorePixelAspectRatio);
    EXPECT_FALSE(s.useNodeBounds);
    EXPECT_EQ(s.reserved64, 0u);
    EXPECT_EQ(s._renderFormat, KWPixelFormat::ChannelOrder(3));
    EXPECT_FALSE(s._isPreview);
    EXPECT_FALSE(s._isInsetView);
    EXPECT_FALSE(s.applyFourCornerPin);
    EXPECT_EQ(s.flattenGroup, nullptr);
    EXPECT_TRUE(s.includeCropInBounds);
    EXPECT_TRUE(s.includeFourCornerInBounds);
    EXPECT_TRUE(s.boundsOption);
    EXPECT_FALSE(s.activeOnlyInLocalVolume);
    EXPECT_FALSE(s.fullViewRender);
    EXPECT_EQ(s.boundsMode, 3u);
    EXPECT_FALSE(s.ignoreBehaviors);
    EXPECT_EQ(s.transformSet.bits(), 0x3fff);
    EXPECT_TRUE(s.transformSet.isAll());
    EXPECT_EQ(s.nodeSet, nullptr);
}

TEST(QVRenderState, transformSetParts)
{
    struct Case {
        const char* name;
        void (QVRenderState::TransformSet::*setter)(bool);
        std::uint16_t mask;
    } cases[] = {
        {"pivot", &QVRenderState::TransformSet::pivot, 0x0007},
        {"rotation", &QVRenderState::TransformSet::rotation, 0x0038},
        {"scale", &QVRenderState::TransformSet::scale, 0x01c0},
        {"shear", &QVRenderState::TransformSet::shear, 0x0600},
        {"translation", &QVRenderState::TransformSet::translation, 0x3800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVRenderState::TransformSet set;
        (set.*c.setter)(false);
        // Clearing one part must leave the other bits alone: for rotation, 0x3fff & ~0x0038 is
        // 0x3fc7.
        EXPECT_EQ(set.bits(), 0x3fff & ~c.mask);
        EXPECT_FALSE(set.isAll());
        (set.*c.setter)(true);
        EXPECT_EQ(set.bits(), 0x3fff);
        // Starting from no bits shows that a setter turns on its own mask and nothing more; the
        // full set above would hide a stray bit.
        QVRenderState::TransformSet only(0);
        (only.*c.setter)(true);
        EXPECT_EQ(only.bits(), c.mask);
    }
}

TEST(QVRenderState, eyeMatrixFromTheCamera)
{
    VxSimpleCamera frame;
    frame.setTranslation(KWVector3<double>(1, 2, 3));
    QVRenderState s;
    s.setEyeMatrix(&frame);
    EXPECT_TRUE(s.eyeMatrixSet);
    EXPECT_EQ(s.eyeMatrix, frame.localToWorldMatrix());

    // A viewpoint camera's eye moves to its focal point; the scale scales the
    // axes.
    VxSimpleCamera view;
    view.setCameraModel(kCameraModelViewpoint);
    view.setScale(2);
    const double d = view.getFocalDistance();
    s.setEyeMatrix(&view);
    // The scale of 2 must not stretch the eye's offset, or this would be -2d. The state is reused,
    // so the z translation of 3 from the first camera has to be replaced too.
    EXPECT_NEAR(s.eyeMatrix(2, 3), -d, 1e-12);
    EXPECT_EQ(s.eyeMatrix(0, 0), 2.0);
    EXPECT_EQ(s.eyeMatrix(2, 2), 2.0);
    EXPECT_EQ(s.eyeMatrix(3, 3), 1.0);
}

TEST(QVRenderState, copiesByValue)
{
    QVRenderState a;
    a.time = CMTimeMake(5, 10);
    a.pixelAspectRatio = 0.9;
    a.transformSet.rotation(false);
    QVRenderState b = a;
    // Changed after the copy, so the zero still found in the original shows that the two don't
    // share storage.
    b.localTransformOnly = 1;
    EXPECT_EQ(a.localTransformOnly, 0u);
    EXPECT_EQ(b.pixelAspectRatio, 0.9);
    EXPECT_EQ(b.transformSet.bits(), a.transformSet.bits());
    EXPECT_TRUE(CMTimeCompare(b.time, CMTimeMake(5, 10)) == 0);
}
