// Render contexts per thread: lookups on threads that never rendered, the
// render set-up of setThreadInfo, temporal contexts of filters and
// generators (also when their build asks the manager again), the sentinel,
// and threads kept apart.

#include "../EffectTestKit.h"

#include <support/TestRenderPlugIn.h>

#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderContextManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderContextSentinel.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVVxGenerator.h>
#include <Talvex/RenderEngine/QVVxNbFilter.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxRenderParameters.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWRenderModel.h>

#include <thread>
#include <vector>

namespace extenda_render_context_test {

/// A layer whose temporal source asks the filter's manager again, as an
/// input whose chain holds the filter itself does while a temporal context
/// is built.
class AskingLayer : public QVLayer {
public:
    using QVLayer::QVLayer;
    // Runs while a temporal context is being built. It asks the manager first and notes what the
    // nested lookup saw, then hands over to the base class, so the build still gets the layer's
    // real temporal source.
    KWPtr<VxImageSource> makeRenderTemporalSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                  bool flag) override
    {
        // Null unless a test sets it, so in the other tests the layer builds its source without
        // asking back.
        if (filter) {
            QVExtendaRenderContextManager* manager = filter->getParameterHandler().contextManager();
            askedRendering = manager->isRendering();
            nestedAgent = manager->getAgent(*filter);
            ++asks;
        }
        return QVLayer::makeRenderTemporalSource(params, state, flag);
    }
    QVFxFilter* filter = nullptr;
    // Starts at true, just as nestedAgent starts at a non-null dummy pointer, so a check for false
    // and null passes only if the override really ran and overwrote both. The dummy is only
    // compared, never dereferenced.
    bool askedRendering = true;
    VxAgent* nestedAgent = reinterpret_cast<VxAgent*>(1);
    // A nested lookup that started a second build would come through the override again and raise
    // this above 1.
    int asks = 0;
};

// Builds a document scene of 640 by 360 with one asking layer that carries one filter. The tests
// work on that filter's two managers: the parameter handler's and the temporal image handler's.
class RenderContextTest : public fxtest::EffectTest {
protected:
    RenderContextTest()
    {
        _scene = _document.getScene();
        _scene->getSettings().width = 640;
        _scene->getSettings().height = 360;
        _layer = new AskingLayer(QVFactories::getInstance().findFactory(fxtest::classOf("QVLayer_Factory")),
                                 KWString("Layer"), 0);
        _scene->addRootNodeBefore(_layer, nullptr);
        auto* factory = dynamic_cast<QVFxFilter_Factory*>(
            QVFactories::getInstance().findFactory(fxtest::classOf("QVFxFilter_Factory")));
        _filter = dynamic_cast<QVFxFilter*>(
            factory->createEffect(KWString(plexa::test::TestRenderPlugInScope::kUUID), 0, 0, false));
        _layer->addEffect(_filter, nullptr);
    }

    QVExtendaRenderContextManager& manager() { return *_filter->getParameterHandler().contextManager(); }
    QVExtendaTemporalImageHandler* temporal() { return _filter->getTemporalImageHandler(); }

    // Declared before the document, so it is constructed before the constructor body creates the
    // filter by its UUID, and destroyed after the document.
    plexa::test::TestRenderPlugInScope _served;
    QVDocument _document{false};
    QVScene* _scene = nullptr;
    AskingLayer* _layer = nullptr;
    QVFxFilter* _filter = nullptr;
};

TEST_F(RenderContextTest, LookupsOnAThreadThatNeverRenderedLeaveOneFreshContext)
{
    // A manager of its own, tied to no filter, so the depth counts start at 0 whatever the fixture
    // has done.
    QVExtendaRenderContextManager fresh;
    EXPECT_EQ(fresh.getBlendingGamma(), KWRenderModel::getDefaultBlendingGamma());
    EXPECT_EQ(fresh.depthForCurrentThread(), 0u);
    EXPECT_FALSE(fresh.isRendering());
    EXPECT_EQ(fresh.depthForCurrentThread(), 0u) << "asking whether the thread renders makes no context";
    // The image list needs a context to live in, so this lookup creates one where isRendering
    // simply answered false.
    ASSERT_NE(fresh.getImageList(), nullptr);
    EXPECT_EQ(fresh.depthForCurrentThread(), 1u);
    EXPECT_TRUE(fresh.getImageList()->empty());
    EXPECT_FALSE(fresh.getHandlingOSCEvent());
    EXPECT_EQ(fresh.depthForCurrentThread(), 1u) << "every lookup finds the same context";
    // One context but two pops: the first takes the depth from 1 to 0, the second meets the empty
    // stack.
    fresh.popContext();
    fresh.popContext();
    EXPECT_EQ(fresh.depthForCurrentThread(), 0u) << "popping an empty stack changes nothing";
}

TEST_F(RenderContextTest, AFiltersTemporalContextHasItsOwnAgentCameraAndTheLayersTemporalSource)
{
    ASSERT_NE(_filter->getPlugIn(), nullptr);
    // Must be set before the first getAgent: the agent is built once, and a build with a null
    // filter would make no nested lookup.
    _layer->filter = _filter;
    VxAgent* agent = manager().getAgent(*_filter);
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(manager().depthForCurrentThread(), 1u);
    EXPECT_EQ(manager().getAgent(*_filter), agent) << "built once";

    // The build asked the manager again on this thread without blocking;
    // the nested lookup saw no agent and started no second build.
    EXPECT_EQ(_layer->asks, 1);
    EXPECT_FALSE(_layer->askedRendering);
    EXPECT_EQ(_layer->nestedAgent, nullptr);

    QVRenderParams* params = manager().getRenderParams(*_filter);
    ASSERT_NE(params, nullptr);
    ASSERT_TRUE(params->getCamera());
    // The filmback comes from the scene's width and height, set to 640 and 360 in the fixture.
    EXPECT_EQ(params->getCamera()->getFilmback().x, 640.0);
    EXPECT_EQ(params->getCamera()->getFilmback().y, 360.0);
    EXPECT_TRUE(manager().getVantrixInput(*_filter)) << "the layer's temporal source";
    manager().popContext();
}

TEST_F(RenderContextTest, AGeneratorsTemporalContextHasNoInput)
{
    QVFxGenerator generator{nullptr, KWString(plexa::test::TestRenderPlugInScope::kUUID), 0, -1, false};
    QVExtendaRenderContextManager& generatorManager = *generator.getParameterHandler().contextManager();
    VxAgent* agent = generatorManager.getAgent(generator);
    ASSERT_NE(agent, nullptr);
    EXPECT_FALSE(generatorManager.getVantrixInput(generator));
    ASSERT_TRUE(generatorManager.getRenderParams(generator)->getCamera());
    EXPECT_EQ(generatorManager.getRenderParams(generator)->getCamera()->getFilmback().x, 0.0) << "no scene";
}

TEST_F(RenderContextTest, SetThreadInfoOnAnEmptyStackWorksInTheRendersColourSettings)
{
    // The manager's 1.8 and the render's 2.2 differ on purpose, so each later reading shows whose
    // settings the context took.
    manager().setBlendingGamma(1.8f);
    QVRenderParams params;
    params.setBlendingGamma(2.2f);
    VxRenderParameters parameters;
    // Lives on this test's stack and is only lent to the context, which is popped before the agent
    // goes out of scope.
    VxAgent borrowed(parameters, false);
    manager().setThreadInfo({}, &borrowed, &params);
    EXPECT_EQ(manager().depthForCurrentThread(), 1u);
    EXPECT_EQ(manager().getAgent(*_filter), &borrowed) << "a render's agent: no temporal build";
    // Kept to compare addresses: the second setThreadInfo must leave the same params object in
    // place on the same context.
    QVRenderParams* held = manager().getRenderParams(*_filter);
    EXPECT_EQ(held->getBlendingGamma(), 2.2f);

    // Without render params the context keeps its own.
    manager().setThreadInfo({}, &borrowed, nullptr);
    EXPECT_EQ(manager().getRenderParams(*_filter), held);
    manager().popContext();

    // A context pushed by the manager takes the manager's settings.
    manager().pushContext();
    EXPECT_EQ(manager().getRenderParams(*_filter)->getBlendingGamma(), 1.8f);
    manager().popContext();
}

TEST_F(RenderContextTest, AnOwnedAgentIsReplacedByARendersBorrowedOne)
{
    manager().pushContext();
    // Raised first, because a new context already reports false and the later check would
    // otherwise prove nothing.
    manager().setHandlingOSCEvent(true);
    VxAgent* owned = manager().getAgent(*_filter);
    ASSERT_NE(owned, nullptr);
    VxRenderParameters parameters;
    VxAgent borrowed(parameters, false);
    // The owned agent is deleted (the sanitizer builds see a leak or a
    // double delete otherwise); the borrowed one outlives the context.
    manager().setThreadInfo({}, &borrowed, nullptr);
    EXPECT_EQ(manager().getAgent(*_filter), &borrowed);
    EXPECT_FALSE(manager().getHandlingOSCEvent()) << "a render clears the event flag";
    manager().popContext();
    EXPECT_EQ(manager().depthForCurrentThread(), 0u);
}

TEST_F(RenderContextTest, TheSentinelPushesOnBothManagersInTheSceneNodesSettings)
{
    QVExtendaTemporalImageHandler* temporal = _filter->getTemporalImageHandler();
    ASSERT_NE(temporal, nullptr);
    {
        // The inner block ends the sentinels' lifetime before the final depth checks. They are
        // destroyed in reverse order, so the depth goes from 2 to 1 to 0 on both managers.
        QVExtendaRenderContextSentinel sentinel(*_filter);
        EXPECT_EQ(manager().depthForCurrentThread(), 1u);
        EXPECT_EQ(temporal->contextManager()->depthForCurrentThread(), 1u);
        EXPECT_EQ(manager().getBlendingGamma(), float(_layer->getBlendingGamma()));
        QVRenderParams params;
        params.setBlendingGamma(2.4f);
        QVExtendaRenderContextSentinel nested(*_filter, params);
        EXPECT_EQ(manager().depthForCurrentThread(), 2u);
        EXPECT_EQ(temporal->contextManager()->getBlendingGamma(), 2.4f) << "the render's settings";
    }
    EXPECT_EQ(manager().depthForCurrentThread(), 0u);
    EXPECT_EQ(temporal->contextManager()->depthForCurrentThread(), 0u);
}

TEST_F(RenderContextTest, AllParameterValuesAreReadInAContextOfTheFiltersOwn)
{
    ASSERT_NE(temporal(), nullptr);
    QVExtendaParameterHandler& handler = _filter->getParameterHandler();
    ASSERT_TRUE(handler.addFloatSlider("Amount", 901, 0.5, 0, 1, 0, 1, 0.1, 0));
    ASSERT_TRUE(handler.addColorParameter("Tint", 902, 0.25, 0.5, 0.75, 0));
    // The managers start out in other colour settings than the layer's.
    const float layerGamma = float(_layer->getBlendingGamma());
    // Picks a value that surely differs from the layer's: a layer at 1.3 gives 1.7, any other
    // gives 1.3. Finding the layer's gamma afterwards therefore proves that the read set it.
    const float otherGamma = layerGamma == 1.3f ? 1.7f : 1.3f;
    manager().setBlendingGamma(otherGamma);
    temporal()->contextManager()->setBlendingGamma(otherGamma);

    const auto list = handler.getAllParameterValuesAtTime(kCMTimeZero);
    // Two parameters were added above; the lower bound leaves room for others the filter may hold.
    EXPECT_GE(list.size(), 2u);
    // The read pushed a context on both managers in the layer's settings
    // and popped it again; the colour's lookup left no context behind.
    EXPECT_EQ(manager().getBlendingGamma(), layerGamma);
    EXPECT_EQ(temporal()->contextManager()->getBlendingGamma(), layerGamma);
    EXPECT_EQ(manager().depthForCurrentThread(), 0u);
    EXPECT_EQ(temporal()->contextManager()->depthForCurrentThread(), 0u);
}

TEST_F(RenderContextTest, ThreadsSeeOnlyTheirOwnContexts)
{
    // Set on the main thread only, so a worker that reads 0 has not seen this context.
    manager().setIsRendering(true);
    constexpr int kThreads = 4;
    std::vector<VxAgent*> agents(kThreads, nullptr);
    // Ints rather than bools, since vector<bool> packs its elements into shared bits and
    // concurrent writes to neighbours would race. The -1 marks a slot no thread has filled.
    std::vector<int> rendering(kThreads, -1);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads run. Each thread
    // writes only its own slot, and the vectors are sized beforehand, so nothing reallocates under
    // them.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Asked before getAgent, while this thread still has no context.
            rendering[i] = manager().isRendering();
            // The layer's filter stays null in this test, so builds on several threads do not
            // write the layer's recording fields. The stored pointer is later only compared with
            // null, as the context is popped below.
            agents[i] = manager().getAgent(*_filter);
            // Grows this worker's list only; the main thread's list must still be empty at the
            // end.
            manager().getImageList()->push_back(nullptr);
            manager().popContext();
        });
    // Joining makes the workers' writes visible to the checks below, and destroying a thread that
    // is still joinable would end the program.
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(rendering[i], 0) << i;
        EXPECT_NE(agents[i], nullptr) << i;
    }
    EXPECT_TRUE(manager().isRendering()) << "this thread's context is untouched";
    EXPECT_TRUE(manager().getImageList()->empty());
    manager().popContext();
}

} // namespace extenda_render_context_test
