// A stencilled image mask keeps its source's picture where the source sits in
// the scene; with the stencil off the picture is fitted onto the owner.

#include "../RenderEngine/RenderSourceTestKit.h"

#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

#include <cmtime/KWTimeRange.h>

namespace qvimagemaskstencil_test {

using namespace rendersourcetest;

class QVImageMaskStencilTest : public RenderSourceFixture {
protected:
    /// A w × h rectangle centred at (x, y) of shape space.
    QVRotoshape* rectangle(const char* name, double x, double y, double w, double h)
    {
        auto* shape = make<QVRotoshape>("QVRotoshape_Factory", name);
        for (const auto& [px, py] : {std::pair{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}})
            shape->addVertex(shape->getNumberOfVertices(), px, py);
        shape->getClosedChannel().setValue(kCMTimeZero, 1);
        shape->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
        shape->getPositionChannel().setPosition(kCMTimeZero, x, y, 0);
        scene().addRootNode(shape);
        return shape;
    }
    std::shared_ptr<KWBitmap> renderFrame(bool cpu)
    { return renderSceneFrame(cpu, 80, 60); }
};

TEST_F(QVImageMaskStencilTest, AStencilledSourceStaysWhereItSitsAndAnUnstencilledOneFitsTheOwner)
{
    // An 80 × 60 frame over the kit's background. The white owner is a 60 × 40 rectangle over the centre
    // (pixels 10–70 by 10–50); the source a 16 × 16 square 20 px to the
    // right of the centre (pixels 52–68 by 22–38), shown only through the
    // mask.
    QVRotoshape* owner = rectangle("Owner", 0, 0, 60, 40);
    QVRotoshape* source = rectangle("Source", 20, 0, 16, 16);
    auto* mask = new QVImageMask(nullptr, KWString("Image Mask"), 0);
    owner->addMaskBefore(mask, nullptr);
    mask->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
    mask->getSourceChannel().getImage().setObjectID(source->getInstanceID());
    mask->updateSource();
    ASSERT_FALSE(source->isEnabled());

    struct Probe {
        int x, y;
        bool stencilled, fitted; // the white owner shows
        const char* what;
    };
    const Probe probes[] = {
        {60, 30, true, false, "where the source sits"},
        {40, 30, false, true, "the owner's centre"},
        {15, 15, false, false, "the owner's corner"},
        {75, 30, false, false, "beside the owner"},
    };
    for (bool stencil : {true, false}) {
        mask->getStencilChannel().setValue(kCMTimeZero, stencil ? 1 : 0);
        for (bool cpu : {true, false}) {
            SCOPED_TRACE(std::string(stencil ? "stencil" : "fitted") + (cpu ? ", processor" : ", GL"));
            if (!cpu)
                requireGL();
            std::shared_ptr<KWBitmap> frame = renderFrame(cpu);
            ASSERT_TRUE(frame && frame->getWidth() == 80 && frame->getHeight() == 60);
            for (const Probe& p : probes) {
                const unsigned char* px = frame->getRowAddress(p.y) + 4 * p.x;
                // White where the owner shows, else the background's red
                // (sRGB 0.2, 51 of 255).
                EXPECT_NEAR(px[0], (stencil ? p.stencilled : p.fitted) ? 255 : 51, 2) << p.what;
            }
        }
    }
}

} // namespace qvimagemaskstencil_test
