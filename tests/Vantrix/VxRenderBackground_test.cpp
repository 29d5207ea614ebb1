// The render background filter: it follows its renderer's background and
// hands the pixels to its projection.

#include <Vantrix/VxEmptyImage.h>
#include <Vantrix/VxImageProjection.h>
#include <Vantrix/VxRenderBackground.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderer.h>

#include <gtest/gtest.h>

TEST(VxRenderBackground, FollowsTheRenderersBackground)
{
    KWPtr<VxRenderer> first = KWMakePtr<VxRenderer>();
    KWPtr<VxRenderer> second = KWMakePtr<VxRenderer>();
    // Two separate images, so comparing pointers tells which renderer is being followed.
    KWPtr<VxImageSource> a = KWMakePtr<VxEmptyImage>();
    KWPtr<VxImageSource> b = KWMakePtr<VxEmptyImage>();
    first->setBackground(a);
    second->setBackground(b);

    KWPtr<VxRenderBackground> bg = KWMakePtr<VxRenderBackground>(first.get());
    const VxRenderParameters params;
    EXPECT_EQ(bg->getInput(), a.get());
    ASSERT_NE(bg->getProjection(), nullptr);
    EXPECT_EQ(bg->getProjection()->getInput(), a.get());
    // The delegate is the projection object itself, so its input has to change together with the
    // filter's.
    EXPECT_EQ(bg->getDelegate(params), bg->getProjection());
    EXPECT_EQ(bg->pixelTransformSupport(params), 6);

    // Switching renderers must reach the projection as well, or it would go on drawing the first
    // background.
    bg->setRenderer(second.get());
    EXPECT_EQ(bg->getInput(), b.get());
    EXPECT_EQ(bg->getProjection()->getInput(), b.get());

    // Without a renderer the projection object remains and only its input is cleared.
    bg->setRenderer(nullptr);
    EXPECT_EQ(bg->getInput(), nullptr);
    EXPECT_EQ(bg->getProjection()->getInput(), nullptr);
}
