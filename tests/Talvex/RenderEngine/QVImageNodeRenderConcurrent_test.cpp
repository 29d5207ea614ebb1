// Two render threads pull their own render sources of the elements of one
// scene (a source is never pulled from two threads at once) while the main
// thread edits the elements' channels. Written to run under
// ThreadSanitizer.

#include "RenderSourceTestKit.h"

#include "../../support/GradientImageNode.h"

#include <Talvex/RenderEngine/QVCrop.h>
#include <Talvex/RenderEngine/QVElementRender.h>
#include <Talvex/RenderEngine/QVImageNodeRender.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderParameters.h>

#include <cmtime/CMTime.h>

#include <nimbrel/cpu/NBCPURenderer.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace qvimagenoderenderconcurrenttest {

using namespace rendersourcetest;
using plexa::test::GradientImageNode;

// Two threads repeatedly build, pull and sometimes draw their own sources over four shared
// elements, while the main thread sets opacities on those same elements. Renderer, parameters,
// sources and agent belong to one thread each; the elements, the stop flag and two counters are
// shared. Failures are counted in the threads and judged once both have been joined.
class QVImageNodeRenderConcurrentTest : public RenderSourceFixture {};

TEST_F(QVImageNodeRenderConcurrentTest, TwoRenderThreadsPullTheirOwnSourcesWhileChannelsChange)
{
    std::vector<GradientImageNode*> elements;
    for (int i = 0; i < 4; ++i) {
        // The boxes differ in width, from 20 to 26, but all stay centred on x = 0.
        auto* element = new GradientImageNode(KWRect<double>(-10 - i, -5, 20 + 2 * i, 10));
        element->gridFit = true;
        scene().addRootNode(element);
        element->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
        elements.push_back(element);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<long> pulls{0};
    auto renderThread = [&](int seed) {
        NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
        VxRenderParameters vx(linearSpace(), 1.0f);
        vx.setNimbrelRenderer(cpu.get());
        vx.getRenderingTechnology().setIsCPU(true);
        long local = 0;
        // Each thread makes at least 20 passes even if the edits end first, which is what the
        // total of 40 below relies on.
        while (!stop.load(std::memory_order_acquire) || local < 20) {
            QVRenderParams params;
            params.setWidth(64);
            params.setHeight(36);
            // The seed puts the threads on different frames, starting at 0 and 7/30 s; the wrap at
            // 90 keeps times below 3 s, well inside the 100 s extent.
            params.state.time = CMTimeMake((local + seed) % 90, 30);
            // This thread's own sources.
            std::vector<KWPtr<VxImageSource>> sources;
            for (GradientImageNode* element : elements) {
                sources.emplace_back(new QVElementRender(element, element, params));
                KWPtr<QVCrop> crop(new QVCrop());
                crop->setInput(new QVImageNodeRender(element, params));
                crop->setCropRect(-5, -5, 10, 10);
                sources.emplace_back(crop);
            }
            Matrix pixel;
            pixel[0][0] = 1.5;
            pixel[1][1] = 1.5;
            VxAgent root(vx, &pixel, false);
            for (const KWPtr<VxImageSource>& source : sources) {
                NBRef<NBNode> node = root.getNimbrel(source.get());
                if (!node)
                    ++failures;
                std::set<KWHash128> counted;
                source->estimateRenderMemory(counted);
                // Passes 0, 8 and 16 always happen, so every source is drawn to a bitmap at least
                // three times per thread.
                if (local % 8 == 0 && node) {
                    std::shared_ptr<KWBitmap> bitmap = VxNimbrel::renderNodeToBitmap(
                        cpu.get(), node, KWRect<int>(-8, -8, 16, 16), KWPixelFormat::kRGBAFloat, KWColorSpaceHandle(),
                        vx.getRenderingTechnology());
                    if (!bitmap)
                        ++failures;
                }
            }
            // A pull lends the source's parameter copy another size, so the width must be back at
            // 64 afterwards. Sources of other types give a null cast and are skipped.
            for (const KWPtr<VxImageSource>& source : sources)
                if (auto* render = dynamic_cast<QVImageNodeRender*>(source.get()); render && render->getParams().getWidth() != 64)
                    ++failures;
            ++local;
        }
        pulls.fetch_add(local);
    };

    std::thread first(renderThread, 0);
    std::thread second(renderThread, 7);
    for (int round = 0; round < 400; ++round) {
        GradientImageNode* element = elements[static_cast<std::size_t>(round) % elements.size()];
        // Opacity cycles through 0.25, 0.5 and 0.75, at times from the same 90 frames the render
        // threads ask for, so edits and reads meet on the same channels.
        element->setOpacity(0.25 + 0.5 * (round % 3) / 2.0, CMTimeMake(round % 90, 30));
        std::this_thread::yield();
    }
    // Must come before the joins, since the threads loop until they see it.
    stop.store(true, std::memory_order_release);
    first.join();
    second.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_GE(pulls.load(), 40);
    for (GradientImageNode* element : elements)
        EXPECT_GT(element->seen().calls, 0);
}

} // namespace qvimagenoderenderconcurrenttest
