// User jobs on the render queue: channel evaluation (manipulators asked once
// per channel, folders depth first, an abort after the first channel, an
// abort of running work and a scene's end waiting for a running evaluation)
// and the audio job's answer when it has no buffer.

#include "RenderJobTestKit.h"

#include <Talvex/RenderEngine/QVNBAudioJob.h>
#include <Talvex/RenderEngine/QVNBChannelEvaluationJob.h>

#include <nimbrel/queue/NBRenderQueue.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <pictora/RSNBRenderQueue.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace userjob_test {

using namespace renderjobtest;

std::atomic<int> gAbortAfterBegins{-1};
std::atomic<int> gBegins{0};

int abortTest()
{
    const int after = gAbortAfterBegins.load();
    return after >= 0 && gBegins.load() >= after ? 1 : 0;
}

/// Records how its channels are evaluated; its manipulator evaluates the
/// channel named "self" itself.
class CountingElement : public SolidElement {
public:
    void beginEval(QVChannelBase* channel) override
    {
        std::lock_guard lock(mutex);
        ++gBegins;
        events.push_back("begin " + channel->getName().toUTF8());
    }
    void endEval(QVChannelBase* channel) override
    {
        std::lock_guard lock(mutex);
        events.push_back("end " + channel->getName().toUTF8());
    }
    bool doEval(QVChannelBase* channel, const CMTime&) override
    {
        return channel->getName().toUTF8() == "self";
    }

    std::mutex mutex;
    std::vector<std::string> events;
};

class Client : public QVNBUserJobClient {
public:
    void userJobFinished(QVNBUserJob*) override { ++finished; }
    void userJobCanceled(QVNBUserJob*) override { ++canceled; }
    std::atomic<int> finished{0};
    std::atomic<int> canceled{0};
};

class UserJobTest : public RenderJobFixture {
protected:
    void run(QVNBUserJob* job, std::uint32_t queueID)
    {
        NBRef<QVNBUserJob> held(job);
        ASSERT_EQ(RSNBRenderQueue::EnqueueUserJob(job, queueID), 0);
        held.reset();
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
    }
};

TEST_F(UserJobTest, ChannelsAreEvaluatedOnceEachAndFoldersDepthFirst)
{
    auto* element = new CountingElement();
    scene().addRootNode(element);
    QVChannelFolder* root = element->getRootChannel();
    auto* self = new QVChannelFolder(nullptr, KWString("self"), root, 9001, 0);
    new QVChannelDouble(1.0, KWString("hidden"), self, 9002, 0);
    auto* folder = new QVChannelFolder(nullptr, KWString("folder"), root, 9003, 0);
    auto* inner = new QVChannelFolder(nullptr, KWString("inner"), folder, 9004, 0);
    new QVChannelDouble(2.0, KWString("deep"), inner, 9005, 0);
    new QVChannelDouble(3.0, KWString("after"), folder, 9006, 0);
    auto* plain = new QVChannelDouble(4.0, KWString("plain"), root, 9007, 0);

    gAbortAfterBegins = -1;
    Client client;
    auto* job = new QVNBChannelEvaluationJob(&client, kCMTimeZero);
    job->channels = {self, folder, plain};
    run(job, RSNBRenderQueue::_evalQueueID);

    const std::vector<std::string> expected = {"begin self",  "end self",   "begin folder", "begin inner",
                                               "begin deep",  "end deep",   "end inner",    "begin after",
                                               "end after",   "end folder", "begin plain",  "end plain"};
    EXPECT_EQ(element->events, expected);
    EXPECT_EQ(client.finished, 1);
    EXPECT_EQ(client.canceled, 0);
}

// The viewer's job takes the folders when it is posted; a channel the main
// thread adds afterwards is neither read nor evaluated by it.
TEST_F(UserJobTest, ATakenStructureIsEvaluatedAsItWasTaken)
{
    auto* element = new CountingElement();
    scene().addRootNode(element);
    QVChannelFolder* root = element->getRootChannel();
    auto* self = new QVChannelFolder(nullptr, KWString("self"), root, 9201, 0);
    new QVChannelDouble(1.0, KWString("hidden"), self, 9202, 0);
    auto* folder = new QVChannelFolder(nullptr, KWString("folder"), root, 9203, 0);
    auto* inner = new QVChannelFolder(nullptr, KWString("inner"), folder, 9204, 0);
    new QVChannelDouble(2.0, KWString("deep"), inner, 9205, 0);
    new QVChannelDouble(3.0, KWString("after"), folder, 9206, 0);

    gAbortAfterBegins = -1;
    Client client;
    auto* job = new QVNBChannelEvaluationJob(&client, kCMTimeZero);
    job->channels = {self, folder};
    job->takeStructure();
    new QVChannelDouble(4.0, KWString("later"), folder, 9207, 0);
    new QVChannelDouble(5.0, KWString("later inside"), inner, 9208, 0);
    run(job, RSNBRenderQueue::_evalQueueID);

    const std::vector<std::string> expected = {"begin self", "end self",  "begin folder", "begin inner", "begin deep",
                                               "end deep",   "end inner", "begin after",  "end after",   "end folder"};
    EXPECT_EQ(element->events, expected);
    EXPECT_EQ(client.finished, 1);
}

TEST_F(UserJobTest, AnAbortAfterTheFirstChannelEvaluatesNoMoreAndReportsCanceled)
{
    auto* element = new CountingElement();
    scene().addRootNode(element);
    QVChannelFolder* root = element->getRootChannel();
    auto* first = new QVChannelDouble(1.0, KWString("first"), root, 9101, 0);
    auto* second = new QVChannelDouble(2.0, KWString("second"), root, 9102, 0);

    gBegins = 0;
    gAbortAfterBegins = 1;
    Client client;
    auto* job = new QVNBChannelEvaluationJob(&client, kCMTimeZero);
    job->getProcessControl().setProgressHandler(&abortTest);
    job->channels = {first, second};
    run(job, RSNBRenderQueue::_evalQueueID);
    gAbortAfterBegins = -1;

    EXPECT_EQ(element->events, (std::vector<std::string>{"begin first", "end first"}));
    EXPECT_EQ(client.finished, 0);
    EXPECT_EQ(client.canceled, 1);
}

/// Evaluates its channel until its job is cancelled, and then finishes the
/// channel, which takes a while yet: as long as it runs it reads the scene.
class SlowToStopElement : public SolidElement {
public:
    bool doEval(QVChannelBase*, const CMTime&) override
    {
        started.store(true);
        while (!job.load()->isAborted())
            std::this_thread::yield();
        for (int i = 0; i < 2000; ++i)
            std::this_thread::yield();
        ended->store(true);
        return true;
    }

    std::atomic<QVNBUserJob*> job{nullptr};
    std::atomic<bool> started{false};
    /// Outlives the element, which a scene's end deletes.
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
};

/// Posts an evaluation of the element's root channel and answers once it
/// runs.
void startSlowEvaluation(SlowToStopElement& element)
{
    NBRef<QVNBChannelEvaluationJob> job(new QVNBChannelEvaluationJob(nullptr, kCMTimeZero));
    job->channels = {element.getRootChannel()};
    job->takeStructure();
    element.job.store(job.get());
    ASSERT_EQ(RSNBRenderQueue::EnqueueUserJob(job.get(), RSNBRenderQueue::_evalQueueID), 0);
    while (!element.started.load())
        std::this_thread::yield();
}

// The caller of an abort of running work changes or frees the scene next: an
// evaluation that is still walking its channels is waited for, as a running
// render is; a scene's end waits for it too, with a render manager or
// without one.
TEST_F(UserJobTest, AnAbortOfRunningWorkAndASceneEndWaitForARunningEvaluation)
{
    {
        auto* slow = new SlowToStopElement();
        scene().addRootNode(slow);
        startSlowEvaluation(*slow);
        scene().getRenderManager()->abort(true);
        EXPECT_TRUE(slow->ended->load()) << "the abort came back while the evaluation still read the scene";
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
    }
    for (const bool withManager : {true, false}) {
        SCOPED_TRACE(withManager ? "with a render manager" : "without one");
        auto other = std::make_unique<QVScene>(nullptr);
        if (withManager)
            setUpScene(*other);
        auto* slow = new SlowToStopElement();
        other->addRootNode(slow);
        const std::shared_ptr<std::atomic<bool>> ended = slow->ended;
        startSlowEvaluation(*slow);
        other.reset();
        EXPECT_TRUE(ended->load()) << "the scene went while the evaluation still read it";
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
    }
}

TEST_F(UserJobTest, AnAudioJobWithoutABufferAnswersCanceled)
{
    struct Case {
        bool withScene;
        std::uint32_t master;
        std::uint32_t track;
    };
    for (const Case c : {Case{true, 0, 0}, Case{false, 0, 0}, Case{true, 1, element->getObjectID()}}) {
        SCOPED_TRACE(c.track);
        Client client;
        run(new QVNBAudioJob(&client, c.withScene ? &scene() : nullptr, c.master, c.track, nullptr, kCMTimeZero,
                             CMTimeMake(512, 1), CMTimeMake(512, 1), 2, 48000.0, true),
            RSNBRenderQueue::_audioQueueID);
        EXPECT_EQ(client.finished, 0);
        EXPECT_EQ(client.canceled, 1);
    }
}

} // namespace userjob_test
