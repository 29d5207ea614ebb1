// Render threads evaluate a channel while the main thread adds, reorders,
// edits and deletes the behaviours acting on it. Written to run under
// ThreadSanitizer: any unsynchronised access, or a node calling a deleted
// behaviour, shows there.

#include "BehaviorTestKit.h"

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using namespace behtest;

namespace {

class QVChannelBehaviorConcurrentTest : public BehaviorFixture {};

} // namespace

TEST_F(QVChannelBehaviorConcurrentTest, RenderThreadsEvaluateWhileBehavioursChange)
{
    QVChannel* x = positionX();
    x->setValue(kCMTimeZero, 1.0);
    x->setValue(seconds(2.0), 3.0);

    std::atomic<bool> stop{false};
    std::atomic<long> evaluations{0};
    std::atomic<long> oddValues{0};
    std::vector<std::thread> renderers;
    for (int index = 0; index < 3; ++index) {
        renderers.emplace_back([&, index] {
            double batch[64];
            long local = 0;
            while (!stop.load(std::memory_order_acquire)) {
                const CMTime t = seconds(0.01 * ((local + index) % 300));
                const double value = x->getValueAsDouble(t);
                // A batch through every node but the last (the pointer is
                // only compared: a node removed meanwhile means the whole
                // chain).
                const std::vector<QVCurveNode*> nodes = x->enumerateCurveProcessingNodes();
                x->getSamples(nodes.empty() ? nullptr : nodes.back(), t, seconds(1.0 / 30.0), 64, nullptr, batch);
                if (!std::isfinite(value) || !std::isfinite(batch[63]))
                    oddValues.fetch_add(1);
                ++local;
                evaluations.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }

    std::mt19937 random(17);
    std::vector<AffineBehavior*> live;
    for (int round = 0; round < 300; ++round) {
        const int action = static_cast<int>(random() % 4);
        if (action == 0 || live.size() < 2) {
            AffineBehavior* added = makeAffine("Live", 1.0 + (random() % 3), double(random() % 5));
            added->addToChannel(x);
            live.push_back(added);
        } else if (action == 1) {
            // To the end of the list (acts first), or back to the front.
            AffineBehavior* moved = live[random() % live.size()];
            if (random() % 2)
                layer()->insertBehaviorBefore(moved, nullptr);
            else
                layer()->insertBehaviorAfter(moved, nullptr);
        } else if (action == 2) {
            AffineBehavior* edited = live[random() % live.size()];
            edited->offset()->setValue(kCMTimeZero, double(random() % 7));
            if (random() % 2)
                edited->disable(false);
            else
                edited->enable(false);
        } else {
            const std::size_t at = random() % live.size();
            AffineBehavior* gone = live[at];
            live.erase(live.begin() + static_cast<long>(at));
            layer()->removeBehavior(gone);
            delete gone;
        }
    }
    // On a busy machine the render threads may not have run yet: let each
    // get some evaluations in against the final list before stopping them.
    const long wanted = evaluations.load() + 2 * static_cast<long>(renderers.size());
    while (evaluations.load() < wanted)
        std::this_thread::yield();
    stop.store(true, std::memory_order_release);
    for (std::thread& renderer : renderers)
        renderer.join();

    EXPECT_GT(evaluations.load(), 0);
    EXPECT_EQ(oddValues.load(), 0);
    // With everything settled, the chain holds one node per live behaviour
    // and the value is the one computed in list order.
    // (and the simulation node of the built-in motion-to-forces behaviour).
    EXPECT_EQ(x->getNumberOfCurveProcessingNodes(), live.size() + 1);
    double expected = x->getCurveValue(seconds(1.0));
    const QVBehaviorList& list = layer()->getBehaviors();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (auto* affine = dynamic_cast<AffineBehavior*>(*it); affine && affine->isEnabled())
            expected = expected * affine->scale()->getValueAsDouble(kCMTimeZero) +
                       affine->offset()->getValueAsDouble(kCMTimeZero);
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(seconds(1.0)), expected);
}
