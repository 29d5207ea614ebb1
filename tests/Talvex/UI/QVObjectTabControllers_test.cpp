// The object tabs of image elements, cameras and audio tracks: which nodes
// get one, the bricks' rows and labels, the drop-zone type change as one undo
// step, the display-aspect fit, and the depth-of-field folder below the
// camera brick.

#include "LayerDocumentFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/UI/QVObjectTabControllers.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <footloom/FLTestClip.h>
#include <paneline/QVChanLabelController.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelUint32.h>
#include <runtime/UndoManager.h>
#include <ui/View.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace objecttab_test {

// Builds inspector panes over the scene of a document that records undo and is the application's
// current one. The helpers reduce a pane to plain values: a brick is picked by its position, then
// read as a label or as a list of row identifiers. Hidden flags and the drop-zone state are set
// before a pane is built because they decide which rows it gets. An existing pane is driven
// through a row's controller, a notice or a change message, and the effect is then read from the
// element's channels.
class ObjectTabTest : public layerdoc::LayerDocumentFixture {
protected:
    // The base fixture is constructed first, so the scene already exists when the delegate
    // receives its address.
    ObjectTabTest() : delegate(&scene())
    {
        objc->getDocument()->setUndoRegistered(true);
        app.setCurrentDoc(objc->getDocument());
    }
    // This body runs before the base fixture is torn down, so the application lets go of the
    // document while it still exists.
    ~ObjectTabTest() override { app.setCurrentDoc(nullptr); }
    rt::UndoManager& undo() { return *objc->undoManager(); }

    // Every pane gets the fixture's delegate. Panes are locals of a test and are destroyed before
    // the fixture, so the delegate outlives them.
    template <class Pane>
    std::unique_ptr<Pane> tab(const std::vector<QVSceneNode*>& nodes)
    {
        return QVAutoInspectorController::makeWithSceneNodes<Pane>(nodes, &delegate);
    }
    // Gives null both for an index past the end and for a controller that is not a folder group,
    // so one check by the caller covers both.
    static QVFolderGroupController* brick(QVViewController& tab, std::size_t index = 0)
    {
        return index < tab.controllers().size() ? dynamic_cast<QVFolderGroupController*>(tab.controllers()[index].get())
                                                : nullptr;
    }
    // A heading that is not a label gives an empty string, which makes the comparison fail with a
    // readable message where a null pointer would crash.
    static std::string brickLabel(QVFolderGroupController& b)
    {
        auto* label = dynamic_cast<QVChanLabelController*>(b.heading());
        return label ? label->labelTextForChannel(b.channel()).toUTF8() : std::string();
    }
    // A row without a channel is listed as 0. That value is not in the order table used below, so
    // such a row is reported there and not silently skipped.
    static std::vector<std::uint32_t> rowIDs(QVFolderGroupController& b)
    {
        std::vector<std::uint32_t> ids;
        for (const auto& row : b.group()->controllers())
            ids.push_back(row->channel() ? row->channel()->getID() : 0);
        return ids;
    }
    // The result is null if the layer is not an image element.
    QVImageElement* element(const char* name) { return dynamic_cast<QVImageElement*>(layer(name)); }
    QVCamera* camera(const char* name)
    {
        auto* c = make<QVCamera>("QVCamera_Factory", name);
        place(c, nullptr);
        return c;
    }

    QVYtViewCtlrDelegate delegate;
};

TEST_F(ObjectTabTest, OneImageElementGetsTheDropZoneBrickAndSeveralGetNone)
{
    QVImageElement* a = element("A");
    QVImageElement* b = element("B");
    // Two elements give no tab at all, unlike two cameras or two audio tracks, which share one
    // brick.
    EXPECT_EQ(tab<QVImageElementInspectorController>({a, b}), nullptr) << "several elements: no object tab";
    EXPECT_EQ(tab<QVImageElementInspectorController>({}), nullptr);

    // An ordinary element in a composition: the one selector the document
    // shows, and the channels that are never hidden, in the table's order.
    a->showHideDropZoneChannels(false);
    auto one = tab<QVImageElementInspectorController>({a});
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->imageElement(), a);
    QVFolderGroupController* drop = brick(*one);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(brickLabel(*drop), QVLocalizedString(KWString("Inspector Drop Zone Brick")).toUTF8());
    EXPECT_TRUE(drop->isTargetingSubctlrChans());
    const std::vector<std::uint32_t> ids = rowIDs(*drop);
    // The first identifier is read next, so an empty list has to end the test here.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), std::uint32_t(QVImageElement::kDropTypeCompositionID));
    // The casts give the list a single element type, the same one that rowIDs returns.
    for (std::uint32_t hidden : {std::uint32_t(QVImageElement::kPassthroughPlaceholderID),
                                 std::uint32_t(QVImageElement::kDropInputID), std::uint32_t(QVImageElement::kFootageID),
                                 std::uint32_t(QVImageElement::kDropTypeEffectID)})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), hidden), 0) << hidden;
    // Every row is one of the brick's channels, in the brick's order.
    const std::vector<std::uint32_t> order = {331, 332, 333, 334, 335, 336, 337, 338, 322, 339, 340, 300,
                                              326, 327, 328, 329, 323, 315};
    // The position only moves forward, so rows may skip table entries but may not go back. Row 322
    // stops at index 8 and a following 300 at index 11; in the reverse order the search for 322
    // would start at 11 and run to the end, 18, which fails the check.
    std::size_t at = 0;
    for (std::uint32_t id : ids) {
        // The bound is tested first so that the table is never read past its end.
        while (at < order.size() && order[at] != id)
            ++at;
        EXPECT_LT(at, order.size()) << "row " << id << " out of order";
    }

    // A background drop zone shows its media even though it is hidden.
    a->setIsDropZone(1);
    a->setDropZoneType(QVImageElement::kDropZonePlain);
    // The flag is set after the two drop-zone calls, so nothing they do to it can undo the hiding.
    a->getFootageChannel().setFlag(kQVChannelFlagHidden, true);
    auto zone = tab<QVImageElementInspectorController>({a});
    ASSERT_NE(zone, nullptr);
    const std::vector<std::uint32_t> zoneIDs = rowIDs(*brick(*zone));
    // A count of exactly one shows that the row is present and was not added twice.
    EXPECT_EQ(std::count(zoneIDs.begin(), zoneIDs.end(), std::uint32_t(QVImageElement::kFootageID)), 1);
}

TEST_F(ObjectTabTest, ADropTypeChangeConvertsTheElementAndUndoesAsOneStep)
{
    QVImageElement* a = element("A");
    a->showHideDropZoneChannels(false);
    auto one = tab<QVImageElementInspectorController>({a});
    ASSERT_NE(one, nullptr);
    auto* selector = dynamic_cast<QVChanEnumController*>(
        one->getControllerForChan(a->getDropTypeSelectorChannel(QVImageElement::kDropTypeCompositionID)));
    ASSERT_NE(selector, nullptr);
    // The element must start as an ordinary one, or the conversion and its undo would prove
    // nothing.
    ASSERT_FALSE(a->isDropZone());
    // Closing the group keeps edits made during setup out of the step that follows. Without it the
    // choice could join an open group and the count would not rise by one.
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    // The choice is made through the row's controller, so the edit of the selector and the
    // conversion that follows from it are both covered.
    selector->selectItem(1); // "Drop Zone"
    undo().closeEventGroup();
    EXPECT_TRUE(a->isDropZone());
    EXPECT_EQ(a->getDropZoneTypeValue(), int(QVImageElement::kDropZonePlain));
    EXPECT_EQ(undo().undoCount(), steps + 1) << "the choice and the conversion are one step";
    // A single undo has to restore two things: the element's drop-zone state and the selector's
    // value, which returns to 0.
    undo().undo();
    EXPECT_FALSE(a->isDropZone()) << "undo converts back";
    EXPECT_EQ(a->getDropTypeSelectorChannel(QVImageElement::kDropTypeCompositionID)->getValueAsInt(CMTime{}), 0);
}

TEST_F(ObjectTabTest, AFolderResetAsksTheElementAgainWhichDropZoneRowsAreHidden)
{
    QVImageElement* a = element("A");
    a->showHideDropZoneChannels(false);
    auto one = tab<QVImageElementInspectorController>({a});
    ASSERT_NE(one, nullptr);
    ASSERT_FALSE(a->isDropZone());
    // Rows a plain element does not show, shown by mistake.
    QVChannelBase* rows[] = {&a->getDropZoneChannel(), &a->getDropTypeChannel()};
    // The flags are cleared directly on the channels, so the element has no part in showing these
    // rows.
    for (QVChannelBase* row : rows)
        row->resetFlag(kQVChannelFlagHidden);
    // This notice is the control case. Since it leaves the flag clear, the hiding checked at the
    // end can be put down to the second notice.
    one->notify(0x8);
    EXPECT_FALSE(a->getDropZoneChannel().testFlag(kQVChannelFlagHidden)) << "another notice leaves them";
    // The enable-folder reset's notice has the element decide again.
    one->notify(0x800000);
    for (QVChannelBase* row : rows)
        EXPECT_TRUE(row->testFlag(kQVChannelFlagHidden)) << row->getName().toUTF8();
}

// A change of the passthrough placeholder or of the fit mode fits the
// media into the drop zone again (a 4000 x 1000 still stretched into
// 1920 x 1080: factors 0.48 and 1.08); another row's change does not.
TEST_F(ObjectTabTest, TheFitModeRowFitsTheMediaAgainThePassthroughRowDoesNot)
{
    QVImageElement* a = element("A");
    auto* footage = new QVFootage(nullptr, "media", 97201);
    scene().addRootNodeBefore(footage, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/fit.png")));
    // The expected factors come from this size: 1920 / 4000 = 0.48 across and 1080 / 1000 = 1.08
    // down.
    clip->setVideo(4000, 1000);
    footage->setClip(clip);
    a->setFootage(footage, false, 0);
    a->setIsDropZone(1);
    a->setDropZoneType(QVImageElement::kDropZonePlain);
    auto pane = tab<QVImageElementInspectorController>({a});
    ASSERT_NE(pane, nullptr);
    // The channel is found by its identifier in the object folder and checked at once, so that no
    // null pointer gets into the table of cases.
    QVChannelBase* passthrough = a->getObjectFolder().getChildWithID(QVImageElement::kPassthroughPlaceholderID);
    ASSERT_NE(passthrough, nullptr);
    // Each case names the channel reported to the pane as changed and says whether the fit factors
    // should be computed again.
    struct Case {
        const char* what;
        QVChannelBase* changed;
        bool fitted;
    };
    const Case cases[] = {
        // The element's reset of its passthrough state changes nothing.
        {"passthrough placeholder", passthrough, false},
        {"fit mode", &a->getDropFitModeChannel(), true},
        {"opacity", &a->getOpacityChannel(), false},
    };
    for (const Case& c : cases) {
        // Size, mode and factors are all put back in each round, so a fit made for one case cannot
        // be mistaken for the result of the next.
        a->getDropWidthChannel().setValue(CMTime{}, 1920.0);
        a->getDropHeightChannel().setValue(CMTime{}, 1080.0);
        a->getDropFitModeChannel().setValue(CMTime{}, 2.0); // stretch
        // The starting factor 1.0 differs from both expected results, so a value still at 1.0
        // means that no fit took place.
        a->getDropFitFactorChannel().setValue(CMTime{}, 1.0, 1.0);
        // The message is sent by hand and the reported channel keeps its value, so the pane's
        // reaction depends only on which channel is named.
        pane->channelChanged(c.changed, CMTime{}, 0);
        double fx = 0, fy = 0;
        a->getDropFitFactorChannel().getValue(CMTime{}, fx, fy);
        // Fitted factors are computed, so they get a small tolerance. Untouched ones must be
        // exactly the 1.0 written above.
        if (c.fitted) {
            EXPECT_NEAR(fx, 0.48, 1e-12) << c.what;
            EXPECT_NEAR(fy, 1.08, 1e-12) << c.what;
        } else {
            EXPECT_EQ(fx, 1.0) << c.what;
            EXPECT_EQ(fy, 1.0) << c.what;
        }
    }
}

TEST_F(ObjectTabTest, UseDisplayAspectFitsTheCroppedDropSizeTimesThePixelAspect)
{
    QVImageElement* a = element("A");
    a->getDropWidthChannel().setValue(CMTime{}, 400.0);
    a->getDropHeightChannel().setValue(CMTime{}, 300.0);
    scene().setPixelAspectRatio(2.0);
    // No crop is set here, so the whole 400 x 300 counts: 2.0 * 400 / 300 is about 2.67.
    EXPECT_DOUBLE_EQ(QVImageElementInspectorController::displayAspectForElement(*a), 2.0 * 400.0 / 300.0);
    // A zero height would mean dividing by zero. The result falls back to 1.0, and the pixel
    // aspect of 2.0 is not applied to it.
    a->getDropHeightChannel().setValue(CMTime{}, 0.0);
    EXPECT_DOUBLE_EQ(QVImageElementInspectorController::displayAspectForElement(*a), 1.0) << "no height left";
}

TEST_F(ObjectTabTest, TheCameraBrickHoldsEveryCameraWithTheDepthOfFieldFolderBelow)
{
    QVCamera* c1 = camera("C1");
    QVCamera* c2 = camera("C2");
    EXPECT_EQ(tab<QVCameraInspectorController>({}), nullptr);
    auto both = tab<QVCameraInspectorController>({c1, c2});
    ASSERT_NE(both, nullptr);
    ASSERT_EQ(both->controllers().size(), 2u) << "the brick, then the depth-of-field row";
    QVFolderGroupController* cam = brick(*both);
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(brickLabel(*cam), QVLocalizedString(KWString("Inspector Camera Brick")).toUTF8());
    EXPECT_EQ(cam->getControllerForChan(&c1->getDOFFolder()), nullptr) << "the folder is not in the brick";
    // Comparing whole vectors checks both the count and the content: the first camera's folder is
    // the brick's own channel, so only the second camera's is listed.
    EXPECT_EQ(cam->associatedChannelList(), std::vector<QVChannelBase*>{&c2->getObjectFolder()});
    QVViewController* dof = both->controllers()[1].get();
    EXPECT_EQ(dof->channel(), &c1->getDOFFolder());
    EXPECT_EQ(dof->associatedChannelList(), std::vector<QVChannelBase*>{&c2->getDOFFolder()});
    // This is a different flag from the one set below. It has to be clear on both cameras once the
    // pane is built, not just on the first.
    for (QVCamera* c : {c1, c2})
        EXPECT_FALSE(c->getDOFFolder().testFlag(kQVChannelFlagHiddenForNow)) << "shown again";

    // Hidden on the first camera: no depth-of-field row at all.
    c1->getDOFFolder().setFlag(kQVChannelFlagHidden, true);
    auto hidden = tab<QVCameraInspectorController>({c1, c2});
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->controllers().size(), 1u);
    // The search starts at the pane, not at the brick, so the folder must not turn up at any
    // level.
    EXPECT_EQ(hidden->getControllerForChan(&c1->getDOFFolder()), nullptr);
}

TEST_F(ObjectTabTest, TheAudioTrackBrickEditsEveryShownTrack)
{
    QVSceneNode* track = make("QVAudioTrack_Factory", "Track");
    // The failure macro returns from the test, so a null track is never placed in the scene.
    if (!track)
        GTEST_FAIL() << "no audio track factory";
    place(track, nullptr);
    auto one = tab<QVAudioTrackInspectorController>({track});
    ASSERT_NE(one, nullptr);
    QVFolderGroupController* b = brick(*one);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(brickLabel(*b), QVLocalizedString(KWString("Inspector Audio Track Brick")).toUTF8());
    EXPECT_EQ(tab<QVAudioTrackInspectorController>({}), nullptr);
    // Two tracks: one brick edits both.
    QVSceneNode* second = make("QVAudioTrack_Factory", "Second");
    place(second, nullptr);
    auto both = tab<QVAudioTrackInspectorController>({track, second});
    ASSERT_NE(both, nullptr);
    // One brick serves both tracks: the first track's object folder is its channel and the
    // second's is the only associated one.
    EXPECT_EQ(brick(*both)->associatedChannelList(), std::vector<QVChannelBase*>{&second->getObjectFolder()});
}

} // namespace objecttab_test
