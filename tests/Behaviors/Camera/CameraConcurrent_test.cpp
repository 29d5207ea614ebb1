// A framed camera evaluated by four render threads while the main thread
// moves the target and posts notification passes (run under the thread
// sanitizer); and, deterministically, a pose whose reads straddle a flush
// is not kept: a node ahead of Framing in position X flushes the behaviour
// while the pose is being computed.

#include "CameraTestKit.h"

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>

#include <paramlink/QVCurveNode.h>
#include <paramlink/QVChannelPercent.h>

#include <atomic>
#include <functional>
#include <thread>

namespace bhcameratest {
namespace {

/// Passes values through, running a hook first.
class HookNode : public QVCurveNode {
public:
    double solveNode(const CMTime&, double, double incoming) override
    {
        if (hook)
            hook();
        return incoming;
    }
    std::function<void()> hook;
};

class CameraConcurrentTest : public CameraFixture {
protected:
    CameraConcurrentTest()
    {
        _target = makeLayer("Target");
        scene().addRootNodeBefore(_target, nullptr);
        setPosition(_target, 0, 0, -500);
        setPosition(camera(), 300, 100, 400);
        settle();
    }
    QVFramingBehavior* framing()
    {
        auto* b = apply<QVFramingBehavior>(QVFramingBehavior_Factory::_instance, 0, 61, camera());
        b->getTargetChannel()->setTransformNode(_target);
        b->getEaseOutTimeChannel()->setValue(kCMTimeZero, 0.7);
        settle();
        return b;
    }
    QVChannel* cameraChannel(int i)
    {
        return i < 3 ? dynamic_cast<QVChannel*>(camera()->getPositionChannel().getChild(std::size_t(i)))
                     : dynamic_cast<QVChannel*>(camera()->getRotationChannel().getChild(std::size_t(i - 3)));
    }
    QVLayer* _target = nullptr;
};

TEST_F(CameraConcurrentTest, RenderThreadsEvaluateAFramedCameraDuringEdits)
{
    linearKeys(&camera()->getPositionChannel().getY(), {{0, 100}, {60, 160}});
    QVFramingBehavior* b = framing();
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> rounds{0};
    std::vector<std::thread> renderers;
    for (int k = 0; k < 4; ++k)
        renderers.emplace_back([&, k] {
            while (!stop.load()) {
                const double f = (rounds.fetch_add(1) * 7 + k * 13) % 90;
                for (int i = 0; i < 6; ++i)
                    if (!std::isfinite(cameraChannel(i)->getValueAsDouble(frame(f))))
                        ++bad;
            }
        });
    QVDocument* document = _document.get();
    for (int edit = 0; edit < 200; ++edit) {
        _target->getPositionChannel().getX().setValue(kCMTimeZero, double(edit % 40));
        document->postNotification(0x1);
        settle();
        if (edit % 10 == 0)
            std::this_thread::yield();
    }
    while (rounds.load() < 200)
        std::this_thread::yield();
    stop.store(true);
    for (std::thread& t : renderers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    // After the last edit and a pass, every frame is what a fresh
    // evaluation gives.
    _target->getPositionChannel().getX().setValue(kCMTimeZero, 25.0);
    document->postNotification(0x1);
    settle();
    std::vector<double> seen;
    for (int i = 0; i < 6; ++i)
        seen.push_back(cameraChannel(i)->getValueAsDouble(frame(50)));
    b->notify(0x1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cameraChannel(i)->getValueAsDouble(frame(50)), seen[std::size_t(i)]) << "channel " << i;
}

TEST_F(CameraConcurrentTest, APoseComputedAcrossAFlushIsNotServedAfterIt)
{
    auto* hook = new HookNode;
    camera()->getPositionChannel().getX().appendCurveProcessingNode(hook);
    QVFramingBehavior* b = framing();
    // The chain of position X runs the hook once on its way to Framing's
    // node, and again when Framing reads its incoming values: the second
    // call lands inside the pose's computation.
    int calls = -1;
    hook->hook = [&] {
        if (calls >= 0 && ++calls == 2) {
            // An edit lands while the pose is being computed.
            setPosition(_target, 0, 0, -900);
            b->notify(0x1);
        }
    };
    setPosition(_target, 0, 0, -500);
    b->notify(0x1);
    calls = 0;
    (void)cameraChannel(0)->getValueAsDouble(frame(30));
    EXPECT_EQ(b->getValueCache().size(), 0) << "the pose read before the edit is dropped";
    EXPECT_EQ(calls, 2);
    // The next request computes the pose from the edited target.
    EXPECT_NEAR(position(2, 30), -900, 1e-6);
    camera()->getPositionChannel().getX().removeCurveProcessingNode(hook);
    delete hook;
}

} // namespace
} // namespace bhcameratest
