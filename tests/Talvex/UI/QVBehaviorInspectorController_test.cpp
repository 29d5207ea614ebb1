// The behaviours and filters tabs: which pages the selection gives, pages
// for several behaviours of one kind, the effect page, and the rows a
// change of a rebuild channel hides or shows.

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include "LayerDocumentFixture.h"

#include <Talvex/UI/QVBehaviorInspectorController.h>
#include <Talvex/UI/QVEffectInspectorController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/QVUIComponents.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>

namespace {

// Shared setup for the behaviour tests: make() puts a behaviour with one channel on a node, and
// pages() reduces a selection of nodes to the number of controllers its tab holds.
class BehaviorPagesTest : public layerdoc::LayerDocumentFixture {
protected:
    BehaviorPagesTest()
    {
        // The component registry is reached through a shared instance, while gtest constructs this
        // fixture anew for every test. The size check keeps the core components from being
        // registered again each time.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    }
    // Selection is a flag on the behaviour's root channel, not on the owning node. The channel
    // gets ID 900 on every behaviour made here, so tests can find the same parameter on different
    // behaviours.
    QVBehavior* make(QVSceneNode* owner, const char* factory, const char* name, bool selected)
    {
        QVBehavior* b = app.createBehavior(elementtest::classOf(factory), KWString(name), 0);
        owner->addBehavior(b, nullptr);
        // A parameter the pages show.
        new QVChannelDouble(1.0, KWString("Rate"), b->getRootChannel(), 900, 0);
        if (selected)
            b->getRootChannel()->setFlag(kQVChannelFlagSelected);
        return b;
    }
    std::size_t pages(const std::vector<QVSceneNode*>& nodes)
    {
        auto tab = QVAutoInspectorController::makeWithSceneNodes<QVAutoBehaviorsInspectorController>(nodes);
        // No tab at all counts as 0, so a case that expects 0 does not tell a missing tab from a
        // tab without pages.
        return tab ? tab->controllers().size() : 0;
    }
};

} // namespace

TEST_F(BehaviorPagesTest, TheSelectionDecidesThePages)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    QVSceneNode* c = layer("C");
    make(a, "QVNULLBehavior_Factory", "Path A", true);
    make(a, "QVReflexiveBehavior_Factory", "Link A", false);
    QVBehavior* hidden = make(a, "QVReflexiveBehavior_Factory", "Hidden", false);
    // The flag goes on the root channel, which hides the behaviour as a whole. A then holds three
    // behaviours, of which two should give pages.
    hidden->getRootChannel()->setFlag(kQVChannelFlagHidden);
    make(b, "QVNULLBehavior_Factory", "Path B", true);
    make(c, "QVNULLBehavior_Factory", "Path C1", true);
    make(c, "QVNULLBehavior_Factory", "Path C2", true);
    QVSceneNode* d = layer("D");
    make(d, "QVReflexiveBehavior_Factory", "Link D", true);
    QVSceneNode* e = layer("E");

    struct Case {
        const char* what;
        std::vector<QVSceneNode*> nodes;
        std::size_t pages;
    };
    // The order of the nodes matters: {b, e} gives 1 page because the first node has the selected
    // behaviour, while {e, b} gives 0. For {a, b}, Path A and Path B come from the same factory
    // and share one page; Link A is not selected and adds none.
    const Case cases[] = {
        {"one node: every behaviour but the hidden one, selected or not", {a}, 2},
        {"two nodes, one selected behaviour of one kind each", {a, b}, 1},
        {"a node with two selected behaviours", {b, c}, 0},
        {"selected behaviours of two kinds", {a, d}, 0},
        {"only the second node has a selected behaviour", {e, b}, 0},
        {"later nodes may hold none", {b, e}, 1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(pages(k.nodes), k.pages) << k.what;
}

TEST_F(BehaviorPagesTest, APageOfTwoBehavioursEditsBoth)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    QVBehavior* first = make(a, "QVNULLBehavior_Factory", "Path A", true);
    QVBehavior* second = make(b, "QVNULLBehavior_Factory", "Path B", true);
    auto page = QVBehaviorInspectorController::initWithBehaviors({first, second});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->behavior(), first);
    EXPECT_EQ(page->behaviors()->size(), 2u);
    QVChannelBase* rate = first->getRootChannel()->getChildWithID(900);
    // The row is looked up with the first behaviour's channel only. Typing "3" there and reading 3
    // from channel 900 of the second behaviour shows that one edit reaches both.
    auto* row = dynamic_cast<QVChanDoubleController*>(page->getControllerForChan(rate));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->setValueFromString("3"));
    EXPECT_EQ(dynamic_cast<QVChannel*>(second->getRootChannel()->getChildWithID(900))->getValueAsDouble(kCMTimeZero), 3);
    // An empty list gives a null page rather than an empty one, so callers have to check the
    // result.
    EXPECT_EQ(QVBehaviorInspectorController::initWithBehaviors({}), nullptr);
}

TEST_F(BehaviorPagesTest, TheFiltersTabHasAPageForEachEffect)
{
    QVSceneNode* a = layer("A");
    QVEffect* blur = effect(a, "Blur");
    new QVChannelDouble(2.0, KWString("Amount"), blur->getRootChannel(), 901, 0);
    effect(a, "Glow");
    auto tab = QVAutoInspectorController::makeWithNode<QVAutoEffectsInspectorController>(a);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->controllers().size(), 2u);
    QVViewController* amount = tab->getControllerForChan(blur->getRootChannel()->getChildWithID(901));
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->delegate(), tab->ownDelegate()) << "the pages edit through the tab's delegate";
    // This page is built straight from the effect, without a tab. The collapsed state is read
    // before twiddle() and compared afterwards, so the check holds whichever state the folder
    // starts in.
    QVEffectInspectorController page(blur);
    ASSERT_EQ(page.controllers().size(), 1u);
    auto* folder = dynamic_cast<QVChanFolderController*>(page.controllers().front().get());
    ASSERT_NE(folder, nullptr);
    const bool collapsed = folder->isCollapsed();
    page.twiddle();
    EXPECT_NE(folder->isCollapsed(), collapsed);
}

namespace {

/// A behaviour that says which of its channels rebuild its page and
/// records what the page asks of it.
class RebuildProbe final : public QVBehavior {
public:
    using QVBehavior::QVBehavior;
    // The question is recorded before it is answered, so channels that get a "no" are counted too.
    // With the limit at 950, channel 900 answers false, 950 and 951 answer true, and null answers
    // false.
    bool isRebuildUIChannel(QVChannelBase* channel) override
    {
        asked.push_back(channel);
        return channel && channel->getID() >= 950;
    }
    // Each call adds one entry, the length of the list passed in. The number of entries is
    // therefore the number of calls.
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override { hiddenFlagLists.push_back(behaviors.size()); }
    std::vector<QVChannelBase*> asked;
    std::vector<std::size_t> hiddenFlagLists;
};

} // namespace

TEST_F(BehaviorPagesTest, AChangeOfARebuildChannelUpdatesTheHiddenFlagsOnce)
{
    QVFactory* factory = app.factories->findFactory(elementtest::classOf("QVNULLBehavior_Factory"));
    ASSERT_NE(factory, nullptr);
    auto* first = new RebuildProbe(factory, KWString("First"), 0);
    auto* second = new RebuildProbe(factory, KWString("Second"), 0);
    layer("A")->addBehavior(first, nullptr);
    layer("B")->addBehavior(second, nullptr);
    QVChannelBase* rate = new QVChannelDouble(1.0, KWString("Rate"), first->getRootChannel(), 900, 0);
    QVChannelBase* mode = new QVChannelDouble(0.0, KWString("Mode"), first->getRootChannel(), 950, 0);
    QVChannelBase* kind = new QVChannelDouble(0.0, KWString("Kind"), first->getRootChannel(), 951, 0);
    // The second behaviour gets the same three IDs, so each channel of the first has a counterpart
    // on the shared page.
    for (int id : {900, 950, 951})
        new QVChannelDouble(0.0, KWString("Twin"), second->getRootChannel(), id, 0);

    auto page = QVBehaviorInspectorController::initWithBehaviors({first, second});
    ASSERT_NE(page, nullptr);
    // Built once with the hidden flags of both behaviours.
    EXPECT_EQ(first->hiddenFlagLists, (std::vector<std::size_t>{2}));

    QVDocument* document = objc->getDocument();
    struct Case {
        const char* what;
        std::uint32_t flags;
        std::vector<QVChannelBase*> modified;
        std::size_t updates;     // calls of updateHiddenFlags
        std::size_t questions;   // channels asked about
    };
    // In the case with three channels, rate (900) answers no, mode (950) answers yes and the walk
    // stops, so kind (951) is never asked: 2 questions, 1 update.
    const Case cases[] = {
        {"a value change of a plain channel", 0x8, {rate}, 0, 1},
        {"a value change of a rebuild channel", 0x8, {mode}, 1, 1},
        {"a drag of a rebuild channel", 0x4, {mode}, 1, 1},
        {"a structure change is not read", 0x10, {mode}, 0, 0},
        {"a timing change is not read", 0x800 | 0x1000, {mode}, 0, 0},
        {"the first rebuild channel ends the walk", 0x8, {rate, mode, kind}, 1, 2},
        {"nothing modified", 0x8, {}, 0, 0},
    };
    // The page hears the document's passes as the inspector passes them on.
    struct Forward final : QVCPPObserver {
        QVBehaviorInspectorController* page = nullptr;
        void notify(unsigned int flags) override { page->notify(flags); }
    } forward;
    // Set before the observer is registered, since notify() uses the pointer without a null check.
    forward.page = page.get();
    QVNotificationManager* manager = document->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    document->addCPPObserver(&forward, 0);
    for (const Case& c : cases) {
        // Delivers whatever is still pending from the previous case before this case marks its own
        // channels.
        manager->processNotifications();
        for (QVChannelBase* channel : c.modified)
            document->willModifyChannel(channel, 1);
        // Cleared only after the flush and the marking, so that calls made during either are not
        // counted for this case.
        first->asked.clear();
        first->hiddenFlagLists.clear();
        // One pass: the channels changed since the last one are those of
        // this change, not of the change before.
        document->postNotification(c.flags);
        manager->processNotifications();
        EXPECT_EQ(first->hiddenFlagLists.size(), c.updates) << c.what;
        for (std::size_t n : first->hiddenFlagLists)
            EXPECT_EQ(n, 2u) << c.what << ": the list of every behaviour shown";
        EXPECT_EQ(first->asked.size(), c.questions) << c.what;
        EXPECT_TRUE(second->hiddenFlagLists.empty()) << c.what << ": only the page's own behaviour is asked";
    }
    // The observer is a local registered by address, so it has to be taken off before it and the
    // page go out of scope. The loop uses only EXPECT checks, so a failed case still reaches this
    // line.
    document->removeCPPObserver(&forward);
}
