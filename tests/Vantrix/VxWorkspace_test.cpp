/*
 * Drives a workspace with fake controls and checks who gets an event, who is told of a lock, when
 * views redraw and how the ownership cycles come apart. A FakeControl returns a preset distance
 * and counts the calls made to it, so the checks read the workspace's behaviour from those
 * counters. Events are passed as null, which works because the fakes never look at them. Workspace
 * and control hold each other, so each test empties the control list before it ends.
 */
#include "VxViewTestSupport.h"

#include <Vantrix/VxWorkspace.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace vxview_test;

namespace vxworkspace_test {

/// A control at a fixed distance that records what the workspace tells it
/// and holds its workspace as a real control does.
class FakeControl : public VxControl {
public:
    explicit FakeControl(double d = 0) : distance(d) {}
    // Turns the bare pointer into a share of the workspace, which closes a cycle with the
    // workspace's own list of controls.
    void setWorkspace(VxWorkspace* w) override { workspace = KWPtr<VxWorkspace>(w); }
    void render(VxView*) override { ++renders; }
    double distanceFromEvent(VxEvent*) override
    {
        ++asked;
        return distance;
    }
    bool handleEvent(VxEvent*) override
    {
        ++handled;
        if (onEvent)
            onEvent();
        // Read after onEvent has run, so the control must outlive its callback even when that
        // callback takes it out of the workspace.
        return takes;
    }
    void setSubjectList(const SubjectList& s) override { subjects = s.count(); }
    void wasLocked(bool on) override { locks.push_back(on); }

    double distance;
    bool takes = true;
    // subjects starts at -1 so that being told of an empty list, which stores 0, differs from not
    // being told at all.
    int renders = 0, asked = 0, handled = 0, subjects = -1;
    std::vector<bool> locks;
    std::function<void()> onEvent;
    KWPtr<VxWorkspace> workspace;
};

struct Delegate : VxWorkspaceDelegate {
    int calls = 0;
    void subjectsChanged() override { ++calls; }
};

} // namespace vxworkspace_test
using namespace vxworkspace_test;

TEST(VxWorkspace, routesToTheNearestFiniteControlWithinHalfAUnit)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const double largest = std::numeric_limits<double>::max();
    struct Case {
        double a, b;
        int taker; // 0 none, 1 first, 2 second
    };
    // The rows cover the edges: a tie at 0.3 goes to the control added first, 0.5 is still within
    // reach and 0.6 is not. NaN and both infinities never win, not even minus infinity, which
    // compares below every finite distance. The largest double is finite, so findControl must
    // still return it when the other control is at infinity, although handleEvent gives it
    // nothing.
    const Case cases[] = {
        {0.3, 0.3, 1}, {0.6, inf, 0}, {nan, 0.2, 2}, {largest, 0.4, 2}, {largest, inf, 0},
        {0.5, 0.7, 1}, {-inf, nan, 0}, {0.2, 0.1, 2},
    };
    for (const Case& c : cases) {
        KWPtr<VxWorkspace> w(new VxWorkspace());
        KWPtr<FakeControl> a(new FakeControl(c.a)), b(new FakeControl(c.b));
        w->addControl(a);
        w->addControl(b);
        // Both fakes accept whatever reaches them, so false here means that neither was offered
        // the event.
        const bool taken = w->handleEvent(nullptr);
        EXPECT_EQ(taken, c.taker != 0) << c.a << " / " << c.b;
        EXPECT_EQ(a->handled, c.taker == 1 ? 1 : 0) << c.a << " / " << c.b;
        EXPECT_EQ(b->handled, c.taker == 2 ? 1 : 0) << c.a << " / " << c.b;
        // findControl has no limit.
        VxControl* found = w->findControl(nullptr);
        const bool aFinite = std::isfinite(c.a), bFinite = std::isfinite(c.b);
        // Finiteness is tested before the distances are compared, since minus infinity would pass
        // the <= and NaN would fail it whichever side it is on. For 0.6 and infinity this expects
        // the first control, though no control took the event.
        VxControl* expected = !aFinite && !bFinite ? nullptr
                              : !bFinite || (aFinite && c.a <= c.b) ? static_cast<VxControl*>(a.get())
                                                                    : static_cast<VxControl*>(b.get());
        EXPECT_EQ(found, expected) << c.a << " / " << c.b;
        w->clearControls();
    }
}

TEST(VxWorkspace, theLockedControlTakesEveryEvent)
{
    KWPtr<VxWorkspace> w(new VxWorkspace());
    KWPtr<FakeControl> near(new FakeControl(0.1)), far(new FakeControl(100));
    w->addControl(near);
    w->addControl(far);
    // At distance 100 this control would lose to the near one and lies beyond the half-unit reach,
    // so only the lock can bring it the event.
    w->lockControl(far.get());
    w->lockControl(far.get()); // already locked: not told again
    EXPECT_EQ(far->locks, (std::vector<bool>{true}));
    EXPECT_TRUE(w->handleEvent(nullptr));
    EXPECT_EQ(far->handled, 1);
    EXPECT_EQ(near->handled, 0);
    const int asked = far->asked;
    EXPECT_EQ(w->findControl(nullptr), far.get());
    EXPECT_EQ(far->asked, asked + 1); // asked, its answer unused
    // Locking another control releases the first: far is told false without a call to
    // unlockControl.
    w->lockControl(near.get());
    EXPECT_EQ(far->locks, (std::vector<bool>{true, false}));
    w->unlockControl();
    EXPECT_EQ(near->locks, (std::vector<bool>{true, false}));
    EXPECT_EQ(w->lockedControl(), nullptr);
    w->clearControls();
}

TEST(VxWorkspace, removingOrClearingTheLockedControlUnlocksIt)
{
    KWPtr<VxWorkspace> w(new VxWorkspace());
    KWPtr<FakeControl> a(new FakeControl()), b(new FakeControl());
    w->addControl(a);
    w->addControl(b);
    w->lockControl(a.get());
    // The local pointer keeps the control alive after removal, so its record of lock notices can
    // still be read.
    w->removeControl(a.get());
    EXPECT_EQ(a->locks, (std::vector<bool>{true, false}));
    EXPECT_EQ(w->lockedControl(), nullptr);
    w->lockControl(b.get());
    w->clearControls();
    EXPECT_EQ(b->locks, (std::vector<bool>{true, false}));
    EXPECT_EQ(w->lockedControl(), nullptr);
    EXPECT_TRUE(w->controls().isEmpty());
    EXPECT_FALSE(w->handleEvent(nullptr));
    a->workspace = nullptr;
    b->workspace = nullptr;
}

TEST(VxWorkspace, aLockedControlMayRemoveItselfWhileItHandlesAnEvent)
{
    KWPtr<VxWorkspace> w(new VxWorkspace());
    // A bare pointer, because once the block below ends the workspace's share is the one that
    // keeps the control alive. Removing it can then really destroy it, which a local KWPtr would
    // hide.
    FakeControl* raw = nullptr;
    {
        KWPtr<FakeControl> c(new FakeControl());
        raw = c.get();
        w->addControl(c);
    }
    // Captures the bare pointer: a KWPtr stored in the control's own onEvent would make the
    // control hold itself. The workspace is moved to a local first, so it stays reachable after
    // the control's share is cleared.
    raw->onEvent = [raw] {
        KWPtr<VxWorkspace> ws = raw->workspace; // break the cycle as an owner would
        raw->workspace = nullptr;
        ws->removeControl(raw);
    };
    w->lockControl(raw);
    EXPECT_TRUE(w->handleEvent(nullptr)); // the call's share keeps the control alive to its end
    // From here on raw may dangle, so the checks go through the workspace alone.
    EXPECT_TRUE(w->controls().isEmpty());
    EXPECT_EQ(w->lockedControl(), nullptr);
}

TEST(VxWorkspace, keepsEachViewControlAndDelegateOnce)
{
    KWPtr<VxWorkspace> w(new VxWorkspace());
    KWPtr<VxNSView> v = makeView(100, 100);
    // The unchecked cast holds because makeView installs a FakePlatformView.
    auto* platform = static_cast<FakePlatformView*>(v->view().get());
    w->addView(v);
    w->addView(v);
    EXPECT_EQ(w->views().count(), 1);
    KWPtr<FakeControl> c(new FakeControl());
    w->addControl(c);
    w->addControl(c);
    EXPECT_EQ(w->controls().count(), 1);
    EXPECT_EQ(c->workspace.get(), w.get());
    EXPECT_EQ(c->subjects, 0);
    // The count also spans both addView calls, so the single redraw comes from four calls in all.
    EXPECT_EQ(platform->redraws, 1); // the second add changed nothing
    Delegate d;
    w->addDelegate(&d);
    w->addDelegate(&d);
    // One change of subjects must reach the control, the delegate and the view once each, although
    // the view and delegate were added twice.
    w->setSubjects(VxWorkspace::SubjectList(2, 2));
    EXPECT_EQ(d.calls, 1);
    EXPECT_EQ(c->subjects, 2);
    EXPECT_EQ(w->subjects().count(), 2);
    EXPECT_EQ(platform->redraws, 2);
    w->drawControls(v.get());
    EXPECT_EQ(c->renders, 1);
    // Removing a control redraws; removing one that is not there, or
    // clearing an empty list, does not.
    w->removeControl(c.get());
    EXPECT_TRUE(w->controls().isEmpty());
    EXPECT_EQ(platform->redraws, 3);
    w->removeControl(c.get());
    w->clearControls();
    EXPECT_EQ(platform->redraws, 3);
    // Clearing a list that holds a control empties it and redraws once.
    w->addControl(c);
    EXPECT_EQ(platform->redraws, 4);
    w->clearControls();
    EXPECT_TRUE(w->controls().isEmpty());
    EXPECT_EQ(platform->redraws, 5);
    // The delegate is a local passed by address, so it is taken off before it goes out of scope.
    // The count staying at 1 after the next setSubjects shows that the removal worked.
    w->removeDelegate(&d);
    w->setSubjects(VxWorkspace::SubjectList());
    EXPECT_EQ(d.calls, 1);
    w->removeView(v.get());
    EXPECT_TRUE(w->views().isEmpty());
    EXPECT_THROW(w->addControl(KWPtr<VxControl>()), KWNullPointerException);
    w->clearControls();
    c->workspace = nullptr;
}

TEST(VxWorkspace, teardownByTheOwnerFreesEverything)
{
    // Views hold the workspace as a handler, the workspace its views and
    // controls, each control the workspace; the owner breaks the cycles.
    KWPtr<VxWorkspace> w(new VxWorkspace());
    KWPtr<VxNSView> v = makeView(100, 100);
    v->add(w);
    w->addView(v);
    KWPtr<FakeControl> c(new FakeControl());
    w->addControl(c);
    w->lockControl(c.get());
    w->clearControls();
    // View and workspace hold each other, and this call and the next undo one direction each.
    w->removeView(v.get());
    v->remove(w.get());
    c->workspace = nullptr; // a control dropped by its workspace lets go of it too
    // AddressSanitizer's leak check sees anything left over.
}
