// The project node reorders the published parameters by drag and drop in a
// window document: each drop records one undo step of the publish settings,
// also a drop that is then refused, and undoing it puts the order back.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/Document/QVPublishSettings.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>

#include <string>
#include <vector>

namespace qvprojectnodedrop_test {

using qvcommandtest::SceneCommandTest;

// Fixture with three channels, First, Second and Third, in the published folder of a window
// document. Tests compare the order by name, because undo may replace the channel objects.
class QVProjectNodeDropTest : public SceneCommandTest {
protected:
    QVProjectNodeDropTest()
    {
        // The cast gives null if the first root node is of another type, which is why the tests
        // assert project before using it.
        project = dynamic_cast<QVProjectNode*>(scene->getRootNodes().front());
        published = scene->getPublishSettings()->getPublishedFolder();
        // Passing the folder as parent is what adds the channel to it, so the construction order
        // is the starting order.
        first = new QVChannelDouble(0.0, KWString("First"), published, 30101, 0);
        second = new QVChannelDouble(0.0, KWString("Second"), published, 30102, 0);
        third = new QVChannelDouble(0.0, KWString("Third"), published, 30103, 0);
        // Clears what the setup recorded, so that undoSteps counts only the steps of the test
        // itself.
        undo().removeAllActions();
    }
    std::vector<std::string> order() const
    {
        std::vector<std::string> names;
        for (QVChannelBase* child : published->getChildren())
            names.push_back(child->getName().toUTF8());
        return names;
    }
    /// The published channel of that name (undo puts back channels of its
    /// own keeping).
    QVChannelBase* named(const char* name) const
    {
        for (QVChannelBase* child : published->getChildren())
            if (child->getName().toUTF8() == name)
                return child;
        // Callers have to assert the result, as a name that has left the folder gives null.
        return nullptr;
    }
    /// The steps recorded since the last call: undone one by one.
    int undoSteps()
    {
        // An open group has to be closed first, so that the latest changes count as a step.
        undo().closeEventGroup();
        int n = 0;
        // The limit of 10 ends the loop even if undoing never empties the stack.
        while (undo().canUndo() && n < 10) {
            undo().undo();
            ++n;
        }
        return n;
    }

    QVProjectNode* project = nullptr;
    QVChannelFolder* published = nullptr;
    // Valid for use until the first undo; after that the channels are looked up again with
    // named().
    QVChannelDouble* first = nullptr;
    QVChannelDouble* second = nullptr;
    QVChannelDouble* third = nullptr;
};

TEST_F(QVProjectNodeDropTest, APublishedChannelDroppedAfterAnotherMovesThereInOneUndoStep)
{
    ASSERT_NE(project, nullptr);
    ASSERT_NE(published, nullptr);
    // A value the node does not hand out, so the checks below prove that allowDrag wrote its
    // answer.
    std::uint32_t operation = 99;
    std::uint32_t position = 3; // after the target
    EXPECT_TRUE(project->allowDrag(first, third, 0xF, &operation, &position, 1));
    EXPECT_EQ(operation, 2u);
    EXPECT_TRUE(project->performDragOperation(first, third, 2, 3, 1, 0, kCMTimeZero));
    EXPECT_EQ(order(), (std::vector<std::string>{"Second", "Third", "First"}));
    // The name has to be read before undoSteps, which takes the step off the undo stack.
    EXPECT_EQ(lastUndoName(), localized("Undo Publish Reorder Channel"));
    // The count comes from really undoing, so this line is also what restores the order checked
    // next.
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(order(), (std::vector<std::string>{"First", "Second", "Third"})) << "undo restores the order";

    position = 2; // before the target
    // The undo above may have put other objects into the folder, so first and third are not used
    // again.
    QVChannelBase* nowFirst = named("First");
    QVChannelBase* nowThird = named("Third");
    ASSERT_NE(nowFirst, nullptr);
    ASSERT_NE(nowThird, nullptr);
    EXPECT_TRUE(project->allowDrag(nowThird, nowFirst, 0xF, &operation, &position, 1));
    EXPECT_TRUE(project->performDragOperation(nowThird, nowFirst, 2, 2, 1, 0, kCMTimeZero));
    EXPECT_EQ(order(), (std::vector<std::string>{"Third", "First", "Second"}));
}

TEST_F(QVProjectNodeDropTest, OntoAPlainChannelIsRefusedAndPerformedAnywayRecordsAStepAndMovesNothing)
{
    ASSERT_NE(project, nullptr);
    std::uint32_t operation = 99;
    std::uint32_t position = 1; // onto the target
    EXPECT_FALSE(project->allowDrag(first, second, 0xF, &operation, &position, 1));
    EXPECT_EQ(operation, 0u);
    // performDragOperation is called despite the refusal, to show that it makes its own check and
    // does not rely on allowDrag having been asked.
    EXPECT_FALSE(project->performDragOperation(first, second, 2, 1, 1, 0, kCMTimeZero));
    EXPECT_EQ(order(), (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_EQ(undoSteps(), 1) << "the step is recorded before the move is refused";

    // Onto a folder: the channel becomes its first child.
    auto* folder = new QVChannelFolder(nullptr, KWString("Folder"), published, 30104, 0);
    QVChannelBase* moved = named("First");
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(project->allowDrag(moved, folder, 0xF, &operation, &position, 1));
    EXPECT_EQ(operation, 2u);
    EXPECT_TRUE(project->performDragOperation(moved, folder, 2, 1, 1, 0, kCMTimeZero));
    // Guards the front() call below, which is undefined on an empty list.
    ASSERT_FALSE(folder->getChildren().empty());
    EXPECT_EQ(folder->getChildren().front(), moved);
    EXPECT_EQ(order(), (std::vector<std::string>{"Second", "Third", "Folder"}));
}

TEST_F(QVProjectNodeDropTest, AChannelOutsideThePublishedFolderIsNeverDropped)
{
    ASSERT_NE(project, nullptr);
    // This channel belongs to the project node itself and not to the published folder.
    QVChannelBool& buildIn = project->getBuildInEnable();
    EXPECT_NE(project->getSourceOperationMask(&buildIn, false), 2u);
    // A published channel offers operation 2, the same value allowDrag grants for an accepted
    // drop.
    EXPECT_EQ(project->getSourceOperationMask(first, false), 2u);
    // The target is a published channel each time, so the refusal comes from the source, at all
    // three positions.
    for (std::uint32_t position : {1u, 2u, 3u}) {
        std::uint32_t operation = 99;
        EXPECT_FALSE(project->allowDrag(&buildIn, second, 0xF, &operation, &position, 1)) << position;
        EXPECT_EQ(operation, 0u) << position;
    }
    // A position other than onto, before or after.
    std::uint32_t operation = 99;
    std::uint32_t position = 0;
    // The same source is accepted elsewhere with position 3, so here the position alone is enough
    // to refuse it.
    EXPECT_FALSE(project->allowDrag(first, second, 0xF, &operation, &position, 1));
    EXPECT_EQ(operation, 0u);
}

} // namespace qvprojectnodedrop_test
