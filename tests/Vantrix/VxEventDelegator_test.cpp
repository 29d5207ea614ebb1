/*
 * Checks how a delegator passes an event along its handlers in the order they were added, stopping
 * at the first one that takes it. Removal leaves an empty entry behind, and a later dispatch drops
 * the empty entries it walks over. Each test compares two records: the shared log of handler ids,
 * which shows who was called, and the raw entry list, which shows what the dispatch left in place.
 */
#include <Vantrix/VxEventDelegator.h>

#include <kernwell/KWPtr.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vxeventdelegator_test {

/// Records its calls into a shared log and answers `takes`.
class Handler : public VxEventHandler {
public:
    // The log is borrowed and must outlive the handler.
    Handler(std::vector<int>* log, int id, bool takes) : _log(log), _id(id), _takes(takes) {}
    bool handleEvent(VxEvent*) override
    {
        _log->push_back(_id);
        // Calling an empty std::function throws, so handlers without a callback skip it.
        if (onCall)
            onCall();
        return _takes;
    }
    std::function<void()> onCall;

private:
    std::vector<int>* _log;
    int _id;
    bool _takes;
};

// Empty entries come out as null, which lets a test see gaps as well as order.
std::vector<VxEventHandler*> entries(const VxEventDelegator& d)
{
    std::vector<VxEventHandler*> out;
    for (const auto& h : d.handlers())
        out.push_back(h.get());
    return out;
}

} // namespace vxeventdelegator_test
using namespace vxeventdelegator_test;

TEST(VxEventDelegator, anEmptyFirstEntryIsDroppedAndLaterHandlersKept)
{
    std::vector<int> log;
    KWPtr<Handler> a(new Handler(&log, 1, false)), b(new Handler(&log, 2, true)), c(new Handler(&log, 3, true));
    KWPtr<VxEventDelegator> d(new VxEventDelegator());
    d->add(a);
    d->add(b);
    d->add(c);
    d->remove(a.get());
    EXPECT_EQ(entries(*d), (std::vector<VxEventHandler*>{nullptr, b.get(), c.get()})); // never shrinks
    EXPECT_TRUE(d->handleEvent(nullptr));
    EXPECT_EQ(log, (std::vector<int>{2})); // the third is not called
    EXPECT_EQ(entries(*d), (std::vector<VxEventHandler*>{b.get(), c.get()}));
}

// Handler 1 takes the event at once, so the walk ends before the gap at the back and that gap
// stays.
TEST(VxEventDelegator, compactionStartsOnlyBeforeTheEventIsTaken)
{
    std::vector<int> log;
    KWPtr<Handler> a(new Handler(&log, 1, true)), b(new Handler(&log, 2, false)), c(new Handler(&log, 3, false));
    KWPtr<VxEventDelegator> d(new VxEventDelegator());
    d->add(a);
    d->add(b);
    d->add(c);
    d->remove(c.get());
    EXPECT_TRUE(d->handleEvent(nullptr));
    EXPECT_EQ(log, (std::vector<int>{1}));
    EXPECT_EQ(entries(*d), (std::vector<VxEventHandler*>{a.get(), b.get(), nullptr}));
    // Nobody takes it: all are asked, the empty entry is dropped.
    log.clear();
    d->remove(a.get());
    EXPECT_FALSE(d->handleEvent(nullptr));
    EXPECT_EQ(log, (std::vector<int>{2}));
    EXPECT_EQ(entries(*d), (std::vector<VxEventHandler*>{b.get()}));
}

TEST(VxEventDelegator, aHandlerMayRemoveItselfAndAddOthersMidDispatch)
{
    std::vector<int> log;
    KWPtr<VxEventDelegator> d(new VxEventDelegator());
    KWPtr<Handler> late(new Handler(&log, 9, false));
    {
        // The inner scope gives up the test's own share, leaving the delegator's as the lasting
        // one when the handler removes itself.
        KWPtr<Handler> self(new Handler(&log, 1, false));
        Handler* raw = self.get();
        VxEventDelegator* del = d.get();
        // Capturing a counted pointer to itself would make the handler keep itself alive, hence
        // the raw one.
        raw->onCall = [raw, del, late] {
            del->remove(raw); // the delegator's hold goes; the call's share keeps it alive
            del->add(late);
        };
        d->add(self);
    }
    KWPtr<Handler> second(new Handler(&log, 2, false));
    d->add(second);
    EXPECT_FALSE(d->handleEvent(nullptr));
    EXPECT_EQ(log, (std::vector<int>{1, 2})); // the handler added meanwhile waits for the next event
    // The gap opened after the walk had reached that entry, so it remains until the next event.
    EXPECT_EQ(entries(*d), (std::vector<VxEventHandler*>{nullptr, second.get(), late.get()}));
    log.clear();
    EXPECT_FALSE(d->handleEvent(nullptr));
    EXPECT_EQ(log, (std::vector<int>{2, 9}));
    EXPECT_EQ(entries(*d), (std::vector<VxEventHandler*>{second.get(), late.get()})); // appended entries survive
}

TEST(VxEventDelegator, anEmptyListTakesNothing)
{
    VxEventDelegator d;
    EXPECT_FALSE(d.handleEvent(nullptr));
    // Adding a null handler leaves the list empty.
    d.add(KWPtr<VxEventHandler>());
    EXPECT_TRUE(d.handlers().isEmpty());
}
