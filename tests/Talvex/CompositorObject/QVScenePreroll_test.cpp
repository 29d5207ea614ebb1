// Which nodes the scene asks for media requests, in which order, and how it
// folds their answers; with stub nodes that record their calls.

#include "QVSceneCanvasTestKit.h"

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <reelbase/RBPrerollSync.h>
#include <reelbase/RBScheduleToken.h>

#include <gtest/gtest.h>

#include <memory>

using namespace qvcanvastest;

namespace {

// One scene with a log that its stub nodes share, so the log shows the order of calls across
// nodes. Each test makes its own, which starts with no nodes added by the test.
struct PrerollScene {
    QVScene scene{nullptr};
    CallLog log;
    QVRenderParams params;

    template <class T = StubElement>
    T* add(const std::string& name, std::int64_t answer = 0)
    {
        // Added at the end of the root order, so a node added later is asked earlier in the
        // scene's reverse walk.
        auto* node = new T(name, &log);
        node->s.answer = answer;
        scene.addRootNodeBefore(node, nullptr);
        return node;
    }
    /// Every answered request with no token list, in a fixed order.
    std::vector<std::int64_t> answers()
    {
        const QVTokenRequestList requests{{kCMTimeZero, {kCMTimeZero}}};
        RBPrerollSync sync;
        // A braced list is evaluated from left to right, so the six calls run in the order written
        // and each asked node logs them in that order.
        return {scene.prerollBegin(params, 1.0, &sync), scene.prerollEnd(params), scene.setRate(params, 2.0),
                scene.scheduleTokens(params, requests, nullptr), scene.hintTokensWillImage(params, requests),
                scene.getTokensImage(params, requests)};
    }
};

const QVTokenRequestList prerollRequests{{kCMTimeZero, {kCMTimeZero}}};

} // namespace

TEST(QVScenePreroll, AnEmptySceneAnswersZeroAndAsksNobody)
{
    PrerollScene m;
    m.add<StubFootage>("footage", 5); // footage takes part in openMedia only
    EXPECT_EQ(m.answers(), std::vector<std::int64_t>(6, 0));
    // Starts with one null entry to show that an empty scene leaves the caller's list as it was.
    QVScheduleTokenList tokens{nullptr};
    EXPECT_EQ(m.scene.scheduleTokens(m.params, prerollRequests, &tokens), 0);
    EXPECT_EQ(tokens.size(), 1u);
    EXPECT_TRUE(m.log.empty());
}

TEST(QVScenePreroll, TheLargestAnswerNeverBelowZero)
{
    struct Row {
        std::vector<std::int64_t> nodeAnswers;
        std::int64_t answer;
    };
    // The answer is a maximum that starts from zero: {1, 2, -1} gives 2, while {-1, -3} gives 0
    // and not -1.
    const Row rows[] = {{{2, 0}, 2}, {{0, 2}, 2}, {{-1}, 0}, {{-1, -3}, 0}, {{1, 2, -1}, 2}};
    for (const Row& row : rows) {
        PrerollScene m;
        for (std::size_t i = 0; i < row.nodeAnswers.size(); ++i)
            m.add("n" + std::to_string(i), row.nodeAnswers[i]);
        EXPECT_EQ(m.answers(), std::vector<std::int64_t>(6, row.answer));
        // Every node was asked every time, failures included.
        EXPECT_EQ(m.log.size(), 6 * row.nodeAnswers.size());
    }
}

TEST(QVScenePreroll, NodesInReverseWalkOrderSharingOneFrameRequest)
{
    PrerollScene m;
    auto* group = new StubElement("group", &m.log); // an element that holds a mask
    m.scene.addRootNodeBefore(group, nullptr);
    auto* mask = new StubImageMask("mask", &m.log);
    group->addMaskAfter(mask, nullptr);
    m.add("last");
    RBPrerollSync sync;
    m.scene.prerollBegin(m.params, 1.0, &sync);
    // Walking forward gives group, its mask, then "last"; the reverse puts the mask before the
    // element that holds it.
    EXPECT_EQ(asked(m.log, "prerollBegin"), (std::vector<std::string>{"last", "mask", "group"}));
    ASSERT_EQ(m.log.size(), 3u);
    EXPECT_EQ(m.log[0].request, m.log[1].request);
    EXPECT_EQ(m.log[1].request, m.log[2].request);
}

TEST(QVScenePreroll, RigHiddenInactiveAndDisabledNodes)
{
    PrerollScene m;
    auto* hidden = m.add("hidden");
    hidden->s.visibleInRig = false;
    auto* inactive = m.add("inactive");
    inactive->s.active = false;
    auto* mask = m.add<StubImageMask>("disabledMask");
    mask->s.enabled = false;
    m.answers();
    m.scene.pruneTokensAtTime(kCMTimeZero, "test");
    m.scene.pruneTokensExceptAtTime(kCMTimeZero, "test");
    m.scene.pruneAllTokens("test");
    m.scene.openMedia();

    // The hidden element is missing from both lists, even for pruning. The inactive one is left
    // out of the scheduling calls alone, and a disabled mask still takes part in them.
    const std::vector<std::string> all{"disabledMask", "inactive"};
    const std::vector<std::string> active{"disabledMask"};
    for (const char* op : {"prerollBegin", "prerollEnd", "setRate", "pruneTokensAtTime", "pruneTokensExceptAtTime",
                           "pruneAllTokens"})
        EXPECT_EQ(asked(m.log, op), all) << op;
    for (const char* op : {"scheduleTokens", "hintTokensWillImage", "getTokensImage"})
        EXPECT_EQ(asked(m.log, op), active) << op;
    // The rig-hidden element is never opened; the disabled mask neither.
    EXPECT_EQ(asked(m.log, "openMedia"), std::vector<std::string>{"inactive"});
}

TEST(QVScenePreroll, MisbehavingPluginsGiveAnAbortTokenPerNode)
{
    PrerollScene m;
    // Differs from the requests' time of zero, so the check on the token's start shows that it
    // comes from the render parameters.
    m.params.state.time = CMTimeMake(3, 1);
    for (const char* name : {"a", "b", "c"})
        m.add(name)->s.tokensAdded = 1;
    m.add("asleep")->s.active = false;
    m.scene.setHasMisbehavingPlugins(true);

    QVScheduleTokenList tokens;
    // Three active nodes give three tokens and the inactive one none. The nodes are not asked at
    // all, hence the empty log, and the scene itself answers 1.
    EXPECT_EQ(m.scene.scheduleTokens(m.params, prerollRequests, &tokens), 1);
    EXPECT_TRUE(m.log.empty());
    ASSERT_EQ(tokens.size(), 3u);
    for (RBScheduleToken* token : tokens) {
        // The list holds plain pointers and the receiver deletes the tokens, so each is taken over
        // before anything is checked.
        std::unique_ptr<RBScheduleToken> owned(token);
        ASSERT_NE(token, nullptr);
        EXPECT_TRUE(token->isSchedulingError());
        EXPECT_EQ(token->getErrorCode(), 10117);
        EXPECT_EQ(token->getErrorDescription(), "Plug-in not responding");
        EXPECT_EQ(CMTimeCompare(token->getStart(), CMTimeMake(3, 1)), 0);
    }

    // Without a token list the nodes are asked as usual.
    EXPECT_EQ(m.scene.scheduleTokens(m.params, prerollRequests, nullptr), 0);
    EXPECT_EQ(asked(m.log, "scheduleTokens"), (std::vector<std::string>{"c", "b", "a"}));

    // Once the plug-ins answer again the nodes fill the list themselves.
    m.scene.setHasMisbehavingPlugins(false);
    // The loop above has already deleted these tokens, so the stale pointers must go before the
    // list is filled again.
    tokens.clear();
    EXPECT_EQ(m.scene.scheduleTokens(m.params, prerollRequests, &tokens), 0);
    EXPECT_EQ(tokens.size(), 3u);
}

TEST(QVScenePreroll, OpenMediaAnswersTheLastNodeAsked)
{
    PrerollScene m;
    m.add("first", 0);
    auto* placeholderOnly = m.add<StubFootage>("placeholderOnly", 9);
    // Keeps this footage out of the walk; its 9 is never returned and its name is missing from the
    // log.
    placeholderOnly->s.onlyUnreplacedDropZones = true;
    m.add<StubFootage>("footage", 4);
    m.add<StubImageMask>("mask", 7);
    // Reverse walk: mask (7), footage (4), first (0): the answer is the last.
    EXPECT_EQ(m.scene.openMedia(), 0);
    EXPECT_EQ(asked(m.log, "openMedia"), (std::vector<std::string>{"mask", "footage", "first"}));

    PrerollScene none;
    EXPECT_EQ(none.scene.openMedia(), 0);
}

TEST(QVScenePreroll, PruneTokensAsksOncePerTime)
{
    PrerollScene m;
    m.add("a");
    m.add("b");
    m.scene.pruneTokens({}, "stop");
    EXPECT_TRUE(m.log.empty());
    m.scene.pruneTokens({kCMTimeZero, CMTimeMake(1, 1)}, "stop");
    // Each time gets a full reverse walk before the next time starts: b and a for zero, then b and
    // a for one second.
    EXPECT_EQ(asked(m.log, "pruneTokensAtTime"), (std::vector<std::string>{"b", "a", "b", "a"}));
}
