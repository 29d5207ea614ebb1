// The registered retiming examiners: each one made joins the list, each one
// destroyed leaves it, and the utility takes the first answer that is not
// null.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/Retiming/QVRetimingUtil.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>

#include <gtest/gtest.h>

#include <memory>

using namespace qvnodetest;

namespace {

/// Answers the time scale and the timing group of one root only.
class OneRootExaminer : public QVRetimingUtil::RetimingExaminer {
public:
    OneRootExaminer(QVChannelObjectRoot* root, QVChannel* scale, QVChannelFolder* group)
        : _root(root), _scale(scale), _group(group)
    {
    }
    QVChannel* getTimeScaleChannel(QVChannelObjectRoot* root) override { return root == _root ? _scale : nullptr; }
    QVChannelFolder* getTimingGroupChannel(QVChannelObjectRoot* root) override
    {
        return root == _root ? _group : nullptr;
    }

private:
    QVChannelObjectRoot* _root;
    QVChannel* _scale;
    QVChannelFolder* _group;
};

int listLength()
{
    int n = 0;
    for (auto* e = QVRetimingUtil::sHead; e; e = e->next)
        ++n;
    return n;
}

bool listed(const QVRetimingUtil::RetimingExaminer* examiner)
{
    for (auto* e = QVRetimingUtil::sHead; e; e = e->next)
        if (e == examiner)
            return true;
    return false;
}

} // namespace

TEST(QVRetimingExaminer, MakingAndDestroyingKeepTheListWhole)
{
    const int before = listLength();
    auto first = std::make_unique<QVRetimingUtil::RetimingExaminer>();
    auto second = std::make_unique<QVRetimingUtil::RetimingExaminer>();
    auto third = std::make_unique<QVRetimingUtil::RetimingExaminer>();
    EXPECT_EQ(listLength(), before + 3);
    EXPECT_TRUE(listed(first.get()) && listed(second.get()) && listed(third.get()));

    second.reset(); // from the middle
    EXPECT_EQ(listLength(), before + 2);
    EXPECT_TRUE(listed(first.get()) && listed(third.get()));
    for (auto* e = QVRetimingUtil::sHead; e; e = e->next) {
        if (e->next) {
            EXPECT_EQ(e->next->previous, e) << "every link points back";
        }
    }

    third.reset();
    first.reset();
    EXPECT_EQ(listLength(), before);
}

TEST(QVRetimingExaminer, TheFirstAnswerThatIsNotNullIsTaken)
{
    TestNode node("n");
    TestNode other("o");
    QVChannelObjectRoot* root = node.getRootChannel();
    QVChannelFolder holder(nullptr, KWString("holder"), 1);
    auto* mine = new QVChannelDouble(1.0, KWString("scale"), &holder, 2, 0);
    auto* group = new QVChannelFolder(nullptr, KWString("group"), &holder, 3, 0);

    EXPECT_EQ(QVRetimingUtil::GetTimeScaleChannel(root), nullptr) << "no examiner serves a plain node";
    {
        const QVRetimingUtil::RetimingExaminer silent; // answers null for every root
        OneRootExaminer examiner(root, mine, group);
        EXPECT_EQ(QVRetimingUtil::GetTimeScaleChannel(root), mine);
        EXPECT_EQ(QVRetimingUtil::GetTimingGroupChannel(root), group);
        EXPECT_EQ(QVRetimingUtil::GetTimeScaleChannel(other.getRootChannel()), nullptr);
        EXPECT_EQ(QVRetimingUtil::GetTimeRemapChannel(root), nullptr) << "a role nobody answers";
        EXPECT_EQ(QVRetimingUtil::GetTimeScaleChannel(nullptr), nullptr);
    }
    EXPECT_EQ(QVRetimingUtil::GetTimeScaleChannel(root), nullptr) << "a destroyed examiner is asked no more";
    EXPECT_EQ(QVRetimingUtil::GetTimingGroupChannel(root), nullptr);
}
