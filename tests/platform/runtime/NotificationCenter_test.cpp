/*
 * Checks how a notification center picks, orders and calls its observers, and how it behaves when
 * they are changed during delivery or from several threads. The tests build a center of their own,
 * register callbacks that write to local variables, post, and then compare what was written, so a
 * result can be read as soon as post returns. Only the default center test touches the instance
 * shared by the process.
 */
#include <runtime/NotificationCenter.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace rt;

namespace {

// Collects labels in the order the callbacks run. The callbacks from record keep a pointer to this
// object, so it must stay in place for as long as a center may call them.
struct Called {
    std::vector<std::string> labels;
    NotificationCenter::Callback record(const std::string& label)
    {
        return [this, label](const Notification&) { labels.push_back(label); };
    }
};

TEST(NotificationCenter, FiltersByNameAndObject)
{
    int document = 0;
    int other = 0;
    struct Case {
        const char* name;
        void* object;
        std::vector<std::string> expected;
    };
    // An empty name or a null object in a registration matches everything. Posting "TXUndo::Undo"
    // with &other therefore reaches "any" and "undo" but not the two observers tied to `document`.
    // Expected labels stand in order of registration, and "TXUndo::Undo2" shows that names are
    // compared whole, not by prefix.
    const Case cases[] = {
        {"TXUndo::Undo", &document, {"any", "undo", "undo-of-document", "document"}},
        {"TXUndo::Undo", &other, {"any", "undo"}},
        {"TXUndo::Undo", nullptr, {"any", "undo"}},
        {"QVMaterialAddRemoveNotification", &document, {"any", "document"}},
        {"QVMaterialAddRemoveNotification", nullptr, {"any"}},
        {"TXUndo::Undo2", &other, {"any"}},
    };
    for (const Case& c : cases) {
        NotificationCenter center;
        Called called;
        center.addObserver("", nullptr, called.record("any"));
        center.addObserver("TXUndo::Undo", nullptr, called.record("undo"));
        center.addObserver("TXUndo::Undo", &document, called.record("undo-of-document"));
        center.addObserver("", &document, called.record("document"));
        center.post(c.name, c.object);
        EXPECT_EQ(called.labels, c.expected) << c.name;
    }
}

TEST(NotificationCenter, DeliversNameObjectAndUserInfo)
{
    NotificationCenter center;
    int view = 0;
    // Filled by copying inside the callback, so that the fields can be compared after the delivery
    // is over.
    Notification received;
    center.addObserver("QVTimelineViewFlagsChangedNotification", nullptr,
                       [&](const Notification& n) { received = n; });
    center.post("QVTimelineViewFlagsChangedNotification", &view, {{"eventKey", "12"}});
    EXPECT_EQ(received.name, "QVTimelineViewFlagsChangedNotification");
    EXPECT_EQ(received.object, &view);
    EXPECT_EQ(received.userInfo, (NotificationUserInfo{{"eventKey", "12"}}));
}

TEST(NotificationCenter, ObserversChangedDuringDeliveryAffectOnlyWhatFollows)
{
    NotificationCenter center;
    Called called;
    // Declared ahead of the callback, which captures them by reference; both hold their real
    // tokens by the time of the first post.
    NotificationCenter::ObserverToken self = 0, later = 0;
    self = center.addObserver("n", nullptr, [&](const Notification&) {
        called.labels.push_back("self");
        center.removeObserver(self);
        center.removeObserver(later);
        center.addObserver("n", nullptr, called.record("added"));
    });
    later = center.addObserver("n", nullptr, called.record("later"));
    // Removal works at once, so "later" is skipped in the delivery already running, whereas the
    // observer added meanwhile has to wait for the next post. By then it is the only one left,
    // which adds just "added" to the labels.
    center.post("n");
    EXPECT_EQ(called.labels, std::vector<std::string>{"self"});
    center.post("n");
    EXPECT_EQ(called.labels, (std::vector<std::string>{"self", "added"}));
}

TEST(NotificationCenter, RemovingUnknownTokensDoesNothing)
{
    NotificationCenter center;
    Called called;
    const auto token = center.addObserver("n", nullptr, called.record("a"));
    // A real token is not 0, so 0 can stand for "no registration" and be passed to removeObserver
    // without effect.
    EXPECT_NE(token, 0u);
    center.removeObserver(0);
    center.removeObserver(token + 100);
    center.removeObserver(token);
    center.removeObserver(token);
    center.post("n");
    EXPECT_TRUE(called.labels.empty());
}

TEST(NotificationCenter, RejectsAnEmptyCallback)
{
    NotificationCenter center;
    try {
        center.addObserver("n", nullptr, {});
        // Reached only if addObserver accepted the callback; without it the test would pass when
        // nothing is thrown.
        ADD_FAILURE() << "no exception";
    } catch (const KWIllegalArgumentException& e) {
        EXPECT_EQ(e.message().toUTF8(), "NotificationCenter::addObserver: no callback given");
    }
}

TEST(NotificationCenter, DefaultCenterIsOneForTheProcess)
{
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

TEST(NotificationCenter, ThreadsRegisterPostAndRemoveConcurrently)
{
    NotificationCenter center;
    constexpr int kThreads = 4;
    constexpr int kPosts = 200;
    // Every thread counts in its own element and the vector is not resized, so the counters need
    // no lock. The shared thing under test is the center.
    std::vector<int> counts(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string name = "thread" + std::to_string(t);
            const auto token = center.addObserver(name, nullptr, [&counts, t](const Notification&) { ++counts[t]; });
            for (int i = 0; i < kPosts; ++i)
                center.post(name);
            center.removeObserver(token);
            // Posted after the removal and must not count: the expected total is 200 per thread,
            // not 201.
            center.post(name);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counts, std::vector<int>(kThreads, kPosts));
}

} // namespace
