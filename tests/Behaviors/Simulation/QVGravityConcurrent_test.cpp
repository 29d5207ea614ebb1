// Render threads evaluate a simulated layer while the main thread adds and
// removes gravity, edits its channel and the layer's, and delivers
// notifications: no torn values, no behaviour used after it was removed
// (run under the thread sanitizer too).

#include "Talvex/Behaviors/SimulationTestKit.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>

#include <paramlink/QVChannelDouble.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace bhconcurrenttest {
namespace {

using namespace simtest;

class GravityConcurrentTest : public SimulationFixture {
protected:
    GravityConcurrentTest() : _bundle(&_app) {}
    BHBehaviorsBundle _bundle;
};

TEST_F(GravityConcurrentTest, RenderThreadsEvaluateWhileGravityComesAndGoes)
{
    QVChannel* y = posY();
    QVChannel* x = positionX();
    QVObjectSimulator* sim = simulator();
    sim->notify(0x10);
    std::atomic<bool> stop{false};
    std::atomic<long> evaluations{0};
    std::atomic<long> bad{0};
    std::vector<std::thread> renderers;
    for (int r = 0; r < 3; ++r)
        renderers.emplace_back([&, r] {
            int f = r * 7;
            while (!stop.load(std::memory_order_acquire)) {
                const double value = y->getValueAsDouble(frame(f % 60));
                // Falling or at rest, never above the start nor below the
                // strongest pull used here.
                if (!std::isfinite(value) || value > 1e-9 || value < -0.5 * 90.0 * 4.0)
                    bad.fetch_add(1);
                evaluations.fetch_add(1);
                f += 3;
            }
        });

    for (int round = 0; round < 40; ++round) {
        auto* g = dynamic_cast<QVGravityBehavior*>(
            QVGravityBehavior_Factory::_instance->createBehavior(KWString("Gravity"), 0));
        layer()->addBehavior(g, nullptr);
        sim->notify(0x10);
        g->getAccelerationChannel()->setValue(kCMTimeZero, 30.0 + round % 3 * 30.0);
        sim->notify(0x8);
        x->setValue(kCMTimeZero, double(round));
        sim->notify(0x8000);
        // Let the renderers reach the new state before it goes.
        const long wanted = evaluations.load() + 3;
        while (evaluations.load() < wanted)
            std::this_thread::yield();
        layer()->removeBehavior(g);
        delete g;
        sim->notify(0x10);
    }
    stop.store(true, std::memory_order_release);
    for (std::thread& t : renderers)
        t.join();
    EXPECT_GT(evaluations.load(), 0);
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(y->getValueAsDouble(frame(30)), 0.0) << "no gravity left";
}

} // namespace
} // namespace bhconcurrenttest
