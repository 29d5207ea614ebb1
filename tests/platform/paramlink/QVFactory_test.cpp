/*
 * Checks how factories answer questions about kind, parent, hiding, icons and creation, and then
 * the table of fixed identifiers. A factory carries its own identifier, its parent's and a flag
 * word; parents are looked up by identifier in the shared QVFactories registry, so a test that
 * needs a climb registers its factories first. Where a library kind has no registered factory, the
 * table in QVFactoryIDs supplies the parent instead. The last tests therefore hold that table to
 * being a tree with unique identifiers and names.
 */
#include "ChannelTestSupport.h"

#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>
#include <paramlink/QVFactoryIDs.h>

#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLWriteStream.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

using channeltest::TestObject;

// Identifiers of the test's own factories; none is a library kind.
constexpr KWUUID kA{0x7E570A00u, 0, 0, 1};
constexpr KWUUID kB{0x7E570B00u, 0, 0, 2};
constexpr KWUUID kC{0x7E570C00u, 0, 0, 3};
constexpr KWUUID kUnrelated{0x7E570D00u, 0, 0, 4};

// Answers distinct values from the internal getters, so that a public
// getter reading the wrong one shows.
class IconFactory : public QVFactory {
public:
    using QVFactory::QVFactory;
    KWString description() const override { return "Icon"; }
    KWString getIconNameInternal() const override { return "icon"; }
    KWString getIconNameBWInternal() const override { return "icon-bw"; }
    std::uint32_t getIconIDInternal() const override { return 42; }
    KWString getLibraryIconNameInternal() const override { return "library-icon"; }
};

// A registered chain C → B → A (A is the root) and an unrelated root.
class QVFactoryTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test judges a chain that is only
        // partly registered.
        for (QVFactory* factory : {&a, &b, &c, &unrelated})
            ASSERT_TRUE(QVFactories::getInstance().addFactory(factory));
    }

    QVFactory a{kA, KWUUID(), 0};
    QVFactory b{kB, kA, 0};
    QVFactory c{kC, kB, QVFactory::kHidden};
    QVFactory unrelated{kUnrelated, KWUUID(), 0};
};

// Matching climbs towards the root: c asked for kA passes kC and kB and then matches, while a
// asked for kC has no parent to climb to.
TEST_F(QVFactoryTree, isKindOfClassFollowsParents)
{
    struct Case {
        const QVFactory* factory;
        KWUUID classID;
        bool expected;
    };
    const Case cases[] = {
        {&c, kC, true},          // its own class
        {&c, kB, true},          // parent
        {&c, kA, true},          // grandparent
        {&a, kC, false},         // never downwards
        {&b, kC, false},
        {&c, kUnrelated, false}, // another tree
        {&unrelated, kA, false},
        {&c, KWUUID(), false},   // "no identifier" is nobody's class
        {&a, KWUUID(), false},   // not even a root's, whose parent is all zero
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.factory->isKindOfClass(test.classID), test.expected)
            << test.factory->getClassID().getUTF8String() << " kind of " << test.classID.getUTF8String();
    }
}

TEST_F(QVFactoryTree, getSuperFactoryIsTheRegisteredParent)
{
    // Pointers are compared, so the answer must be the registered object itself, one step up: c
    // gives b and not the root.
    EXPECT_EQ(c.getSuperFactory(), &b);
    EXPECT_EQ(b.getSuperFactory(), &a);
    EXPECT_EQ(a.getSuperFactory(), nullptr);
}

TEST_F(QVFactoryTree, hiddenIsBitZeroOfTheFlags)
{
    EXPECT_TRUE(c.isHidden());
    EXPECT_FALSE(b.isHidden());
    // Every bit but bit zero is set, so testing the flag word for non-zero would wrongly call this
    // factory hidden.
    QVFactory other(KWUUID(0x7E570E00u, 0, 0, 5), kA, 0xFFFFFFFEu);
    EXPECT_FALSE(other.isHidden());
}

TEST(QVFactory, parentsThatAreNotRegisteredStillMatchButEndTheWalk)
{
    QVFactory a(kA, KWUUID(), 0);
    QVFactory c(kC, kB, 0); // B is not registered
    QVFactories::getInstance().addFactory(&a);
    QVFactories::getInstance().addFactory(&c);

    // c carries kB as its parent's identifier, so this match needs no factory for B. Going on to
    // kA would need B's factory to tell B's parent, so the climb stops short although a is
    // registered.
    EXPECT_TRUE(c.isKindOfClass(kB));
    EXPECT_FALSE(c.isKindOfClass(kA));
    EXPECT_EQ(c.getSuperFactory(), nullptr);
}

TEST(QVFactory, aCycleOfParentsEndsTheWalk)
{
    // A broken table: A → B → A. The walk must answer, not loop.
    QVFactory a(kA, kB, 0);
    QVFactory b(kB, kA, 0);
    QVFactories::getInstance().addFactory(&a);
    QVFactories::getInstance().addFactory(&b);

    // An identifier outside the cycle is the case that could run forever: the climb meets kA, kB
    // and then kA again without a match. The next check matches at the first step up.
    EXPECT_FALSE(a.isKindOfClass(kUnrelated));
    EXPECT_TRUE(a.isKindOfClass(kB));
}

TEST(QVFactory, aFactoryIsItsOwnParent)
{
    QVFactory a(kA, kA, 0);
    QVFactories::getInstance().addFactory(&a);
    EXPECT_FALSE(a.isKindOfClass(kUnrelated));
    // The parent is answered as recorded, even when a factory names itself, so a caller climbing
    // by getSuperFactory until null would not stop here.
    EXPECT_EQ(a.getSuperFactory(), &a);
}

TEST(QVFactory, libraryKindsNobodyRegisteredCompleteTheWalk)
{
    // A core folder kind: parent is the channel folder, whose own parents
    // (the folder parent kind, the channel base) have no factory here.
    QVFactory folderKind(kA, QVFactoryIDs::kChannelFolder, QVFactory::kHidden);
    QVFactories::getInstance().addFactory(&folderKind);

    // The factory's own parent identifier leads to kChannelFolder; from there the fixed table
    // leads on to the folder parent and the base.
    EXPECT_TRUE(folderKind.isKindOfClass(QVFactoryIDs::kChannelFolderParent));
    EXPECT_TRUE(folderKind.isKindOfClass(QVFactoryIDs::kChannelBase));
    // A kind off that chain must still be refused, or the table step would match too much.
    EXPECT_FALSE(folderKind.isKindOfClass(QVFactoryIDs::kChannel));
}

TEST(QVFactory, iconGettersAnswerFromTheInternalOnes)
{
    IconFactory factory(kA, KWUUID(), 0);
    EXPECT_EQ(factory.getIconName(), KWString("icon"));
    EXPECT_EQ(factory.getIconNameBW(), KWString("icon-bw"));
    EXPECT_EQ(factory.getIconID(), 42u);
    EXPECT_EQ(factory.getLibraryIconName(), KWString("library-icon"));
}

TEST(QVFactory, theBaseCreatesNothing)
{
    QVFactory factory(kA, KWUUID(), 0);
    // A real object is passed below, so the null results come from the base factory and not from a
    // missing source.
    TestObject object(&factory);
    EXPECT_EQ(factory.create("name", 0), nullptr);
    EXPECT_EQ(factory.createCopy(&object, 0), nullptr);
    EXPECT_EQ(factory.createInstance(&object), nullptr);
}

TEST(QVFactoryBase, forwardsToItsFactory)
{
    IconFactory factory(kA, KWUUID(), 0);
    TestObject object(&factory);
    EXPECT_EQ(object.getIconName(), KWString("icon"));
    EXPECT_EQ(object.getIconNameBW(), KWString("icon-bw"));
    EXPECT_EQ(object.getIconID(), 42u);
    EXPECT_EQ(object.getLibraryIconName(), KWString("library-icon"));
    EXPECT_EQ(object.description(), KWString("Icon"));
    // Not forwarded: the number belongs to the object, and is 0 here although the factory's icon
    // ID is 42.
    EXPECT_EQ(object.getInstanceID(), 0u);
}

TEST(QVFactoryBase, isWrittenUnderItsOwnFactory)
{
    IconFactory factory(kA, KWUUID(), 0);
    TestObject object(&factory);
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 10);
    // The boolean must make no difference here: both calls answer the factory the object was built
    // with.
    EXPECT_EQ(object.getFactoryForSerialization(stream, true), &factory);
    EXPECT_EQ(object.getFactoryForSerialization(stream, false), &factory);
}

TEST(QVFactoryBase, withoutFactoryAnswersEmpty)
{
    // A null factory is a permitted state, so a getter has to allow for it before forwarding.
    TestObject object(nullptr);
    EXPECT_EQ(object.description(), KWString());
    EXPECT_EQ(object.getIconName(), KWString());
}

// The identifiers are file format: a change here breaks every saved project.
TEST(QVFactoryIDs, identifiersKeepTheirText)
{
    struct Case {
        KWUUID id;
        const char* text;
    };
    // An identifier is held to its text only by a row here; kChannelUint16, used further down, has
    // none.
    const Case cases[] = {
        {QVFactoryIDs::kChannelBase, "F112CFDE-0D76-11D7-83C8-000393670732"},
        {QVFactoryIDs::kChannelEnum, "558F10B4-A1C0-11D7-9989-00039389B702"},
        {QVFactoryIDs::kChannelObjectRootBase, "F9D8D555-F368-43E8-8960-02C38CEFF6DF"},
        {QVFactoryIDs::kChannelFolder, "E7BF3809-2290-11D7-98E5-00039389B702"},
        {QVFactoryIDs::kChannelFolderParent, "4B723EA5-2443-11D7-9C75-00039366FB58"},
        {QVFactoryIDs::kChannelEnumInterpMode, "5170DE44-5556-43F4-ABBB-0CEFFE5A34E5"},
        {QVFactoryIDs::kChannelFontBase, "9026A736-2718-11D7-AEB7-00039366FB58"},
        {QVFactoryIDs::kChannelCurve, "724E1DD9-DF92-476E-B39A-5BDAFAA94DA0"},
        {QVFactoryIDs::kChannelVaryingFolder, "46C844A8-13D3-11D8-A438-000A95AF9F7E"},
        {QVFactoryIDs::kChannelDouble, "FDC1944B-2291-11D7-B1C3-00039389B702"},
        {QVFactoryIDs::kChannelPercent, "0DB037A6-2291-11D7-A541-00039389B702"},
        {QVFactoryIDs::kChannel2D, "D4BEC6CA-28EF-11D7-9E3B-00039389B702"},
        {QVFactoryIDs::kChannel3D, "5FDD789A-8EB4-4217-AB8A-8774AE4F08E9"},
        {QVFactoryIDs::kChannelScale, "B5736F35-28F1-11D7-BD19-00039389B702"},
        {QVFactoryIDs::kChannelScale3D, "11615B89-CBC0-483F-B92E-95EB0C80E59C"},
        {QVFactoryIDs::kChannelPositionPercent, "B81B85D0-8C68-11D7-928A-0003936F6F92"},
        {QVFactoryIDs::kChannel, "504C4E4B-0001-0000-0000-000000000001"},
        {QVFactoryIDs::kChannelColor, "504C4E4B-0001-0000-0000-000000000012"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.id.getUTF8String(), test.text);
}

TEST(QVFactoryIDs, tableIsATreeUnderTheChannelBase)
{
    std::set<KWUUID> ids;
    std::set<std::string_view> names;
    for (const QVFactoryIDs::Entry& entry : QVFactoryIDs::kTable) {
        EXPECT_FALSE(entry.classID.isNull()) << entry.name;
        EXPECT_TRUE(ids.insert(entry.classID).second) << "duplicate identifier of " << entry.name;
        EXPECT_TRUE(names.insert(entry.name).second) << "duplicate name " << entry.name;
    }
    for (const QVFactoryIDs::Entry& entry : QVFactoryIDs::kTable) {
        // The base alone may lack a parent. In another entry a null parent would fail the lookup
        // below, since findEntry answers null for it.
        if (entry.classID == QVFactoryIDs::kChannelBase) {
            EXPECT_TRUE(entry.parentID.isNull());
            continue;
        }
        // Every chain reaches the channel base within the table, without
        // meeting an identifier twice.
        std::set<KWUUID> seen{entry.classID};
        KWUUID current = entry.parentID;
        // An entry directly under the base skips this loop. kChannelColor starts at
        // kChannelColorNoAlpha, looks that entry up and moves to its parent, until the base is
        // met.
        while (current != QVFactoryIDs::kChannelBase) {
            const QVFactoryIDs::Entry* parent = QVFactoryIDs::findEntry(current);
            // Fatal, because parent is dereferenced at the end of the loop body.
            ASSERT_NE(parent, nullptr) << entry.name << ": parent " << current.getUTF8String() << " unknown";
            // Fatal as well: after a mere EXPECT a cycle would keep the loop running forever. The
            // set starts with the entry itself, so a chain leading back to it counts too.
            ASSERT_TRUE(seen.insert(current).second) << entry.name << ": cycle";
            current = parent->parentID;
        }
    }
}

TEST(QVFactoryIDs, findEntryByIdentifierAndName)
{
    const QVFactoryIDs::Entry* byID = QVFactoryIDs::findEntry(QVFactoryIDs::kChannelColor);
    ASSERT_NE(byID, nullptr);
    EXPECT_EQ(byID->name, "QVChannelColor");
    EXPECT_EQ(byID->parentID, QVFactoryIDs::kChannelColorNoAlpha);

    const QVFactoryIDs::Entry* byName = QVFactoryIDs::findEntry("QVChannelUint16");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->classID, QVFactoryIDs::kChannelUint16);

    // The lookup covers the fixed table and not the registry, so an identifier made up for these
    // tests is unknown to it.
    EXPECT_EQ(QVFactoryIDs::findEntry(kUnrelated), nullptr);
    EXPECT_EQ(QVFactoryIDs::findEntry(KWUUID()), nullptr);
    EXPECT_EQ(QVFactoryIDs::findEntry("QVNoSuchChannel"), nullptr);
}

} // namespace
