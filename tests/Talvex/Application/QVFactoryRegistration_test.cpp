/*
 * Checks that three descriptions of the built-in factories agree: a golden text table, the rows
 * held in the code and the factories found in an application's registry. The comparisons turn a
 * row or a factory back into a line of the golden format, so whole lines are compared as text. One
 * application without a user interface is set up for the suite and its registry is shared by the
 * tests, so a test must leave the registry as it found it. Further tests cover repeated
 * registration, the parent chain and the description strings.
 */
#include <Talvex/Application/QVFactoryRegistration.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <kernwell/KWException.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const kGoldenTable = PLEXA_TEST_DATA_DIR "/Talvex/factory-table.txt";

// The lines of the golden table, "order|factoryName|kind|classID|parentID|hidden|appliesTo".
std::vector<std::string> goldenLines()
{
    // A file that cannot be opened yields no lines rather than an error; the size checks in the
    // tests then fail, and the one in the registry test prints the path.
    std::ifstream file(kGoldenTable);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// Reads index + 1 fields and keeps the last, so field("7|Name|Kind", 1) is "Name". On a line with
// too few fields the last one read stays in value and is returned.
std::string field(const std::string& line, int index)
{
    std::istringstream fields(line);
    std::string value;
    for (int i = 0; i <= index; ++i)
        std::getline(fields, value, '|');
    return value;
}

bool isBehaviourKind(const std::string& kind)
{
    return kind == "QVBehaviorFactory" || kind == "QVChannelBehaviorFactory";
}

std::string appliesToText(const QVFactory& factory)
{
    // Factories that are not behaviours leave the last column empty, as codeLine() does by kind.
    const auto* behaviours = dynamic_cast<const QVBehaviorFactory*>(&factory);
    return behaviours ? behaviours->getAppliesTo().getUTF8String() : std::string();
}

// The golden line that a registered factory gives, named as its row names it.
std::string registeredLine(int order, const std::string& factoryName, const QVFactory& factory)
{
    // The order and name are handed in from the golden row, so a mismatch can only lie in the
    // kind, the identifiers, the flags or the last column.
    return std::to_string(order) + "|" + factoryName + "|" + QVFactoryKindName(factory) + "|" +
           factory.getClassID().getUTF8String() + "|" + factory.getParentID().getUTF8String() + "|" +
           std::to_string(factory.getFlags()) + "|" + appliesToText(factory);
}

// The first golden row that the registry does not hold as written, or empty.
std::string firstDifferenceFromRegistry(const QVFactories& registry, const std::vector<std::string>& golden)
{
    // The golden rows drive the loop, so a factory registered beyond them is not reported here.
    for (const std::string& expected : golden) {
        const std::string order = field(expected, 0);
        const std::string name = field(expected, 1);
        const std::optional<KWUUID> classID = KWUUID::fromString(std::string_view(field(expected, 3)));
        if (!classID)
            return "row " + order + " (" + name + "): unreadable identifier in the golden table";
        const QVFactory* factory = registry.findFactory(*classID);
        if (!factory)
            return "row " + order + " (" + name + "): not registered";
        const std::string actual = registeredLine(std::stoi(order), name, *factory);
        if (actual != expected)
            return "row " + order + " (" + name + "):\n  registry: " + actual + "\n  golden:   " + expected;
    }
    return {};
}

std::string codeLine(const QVFactoryRow& row)
{
    return std::to_string(row.order) + "|" + row.factoryName + "|" + row.kind + "|" +
           row.classID.getUTF8String() + "|" + row.parentID.getUTF8String() + "|" + std::to_string(row.hidden) +
           "|" + (isBehaviourKind(row.kind) ? row.appliesTo.getUTF8String() : std::string());
}

class QVFactoryRegistrationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        _application = std::make_unique<QVApplication>(nullptr);
        _application->noUI = true;
        // Set before initialize(), so code that it runs finds this application through the global.
        theApp = _application.get();
        _application->initialize();
    }

    static void TearDownTestSuite()
    {
        // Cleared before the application goes, so code run by its destructor does not reach a
        // half-destroyed object through the global.
        theApp = nullptr;
        _application.reset();
    }

    static QVFactories& registry() { return *_application->factories; }
    static const QVFactory& factoryAt(int order)
    {
        // Orders count from 1 while the rows are indexed from 0: factoryAt(3) reads index 2. The
        // order must lie between 1 and the number of rows.
        const QVFactory* factory = registry().findFactory(QVBuiltInFactoryRows()[order - 1].classID);
        // A reference cannot be null, so a factory that is absent ends the test with an exception
        // carrying its name.
        if (!factory)
            throw KWNotFoundException(QVBuiltInFactoryRows()[order - 1].factoryName);
        return *factory;
    }

    static std::unique_ptr<QVApplication> _application;
};

std::unique_ptr<QVApplication> QVFactoryRegistrationTest::_application;

TEST_F(QVFactoryRegistrationTest, RegistryHoldsEveryRowOfTheGoldenTable)
{
    const std::vector<std::string> golden = goldenLines();
    ASSERT_EQ(golden.size(), static_cast<std::size_t>(kQVBuiltInFactoryCount)) << kGoldenTable;

    EXPECT_EQ(firstDifferenceFromRegistry(registry(), golden), "");
}

TEST_F(QVFactoryRegistrationTest, CodeTableFollowsTheGoldenTable)
{
    const std::vector<std::string> golden = goldenLines();
    const auto rows = QVBuiltInFactoryRows();
    // Equal sizes keep golden[i] in range in the loop below.
    ASSERT_EQ(rows.size(), golden.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(codeLine(rows[i]), golden[i]) << "first difference at row " << i + 1;
    }
}

TEST_F(QVFactoryRegistrationTest, RegisteringAgainKeepsEverySingleton)
{
    // Registering twice must neither replace a factory nor add one: the pointers taken before are
    // compared one by one, and the total is compared too.
    std::vector<const QVFactory*> before;
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        before.push_back(registry().findFactory(row.classID));
    const std::size_t count = registry().getFactories().size();

    registerBuiltInFactories(registry());

    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(registry().findFactory(QVBuiltInFactoryRows()[i].classID), before[i]) << i + 1;
    EXPECT_EQ(registry().getFactories().size(), count);
}

TEST_F(QVFactoryRegistrationTest, ParentIdentifiersFormTheClassTree)
{
    // Rows: 1 scene node, 2 transform node, 3 element, 8 layer, 11 group,
    // 22 write-on, 25 channel behaviour, 30 audio behaviour, 90 diffuse layer.
    const KWUUID channelFolder{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};
    const KWUUID channelBase{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u};
    const KWUUID behaviourBase{0x6BA535FEu, 0xF69C11D6u, 0x96F70003u, 0x93670732u};
    struct Case {
        int factory;
        KWUUID ancestor;
        bool expected;
    };
    // Some pairs run in both directions: row 3 is a kind of row 1, but row 1 is not a kind of row
    // 3, so a check of mere kinship would fail.
    const Case cases[] = {
        {8, factoryAt(3).getClassID(), true},   // layer → group → element
        {8, factoryAt(11).getClassID(), true},
        {3, factoryAt(1).getClassID(), true},   // element → transform node → scene node
        {1, factoryAt(3).getClassID(), false},
        {3, factoryAt(8).getClassID(), false},
        {22, factoryAt(25).getClassID(), true}, // write-on → channel behaviour → behaviour
        {22, behaviourBase, true},
        {30, behaviourBase, true},
        {30, factoryAt(3).getClassID(), false},
        {90, channelFolder, true},              // material layers are folders, hence channels
        {90, channelBase, true},
        {90, factoryAt(1).getClassID(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(factoryAt(c.factory).isKindOfClass(c.ancestor), c.expected)
            << "row " << c.factory << " kind of " << c.ancestor.getUTF8String();
    }
}

TEST_F(QVFactoryRegistrationTest, EveryDescriptionKeyIsInTheStringTable)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows()) {
        const QVFactory& factory = factoryAt(row.order);
        const KWString key = factory.unlocalizedDescription();
        // Abstract bases describe nothing; channel factories answer a fixed text.
        if (key.empty() || std::string(row.kind) == "QVChannelFactory")
            continue;
        SCOPED_TRACE(row.factoryName);
        std::string text;
        std::string described;
        // The block is one macro argument, so a comma outside parentheses would split it. text and
        // described are declared outside it because they are compared afterwards.
        EXPECT_NO_THROW({
            text = QVLocalizedString(key).toUTF8();
            described = factory.description().toUTF8();
        });
        EXPECT_EQ(text, described);
    }
}

} // namespace
