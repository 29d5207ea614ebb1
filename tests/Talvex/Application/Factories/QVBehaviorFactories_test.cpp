/*
 * Checks the behaviour factories against a table with one row a factory, which holds both the
 * constructor's arguments and the answers expected back. The parameterised fixture builds a new
 * factory from its row for each test, then asks for its identifiers and texts and has it create,
 * copy and refuse behaviours. asBehavior takes ownership of what a factory returns, and
 * SameBehavior compares two results by content. The separate tests at the end cover what the rows
 * cannot show, such as the applies-to identifier under other arguments and the abstract root
 * factory.
 */
#include <Talvex/Application/Factories/QVAudioBehavior_Factory.h>
#include <Talvex/Application/Factories/QVBehavior_Factory.h>
#include <Talvex/Application/Factories/QVChannelBehavior_Factory.h>
#include <Talvex/Application/Factories/QVCollisionBehavior_Factory.h>
#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>
#include <Talvex/Application/Factories/QVMotionPathBehavior_Factory.h>
#include <Talvex/Application/Factories/QVMotionToForcesBehavior_Factory.h>
#include <Talvex/Application/Factories/QVNULLBehavior_Factory.h>
#include <Talvex/Application/Factories/QVReflexiveBehavior_Factory.h>
#include <Talvex/Application/Factories/QVRetimingBehavior_Factory.h>
#include <Talvex/Application/Factories/QVRigBehavior_Factory.h>
#include <Talvex/Application/Factories/QVShapeBehavior_Factory.h>
#include <Talvex/Application/Factories/QVSimSystemMoToFoBehavior_Factory.h>
#include <Talvex/Application/Factories/QVSimulationBehavior_Factory.h>
#include <Talvex/Application/Factories/QVSingleChannelBehavior_Factory.h>
#include <Talvex/Application/Factories/QVTransitiveBehavior_Factory.h>
#include <Talvex/Application/Factories/QVWriteOnBehavior_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/Behaviors/QVChannelBehavior.h>
#include <Talvex/Behaviors/QVCollisionBehavior.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/Behaviors/QVMotionToForcesBehavior.h>
#include <Talvex/Behaviors/QVNULLBehavior.h>
#include <Talvex/Behaviors/QVReflexiveBehavior.h>
#include <Talvex/Behaviors/QVRetimingBehavior.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/Behaviors/QVSimSystemMoToFoBehavior.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/Behaviors/QVTransitiveBehavior.h>
#include <Talvex/Behaviors/QVWriteOnBehavior.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace {

using Maker = std::unique_ptr<QVBehaviorFactory> (*)(const KWUUID&, const KWUUID&, std::uint32_t, const KWUUID&);

// Gives the constructors of the different factory classes one common signature, so that a plain
// function pointer in the table can stand for each of them.
template <class F>
std::unique_ptr<QVBehaviorFactory> make(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                                        const KWUUID& appliesTo)
{
    return std::make_unique<F>(classID, parentID, flags, appliesTo);
}

/// "" is the all-zero identifier.
KWUUID uuid(const char* text)
{
    if (*text == '\0')
        return KWUUID();
    auto parsed = KWUUID::fromString(text);
    // A mistyped identifier is reported with its text. The test then goes on with a null
    // identifier instead of reading an empty optional.
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(KWUUID());
}

// A std::string compares directly with the table's C strings and is readable in a failure message.
std::string utf8(const KWString& text) { return text.toUTF8(); }

// Identifiers of the types the behaviour factories name.
constexpr const char* kBehavior = "6BA535FE-F69C-11D6-96F7-000393670732";
// This and the next three identifiers are class IDs of rows in the table and also parents of other
// rows. The collision row, for example, leads to the reflexive one, then to the simulation one,
// then to kBehavior.
constexpr const char* kSimulation = "8068BE80-7E71-11D7-B5A3-000393D68F0A";
constexpr const char* kReflexive = "4E464F39-8670-11D7-B7A7-00039366FB58";
constexpr const char* kChannel = "819413E9-917B-11D7-8F66-00039366FB58";
constexpr const char* kSingleChannel = "9BC4C1C4-2390-11D8-ABA7-000A95B0025A";
// This and the next three are used as applies-to identifiers, not as parents.
constexpr const char* kSceneNode = "03F65194-01B2-11D7-80C1-000393670732";
constexpr const char* kTransformNode = "73A3157D-802C-11D7-8926-000393670732";
constexpr const char* kElement = "05B553B9-0CA3-11D7-B6B7-000393670732";
constexpr const char* kRotoshape = "712462A4-3239-11D7-8F84-00039389B702";
constexpr const char* kAny = "";

constexpr const char* kColorBehavior = "M_LayersList_ObjectIconColor-Behavior";
constexpr const char* kGreyBehavior = "M_LayersList_ObjectIconGrey-Behavior";
// The largest 32-bit value, which cannot be confused with the icon IDs 10 and 11 that other rows
// expect.
constexpr std::uint32_t kNoIcon = 0xFFFFFFFFu;

// One factory's row. The identifiers and the hidden value are passed to the constructor and
// expected back unchanged, while the texts, icons and version answers come from the factory class
// itself.
struct FactoryCase {
    const char* name;
    Maker make;
    // A type_info cannot be copied into a table, so the class is kept as a type_index, which can
    // be copied and compared.
    std::type_index makes;
    const char* classID;
    const char* parentID;
    // Passed as the whole flags word, not as a bool. The rows use 0 or 1, and 1 is what isHidden
    // reports as true.
    std::uint32_t hidden;
    const char* appliesTo;
    // True for factories derived from QVChannelBehaviorFactory. These differ in two ways tested
    // below: they ignore the applies-to identifier given to them, and they refuse a channel
    // flagged to take no behaviours.
    bool channelKind;
    // The factory returns this key unchanged as its unlocalised description, and its description
    // is the key's localised text.
    const char* descriptionKey;
    const char* longDescriptionKey;
    const char* categoryKey;
    // Compared as a literal and never looked up, so it must stay the same in any language.
    const char* englishCategory;
    const char* colorIcon;
    const char* greyIcon;
    std::uint32_t iconID;
    const char* libraryIcon;
    // Whether a behaviour reports itself initialised as soon as it has been created. It is false
    // for the simulation row and for the rows that descend from it.
    bool finishes;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of FactoryCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const FactoryCase& row, std::ostream* os) { *os << row.name; }

// A row's name becomes part of its test names, so a new row needs a unique one made of letters,
// digits and underscores.
const FactoryCase kFactories[] = {
    {"QVNULLBehavior_Factory", make<QVNULLBehavior_Factory>, typeid(QVNULLBehavior),
     "74EE4FCA-46E8-11D8-931B-000A95B0025A", kBehavior, 1, kSceneNode, false, "NULL", "NULL Desc", "Nothing",
     "Nothing", "", "", kNoIcon, "", true},
    {"QVSimulationBehavior_Factory", make<QVSimulationBehavior_Factory>, typeid(QVSimulationBehavior),
     "8068BE80-7E71-11D7-B5A3-000393D68F0A", kBehavior, 1, kTransformNode, false, "Simulation Behavior",
     "Simulation Behavior Desc", "Simulations Behavior Category", "Simulations", kColorBehavior, kGreyBehavior, 10,
     "", false},
    {"QVShapeBehavior_Factory", make<QVShapeBehavior_Factory>, typeid(QVShapeBehavior),
     "3CB1C891-8042-4CD6-8952-1E2B173A7200", kBehavior, 1, kRotoshape, false, "Shape Behavior",
     "Shape Behavior Desc", "Shape Behavior Category", "Shape", kColorBehavior, kGreyBehavior, 10, "", true},
    {"QVWriteOnBehavior_Factory", make<QVWriteOnBehavior_Factory>, typeid(QVWriteOnBehavior),
     "9EA10497-5778-4D1F-A4A8-4CCBC0A9F4CE", kChannel, 0, kRotoshape, false, "Write On Behavior",
     "Write On Behavior Desc", "Shape Behavior Category", "Shape", kColorBehavior, kGreyBehavior, 10, "", true},
    {"QVReflexiveBehavior_Factory", make<QVReflexiveBehavior_Factory>, typeid(QVReflexiveBehavior),
     "4E464F39-8670-11D7-B7A7-00039366FB58", kSimulation, 1, kTransformNode, false, "Reflexive Behavior",
     "Reflexive Behavior Desc", "Simulations Behavior Category", "Simulations", "", "", kNoIcon, "", false},
    {"QVTransitiveBehavior_Factory", make<QVTransitiveBehavior_Factory>, typeid(QVTransitiveBehavior),
     "3EE5E6DA-8667-11D7-BB7E-00039366FB58", kSimulation, 1, kTransformNode, false, "Transitive Behavior",
     "Transitive Behavior Desc", "Simulations Behavior Category", "Simulations", "", "", kNoIcon, "", false},
    {"QVChannelBehavior_Factory", make<QVChannelBehavior_Factory>, typeid(QVChannelBehavior), kChannel, kBehavior, 1,
     kElement, false, "Channel Behavior", "Channel Behavior Desc", "Parameter Behavior Category", "Parameter",
     "M_LayersList_ObjectIconColor-ParameterBehavior", "M_LayersList_ObjectIconGrey-ParameterBehavior", 11, "",
     true},
    {"QVSingleChannelBehavior_Factory", make<QVSingleChannelBehavior_Factory>, typeid(QVSingleChannelBehavior),
     kSingleChannel, kChannel, 1, kElement, false, "Single Channel Behavior", "Single Channel Behavior Desc",
     "Parameter Behavior Category", "Parameter", "", "", kNoIcon, "M_Library_ParameterBehavior_Icon", true},
    {"QVMotionToForcesBehavior_Factory", make<QVMotionToForcesBehavior_Factory>, typeid(QVMotionToForcesBehavior),
     "FFA79208-7E5F-11D7-AAF7-000393D68F0A", kSimulation, 1, kTransformNode, false, "Motion To Forces Behavior",
     "Motion To Forces Behavior Desc", "Simulations Behavior Category", "Simulations", "", "", kNoIcon, "", false},
    {"QVSimSystemMoToFoBehavior_Factory", make<QVSimSystemMoToFoBehavior_Factory>,
     typeid(QVSimSystemMoToFoBehavior), "61922618-C7BC-11D8-842E-000A95B0025A", kSimulation, 1, kTransformNode,
     false, "Sim System Motion To Forces Behavior", "Sim System Motion To Forces Behavior Desc",
     "Simulations Behavior Category", "Simulations", "", "", kNoIcon, "", false},
    {"QVCollisionBehavior_Factory", make<QVCollisionBehavior_Factory>, typeid(QVCollisionBehavior),
     "0BE7CDC5-85AB-11D7-AAE1-00039366FB58", kReflexive, 1, kTransformNode, false, "Collision Behavior",
     "Collision Behavior Desc", "Simulations Behavior Category", "Simulations", "", "", kNoIcon, "", false},
    {"QVAudioBehavior_Factory", make<QVAudioBehavior_Factory>, typeid(QVAudioBehavior),
     "D292A545-2BDF-42F3-AA20-FFD181D6159E", kSingleChannel, 0, kAny, true, "Audio Behavior",
     "Audio Behavior Desc", "Parameter Behavior Category", "Parameter", "", "", kNoIcon, "", true},
    {"QVRetimingBehavior_Factory", make<QVRetimingBehavior_Factory>, typeid(QVRetimingBehavior),
     "F838F9B4-F343-4019-88E1-DCFC99DC5BC9", kChannel, 1, kElement, false, "NULL Desc", "NULL Desc",
     "Retiming Behavior Category", "Retiming", kColorBehavior, kGreyBehavior, 10, "", true},
    {"QVRigBehavior_Factory", make<QVRigBehavior_Factory>, typeid(QVRigBehavior),
     "DD0036F9-6C9E-4BFD-ADB8-2F71FBF5C9D8", kSingleChannel, 1, kAny, true, "Rig Behavior Name",
     "Rig Behavior Desc", "Parameter Behavior Category", "Parameter", "", "", kNoIcon, "", true},
    {"QVLinkBehavior_Factory", make<QVLinkBehavior_Factory>, typeid(QVLinkBehavior),
     "68FBA2C1-AA09-4655-BF4B-81587EFEC626", kSingleChannel, 0, kAny, true, "Link Behavior", "Link Behavior Desc",
     "Parameter Behavior Category", "Parameter", "", "", kNoIcon, "", true},
    {"QVMotionPathBehavior_Factory", make<QVMotionPathBehavior_Factory>, typeid(QVMotionPathBehavior),
     "E7A29264-E553-11D7-A8A3-00039389B702", kChannel, 0, kTransformNode, false, "Motion Path Behavior",
     "Motion Path Behavior Desc", "Basic Motion Behavior Category", "Basic Motion", kColorBehavior, kGreyBehavior,
     10, "", true},
};

/// Same class, factory, name, object ID, initialisation and channel tree.
::testing::AssertionResult SameBehavior(const QVBehavior* a, const QVBehavior* b)
{
    // This has to come first: typeid on a dereferenced null pointer throws, and the later checks
    // call methods on both objects.
    if (!a || !b)
        return ::testing::AssertionFailure() << "null behaviour";
    // typeid of the dereferenced objects gives their dynamic classes, so a base object does not
    // pass for a derived one.
    if (typeid(*a) != typeid(*b))
        return ::testing::AssertionFailure() << typeid(*a).name() << " vs " << typeid(*b).name();
    // The factories are compared by address. Two factories built from the same row still count as
    // different.
    if (a->getFactory() != b->getFactory())
        return ::testing::AssertionFailure() << "different factories";
    if (a->isInitialized() != b->isInitialized())
        return ::testing::AssertionFailure() << "initialised " << a->isInitialized() << " vs " << b->isInitialized();
    // Each behaviour owns its root, so the roots of a copy and its source
    // differ in owner: compare their content.
    if (!a->getRootChannel()->QVChannelObjectRootBase::compare(b->getRootChannel()))
        return ::testing::AssertionFailure() << "root channels differ: " << utf8(a->getName()) << "/"
                                             << a->getObjectID() << " vs " << utf8(b->getName()) << "/"
                                             << b->getObjectID();
    return ::testing::AssertionSuccess();
}

// Takes ownership of an object returned through whichever pointer type a factory method uses, and
// gives it back as a behaviour. Null stays null, so callers that need an object assert on the
// result.
template <class T>
std::unique_ptr<QVBehavior> asBehavior(T* made)
{
    auto* behavior = dynamic_cast<QVBehavior*>(made);
    // Null in and null out is accepted. A failure here means that an object was made but is not a
    // behaviour.
    EXPECT_EQ(made == nullptr, behavior == nullptr) << "made an object that is no behaviour";
    // The cast failed, so the returned pointer will not own the object, and it is freed here
    // through its original type. For a null input the delete does nothing.
    if (!behavior)
        delete made;
    return std::unique_ptr<QVBehavior>(behavior);
}

// Holds the factory built from the current row. GoogleTest constructs the fixture anew for each
// test and row, so no test sees a factory that another one has used.
class QVBehaviorFactoriesTest : public ::testing::TestWithParam<FactoryCase> {
protected:
    // The switch lies outside the fixture, so it is set once for the whole suite and turned off
    // again afterwards. Otherwise it would stay on for other suites in the same program.
    static void SetUpTestSuite() { QVSetLocalizationAssertions(true); }
    static void TearDownTestSuite() { QVSetLocalizationAssertions(false); }

    void SetUp() override
    {
        const FactoryCase& row = GetParam();
        factory = row.make(uuid(row.classID), uuid(row.parentID), row.hidden, uuid(row.appliesTo));
    }

    // Behaviours point back to this factory. The tests keep them in local variables, which are
    // destroyed before the fixture and its factory.
    std::unique_ptr<QVBehaviorFactory> factory;
};

TEST_P(QVBehaviorFactoriesTest, KeepsItsIdentifiersAndFlags)
{
    const FactoryCase& row = GetParam();
    EXPECT_EQ(factory->getClassID(), uuid(row.classID));
    EXPECT_EQ(factory->getParentID(), uuid(row.parentID));
    EXPECT_EQ(factory->getFlags(), row.hidden);
    // Derived from the flags word passed in: 1 gives hidden, 0 gives visible.
    EXPECT_EQ(factory->isHidden(), row.hidden == 1);
    EXPECT_EQ(factory->getAppliesTo(), uuid(row.appliesTo));
    // Checks the class relation both ways: a factory of channel kind must have this base, and the
    // others must not.
    EXPECT_EQ(dynamic_cast<QVChannelBehaviorFactory*>(factory.get()) != nullptr, row.channelKind);

    // The cast goes sideways from the factory interface to another base of the same object, so it
    // needs the dynamic type and can fail at run time.
    auto* singleton = dynamic_cast<KWSingleton*>(factory.get());
    ASSERT_NE(singleton, nullptr);
    EXPECT_EQ(singleton->order(), 0u);
}

TEST_P(QVBehaviorFactoriesTest, DescribesItsType)
{
    const FactoryCase& row = GetParam();
    EXPECT_EQ(utf8(factory->unlocalizedDescription()), row.descriptionKey);
    // The expected text is looked up at run time with the row's key, so the check holds in
    // whichever language the test runs.
    EXPECT_EQ(utf8(factory->description()), utf8(QVLocalizedString(row.descriptionKey)));
    EXPECT_EQ(utf8(factory->longDescription()), utf8(QVLocalizedString(row.longDescriptionKey)));
    EXPECT_EQ(utf8(factory->getCategoryName()), utf8(QVLocalizedString(row.categoryKey)));
    EXPECT_EQ(utf8(factory->getEnglishCategoryName()), row.englishCategory);
    // The comparisons above use the same lookup on both sides and would agree even on a missing
    // text. This loop rules out an empty or invalid one.
    for (const KWString& text : {factory->description(), factory->longDescription(), factory->getCategoryName()}) {
        EXPECT_FALSE(text.empty());
        EXPECT_NE(utf8(text), "** Invalid **");
    }

    EXPECT_EQ(utf8(factory->manufacturer()), "Orvane");
    EXPECT_EQ(factory->version(), 1);
    EXPECT_EQ(factory->revision(), 0);
    ASSERT_NE(factory->getBundleID(), nullptr);
    EXPECT_STREQ(factory->getBundleID(), QVTalvexBundleID());

    EXPECT_EQ(utf8(factory->getIconName()), row.colorIcon);
    EXPECT_EQ(utf8(factory->getIconNameBW()), row.greyIcon);
    EXPECT_EQ(factory->getIconID(), row.iconID);
    EXPECT_EQ(utf8(factory->getLibraryIconName()), row.libraryIcon);
}

TEST_P(QVBehaviorFactoriesTest, CreatesABehaviorOfItsClass)
{
    const FactoryCase& row = GetParam();
    // Called through the base class to check the generic entry point as well as the typed one.
    // Both must give equal behaviours.
    QVFactory& generic = *factory;
    auto created = asBehavior(generic.create("Wobble", 4242));
    auto direct = asBehavior(factory->createBehavior("Wobble", 4242));
    for (const QVBehavior* behavior : {created.get(), direct.get()}) {
        ASSERT_NE(behavior, nullptr);
        // The dynamic class is compared, since both entry points return a pointer to a more
        // general type.
        EXPECT_EQ(std::type_index(typeid(*behavior)), row.makes);
        EXPECT_EQ(behavior->getFactory(), factory.get());
        // A placeholder shows the missing behaviour's name under a prefix.
        const bool placeholder = row.makes == std::type_index(typeid(QVNULLBehavior));
        EXPECT_EQ(utf8(behavior->getName()), placeholder ? "Missing: Wobble" : "Wobble");
        EXPECT_EQ(behavior->getObjectID(), 4242u);
        EXPECT_EQ(behavior->isInitialized(), row.finishes);
    }
    // Both behaviours were given the same name and ID, so nothing in their content may depend on
    // the entry point used.
    EXPECT_TRUE(SameBehavior(created.get(), direct.get()));
}

TEST_P(QVBehaviorFactoriesTest, TakesTheObjectIDFromTheCounterOnlyWhenGivenNone)
{
    // nextID has no way to look without drawing, so this call uses up an ID itself. If it returns
    // 100, the behaviour created with ID 0 gets 101, the one given 77 draws nothing, and the
    // closing call returns 102.
    const std::uint32_t before = QVChannelBase::nextID();
    auto drawn = asBehavior(factory->createBehavior("A", 0));
    auto given = asBehavior(factory->create("B", 77));
    const std::uint32_t after = QVChannelBase::nextID();

    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(drawn->getObjectID(), before + 1);
    EXPECT_EQ(given->getObjectID(), 77u);
    EXPECT_EQ(after, before + 2) << "the factory drew more than the one ID it was not given";
}

TEST_P(QVBehaviorFactoriesTest, CopiesWithTheFlagsGiven)
{
    // A fixed, nonzero ID makes it visible whether a copy kept the source's ID or drew its own.
    auto source = asBehavior(factory->createBehavior("Source", 500));
    ASSERT_NE(source, nullptr);

    for (std::uint32_t flags : {0u, std::uint32_t(kQVCopyFromPrototype)}) {
        SCOPED_TRACE(flags);
        auto copied = asBehavior(factory->createCopy(source.get(), flags));
        auto direct = asBehavior(factory->createBehaviorCopy(source.get(), flags));
        // Taken only when the flags contain bit 0x20, so never in the round with flags 0. The cast
        // also matches classes derived from QVMotionToForcesBehavior, not just that class.
        if ((flags & 0x20) && dynamic_cast<QVMotionToForcesBehavior*>(source.get())) {
            // The built-in behaviour's copy takes a built-in ID of its own.
            ASSERT_NE(copied, nullptr);
            EXPECT_TRUE(QVSimulationBehavior::isBuiltInID(copied->getObjectID()));
            EXPECT_TRUE(QVSimulationBehavior::isBuiltInID(direct->getObjectID()));
            // Each copy draws its own ID from the built-in range, so neither can be compared with
            // the source as the other behaviours are.
            EXPECT_NE(copied->getObjectID(), direct->getObjectID());
            continue;
        }
        EXPECT_TRUE(SameBehavior(copied.get(), source.get()));
        EXPECT_TRUE(SameBehavior(direct.get(), source.get()));
        // Equal content must come from a second object. Returning the source itself would pass
        // SameBehavior and lead to a double delete.
        EXPECT_NE(copied.get(), source.get());
    }

    // Draws an ID to mark the counter. The copy made next must take the one that follows it.
    const std::uint32_t before = QVChannelBase::nextID();
    auto renumbered = asBehavior(factory->createBehaviorCopy(source.get(), kQVCopyNewID));
    ASSERT_NE(renumbered, nullptr);
    // typeid evaluates an operand of polymorphic type, so a plain reference is bound first instead
    // of dereferencing the smart pointer inside it.
    const auto& renumberedRef = *renumbered;
    EXPECT_EQ(std::type_index(typeid(renumberedRef)), GetParam().makes);
    EXPECT_EQ(renumbered->getObjectID(), before + 1);
    // Copies take the name as it is (a placeholder's prefix is not repeated).
    EXPECT_EQ(renumbered->getName(), source->getName());
    // Renumbering applies to the copy alone, and the source keeps the ID it was created with.
    EXPECT_EQ(source->getObjectID(), 500u);
}

TEST_P(QVBehaviorFactoriesTest, RefusesToCopyWhatIsNotOfItsClass)
{
    // An object of the base class: it is a behaviour, but not of the class any row makes, so a
    // check for the base class alone would wrongly accept it.
    QVBehavior plain(nullptr, "Plain", 700);
    // Not a behaviour at all. It is passed to createCopy, where the factory has to find out the
    // object's class for itself.
    QVChannelDouble channel("Opacity", nullptr, 701, 0);

    // Each refusal is a null result, not an exception, and so leaves the caller nothing to free.
    EXPECT_EQ(factory->createBehaviorCopy(nullptr, 0), nullptr);
    EXPECT_EQ(factory->createBehaviorCopy(&plain, 0), nullptr);
    EXPECT_EQ(factory->createCopy(nullptr, 0), nullptr);
    EXPECT_EQ(factory->createCopy(&plain, 0), nullptr);
    EXPECT_EQ(factory->createCopy(&channel, 0), nullptr);
}

TEST_P(QVBehaviorFactoriesTest, MakesNoInstances)
{
    // The factory's own product is used, so a null result cannot be put down to an argument of the
    // wrong class.
    auto behavior = asBehavior(factory->createBehavior("Original", 800));
    ASSERT_NE(behavior, nullptr);
    EXPECT_EQ(factory->createInstance(nullptr), nullptr);
    EXPECT_EQ(factory->createInstance(behavior.get()), nullptr);
    EXPECT_EQ(factory->createBehaviorInstance(nullptr), nullptr);
    EXPECT_EQ(factory->createBehaviorInstance(behavior.get()), nullptr);
}

TEST_P(QVBehaviorFactoriesTest, AppliesToChannelsThatAdmitBehaviors)
{
    // The flag below turns away only the factories of channel kind. The others go on accepting the
    // channel.
    const bool refusesFlagged = GetParam().channelKind;
    QVChannelDouble channel("Opacity", nullptr, 900, 0);
    EXPECT_TRUE(factory->canApplyToChannel(&channel));

    channel.setFlag(kQVChannelFlagNoBehaviors);
    EXPECT_EQ(factory->canApplyToChannel(&channel), !refusesFlagged);

    // Clearing the flag restores the first answer, so the factory must read the channel's current
    // flags on each call and not remember a refusal.
    channel.resetFlag(kQVChannelFlagNoBehaviors);
    EXPECT_TRUE(factory->canApplyToChannel(&channel));
}

// Runs each TEST_P above once for each row. The names come out as
// Every/QVBehaviorFactoriesTest.MakesNoInstances/QVLinkBehavior_Factory, for example, which helps
// when filtering.
INSTANTIATE_TEST_SUITE_P(Every, QVBehaviorFactoriesTest, ::testing::ValuesIn(kFactories),
                         [](const ::testing::TestParamInfo<FactoryCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each name must occur once.
                             return std::string(info.param.name);
                         });

TEST(QVChannelBehaviorFactory, StoresAnAllZeroAppliesToWhateverItIsGiven)
{
    for (const FactoryCase& row : kFactories) {
        if (!row.channelKind)
            continue;
        SCOPED_TRACE(row.name);
        // The identifier passed is a real one, unlike the one in the row, so a null answer shows
        // that the constructor dropped it.
        auto factory = row.make(uuid(row.classID), uuid(row.parentID), row.hidden, uuid(kElement));
        EXPECT_TRUE(factory->getAppliesTo().isNull());
    }
    // The constructor without the applies-to argument must end in the same state as the one with
    // four.
    QVLinkBehavior_Factory threeArguments(uuid("68FBA2C1-AA09-4655-BF4B-81587EFEC626"), uuid(kSingleChannel), 0);
    EXPECT_TRUE(threeArguments.getAppliesTo().isNull());
}

TEST(QVBehaviorFactory, KeepsTheAppliesToItIsGiven)
{
    // Whatever the row says: the factory itself does not pick its class.
    QVShapeBehavior_Factory factory(uuid("3CB1C891-8042-4CD6-8952-1E2B173A7200"), uuid(kBehavior), 1,
                                    uuid(kTransformNode));
    // The table pairs this class with kRotoshape. Getting kTransformNode back shows that the
    // constructor stores its argument and does not put in a default of its own.
    EXPECT_EQ(factory.getAppliesTo(), uuid(kTransformNode));
    // A null identifier is stored as given too, and is not replaced by the class's usual one.
    QVShapeBehavior_Factory anyNode(uuid("3CB1C891-8042-4CD6-8952-1E2B173A7200"), uuid(kBehavior), 1, KWUUID());
    EXPECT_TRUE(anyNode.getAppliesTo().isNull());
}

TEST(QVBehavior_Factory, IsTheAbstractRootThatCreatesNothing)
{
    QVBehavior_Factory factory(uuid(kBehavior), KWUUID(), 1);
    // A valid behaviour is used as the source, so the null results below come from the factory and
    // not from a bad argument.
    QVNULLBehavior source(nullptr, "Placeholder", 1000);

    EXPECT_EQ(factory.getClassID(), uuid(kBehavior));
    EXPECT_TRUE(factory.getParentID().isNull());
    EXPECT_TRUE(factory.isHidden());
    // Even with a name and an ID the root makes nothing. Creating is left to the factories derived
    // from it.
    EXPECT_EQ(factory.create("Nothing", 1), nullptr);
    EXPECT_EQ(factory.createCopy(&source, 0), nullptr);
    EXPECT_EQ(factory.createInstance(&source), nullptr);

    // The root has no texts of its own, yet it does give a manufacturer, a version and icons.
    EXPECT_TRUE(factory.description().empty());
    EXPECT_TRUE(factory.unlocalizedDescription().empty());
    EXPECT_TRUE(factory.getCategoryName().empty());
    EXPECT_TRUE(factory.getEnglishCategoryName().empty());
    EXPECT_EQ(utf8(factory.manufacturer()), "Orvane");
    EXPECT_EQ(factory.version(), 1);
    EXPECT_EQ(factory.revision(), 0);
    EXPECT_STREQ(factory.getBundleID(), QVTalvexBundleID());
    // The two names and the ID 10 are the same set that several rows expect, for instance the
    // shape and motion path ones.
    EXPECT_EQ(utf8(factory.getIconName()), kColorBehavior);
    EXPECT_EQ(utf8(factory.getIconNameBW()), kGreyBehavior);
    EXPECT_EQ(factory.getIconID(), 10u);
    EXPECT_EQ(utf8(factory.getLibraryIconName()), "M_Library_Behavior_Icon");
}

} // namespace
