// Linked text: a layer whose string is linked to another layer's string
// takes that text when the source changes and keeps a consistent text state
// (one run over the whole text, a paragraph a line); a layer whose string is
// rigged takes the text of the rig's current snapshot when the snapshot
// changes; the linked and link-source flags follow notifications.

#include "TextLayerFixture.h"

#include <Letterloom/TXChannelFont.h>
#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextInput.h>

#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/Fonts/QVCoreTextTypeface.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <runtime/NotificationCenter.h>

#include <kernwell/KWUUID.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>

#include <gtest/gtest.h>

#include <functional>

#include <string>

namespace txtextinputlinks_test {

// Each rig widget here is made by passing this id to theApp->createSceneNode and casting the
// result to QVRigWidget. The cast gives null if the id yields another kind of node.
const KWUUID kRigWidgetClass{0xE35C74F0u, 0x1D5042F6u, 0xB468EB53u, 0x0169BFB7u};

// The document is owned by the fixture, while scene is only borrowed from it. Layers and widgets
// are created raw and handed to the scene, so the tests keep plain references and do not delete
// them.
class TXTextInputLinksTest : public txtest::TextLayerFixture {
protected:
    TXTextInputLinksTest()
    {
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        scene = window.getDocument()->getScene();
    }
    // This body runs before the window member is destroyed, so the application lets go of the
    // document while it still exists.
    ~TXTextInputLinksTest() override { _app.setCurrentDoc(nullptr); }
    // The layer joins the scene before its text is set, so the text is laid down on a layer that
    // already belongs to a document.
    TXTextInput& addLayer(const char* name, const char16_t* text)
    {
        TXTextInput* l = TXTextInput::create(KWString(name), 0);
        scene->addRootNode(l);
        l->setText(kCMTimeZero, KWString(text));
        return *l;
    }
    /// A link on target's string taking source's string.
    QVLinkBehavior* link(TXTextInput& target, TXTextInput& source)
    {
        // The factory returns a general behaviour, hence the cast. The check is an EXPECT with a
        // return by hand because a fatal gtest assertion cannot be used in a function that returns
        // a value.
        auto* b = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
        EXPECT_NE(b, nullptr);
        if (!b)
            return nullptr;
        // The link is attached to the target's string first and given its source object second.
        // The object is set straight on the channel, so sourceObjectChanged is called by hand to
        // make the link take note of it.
        b->addToChannel(&target.getStringChannel());
        b->getSourceObjectChannel()->setObject(&source);
        b->sourceObjectChanged();
        return b;
    }
    /// The text state agrees with the string: one run over it all, a
    /// paragraph for every line.
    static void expectConsistent(TXTextInput& l)
    {
        // Lengths are compared in UTF-16 units, so the string is read in that form and not through
        // the UTF-8 helper. A failed ASSERT here leaves only this helper; the calling test runs
        // on.
        const std::u16string text = l.getString().utf16();
        ASSERT_FALSE(l.getStyleRuns().empty());
        // Only the sum of the run lengths is checked, so several runs pass as well as one. For
        // "Two more\nlines" the sum must be 14: 8 letters and spaces, the newline, then 5.
        std::uint64_t covered = 0;
        for (const auto& run : l.getStyleRuns())
            covered += run->length;
        EXPECT_EQ(covered, text.size());
        // Counting starts at 1 because text without a newline, even empty text, is expected to
        // have one paragraph. A newline at the very end adds an empty last paragraph.
        std::size_t lines = 1;
        for (char16_t c : text)
            lines += c == u'\n';
        EXPECT_EQ(l.getParagraphStyles().size(), lines);
        // Each paragraph must start where the one before ended, so a gap or an overlap fails at
        // the first bad start. The final total must reach the text's size, which means newlines
        // count towards paragraph lengths.
        std::uint64_t at = 0;
        for (const auto& p : l.getParagraphStyles()) {
            EXPECT_EQ(p->getStart(), at);
            at += p->getLength();
        }
        EXPECT_EQ(at, text.size());
    }
    // Reads the string the layer itself reports. The chain test below reads the string channel
    // instead, which looks through links.
    static std::string text(TXTextInput& l) { return l.getString().toUTF8(); }

    QVObjCDocument window;
    QVScene* scene = nullptr;
};

TEST_F(TXTextInputLinksTest, ALinkedLayerTakesItsSourcesTextWheneverItChanges)
{
    TXTextInput& source = addLayer("Source", u"Opening title");
    TXTextInput& target = addLayer("Target", u"x");
    QVLinkBehavior* b = link(target, source);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->getChanBase(), &target.getStringChannel()) << "the string is the link's target";
    ASSERT_EQ(b->getSourceChannel(), &source.getStringChannel());
    // The answer is the link behaviour itself, not a yes or no, so null stands for "no link in
    // force".
    EXPECT_EQ(target.hasLinkedTextString(), b);

    // The link changing state hands the source's text over.
    EXPECT_TRUE(target.behaviorChangedState(b));
    EXPECT_EQ(text(target), "Opening title");
    expectConsistent(target);

    // Editing the source rebuilds the target, paragraphs and all.
    source.setText(kCMTimeZero, KWString(u"Two\nlines"));
    // Nothing is called on the target here: the edit of the source has to reach it by itself.
    EXPECT_EQ(text(target), "Two\nlines");
    expectConsistent(target);
    // Offset 3 is the end of "Two", so the words go in before the newline. The second line then
    // begins at 9 instead of 4, and the consistency check would catch a paragraph left at its old
    // start.
    source.insert(kCMTimeZero, 3, KWString(u" more"), nullptr, false, false);
    EXPECT_EQ(text(target), "Two more\nlines");
    expectConsistent(target);

    // The flags follow the notifications.
    EXPECT_FALSE(target.isTextLinked());
    // The link is already handing text over, yet the flag was still false just above. The flags
    // are brought up to date by this notification, and both layers get it because each one's flags
    // are checked.
    target.notify(0x10);
    source.notify(0x10);
    EXPECT_TRUE(target.isTextLinked());
    EXPECT_TRUE(source.isTextLinkSource());
    EXPECT_FALSE(target.isTextLinkSource());

    // A disabled link hands nothing over; other behaviours do not count.
    b->getRootChannel()->enable(false);
    // A disabled link is still attached but is no longer reported. The target keeps the last text
    // it took and does not fall back to "x".
    EXPECT_EQ(target.hasLinkedTextString(), nullptr);
    source.setText(kCMTimeZero, KWString(u"Unseen"));
    EXPECT_EQ(text(target), "Two more\nlines");
    b->getRootChannel()->enable(true);

    // Removing the link leaves the text it brought, rebuilt. The removed
    // behaviour is the caller's to delete.
    source.setText(kCMTimeZero, KWString(u"Last words"));
    // Detach before deleting: the other way round, removeBehavior would be handed a dead pointer.
    // The link was enabled again beforehand, so "Last words" had arrived by now.
    target.removeBehavior(b);
    delete b;
    EXPECT_EQ(target.hasLinkedTextString(), nullptr);
    EXPECT_EQ(text(target), "Last words");
    expectConsistent(target);
    source.setText(kCMTimeZero, KWString(u"After"));
    EXPECT_EQ(text(target), "Last words") << "no longer linked";
    // A null behaviour is accepted and answered with false, meaning nothing was taken over.
    EXPECT_FALSE(target.behaviorChangedState(nullptr));
}

// Checks reading through links at the channel, as opposed to text being copied into the layer.
// Layers are linked step by step into a chain, then the chain is broken in the middle, and last
// closed into a ring.
TEST_F(TXTextInputLinksTest, TheEffectiveStringFollowsEnabledLinksAlongTheChainAndStopsAtACycle)
{
    TXTextInput& a = addLayer("A", u"from a");
    TXTextInput& b = addLayer("B", u"from b");
    TXTextInput& c = addLayer("C", u"from c");
    // getStringPtr gives the string after following links. The calls qualified with
    // QVChannelText:: further down bypass the derived class and reach the channel's own stored
    // string.
    auto effective = [](TXTextInput& l) { return l.getStringChannel().getStringPtr()->toUTF8(); };
    struct Step {
        const char* what;
        std::function<void()> change;
        std::string a, b, c;
    };
    // Declared ahead of the table because its lambdas store the new links here by reference. They
    // run in the loop, not when the table is built.
    QVLinkBehavior* bFromA = nullptr;
    QVLinkBehavior* cFromB = nullptr;
    QVLinkBehavior* aFromC = nullptr;
    // The rows build on one another and must stay in this order: the third expects "from a" in c
    // only because the second has already linked b to a. The last row writes a's stored string
    // directly, without setText, so the new value must be found by reading along the chain.
    const Step steps[] = {
        {"no links: each its own", [] {}, "from a", "from b", "from c"},
        {"b takes a's", [&] { bFromA = link(b, a); }, "from a", "from a", "from c"},
        {"c takes b's, so a's", [&] { cFromB = link(c, b); }, "from a", "from a", "from a"},
        {"a source edited is read at once", [&] { a.getStringChannel().QVChannelText::setString(KWString(u"edited")); },
         "edited", "edited", "edited"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        EXPECT_EQ(effective(a), s.a);
        EXPECT_EQ(effective(b), s.b);
        EXPECT_EQ(effective(c), s.c);
    }
    // A disabled link is passed over: b and c read b's own string.
    bFromA->getRootChannel()->enable(false);
    // Read from the channel instead of written out as a literal, because the link may already have
    // put text into b's own string.
    const std::string bOwn = b.getStringChannel().QVChannelText::getString().toUTF8();
    EXPECT_EQ(b.getStringChannel().getLinkedSource(), nullptr);
    EXPECT_EQ(effective(b), bOwn);
    // The link from c to b is still enabled, so c's walk goes one step and ends at b, whose own
    // link is off.
    EXPECT_EQ(effective(c), bOwn);
    // Back on, and a closing the ring: the walk stops before it comes round
    // again, at the last layer it had not passed.
    bFromA->getRootChannel()->enable(true);
    // This makes a ring in which every layer has an enabled link: a reads c, c reads b, b reads a.
    // Without a stop the walk would go round forever.
    aFromC = link(a, c);
    ASSERT_NE(aFromC, nullptr);
    EXPECT_EQ(a.getStringChannel().getLinkedSource(), &c.getStringChannel());
    const std::string ring = effective(a);
    // From a the walk passes c and b, and the next would be a again, so b's own string is the
    // answer.
    EXPECT_EQ(ring, b.getStringChannel().QVChannelText::getString().toUTF8()) << "a → c → b, whose link leads back to a";
    // The same ring entered at b ends one layer earlier, at c. The result therefore depends on
    // where the walk begins, and the layers need not agree.
    EXPECT_EQ(effective(b), c.getStringChannel().QVChannelText::getString().toUTF8()) << "b → a → c";
}

TEST_F(TXTextInputLinksTest, ARiggedLayerTakesTheTextOfTheCurrentSnapshot)
{
    TXTextInput& l = addLayer("Title", u"First title");
    auto* slider = dynamic_cast<QVRigWidget*>(theApp->createSceneNode(kRigWidgetClass, KWString("Version"), 0));
    ASSERT_NE(slider, nullptr);
    slider->setWidgetType(QVRigWidget::kSlider);
    scene->addRootNode(slider);
    // Putting the string channel on the widget creates the rig behaviour on that channel and
    // returns it. The snapshots used below hold their own versions of the string.
    QVRigBehavior* rig = slider->addChannel(&l.getStringChannel(), nullptr);
    ASSERT_NE(rig, nullptr);
    ASSERT_EQ(rig->getChanBase(), &l.getStringChannel());
    EXPECT_EQ(l.hasLinkedTextString(), nullptr) << "a rig is no link";

    // Snapshot 2 keeps a text of its own.
    slider->setActiveSnapshot(2, true);
    // Snapshot 2 starts out with the text the layer had, so switching to it for the first time
    // changes nothing visible.
    EXPECT_EQ(text(l), "First title");
    // Set while snapshot 2 is active, so the text belongs to 2, and going back to 1 must bring
    // "First title" again. The two texts differ in line count, so each switch must also rebuild
    // the paragraphs, from two to one and back.
    l.setText(kCMTimeZero, KWString(u"Second\ntitle"));
    slider->setActiveSnapshot(1, true);
    EXPECT_EQ(text(l), "First title");
    expectConsistent(l);
    slider->setActiveSnapshot(2, true);
    EXPECT_EQ(text(l), "Second\ntitle");
    expectConsistent(l);
    // A disabled rig leaves the text alone.
    rig->getRootChannel()->enable(false);
    slider->setActiveSnapshot(1, true);
    // The widget now stands on snapshot 1, but the layer still shows the text of 2, since the
    // disabled rig passes nothing on.
    EXPECT_EQ(text(l), "Second\ntitle");
}

// A rig on a style's font: told that the rig changed, the style takes the
// font of the snapshot the widget shows now (its name, not only its menus)
// and looks its face up again.
TEST_F(TXTextInputLinksTest, ARiggedFontTakesTheFontOfTheCurrentSnapshot)
{
    TXTextInput& l = addLayer("Title", u"Fonts");
    TXTextStyle& style = *l.getStyleList().front();
    auto* slider = dynamic_cast<QVRigWidget*>(theApp->createSceneNode(kRigWidgetClass, KWString("Weight"), 0));
    ASSERT_NE(slider, nullptr);
    slider->setWidgetType(QVRigWidget::kSlider);
    scene->addRootNode(slider);
    QVRigBehavior* rig = slider->addChannel(&style.getFontChannel(), nullptr);
    ASSERT_NE(rig, nullptr);
    ASSERT_EQ(rig->getChanBase(), &style.getFontChannel());
    auto* one = dynamic_cast<TXChannelFont*>(rig->getChannelForSnapshot(1));
    auto* two = dynamic_cast<TXChannelFont*>(rig->getChannelForSnapshot(2));
    ASSERT_TRUE(one && two) << "each snapshot keeps a font channel of its own";
    // The names are written straight into the snapshots' channels, so the style has not heard of
    // them yet. Both fonts must be present where the test runs, because the faces are looked up by
    // name below.
    one->validateAndSetFontName(KWString("DejaVuSans"));
    two->validateAndSetFontName(KWString("DejaVuSans-Bold"));
    struct Step {
        std::uint32_t snapshot;
        const char* font;
    };
    // Each step goes to a different snapshot from the one before, so a font left over from the
    // last step cannot pass.
    for (const Step& s : {Step{2, "DejaVuSans-Bold"}, Step{1, "DejaVuSans"}, Step{2, "DejaVuSans-Bold"}}) {
        SCOPED_TRACE(s.font);
        ASSERT_NE(slider->getSnapshotWithID(s.snapshot), nullptr);
        // The slider is moved through its value channel and not with setActiveSnapshot, so the
        // style is told by the explicit behaviorChangedState call below.
        slider->getValueChannel()->setValue(kCMTimeZero, slider->getSnapshotWithID(s.snapshot)->getPosition(), false);
        std::uint32_t lower = 0, upper = 0;
        double mix = 0.0;
        // Asks the widget which snapshots the slider lies between. Placed on a snapshot's own
        // position, it must report that one as the lower.
        slider->getCurrentSnapshotIDs(kCMTimeZero, lower, upper, mix);
        ASSERT_EQ(lower, s.snapshot);
        EXPECT_TRUE(style.behaviorChangedState(rig));
        EXPECT_EQ(style.getFontChannel().getFontName().toUTF8(), s.font);
        const std::shared_ptr<QVFontFace> face = style.getFontFace();
        ASSERT_TRUE(face);
        EXPECT_EQ(face->getSaveName().toUTF8(), s.font);
        // The id must come from the newly found face. A style that changed only the name would
        // still carry the id of the old font.
        EXPECT_EQ(style.getFontID(), std::dynamic_pointer_cast<QVCoreTextTypeface>(face)->getFontID());
    }

    // Choosing a snapshot on the widget does the same (the widget tells the
    // layer, which tells the style).
    style.setFont(KWString("DejaVuSans"), true);
    // The loop left the slider's value at snapshot 2, yet the active snapshot is still 1, as only
    // the value was set. The first choice below, 2, is therefore a real change.
    ASSERT_EQ(slider->getActiveSnapshotID(), 1u);
    for (const Step& s : {Step{2, "DejaVuSans-Bold"}, Step{1, "DejaVuSans"}}) {
        SCOPED_TRACE(std::string("chosen: ") + s.font);
        slider->setActiveSnapshot(s.snapshot, false);
        EXPECT_EQ(style.getFontChannel().getFontName().toUTF8(), s.font);
        EXPECT_EQ(style.getFontFace()->getSaveName().toUTF8(), s.font);
    }
}

// A rig on a style's font: when the document reports that the rig's widget
// moved, the layer's styles follow the rig; other changes leave the font.
TEST_F(TXTextInputLinksTest, AMovedFontRigWidgetUpdatesTheStyleOnTheNextNotification)
{
    QVNotificationManager* manager = scene->getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    TXTextInput& l = addLayer("Title", u"Fonts");
    TXTextStyle& style = *l.getStyleList().front();
    auto* slider = dynamic_cast<QVRigWidget*>(theApp->createSceneNode(kRigWidgetClass, KWString("Weight"), 0));
    ASSERT_NE(slider, nullptr);
    slider->setWidgetType(QVRigWidget::kSlider);
    scene->addRootNode(slider);
    QVRigBehavior* rig = slider->addChannel(&style.getFontChannel(), nullptr);
    ASSERT_NE(rig, nullptr);
    dynamic_cast<TXChannelFont*>(rig->getChannelForSnapshot(1))->validateAndSetFontName(KWString("DejaVuSans"));
    dynamic_cast<TXChannelFont*>(rig->getChannelForSnapshot(2))->validateAndSetFontName(KWString("DejaVuSans-Bold"));
    style.setFont(KWString("DejaVuSans"), true);
    // Clears the record of modified channels. Called after a move it makes that move old news;
    // called before, it leaves the row's own change as the only one on record.
    auto forget = [&] {
        manager->postNotification(kQVNotifyObjectChange);
        manager->processNotifications();
    };
    struct Row {
        const char* name;
        std::uint32_t snapshot;
        bool movedInThisPass; // else before the last pass: already reported
        const QVChannelBase* modified;
        const char* font;
    };
    // The third row is the telling one: the slider does stand on snapshot 2, but only the opacity
    // is on record, so the font stays as the second row left it. The style follows a recorded
    // change of the widget, not merely its present value.
    const Row rows[] = {
        {"the widget moved to snapshot 2", 2, true, slider->getValueChannel(), "DejaVuSans-Bold"},
        {"the widget moved back to snapshot 1", 1, true, slider->getValueChannel(), "DejaVuSans"},
        {"the widget moved in an earlier pass, the text's opacity in this one", 2, false, &l.getOpacityChannel(),
         "DejaVuSans"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto move = [&] {
            slider->getValueChannel()->setValue(kCMTimeZero, slider->getSnapshotWithID(row.snapshot)->getPosition(),
                                                false);
        };
        if (!row.movedInThisPass)
            move();
        forget();
        if (row.movedInThisPass)
            move();
        // Records the row's channel by hand, so the next notification finds exactly the change the
        // row names.
        manager->willModifyChannel(row.modified, 1);
        l.notify(8);
        EXPECT_EQ(style.getFontChannel().getFontName().toUTF8(), row.font);
    }
}

TEST_F(TXTextInputLinksTest, WithoutANotificationManagerTheDocumentsOwnListOfChangesRedoesTheLines)
{
    // This document has no notification manager, so the changes are put into its own list of last
    // modified channels. The test uses this document's scene and not the fixture's.
    QVDocument document(false);
    ASSERT_EQ(document.getNotificationManager(), nullptr);
    QVScene* own = document.getScene();
    TXTextInput* l = TXTextInput::create(KWString("Title"), 0);
    own->addRootNode(l);
    l->setText(kCMTimeZero, KWString(u"One two three"));
    auto* slider = dynamic_cast<QVRigWidget*>(theApp->createSceneNode(kRigWidgetClass, KWString("Width"), 0));
    ASSERT_NE(slider, nullptr);
    slider->setWidgetType(QVRigWidget::kSlider);
    own->addRootNode(slider);
    // The slider's channel is not one of the layer's own. For the second row the layer has to get
    // from its right margin through the rig to the widget that drives it.
    ASSERT_NE(slider->addChannel(&l->getRightMarginChannel(), nullptr), nullptr);
    struct Row {
        const char* name;
        const QVChannelBase* modified;
        bool dirty;
    };
    const Row rows[] = {
        {"the top margin edited", &l->getTopMarginChannel(), true},
        {"the slider that drives the right margin moved", slider->getValueChannel(), true},
        {"the text's opacity edited", &l->getOpacityChannel(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts with an empty list and finished lines. Otherwise a paragraph left dirty
        // by the row before would make the next result meaningless.
        document.clearLastModifiedChannels();
        l->doLayout(QVRenderState(kCMTimeZero));
        ASSERT_FALSE(l->isAnyParagraphDirty());
        l->notify(8);
        EXPECT_FALSE(l->isAnyParagraphDirty()) << "nothing modified";
        document.getLastModifiedChannels().emplace_back(row.modified, own->getRootChannel());
        // The change is already listed, yet this notification must not redo the lines. It takes
        // both a listed channel and the notification with 8, and each is tried here without the
        // other.
        l->notify(1);
        EXPECT_FALSE(l->isAnyParagraphDirty()) << "not a change of values";
        l->notify(8);
        EXPECT_EQ(l->isAnyParagraphDirty(), row.dirty);
    }
}

TEST_F(TXTextInputLinksTest, MarginsEditedOrRiggedRedoTheLinesAndAHostedRigRebuildsTheText)
{
    QVNotificationManager* manager = scene->getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    TXTextInput& l = addLayer("Title", u"One two three");
    auto* slider = dynamic_cast<QVRigWidget*>(theApp->createSceneNode(kRigWidgetClass, KWString("Width"), 0));
    ASSERT_NE(slider, nullptr);
    slider->setWidgetType(QVRigWidget::kSlider);
    scene->addRootNode(slider);
    ASSERT_NE(slider->addChannel(&l.getRightMarginChannel(), nullptr), nullptr);
    // A delivery of an object change starts a new record of modified
    // channels.
    auto forget = [&] {
        manager->postNotification(kQVNotifyObjectChange);
        manager->processNotifications();
    };
    // The record is emptied before the layout, so an earlier row's change cannot dirty the lines
    // again. The ASSERT returns only from this lambda, not from the test.
    auto settle = [&] {
        forget();
        l.doLayout(QVRenderState(kCMTimeZero));
        ASSERT_FALSE(l.isAnyParagraphDirty());
    };
    struct Row {
        const char* name;
        const QVChannelBase* modified;
        bool dirty;
    };
    const Row rows[] = {
        {"the left margin edited", &l.getLeftMarginChannel(), true},
        {"the slider that drives the right margin moved", slider->getValueChannel(), true},
        {"the text's opacity edited", &l.getOpacityChannel(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        settle();
        // With nothing on record the notification alone must leave the lines as they are. This
        // shows that the later result comes from the recorded channel.
        l.notify(8);
        EXPECT_FALSE(l.isAnyParagraphDirty()) << "nothing modified";
        manager->willModifyChannel(row.modified, 1);
        l.notify(8);
        EXPECT_EQ(l.isAnyParagraphDirty(), row.dirty);
    }

    // Hosted, a rig on the string whose slider moved rebuilds the text from
    // the current snapshot and tells the host.
    auto* version = dynamic_cast<QVRigWidget*>(theApp->createSceneNode(kRigWidgetClass, KWString("Version"), 0));
    version->setWidgetType(QVRigWidget::kSlider);
    scene->addRootNode(version);
    QVRigBehavior* rig = version->addChannel(&l.getStringChannel(), nullptr);
    ASSERT_NE(rig, nullptr);
    // Snapshot 2 is given "Second" while it is active, and snapshot 1 keeps the text from before.
    // Returning to 1 shows that the two are held apart.
    version->setActiveSnapshot(2, true);
    l.setText(kCMTimeZero, KWString(u"Second"));
    version->setActiveSnapshot(1, true);
    ASSERT_EQ(text(l), "One two three");
    // Snapshot 2's place on the slider, set without the widget's own step.
    l.setText(kCMTimeZero, KWString(u"edited"));
    // Counts the posts seen by the observer, which captures this local by reference. The observer
    // must therefore be removed before the test returns.
    int told = 0;
    const auto token = rt::NotificationCenter::defaultCenter().addObserver(
        "RBTextSelectionChanged", nullptr, [&](const rt::Notification&) { ++told; });
    forget();
    // This one record serves both notifications below, so the only difference between them is the
    // hosted flag.
    manager->willModifyChannel(version->getValueChannel(), 1);
    l.notify(8);
    EXPECT_EQ(text(l), "edited") << "not hosted: left alone";
    EXPECT_EQ(told, 0);
    // Set for a single notification and put back at once, so nothing after it runs as hosted.
    theApp->hosted = true;
    l.notify(8);
    theApp->hosted = false;
    // The edit was made without leaving snapshot 1 and had not reached that snapshot's stored
    // text, so the rebuild replaces "edited" with "One two three".
    EXPECT_EQ(text(l), "One two three") << "the slider stands on snapshot 1";
    // One post in all: none from the notification that was not hosted, one from the hosted one.
    EXPECT_EQ(told, 1);
    rt::NotificationCenter::defaultCenter().removeObserver(token);
}

} // namespace txtextinputlinks_test
