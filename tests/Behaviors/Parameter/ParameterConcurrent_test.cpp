// Render threads evaluate Wriggle, Average and Stop (point and batch forms)
// while the main thread edits their settings; run under the thread
// sanitizer. Each thread checks only what holds whatever the interleaving:
// finite values, and Stop's hold, which no edit here changes.

#include "ParameterTestKit.h"

#include <atomic>
#include <thread>

namespace bhparamtest {
namespace {

class ConcurrentTest : public ParameterFixture {};

TEST_F(ConcurrentTest, EvaluationDuringEditsStaysSound)
{
    linearKeys(positionX(), {{0, 0}, {300, 300}});
    linearKeys(posY(), {{0, 0}, {300, 300}});
    QVChannel* z = channelOf(layer()->getPositionChannel(), 2);
    linearKeys(z, {{0, 0}, {300, 300}});
    auto* w = attach<QVWriggleBehavior>(QVWriggleBehavior_Factory::_instance, 0, 300);
    auto* a = attach<QVAverageBehavior>(QVAverageBehavior_Factory::_instance, 0, 300, posY());
    attach<QVStopBehavior>(QVStopBehavior_Factory::_instance, 100, 100, z);

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> rounds{0};
    std::vector<std::thread> renderers;
    for (int k = 0; k < 3; ++k)
        renderers.emplace_back([&, k] {
            std::vector<double> batch(30);
            QVCurveNode outside;
            while (!stop.load()) {
                const double f = 10 + (rounds.fetch_add(1) * 7 + k * 13) % 250;
                if (!std::isfinite(positionX()->getValueAsDouble(frame(f))))
                    ++bad;
                if (!std::isfinite(posY()->getValueAsDouble(frame(f))))
                    ++bad;
                posY()->getSamples(&outside, frame(f), frame(1), 30, nullptr, batch.data());
                for (double v : batch)
                    if (!std::isfinite(v))
                        ++bad;
                const double held = z->getValueAsDouble(frame(150));
                if (std::fabs(held - 100) > 1e-9)
                    ++bad;
            }
        });
    for (int edit = 0; edit < 300; ++edit) {
        w->getOffsetChannel()->setValue(kCMTimeZero, edit % 50);
        w->getOctavesChannel()->setValue(kCMTimeZero, 1 + edit % 20);
        w->dirty();
        a->getWindowChannel()->setValue(kCMTimeZero, edit % 30);
        if (edit % 10 == 0)
            std::this_thread::yield();
    }
    while (rounds.load() < 200)
        std::this_thread::yield();
    stop.store(true);
    for (std::thread& t : renderers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    // After the edits every thread sees the last settings.
    const double now = x(77);
    w->dirty();
    EXPECT_EQ(x(77), now);
}

} // namespace
} // namespace bhparamtest
