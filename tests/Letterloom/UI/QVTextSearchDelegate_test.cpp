// Find and replace over the text layers of a project window (offscreen):
// the walks by time (ties, after-references, wrap, linked layers), moving
// on under each flag, matches shown with and without the text tool, a
// search that finds nothing ending, replacements with their undo steps,
// inhibited undo and the delegate's switching on and off.

#include "../../Talvex/UI/ProjectWindowFixture.h"

#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/UI/TXTextTool.h>

#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/UI/QVTextSearchDelegate.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/Viewer/Tools/QVShapeTool.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <paneline/QVUIComponents.h>
#include <Letterloom/TXChannelString.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <runtime/UndoManager.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

class TextSearchTest : public projectwindowfixture::ProjectWindowFixture {
protected:
    TextSearchTest()
    {
        TXRegisterTextFramework(QVFactories::getInstance());
        // The core set may be missing even when the registry is not empty:
        // an earlier suite of this program may have registered only the text
        // inspector's components. Its edit tool tells.
        if (!QVUIComponents::getInstance().findByClassID<QVToolComponent>(QVShapeTool::kEditToolID))
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        TXRegisterTextToolComponents();
        app.currentDocument = doc;
        search = QVTextSearchDelegate::getInstance();
        search->setDocument(doc);
        search->setInhibitUndo(false);
    }
    ~TextSearchTest() override
    {
        if (search->active())
            search->setActive(false);
        search->setDocument(nullptr);
        app.currentDocument = nullptr;
    }
    TXTextInput* add(const char* name, const char16_t* text, double start, double duration = 10)
    {
        TXTextInput* layer = TXTextInput::create(KWString(name), 0);
        scene->addRootNode(layer);
        layer->setText(kCMTimeZero, KWString(text));
        layer->setTimeExtent(KWTimeRange(CMTimeMakeWithSeconds(start, 600), CMTimeMakeWithSeconds(duration, 600)));
        labels[layer->getObjectID()] = name;
        return layer;
    }
    void link(TXTextInput& target, TXTextInput& source)
    {
        auto* b = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
        ASSERT_NE(b, nullptr);
        b->addToChannel(&target.getStringChannel());
        b->getSourceObjectChannel()->setObject(&source);
        b->sourceObjectChanged();
        ASSERT_NE(target.hasLinkedTextString(), nullptr);
    }
    static RBSearchableTextRef wrap(QVSceneNode* layer) { return QVTXInterface::wrapperWithText(layer); }
    /// The label a layer was added under ("nil" for none).
    std::string name(const RBSearchableTextRef& text) const
    {
        const auto it = text ? labels.find(text->getID()) : labels.end();
        return it == labels.end() ? std::string("nil") : it->second;
    }
    static CMTime seconds(double s) { return CMTimeMakeWithSeconds(s, 600); }
    std::string current() const
    {
        QVSceneNode* node = scene->getCurrentObject();
        return node ? name(wrap(node)) : std::string("none");
    }
    static std::pair<std::uint32_t, std::uint32_t> selection(TXTextInput* layer)
    {
        return {layer->getSelectionStart(), layer->getSelectionEnd()};
    }
    bool textToolCurrent() const
    {
        return canvas->getCurrentTool() && canvas->getCurrentTool()->getClassID() == TXTextTool::kClassID;
    }

    QVTextSearchDelegate* search = nullptr;
    std::map<std::uint32_t, std::string> labels;
};

} // namespace

TEST_F(TextSearchTest, TheTimeWalksTakeTiesInTreeOrderAndWrapOnlyToUnlinkedLayers)
{
    // A and B start together at 0, C at 2 s; L (linked to A) starts first
    // at −1 s and at 1 s it would be nearest: it is never chosen.
    // A new root layer goes on top: added last, walked first.
    TXTextInput* c = add("C", u"cat", 2);
    TXTextInput* l = add("L", u"", -1);
    TXTextInput* b = add("B", u"cat", 0);
    TXTextInput* a = add("A", u"cat", 0);
    link(*l, *a);
    const RBSearchableTextRef none;
    struct Row {
        bool forward;
        double t;
        const char* after; // nullptr: no reference; "" a reference holding none
        bool wrap;
        const char* expected;
    };
    const Row rows[] = {
        {true, 0, nullptr, false, "A"},   // at t: the first walked
        {true, 0, "A", false, "B"},       // the next at t after A
        {true, 0, "B", false, "C"},       // then the next later (L is linked)
        {true, 0, "", false, "C"},        // a reference with no layer matches none at t
        {true, 2, "C", false, "nil"},     // nothing later
        {true, 2, "C", true, "A"},        // wrap: the earliest unlinked, not L
        {true, -5, nullptr, false, "A"},  // L at -1 is linked: A and B at 0, A first
        {false, 2, nullptr, false, "C"},  // backward at t: the first met
        {false, 2, "C", false, "B"},      // A and B tie at distance 2: B met first backward
        {false, 0, "B", false, "A"},      // at t after B in the backward walk
        {false, 0, "A", false, "nil"},    // L (-1) is linked
        {false, 0, "A", true, "C"},       // wrap: the latest
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.forward ? "next" : "prev") + " from " + std::to_string(row.t) + " after " +
                     (row.after ? row.after : "(none)") + (row.wrap ? " wrap" : ""));
        RBSearchableTextRef after;
        if (row.after && *row.after)
            after = wrap(*row.after == 'A' ? a : *row.after == 'B' ? b : c);
        const RBSearchableTextRef* reference = row.after ? &after : nullptr;
        const RBSearchableTextRef found =
            row.forward ? search->getNextTextObjectFromTime(seconds(row.t), reference, row.wrap)
                        : search->getPrevTextObjectFromTime(seconds(row.t), reference, row.wrap);
        EXPECT_EQ(name(found), row.expected);
    }
    // The middle of a layer's extent: start 2 s, duration 4 s.
    TXTextInput* d = add("D", u"x", 2, 4);
    EXPECT_EQ(CMTimeGetSeconds(wrap(d)->getTimeOffsetForResult(nullptr)), 4.0);
    EXPECT_EQ(CMTimeGetSeconds(wrap(d)->getTimeOffset(nullptr)), 2.0);
    EXPECT_EQ(wrap(d)->getTextIDs(), (std::vector<RBTextSearchResult>{{0, 0, d->getObjectID(), 0}}));
}

TEST_F(TextSearchTest, MovingOnFollowsTheFlagsAndLeavesAnEmptySelectionAtTheStartOrEnd)
{
    TXTextInput* a = add("A", u"one cat", 0);
    TXTextInput* b = add("B", u"two cats", 1);
    struct Row {
        std::uint32_t flags;
        bool forward;
        bool withAfter;
        const char* expected;
        std::uint32_t caret;
    };
    const Row rows[] = {
        {0x0, true, true, "nil", 0},
        {0x4, true, true, "nil", 0},      // wrap alone does not move on
        {0x14, true, true, "A", 0},       // stays in A, from its start
        {0x14, false, true, "A", 7},      // or from its end backward
        {0x20, true, true, "B", 0},       // across layers: the next in time
        {0x20, false, true, "nil", 0},    // nothing before A
        {0x24, false, true, "B", 8},      // with wrap: the latest, from its end
        {0x34, true, true, "B", 0},       // across layers overrides staying
        {0x20, true, false, "A", 0},      // no after: from the current time (0)
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "flags " << row.flags << (row.forward ? " forward" : " backward"));
        a->setSelection(3, 5);
        b->setSelection(2, 4);
        const RBSearchableTextRef after = wrap(a);
        RBSearchableTextRef next;
        search->getNextTextObject(next, row.withAfter ? &after : nullptr, row.flags, row.forward);
        EXPECT_EQ(name(next), row.expected);
        if (!next)
            continue;
        auto* layer = dynamic_cast<TXTextInput*>(dynamic_cast<QVTXInterface&>(*next).text());
        EXPECT_EQ(selection(layer), std::make_pair(row.caret, row.caret));
    }
}

TEST_F(TextSearchTest, MatchesAreShownInTimeOrderWithTheTextToolAndTheSearchWraps)
{
    // B starts before time zero: showing its match moves the time to zero.
    TXTextInput* a = add("A", u"the cat", 1);
    TXTextInput* b = add("B", u"a cat, a Cat", -1);
    add("C", u"dog", 2);
    search->setActive(true);
    search->setString(KWString("cat"));
    search->setFlags(kRBSearchAcrossObjects | kRBSearchWrapAround);
    // From time 0 with no current object the next layer in time is A (1 s).
    search->goToNextResult();
    EXPECT_EQ(current(), "A");
    EXPECT_EQ(selection(a), std::make_pair(4u, 7u));
    EXPECT_EQ(CMTimeGetSeconds(scene->getCurrentTime()), 1.0);
    EXPECT_TRUE(textToolCurrent());
    EXPECT_EQ(search->results().size(), 1u);
    // On past A, C has none, wrapping to B (starts at −1 s: time 0).
    search->goToNextResult();
    EXPECT_EQ(current(), "B");
    EXPECT_EQ(selection(b), std::make_pair(2u, 5u));
    EXPECT_EQ(CMTimeGetSeconds(scene->getCurrentTime()), 0.0);
    search->goToNextResult();
    EXPECT_EQ(selection(b), std::make_pair(9u, 12u)) << "letters compare without case";
    // Backward from there: B's first match, then A's (the previous layer).
    search->goToPreviousResult();
    EXPECT_EQ(selection(b), std::make_pair(2u, 5u));
    search->goToPreviousResult();
    EXPECT_EQ(current(), "A");
    EXPECT_EQ(selection(a), std::make_pair(4u, 7u));
    // Match case: B's "Cat" no longer counts.
    search->setFlags(kRBSearchAcrossObjects | kRBSearchWrapAround | kRBSearchMatchCase);
    search->goToNextResult();
    search->goToNextResult();
    EXPECT_EQ(current(), "A") << "B's one lower-case match, then wrapped to A";
    EXPECT_EQ(selection(a), std::make_pair(4u, 7u));

    // Without the text tool a selection made elsewhere does not count: the
    // search starts at the layer's start; with it, from the selection.
    for (const bool withTool : {false, true}) {
        SCOPED_TRACE(withTool ? "text tool" : "another tool");
        scene->setCurrentObject(b);
        b->setSelection(6, 6);
        if (!withTool)
            canvas->setCurrentToolID(QVShapeTool::kEditToolID, nullptr);
        EXPECT_EQ(textToolCurrent(), withTool);
        search->setFlags(kRBSearchAcrossObjects);
        search->goToNextResult();
        EXPECT_EQ(current(), "B");
        EXPECT_EQ(selection(b), withTool ? std::make_pair(9u, 12u) : std::make_pair(2u, 5u));
    }
}

TEST_F(TextSearchTest, ASearchThatFindsNothingVisitsEveryLayerOnceAndEnds)
{
    TXTextInput* a = add("A", u"alpha", 0);
    add("B", u"beta", 1);
    search->setActive(true);
    search->setString(KWString("zeta"));
    for (const std::uint32_t flags : {0x24u, 0x34u, 0x14u, 0x20u}) {
        SCOPED_TRACE(flags);
        scene->setCurrentObject(a);
        search->setFlags(flags);
        search->goToNextResult();
        search->goToPreviousResult();
        EXPECT_TRUE(search->results().empty());
    }
}

TEST_F(TextSearchTest, EachReplacementIsOneUndoStepAndReplaceAllOneStepPerLayer)
{
    TXTextInput* a = add("A", u"cat and cat", 0);
    TXTextInput* b = add("B", u"a cat", 1);
    TXTextInput* l = add("L", u"", 2);
    link(*l, *a);
    rt::UndoManager& undo = *document->undoManager();
    undo.removeAllActions();
    search->setActive(true);
    search->setString(KWString("cat"));
    search->setFlags(kRBSearchAcrossObjects | kRBSearchWrapAround);
    search->goToNextResult();
    ASSERT_EQ(selection(a), std::make_pair(0u, 3u));
    undo.closeEventGroup();
    const std::size_t before = undo.undoCount();
    // Replace, then on to the next match.
    EXPECT_EQ(search->replaceString(KWString("cat"), KWString("dog"), search->flags(), true, false), 1u);
    undo.closeEventGroup();
    EXPECT_EQ(a->getString().toUTF8(), "dog and cat");
    EXPECT_EQ(undo.undoCount(), before + 1);
    EXPECT_EQ(undo.undoActionName(), "Replace");
    EXPECT_EQ(selection(a), std::make_pair(8u, 11u));
    // A stale selection (the text changed under it) replaces nothing.
    a->setText(kCMTimeZero, KWString("cat"));
    a->setSelection(8, 11);
    EXPECT_EQ(search->replaceString(KWString("cat"), KWString("dog"), search->flags(), false, false), 0u);
    EXPECT_EQ(a->getString().toUTF8(), "cat");
    undo.removeAllActions();

    // Replace All over every layer: each its own step; one Undo each.
    a->setText(kCMTimeZero, KWString("cat and cat"));
    EXPECT_EQ(search->replaceString(KWString("cat"), KWString("lion"), search->flags(), false, true), 3u);
    undo.closeEventGroup();
    EXPECT_EQ(a->getString().toUTF8(), "lion and lion");
    EXPECT_EQ(b->getString().toUTF8(), "a lion");
    EXPECT_EQ(undo.undoCount(), 2u);
    undo.undo();
    EXPECT_EQ(b->getString().toUTF8(), "a cat");
    EXPECT_EQ(a->getString().toUTF8(), "lion and lion");
    undo.undo();
    EXPECT_EQ(a->getString().toUTF8(), "cat and cat");
}

TEST_F(TextSearchTest, InhibitedUndoFindsAndReplacesSilently)
{
    TXTextInput* a = add("A", u"a cat", -2);
    rt::UndoManager& undo = *document->undoManager();
    undo.removeAllActions();
    canvas->setCurrentToolID(QVShapeTool::kEditToolID, nullptr);
    search->setInhibitUndo(true);
    search->setActive(true);
    search->setString(KWString("cat"));
    search->setFlags(kRBSearchAcrossObjects);
    int overlays = 0;
    const auto token = rt::NotificationCenter::defaultCenter().addObserver(
        "kTextSearchSelectionChanged", nullptr, [&overlays](const rt::Notification&) { ++overlays; });
    recorder.words = 0;
    scene->setCurrentTime(seconds(-5));
    search->goToNextResult();
    loop.runUntilIdle();
    EXPECT_EQ(current(), "A");
    EXPECT_EQ(CMTimeGetSeconds(scene->getCurrentTime()), 0.0) << "never before time zero";
    EXPECT_EQ(selection(a), std::make_pair(2u, 5u));
    EXPECT_FALSE(textToolCurrent());
    EXPECT_EQ(overlays, 0);
    EXPECT_EQ(recorder.words & 0x200003u, 0u);
    EXPECT_EQ(search->replaceString(KWString("cat"), KWString("dog"), kRBSearchAcrossObjects, false, true), 1u);
    EXPECT_EQ(a->getString().toUTF8(), "a dog");
    EXPECT_EQ(undo.undoCount(), 0u);
    rt::NotificationCenter::defaultCenter().removeObserver(token);
    search->setInhibitUndo(false);
}

TEST_F(TextSearchTest, SwitchingOnObservesTheDocumentAndAnyOtherCallForgetsTheSearch)
{
    TXTextInput* a = add("A", u"a cat", 0);
    void* self = static_cast<QVNotificationManager::QVInterfaceObserver*>(search);
    search->setString(KWString("cat"));
    search->setActive(true);
    EXPECT_TRUE(doc->hasObjCObserver(self));
    search->goToNextResult();
    EXPECT_FALSE(search->results().empty());
    search->setActive(true);
    EXPECT_FALSE(doc->hasObjCObserver(self));
    EXPECT_TRUE(search->string().empty());
    EXPECT_TRUE(search->results().empty());
    EXPECT_TRUE(search->active());
    search->setActive(false);
    EXPECT_FALSE(search->active());

    // The find window: showing it switches the search on, its Replace
    // follows the text tool's selection, closing switches it off.
    RBTextSearchController* window = RBTextSearchController::getInstanceWithDelegate(search);
    ASSERT_EQ(window, RBTextSearchController::getInstanceWithDelegate(search));
    QVTextSearchDelegate::findAndReplace(doc, 0);
    EXPECT_TRUE(search->active());
    window->_findField->setStringValue("cat");
    window->_next->performClick();
    EXPECT_EQ(selection(a), std::make_pair(2u, 5u));
    search->notify(0x200000);
    EXPECT_TRUE(window->_replace->isEnabled());
    canvas->setCurrentToolID(QVShapeTool::kEditToolID, nullptr);
    search->notify(0x40);
    EXPECT_FALSE(window->_replace->isEnabled());
    window->_replaceField->setStringValue("dog");
    window->_replaceAll->performClick();
    EXPECT_EQ(a->getString().toUTF8(), "a dog");
    QVTextSearchDelegate::documentWindowWillClose();
    EXPECT_FALSE(search->active());
    EXPECT_FALSE(window->isShown());
}
