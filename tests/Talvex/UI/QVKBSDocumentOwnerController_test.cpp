// The function bar's document owner controller: the owner's document
// observed once, the registration mark, the twelve host observations only
// for an owner of the host editing application (a fake host bridge), each
// with its flag word, owner changes by notification, and a delegate that
// does not answer.

#include "LayerDocumentFixture.h"

#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVKBSDocumentOwnerController.h>

#include <reelbase/HostBridgeFake.h>
#include <runtime/NotificationCenter.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks what a controller observes and which flag words it hands its delegate, using a document's
// own notifications and two notification centres. Owner returns a fixed document pointer and
// Delegate records the words it receives. The fixture drains the loop after a document
// notification so that its effects are there to check, while posts to the centres are checked
// straight away. Outside the host a controller passes on its document's notifications only; within
// a HostBridge::Scope for the editing application it also follows the host and changes of owner.
struct Owner : QVDocumentOwner {
    QVDocument* document = nullptr;
    explicit Owner(QVDocument* d) : document(d) {}
    QVDocument* getDocument() const override { return document; }
};

// The list keeps order and number, so a doubled delivery shows as an extra entry. Turning answers
// off makes the delegate decline while it stays attached.
struct Delegate : QVKBSDocumentOwnerControllerDelegate {
    bool answers = true;
    std::vector<std::uint32_t> flags;
    bool respondsToUpdateWithNotificationFlags() const override { return answers; }
    void updateWithNotificationFlags(std::uint32_t f) override { flags.push_back(f); }
};

class DocumentOwnerControllerTest : public layerdoc::LayerDocumentFixture {
protected:
    QVDocument* document() { return objc->getDocument(); }
    // The document compares observers by address. Converting to the observer base first matters
    // because that base may lie at another address than the controller itself, and a plain void
    // pointer to the controller would then not match.
    void* observerOf(QVKBSDocumentOwnerController& c)
    {
        return static_cast<QVNotificationManager::QVInterfaceObserver*>(&c);
    }
    void post(std::uint32_t flags)
    {
        document()->postNotification(flags);
        loop.runUntilIdle();
    }
    // Only the identifier travels with the notification, no pointer, so the controller has to look
    // the owner up by it.
    void changeOwner(const std::string& identifier)
    {
        rt::NotificationCenter::defaultCenter().post(QVKBSHostObservations::kCurrentDocumentOwnerChanged, nullptr,
                                                     {{QVKBSHostObservations::kDocumentOwnerKey, identifier}});
    }
    Delegate delegate;
};

} // namespace

TEST_F(DocumentOwnerControllerTest, OutsideTheHostOnlyDocumentNotificationsArrive)
{
    auto owner = std::make_shared<Owner>(document());
    {
        // The inner block ends the controller's life before the owner's use count and the leftover
        // observers are checked.
        auto controller = QVKBSDocumentOwnerController::controllerWithDocumentOwner(owner, &delegate);
        EXPECT_EQ(controller->getDocument(), document());
        EXPECT_EQ(controller->delegate(), &delegate);
        EXPECT_TRUE(document()->hasObjCObserver(observerOf(*controller)));
        EXPECT_TRUE(controller->isRegisteredForNotifications()) << "the mark is set outside the host too";
        EXPECT_EQ(controller->hostObservationCount(), 0u);
        // Adding the observer again by hand must not double it: the next post still yields a
        // single flag word.
        controller->addDocumentObserver();
        post(0x400);
        ASSERT_EQ(delegate.flags.size(), 1u) << "observed once";
        // Only the posted bit is tested, as the delivered word may carry others.
        EXPECT_EQ(delegate.flags[0] & 0x400u, 0x400u);
        // One post on each centre, both of which would be passed on inside the host.
        RBNotificationCenter().post(QVKBSHostObservations::kTextSelectionChanged);
        rt::NotificationCenter::defaultCenter().post(QVKBSHostObservations::kUndoManagerDidUndo);
        EXPECT_EQ(delegate.flags.size(), 1u);
        controller->unregisterForNotifications();
        EXPECT_FALSE(controller->isRegisteredForNotifications());
        controller->registerForNotifications();
        EXPECT_TRUE(controller->isRegisteredForNotifications());
        delegate.answers = false;
        post(0x400);
        EXPECT_EQ(delegate.flags.size(), 1u) << "a delegate that does not answer is not called";
        delegate.answers = true;
    }
    EXPECT_EQ(owner.use_count(), 1) << "the owner is released with the controller";
    post(0x400);
    EXPECT_EQ(delegate.flags.size(), 1u) << "no observer left behind";
}

TEST_F(DocumentOwnerControllerTest, ANewControllerWithoutAnOwnerObservesNothing)
{
    QVKBSDocumentOwnerController controller;
    EXPECT_EQ(controller.getDocument(), nullptr);
    // The factory sets this mark when it is given an owner, even outside the host; the default
    // constructor leaves it unset.
    EXPECT_FALSE(controller.isRegisteredForNotifications());
    post(0x400);
    EXPECT_TRUE(delegate.flags.empty());
}

// A document closed before the controller goes (the program's end closes
// its documents before the window's controllers): the controller lets go of
// it as it dies and reaches for it no more, in its notifications or its end.
TEST_F(DocumentOwnerControllerTest, ADocumentThatGoesFirstIsLetGoOf)
{
    auto closed = std::make_unique<QVObjCDocument>();
    QVDocument* dying = closed->getDocument();
    auto controller =
        QVKBSDocumentOwnerController::controllerWithDocumentOwner(std::make_shared<Owner>(dying), &delegate);
    // Both controllers share one delegate, so the final count covers them together.
    auto stays =
        QVKBSDocumentOwnerController::controllerWithDocumentOwner(std::make_shared<Owner>(document()), &delegate);
    ASSERT_TRUE(dying->hasObjCObserver(observerOf(*controller)));
    closed.reset();
    // The Owner still holds its old pointer, since nothing clears it. The null result therefore
    // comes from the controller's own state, not from asking the owner again.
    EXPECT_EQ(controller->getDocument(), nullptr);
    EXPECT_FALSE(controller->isRegisteredForNotifications());
    EXPECT_EQ(stays->getDocument(), document()) << "another document's controller keeps it";
    EXPECT_TRUE(document()->hasObjCObserver(observerOf(*stays)));
    controller.reset(); // nothing of the closed document is read
    post(0x400);
    // The single word comes from the controller of the document that is still open.
    EXPECT_EQ(delegate.flags.size(), 1u);
}

TEST_F(DocumentOwnerControllerTest, InsideTheHostTheTwelveObservationsAndOwnerChanges)
{
    auto host = std::make_shared<HostBridgeFake>();
    host->setEditingApp(true);
    HostBridge::Scope scope(host);
    int toolManager = 0;
    QVKBSHostObservations::toolManager = &toolManager;
    // The tool manager and this name are set before the controller gets an owner, because that is
    // when the host observations are made.
    QVKBSHostObservations::selectedSequenceChangedName = "HostSelectedSequenceChanged";

    auto controller = std::make_unique<QVKBSDocumentOwnerController>(std::shared_ptr<QVDocumentOwner>(), &delegate);
    EXPECT_EQ(controller->hostObservationCount(), 0u) << "no owner, nothing observed";
    EXPECT_TRUE(delegate.flags.empty());

    auto owner = std::make_shared<Owner>(document());
    // The controller hears this while its observation count is still 0, so listening for owner
    // changes is not one of the twelve.
    changeOwner(owner->documentOwnerIdentifier());
    // All bits set: a new owner makes the delegate refresh everything.
    EXPECT_EQ(delegate.flags, (std::vector<std::uint32_t>{0xffffffff}));
    EXPECT_EQ(controller->documentOwner(), owner);
    EXPECT_EQ(controller->hostObservationCount(), 12u);
    EXPECT_TRUE(document()->hasObjCObserver(observerOf(*controller)));
    changeOwner(owner->documentOwnerIdentifier());
    EXPECT_EQ(delegate.flags.size(), 1u) << "the owner already followed: no refresh";

    using H = QVKBSHostObservations;
    // global selects the centre that RBNotificationCenter() returns, otherwise the default one;
    // object is the sender the notification is posted with.
    struct Case {
        bool global;
        const char* name;
        const void* object;
        std::uint32_t flags;
    };
    // Six rows for each centre make up the twelve observations. 0x200020 combines the 0x200000 and
    // 0x20 that other rows send singly.
    const Case cases[] = {
        {false, H::kActiveToolChanged, &toolManager, 0x60},
        {false, H::kTextInspectorSelectionChanged, nullptr, 0x200000},
        {false, "HostSelectedSequenceChanged", nullptr, 0x200020},
        {false, H::kSelectedObjectsChanged, nullptr, 0x200020},
        {false, H::kUndoManagerDidUndo, nullptr, 0x200020},
        {false, H::kUndoManagerDidRedo, nullptr, 0x200020},
        {true, H::kTextOSCBecameActive, nullptr, 0x20},
        {true, H::kTextToolInactive, nullptr, 0x20},
        {true, H::kTextSelectionChanged, nullptr, 0x200000},
        {true, H::kTextMaterialsChanged, nullptr, 0x200000},
        {true, H::kUsedRangesDidRefresh, nullptr, 0x200000},
        {true, H::kRefInvalidation, nullptr, 0x200000},
    };
    for (const Case& c : cases) {
        delegate.flags.clear();
        rt::NotificationCenter& center = c.global ? RBNotificationCenter() : rt::NotificationCenter::defaultCenter();
        center.post(c.name, const_cast<void*>(c.object));
        // Comparing the whole list shows that each post causes exactly one call, with no extra
        // bits.
        EXPECT_EQ(delegate.flags, (std::vector<std::uint32_t>{c.flags})) << c.name;
    }
    delegate.flags.clear();
    int otherTools = 0;
    rt::NotificationCenter::defaultCenter().post(H::kActiveToolChanged, &otherTools);
    EXPECT_TRUE(delegate.flags.empty()) << "only the host's own tool manager";
    RBNotificationCenter().post(H::kUndoManagerDidUndo);
    EXPECT_TRUE(delegate.flags.empty()) << "undo is heard on the default centre";

    // Another owner without a document: the first document is left.
    auto other = std::make_shared<Owner>(nullptr);
    changeOwner(other->documentOwnerIdentifier());
    // An owner without a document still causes the full refresh, so the delegate can drop what it
    // showed for the previous one.
    EXPECT_EQ(delegate.flags, (std::vector<std::uint32_t>{0xffffffff}));
    EXPECT_FALSE(document()->hasObjCObserver(observerOf(*controller)));
    EXPECT_EQ(owner.use_count(), 1);
    // The count stays at twelve: changing owners neither stacks a second set of observations nor
    // removes the first.
    EXPECT_EQ(controller->hostObservationCount(), 12u);
    delegate.flags.clear();
    post(0x400);
    EXPECT_TRUE(delegate.flags.empty());

    controller.reset();
    RBNotificationCenter().post(H::kTextSelectionChanged);
    // This owner is still alive, so its identifier can still be found; a controller left listening
    // would have reported the change.
    changeOwner(owner->documentOwnerIdentifier());
    EXPECT_TRUE(delegate.flags.empty()) << "nothing reaches a freed controller";
    // Both are static and one points to a local variable, so they are reset before the test ends.
    QVKBSHostObservations::toolManager = nullptr;
    QVKBSHostObservations::selectedSequenceChangedName.clear();
}
