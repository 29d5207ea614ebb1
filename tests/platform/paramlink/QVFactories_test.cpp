/*
 * Tests the one factory registry of the process: adding and finding factories by identifier, the
 * nearest common ancestor of objects, the numbers used while a file is read and the table written
 * when one is saved. The registry keeps plain pointers and owns nothing; the tests own their
 * factories, and a factory's destruction takes it out. That lets the tests use the same few
 * identifiers again without disturbing each other. Text that goes to the log is captured and
 * compared word for word.
 */
#include "ChannelTestSupport.h"

#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>

#include <kernwell/KWScope.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLWriteStream.h>

#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using channeltest::TestObject;

// The identifiers rise from A to E, so identifier order is letter order. The tests on listing and
// saving rely on that.
constexpr KWUUID kFactoryA{0x7E571A00u, 0, 0, 1};
constexpr KWUUID kFactoryB{0x7E571B00u, 0, 0, 2};
constexpr KWUUID kFactoryC{0x7E571C00u, 0, 0, 3};
constexpr KWUUID kFactoryD{0x7E571D00u, 0, 0, 4};
constexpr KWUUID kFactoryE{0x7E571E00u, 0, 0, 5};

QVFactories& factories()
{
    return QVFactories::getInstance();
}

TEST(QVFactories, isOnePerProcess)
{
    EXPECT_EQ(&QVFactories::getInstance(), &QVFactories::getInstance());
}

TEST(QVFactories, findsRegisteredFactoriesByIdentifier)
{
    QVFactory a(kFactoryA, KWUUID(), 0);
    // The second argument is the parent's identifier; an empty one, as for a, makes a root.
    QVFactory b(kFactoryB, kFactoryA, 0);
    EXPECT_TRUE(factories().addFactory(&a));
    EXPECT_TRUE(factories().addFactory(&b));

    EXPECT_EQ(factories().findFactory(kFactoryA), &a);
    EXPECT_EQ(factories().findFactory(kFactoryB), &b);
    EXPECT_EQ(factories().findFactory(kFactoryC), nullptr);
    EXPECT_EQ(factories().findFactory(KWUUID()), nullptr);
}

TEST(QVFactories, addingTheSameFactoryAgainDoesNothing)
{
    QVFactory a(kFactoryA, KWUUID(), 0);
    rt::LogCapture log;
    EXPECT_TRUE(factories().addFactory(&a));
    EXPECT_TRUE(factories().addFactory(&a));
    // Adding the same object again counts as success and logs nothing, unlike adding another
    // object with the same identifier.
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(factories().findFactory(kFactoryA), &a);
}

TEST(QVFactories, aSecondFactoryWithTheSameIdentifierIsIgnoredWithAWarning)
{
    QVFactory first(kFactoryA, KWUUID(), 0);
    ASSERT_TRUE(factories().addFactory(&first));
    {
        // Lives only inside this block, so that it is destroyed while the first is still
        // registered. Removal has to go by the object: going by identifier alone would take out
        // the first.
        QVFactory second(kFactoryA, kFactoryB, 0);
        rt::LogCapture log;
        EXPECT_FALSE(factories().addFactory(&second));
        ASSERT_EQ(log.messages().size(), 1u);
        EXPECT_EQ(log.messages()[0], "QVFactories: class identifier 7E571A00-0000-0000-0000-000000000001 is "
                                     "already registered; the second factory is ignored");
        EXPECT_EQ(factories().findFactory(kFactoryA), &first);
    }
    // The ignored factory's destruction leaves the first in place.
    EXPECT_EQ(factories().findFactory(kFactoryA), &first);
}

TEST(QVFactories, refusesAFactoryWithoutIdentifier)
{
    QVFactory none(KWUUID(), kFactoryA, 0);
    rt::LogCapture log;
    EXPECT_FALSE(factories().addFactory(&none));
    EXPECT_FALSE(factories().addFactory(nullptr));
    // Two refusals but one message: the null pointer is turned down silently.
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0], "QVFactories: a factory without class identifier is not registered");
    EXPECT_EQ(factories().findFactory(KWUUID()), nullptr);
}

TEST(QVFactories, aDestroyedFactoryLeavesTheRegistryAndTheFileNumbers)
{
    {
        QVFactory a(kFactoryA, KWUUID(), 0);
        factories().addFactory(&a);
        // The load number is a second way to reach the factory. If destruction cleared only the
        // identifier entry, looking up 7 would return a pointer to a dead object.
        factories().setFactoryLoadID(7, &a);
        ASSERT_EQ(factories().lookupFactory(7), &a);
    }
    EXPECT_EQ(factories().findFactory(kFactoryA), nullptr);
    EXPECT_EQ(factories().lookupFactory(7), nullptr);
}

TEST(QVFactories, listsFactoriesInIdentifierOrder)
{
    // Made and added in the order C, A, B, so that the sorted answer cannot come from the order of
    // adding.
    QVFactory c(kFactoryC, KWUUID(), 0);
    QVFactory a(kFactoryA, KWUUID(), 0);
    QVFactory b(kFactoryB, KWUUID(), 0);
    for (QVFactory* factory : {&c, &a, &b})
        factories().addFactory(factory);

    // The registry is shared by the whole process and may hold other factories, so the list is
    // narrowed to these three before it is compared.
    std::vector<QVFactory*> ours;
    for (QVFactory* factory : factories().getFactories()) {
        if (factory == &a || factory == &b || factory == &c)
            ours.push_back(factory);
    }
    EXPECT_EQ(ours, (std::vector<QVFactory*>{&a, &b, &c}));
}

TEST(QVFactories, findOrAddFactoryMakesOneFactoryForConcurrentCallers)
{
    constexpr int kThreads = 8;
    std::atomic<int> made{0};
    // Whichever thread makes the factory keeps it here, so it outlives the thread; destroyed
    // earlier, it would leave the registry before the checks. Each thread touches only its own
    // slot, which needs no lock.
    std::vector<std::unique_ptr<QVFactory>> owned(kThreads);
    std::vector<QVFactory*> answers(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // Looking up and making must be one step. If two threads could both find nothing and
            // then both make a factory, the count would exceed 1.
            answers[i] = factories().findOrAddFactory(kFactoryD, [&]() -> QVFactory* {
                ++made;
                owned[i] = std::make_unique<QVFactory>(kFactoryD, KWUUID(), 0);
                return owned[i].get();
            });
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(made.load(), 1);
    for (QVFactory* answer : answers)
        EXPECT_EQ(answer, factories().findFactory(kFactoryD));
    // Needed beside the loop: if every call had returned null, the comparisons above would still
    // hold.
    EXPECT_NE(factories().findFactory(kFactoryD), nullptr);
}

TEST(QVFactories, findOrAddFactoryKeepsARegisteredFactory)
{
    QVFactory a(kFactoryA, KWUUID(), 0);
    factories().addFactory(&a);
    bool called = false;
    // The maker would return null, so getting a back and the flag staying false both show that it
    // was not run.
    EXPECT_EQ(factories().findOrAddFactory(kFactoryA, [&]() -> QVFactory* {
        called = true;
        return nullptr;
    }), &a);
    EXPECT_FALSE(called);
    // A maker that makes nothing registers nothing.
    const auto makeNothing = []() -> QVFactory* { return nullptr; };
    EXPECT_EQ(factories().findOrAddFactory(kFactoryB, makeNothing), nullptr);
    EXPECT_EQ(factories().findFactory(kFactoryB), nullptr);
}

// Tree: A root; B and D children of A; C child of B; E another root.
class QVFactoriesCommon : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Factories name their parents by identifier, so the whole tree is registered before a
        // test climbs it.
        for (QVFactory* factory : {&a, &b, &c, &d, &e})
            factories().addFactory(factory);
    }

    // The factories are declared before the objects that point to them. Members are destroyed in
    // reverse order, so no object outlives its factory.
    QVFactory a{kFactoryA, KWUUID(), 0};
    QVFactory b{kFactoryB, kFactoryA, 0};
    QVFactory c{kFactoryC, kFactoryB, 0};
    QVFactory d{kFactoryD, kFactoryA, 0};
    QVFactory e{kFactoryE, KWUUID(), 0};
    TestObject objA{&a}, objB{&b}, objC{&c}, objC2{&c}, objD{&d}, objE{&e};
    TestObject noFactory{nullptr};
};

TEST_F(QVFactoriesCommon, findCommonFactoryAnswersTheMostDerivedSharedKind)
{
    struct Case {
        const char* label;
        std::vector<QVFactoryBase*> objects;
        QVFactory* expected;
    };
    // An object's own kind counts as shared: C and B give B, in either order. C climbs through B
    // to A and D goes straight to A, so those two meet at A. One entry without a factory is enough
    // to make the answer null, whatever the others are.
    const Case cases[] = {
        {"one object", {&objC}, &c},
        {"same kind", {&objC, &objC2}, &c},
        {"child and parent", {&objC, &objB}, &b},
        {"parent and child", {&objB, &objC}, &b},
        {"cousins", {&objC, &objD}, &a},
        {"root and leaf", {&objA, &objC, &objD}, &a},
        {"two trees", {&objC, &objE}, nullptr},
        {"empty", {}, nullptr},
        {"null entry", {&objC, nullptr}, nullptr},
        {"object without factory", {&objC, &noFactory}, nullptr},
    };
    for (const Case& test : cases)
        EXPECT_EQ(factories().findCommonFactory(test.objects), test.expected) << test.label;
}

TEST(QVFactories, loadIDsNumberFactoriesWhileAFileIsRead)
{
    QVFactory a(kFactoryA, KWUUID(), 0);
    QVFactory b(kFactoryB, KWUUID(), 0);
    // Neither factory was added to the registry; load numbers work without that.
    factories().setFactoryLoadID(1, &a);
    factories().setFactoryLoadID(2, &b);
    factories().setFactoryLoadID(0, &a); // 0 is "no number"

    EXPECT_EQ(factories().lookupFactory(1), &a);
    EXPECT_EQ(factories().lookupFactory(2), &b);
    EXPECT_EQ(factories().lookupFactory(3), nullptr);
    EXPECT_EQ(factories().lookupFactory(0), nullptr);

    // A number names one factory at a time, the last one set. Here b answers to 1 as well as to 2,
    // and setting null then frees 1 again.
    factories().setFactoryLoadID(1, &b); // renumbered
    EXPECT_EQ(factories().lookupFactory(1), &b);
    factories().setFactoryLoadID(1, nullptr);
    EXPECT_EQ(factories().lookupFactory(1), nullptr);

    factories().clearFactoryLoadIDs();
    EXPECT_EQ(factories().lookupFactory(2), nullptr);
}

const KWScope kTestDocumentScope[] = {
    {"factory", 92, 0},
    {"id", 92, 111},
    {"uuid", 92, 117},
    {nullptr, 0, 0},
};

std::string savedTable()
{
    std::ostringstream out;
    // The 5 and 10 come back as version="5.10" in the expected text.
    KWXMLWriteStream stream(out, 5, 10);
    stream.pushScope(kTestDocumentScope);
    factories().saveFactories(stream);
    stream.popScope();
    // The text is read after the close, when the document is complete with its end tag.
    stream.close();
    return out.str();
}

TEST(QVFactories, saveFactoriesWritesTheMarkedFactoriesNumberedInIdentifierOrder)
{
    QVFactory c(kFactoryC, kFactoryA, 0);
    QVFactory a(kFactoryA, KWUUID(), 0);
    QVFactory b(kFactoryB, kFactoryA, 0);
    for (QVFactory* factory : {&c, &a, &b})
        factories().addFactory(factory);
    // Starts with no factory marked, so that only the two marked next appear in the table.
    factories().clearNeedsSaving();
    c.setNeedsSaving(true);
    a.setNeedsSaving(true);
    // b is not marked, so saving must set this 9 back to 0; otherwise b would seem to have a place
    // in a table that leaves it out.
    b.setFileRefID(9); // stale number of an earlier file

    EXPECT_EQ(savedTable(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<qvml version=\"5.10\">\n"
                            "\t<factory id=\"1\" uuid=\"7E571A00-0000-0000-0000-000000000001\"/>\n"
                            "\t<factory id=\"2\" uuid=\"7E571C00-0000-0000-0000-000000000003\"/>\n"
                            "</qvml>\n");
    // Saving hands out the numbers as it writes. They count only marked factories, from 1, so C
    // gets 2 although B comes between them in identifier order.
    EXPECT_EQ(a.fileRefID(), 1u);
    EXPECT_EQ(c.fileRefID(), 2u);
    EXPECT_EQ(b.fileRefID(), 0u);

    factories().clearNeedsSaving();
    EXPECT_FALSE(a.needsSaving());
    EXPECT_FALSE(c.needsSaving());
    EXPECT_EQ(savedTable(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<qvml version=\"5.10\">\n"
                            "</qvml>\n");
    // A save with nothing marked still resets the number that a had from the save before.
    EXPECT_EQ(a.fileRefID(), 0u);
}

} // namespace
