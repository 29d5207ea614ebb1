/*
 * Table-driven tests check the scene-node factories one by one, then the prototype steps they
 * share. Rows of two tables name a factory, the metadata it must report and the class it makes;
 * the parameterised suites build a fresh factory per test from a row. The main path under test is
 * create: the first call builds and keeps a prototype, and that call and later ones hand out
 * copies of it made through createCopy. Object IDs come from a process-wide counter, so tests peek
 * at it first and compare differences. The later tests use small recording classes to watch the
 * order of construction, hooks and cloning, and to see how generic calls reach the node
 * operations.
 */
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Application/Factories/QVAudioLayer_Factory.h>
#include <Talvex/Application/Factories/QVAudioMasterTrack_Factory.h>
#include <Talvex/Application/Factories/QVAudioTrackBase_Factory.h>
#include <Talvex/Application/Factories/QVAudioTrack_Factory.h>
#include <Talvex/Application/Factories/QVCamera_Factory.h>
#include <Talvex/Application/Factories/QVElement_Factory.h>
#include <Talvex/Application/Factories/QVFootageLayer_Factory.h>
#include <Talvex/Application/Factories/QVFootage_Factory.h>
#include <Talvex/Application/Factories/QVGroup_Factory.h>
#include <Talvex/Application/Factories/QVImageElement_Factory.h>
#include <Talvex/Application/Factories/QVImageMask_Factory.h>
#include <Talvex/Application/Factories/QVLayer_Factory.h>
#include <Talvex/Application/Factories/QVLight_Factory.h>
#include <Talvex/Application/Factories/QVProjectNode_Factory.h>
#include <Talvex/Application/Factories/QVRigWidgetAspectRatio_Factory.h>
#include <Talvex/Application/Factories/QVRigWidget_Factory.h>
#include <Talvex/Application/Factories/QVRig_Factory.h>
#include <Talvex/Application/Factories/QVRotoMask_Factory.h>
#include <Talvex/Application/Factories/QVRotoshape_Factory.h>
#include <Talvex/Application/Factories/QVSceneNode_Factory.h>
#include <Talvex/Application/Factories/QVTransformNode_Factory.h>
#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>
#include <Talvex/CompositorObject/QVRotoMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

#include <Talvex/Behaviors/QVMotionToForcesBehavior.h>

#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVIDGenerator.h>

#include <kernwell/KWSafePtr.h>
#include <kernwell/KWUUID.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace {

// Names and descriptions come back as KWString; converting them lets the checks compare with plain
// literals and print readable failures.
std::string utf8(const KWString& text) { return text.toUTF8(); }

// Turns a table entry into an ID. Empty text gives a default-constructed KWUUID without parsing,
// so an empty parentID is a legal row.
KWUUID uuid(const char* text)
{
    if (*text == '\0')
        return KWUUID();
    auto parsed = KWUUID::fromString(text);
    // A mistyped ID in a table fails the running test and prints the text. The check has to be a
    // non-fatal EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(KWUUID());
}

/// What a factory's `createCopy` was last asked (see Spied below).
struct CopyRequests {
    // Calls are added up over the life of the spy, while source and flags below hold just the
    // latest call.
    int count = 0;
    // Borrowed pointer, kept to compare identity and to inspect the prototype while its factory is
    // alive.
    QVFactoryBase* source = nullptr;
    std::uint32_t flags = 0;
};

/// A factory that notes every call of its own virtual `createCopy` and then
/// lets the real one run.
template <class F>
class Spied : public F {
public:
    // The requests object is held by reference and must outlive the factory, so a test declares it
    // before the factory.
    Spied(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, CopyRequests& requests)
        : F(classID, parentID, flags), _requests(requests)
    {
    }

    // Because this overrides the virtual function, it also sees the call that the factory's own
    // create makes internally. That is how a test gets hold of the prototype, which the factory
    // does not hand out.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override
    {
        ++_requests.count;
        _requests.source = source;
        _requests.flags = copyFlags;
        return F::createCopy(source, copyFlags);
    }

private:
    CopyRequests& _requests;
};

using Maker = std::unique_ptr<QVFactory> (*)(const KWUUID&, const KWUUID&, std::uint32_t, CopyRequests*);

// One instantiation per factory class gives a plain function pointer of type Maker, so classes
// with no common constructor call can sit in one table. A null spy yields the factory itself;
// otherwise a Spied subclass that reports to *spy.
template <class F>
std::unique_ptr<QVFactory> make(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags,
                                CopyRequests* spy)
{
    if (spy)
        return std::make_unique<Spied<F>>(classID, parentID, flags, *spy);
    return std::make_unique<F>(classID, parentID, flags);
}

// The IDs named here are those that appear more than once in the tables, as a class ID in one row
// and as a parent ID in others. Sharing the constant keeps parent and child rows in step.
constexpr const char* kSceneNode = "03F65194-01B2-11D7-80C1-000393670732";
constexpr const char* kTransformNode = "73A3157D-802C-11D7-8926-000393670732";
constexpr const char* kElement = "05B553B9-0CA3-11D7-B6B7-000393670732";
constexpr const char* kAudioTrackBase = "300D6940-CE40-4667-B1A3-C9E182BE7715";
constexpr const char* kRotoshape = "712462A4-3239-11D7-8F84-00039389B702";
constexpr const char* kGroup = "44DA0700-F6AB-11D6-8C24-000393670732";
constexpr const char* kRigWidget = "E35C74F0-1D50-42F6-B468-EB530169BFB7";
// Expected from getIconID by the factories that name no layer-list icon of the usual pattern;
// their iconSuffix is empty as well.
constexpr std::uint32_t kNoIcon = 0xFFFFFFFFu;

struct FactoryCase {
    // Also becomes the gtest case name, and a few tests compare it to pick out the project node or
    // the rotoshape, so renaming a row means changing those comparisons too.
    const char* name;
    Maker make;
    // Exact dynamic type expected of created nodes. Whether it is null is also what isAbstract()
    // goes by.
    const std::type_info* makes; ///< null for the abstract types
    const char* classID;
    const char* parentID;
    // Passed to the factory's constructor as its flags and expected back unchanged from getFlags:
    // 1 in the abstract rows, 0 in the node rows.
    std::uint32_t hidden;
    const char* descriptionKey; ///< "" for the abstract types
    const char* iconSuffix;     ///< the part after "M_LayersList_ObjectIconColor-"; "" for none
    std::uint32_t iconID;
};

// gtest finds this overload by argument-dependent lookup and prints the row's name in failures;
// without it the row would be dumped as raw bytes.
void PrintTo(const FactoryCase& row, std::ostream* os) { *os << row.name; }

// These factories describe a type but make no objects. They still name an icon, so the metadata
// test runs over them as well.
const FactoryCase kAbstractFactories[] = {
    {"QVSceneNode_Factory", make<QVSceneNode_Factory>, nullptr, kSceneNode, "", 1, "", "MissingObject", 18},
    {"QVTransformNode_Factory", make<QVTransformNode_Factory>, nullptr, kTransformNode, kSceneNode, 1, "",
     "MissingObject", 18},
    {"QVElement_Factory", make<QVElement_Factory>, nullptr, kElement, kTransformNode, 1, "", "MissingObject", 18},
};

// One row per factory that makes nodes. A new factory of the family gets its coverage by adding a
// row here, as the suites below take their cases from the table.
const FactoryCase kNodeFactories[] = {
    {"QVAudioTrackBase_Factory", make<QVAudioTrackBase_Factory>, &typeid(QVAudioTrackBase), kAudioTrackBase,
     kSceneNode, 0, "Audio Track Base Short Desc", "Audio", 3},
    {"QVRotoshape_Factory", make<QVRotoshape_Factory>, &typeid(QVRotoshape), kRotoshape, kElement, 0,
     "Rotoshape Short Desc", "SplineShape", 14},
    {"QVRotoMask_Factory", make<QVRotoMask_Factory>, &typeid(QVRotoMask), "8750CABC-60E2-11D8-A65A-000A95A6EEFA",
     kRotoshape, 0, "Rotoshape Mask Short Desc", "SplineShapeMask", 15},
    {"QVFootage_Factory", make<QVFootage_Factory>, &typeid(QVFootage), "0D38AC82-F69B-11D6-B292-000393670732",
     kSceneNode, 0, "Footage Short Desc", "", kNoIcon},
    {"QVLayer_Factory", make<QVLayer_Factory>, &typeid(QVLayer), "EE6B4918-387A-11D7-A021-00039375D2BA", kGroup, 0,
     "Layer Short Desc", "3DGroup", 0},
    {"QVFootageLayer_Factory", make<QVFootageLayer_Factory>, &typeid(QVFootageLayer),
     "BC7DD516-4DE1-11D7-A51B-00039375D2BA", kSceneNode, 0, "Footage Layer Short Desc", "", kNoIcon},
    {"QVAudioLayer_Factory", make<QVAudioLayer_Factory>, &typeid(QVAudioLayer),
     "7ECD6025-49AD-11D7-A151-00039375D2BA", kSceneNode, 0, "Audio Layer Short Desc", "", kNoIcon},
    {"QVGroup_Factory", make<QVGroup_Factory>, &typeid(QVGroup), kGroup, kElement, 0, "Group Short Desc", "3DGroup",
     0},
    {"QVImageElement_Factory", make<QVImageElement_Factory>, &typeid(QVImageElement),
     "66FC0D6A-F6A9-11D6-A7A7-000393670732", kElement, 0, "Image Element Short Desc", "Movie", 4},
    {"QVAudioMasterTrack_Factory", make<QVAudioMasterTrack_Factory>, &typeid(QVAudioMasterTrack),
     "6B337E9C-21AA-11D7-A087-00039375D2BA", kAudioTrackBase, 0, "Audio Master Short Desc", "Audio", 3},
    {"QVAudioTrack_Factory", make<QVAudioTrack_Factory>, &typeid(QVAudioTrack),
     "13E8C166-21AA-11D7-979E-00039375D2BA", kAudioTrackBase, 0, "Audio Track Short Desc", "Audio", 3},
    {"QVImageMask_Factory", make<QVImageMask_Factory>, &typeid(QVImageMask), "0DCC884C-286F-11D8-AB08-000A9598188A",
     kSceneNode, 0, "Image Mask Short Desc", "ImageMask", 16},
    {"QVCamera_Factory", make<QVCamera_Factory>, &typeid(QVCamera), "DE1A9415-BEB3-4E5F-B096-4D1528BEF14A",
     kTransformNode, 0, "Camera Short Desc", "Camera", 21},
    {"QVLight_Factory", make<QVLight_Factory>, &typeid(QVLight), "C8607B29-4C04-46CE-A658-E7C290B295F5",
     kTransformNode, 0, "Light Short Desc", "Light", 22},
    {"QVRig_Factory", make<QVRig_Factory>, &typeid(QVRig), "40224638-5249-454B-90E0-8B2EE1B6BF06", kSceneNode, 0,
     "Rig Short Desc", "Rig", 31},
    {"QVRigWidget_Factory", make<QVRigWidget_Factory>, &typeid(QVRigWidget), kRigWidget, kSceneNode, 0,
     "Rig Widget Short Desc", "RigSlider", 32},
    {"QVRigWidgetAspectRatio_Factory", make<QVRigWidgetAspectRatio_Factory>, &typeid(QVRigWidgetAspectRatio),
     "65CB4DC9-D450-4FA2-8192-1F5F751FBA06", kRigWidget, 0, "Rig Widget Short Desc", "MissingObject", 18},
    // The project node names its document icon in both colours (checked below).
    {"QVProjectNode_Factory", make<QVProjectNode_Factory>, &typeid(QVProjectNode),
     "7D468273-C013-498E-9806-A0D7BC32FDDF", kSceneNode, 0, "Project Node Name", "", kNoIcon},
};

/// A scene node that belongs to no factory's class.
class ForeignNode : public QVSceneNode {
public:
    // The null factory and the explicit ID 1 matter: a test peeks at the ID counter before
    // building such a node and expects the counter unchanged afterwards.
    ForeignNode() : QVSceneNode(nullptr, "Foreign", 1) {}
};

// Takes ownership of what a factory returned, whether typed as the generic base or as a scene
// node. Null in gives null out without a failure, so callers that need a node assert on the
// result.
template <class T>
std::unique_ptr<QVSceneNode> asNode(T* made)
{
    // The generic operations return the factory-object base, so a checked cast is needed to reach
    // the scene-node interface.
    auto* node = dynamic_cast<QVSceneNode*>(made);
    // Both must be null or neither: an object that is not a scene node fails here instead of
    // passing for a refused create.
    EXPECT_EQ(made == nullptr, node == nullptr) << "made an object that is no scene node";
    // The object was handed over to the caller, so a wrong kind must still be freed. For a null
    // made the delete does nothing.
    if (!node)
        delete made;
    return std::unique_ptr<QVSceneNode>(node);
}

class SceneNodeFactoryTest : public ::testing::TestWithParam<FactoryCase> {
protected:
    // Switches the process-wide localisation check on for the suite, which turns a missing
    // description key into an exception. The matching tear-down switches it off so that other
    // suites run with it disabled.
    static void SetUpTestSuite() { QVSetLocalizationAssertions(true); }
    static void TearDownTestSuite() { QVSetLocalizationAssertions(false); }

    // Builds a new factory per call, so no test meets a prototype left by another. Passing a spy
    // wraps the factory's createCopy; see make above.
    std::unique_ptr<QVFactory> makeFactory(CopyRequests* spy = nullptr) const
    {
        const FactoryCase& row = GetParam();
        return row.make(uuid(row.classID), uuid(row.parentID), row.hidden, spy);
    }
    // Abstract rows are recognised by their missing result type, not by the hidden flag.
    bool isAbstract() const { return GetParam().makes == nullptr; }
    /// The project node draws IDs for its aspect-ratio widget as well: the
    /// counter checks below leave it out (its own tests check the widget's
    /// ID).
    bool drawsWidgetIDs() const { return std::string(GetParam().name) == "QVProjectNode_Factory"; }
};

// Every factory of the family.
class QVSceneNodeFactoriesTest : public SceneNodeFactoryTest {};
// The factories of the abstract types.
class QVAbstractNodeFactoriesTest : public SceneNodeFactoryTest {};
// The factories that make nodes.
class QVNodeFactoriesTest : public SceneNodeFactoryTest {};

// Compares the factory's self-description with its row. It runs for abstract and concrete
// factories alike, so expectations that differ between them branch on isAbstract().
TEST_P(QVSceneNodeFactoriesTest, DescribesItsType)
{
    const FactoryCase& row = GetParam();
    auto factory = makeFactory();

    EXPECT_EQ(factory->getClassID(), uuid(row.classID));
    EXPECT_EQ(factory->getParentID(), uuid(row.parentID));
    EXPECT_EQ(factory->getFlags(), row.hidden);
    EXPECT_NE(dynamic_cast<KWSingleton*>(factory.get()), nullptr);
    // One comparison checks both directions: an abstract type's factory must not offer the node
    // operations, and a concrete one must.
    EXPECT_EQ(dynamic_cast<QVSceneNodeFactory*>(factory.get()) == nullptr, isAbstract());

    EXPECT_EQ(utf8(factory->manufacturer()), "Orvane");
    EXPECT_EQ(factory->version(), 1);
    EXPECT_EQ(factory->revision(), 0);
    EXPECT_STREQ(factory->getBundleID(), QVTalvexBundleID());
    EXPECT_TRUE(factory->getCategoryName().empty());
    EXPECT_TRUE(factory->getEnglishCategoryName().empty());

    // Abstract rows hold an empty key, and the branch below then expects an empty localised text
    // too.
    EXPECT_EQ(utf8(factory->unlocalizedDescription()), row.descriptionKey);
    if (isAbstract()) {
        EXPECT_TRUE(factory->description().empty());
    } else {
        // Every key has an English text in the framework's table (a missing
        // one would throw here).
        const std::string text = utf8(factory->description());
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text, "** Invalid **");
    }

    // Both stay empty for a row with no suffix, so such a factory must return empty names. With
    // the suffix "Audio" they become "M_LayersList_ObjectIconColor-Audio" and
    // "M_LayersList_ObjectIconGrey-Audio".
    std::string colour, grey;
    if (std::string(row.name) == "QVProjectNode_Factory") {
        colour = grey = "M_LayersList_PlexaDocument-Small";
    } else if (*row.iconSuffix) {
        colour = std::string("M_LayersList_ObjectIconColor-") + row.iconSuffix;
        grey = std::string("M_LayersList_ObjectIconGrey-") + row.iconSuffix;
    }
    EXPECT_EQ(utf8(factory->getIconName()), colour);
    EXPECT_EQ(utf8(factory->getIconNameBW()), grey);
    EXPECT_EQ(factory->getIconID(), row.iconID);
    // The rotoshape factory is the one row expected to name a library icon; the rotomask factory,
    // whose parent ID is the rotoshape's, must return an empty name.
    const bool shape = std::string(row.name) == "QVRotoshape_Factory";
    EXPECT_EQ(utf8(factory->getLibraryIconName()), shape ? "M_Library_Shape_Icon" : "");
}

// createInstance must answer null for a null source, for a node of another class and, where the
// factory can make nodes, even for a node it made itself.
TEST_P(QVSceneNodeFactoriesTest, MakesNoInstances)
{
    auto factory = makeFactory();
    ForeignNode node;
    EXPECT_EQ(factory->createInstance(nullptr), nullptr);
    EXPECT_EQ(factory->createInstance(&node), nullptr);
    // Abstract factories fail this cast and skip the block, as they have no node of their own to
    // offer as a source.
    if (auto* nodes = dynamic_cast<QVSceneNodeFactory*>(factory.get())) {
        auto made = asNode(factory->create("Made", 0));
        EXPECT_EQ(factory->createInstance(made.get()), nullptr);
        EXPECT_EQ(nodes->createNodeInstance(made.get()), nullptr);
        EXPECT_EQ(nodes->createNodeInstance(nullptr), nullptr);
    }
}

// An abstract factory returns null whether or not an ID is given, and must not use up an ID in the
// attempt.
TEST_P(QVAbstractNodeFactoriesTest, CreateNothing)
{
    auto factory = makeFactory();
    // Peeking does not advance the generator. The value is read before ForeignNode is built, so
    // the final check covers that constructor as well.
    const std::uint32_t counter = QVPeekIDGenerator();
    ForeignNode node;
    EXPECT_EQ(factory->create("Nothing", 0), nullptr);
    EXPECT_EQ(factory->create("Nothing", 77), nullptr);
    EXPECT_EQ(factory->createCopy(&node, 0), nullptr);
    EXPECT_EQ(QVPeekIDGenerator(), counter);
}

// Follows the IDs through three creates on one factory. If the counter stands at 100, the
// prototype takes 100, "First" gets 101 and the counter reads 102; "Second" gets 102 and leaves
// 103; "Third" brings its own ID 4242 and the counter stays at 103.
TEST_P(QVNodeFactoriesTest, CreateNumbersAndNamesEachCopy)
{
    auto factory = makeFactory();
    auto* nodes = dynamic_cast<QVSceneNodeFactory*>(factory.get());
    // A fatal check, because nodes is dereferenced further down.
    ASSERT_NE(nodes, nullptr);

    // The first create builds the prototype, which draws its own ID first.
    const std::uint32_t counter = QVPeekIDGenerator();
    auto first = asNode(factory->create("First", 0));
    ASSERT_NE(first, nullptr);
    // typeid applied to a reference to a polymorphic object gives the dynamic type, so a subclass
    // or a base of the expected class would fail.
    const auto& firstRef = *first;
    EXPECT_EQ(std::type_index(typeid(firstRef)), std::type_index(*GetParam().makes));
    EXPECT_EQ(first->getFactory(), factory.get());
    // The project node takes further IDs for its widget, so the exact counts below do not hold for
    // it; type and factory have been checked by now.
    if (drawsWidgetIDs())
        return;
    EXPECT_EQ(first->getObjectID(), counter + 1);
    // The node and its root channel must carry the same ID and name, as the copy has to renumber
    // and rename both.
    EXPECT_EQ(first->getRootChannel()->getID(), counter + 1);
    EXPECT_EQ(utf8(first->getRootChannel()->getName()), "First");
    EXPECT_EQ(QVPeekIDGenerator(), counter + 2);

    // Later creates copy the kept prototype: one counter value each.
    auto second = asNode(nodes->createNode("Second", 0));
    ASSERT_NE(second, nullptr);
    const auto& secondRef = *second;
    EXPECT_EQ(std::type_index(typeid(secondRef)), std::type_index(*GetParam().makes));
    EXPECT_EQ(second->getObjectID(), counter + 2);
    EXPECT_EQ(utf8(second->getName()), "Second");
    EXPECT_EQ(QVPeekIDGenerator(), counter + 3);

    // An explicit ID leaves the counter alone.
    auto third = asNode(factory->create("Third", 4242));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->getObjectID(), 4242u);
    EXPECT_EQ(utf8(third->getName()), "Third");
    EXPECT_EQ(QVPeekIDGenerator(), counter + 3);
    // Renaming later copies must not reach back into a node already handed out.
    EXPECT_EQ(utf8(first->getName()), "First");
}

// With an explicit ID on the very first create, the prototype built along the way must not draw
// from the counter either. Compare the test above, where ID 0 makes both the prototype and the
// copy draw one.
TEST_P(QVNodeFactoriesTest, FirstCreateWithAnIDDrawsNothing)
{
    auto factory = makeFactory();
    const std::uint32_t counter = QVPeekIDGenerator();
    auto node = asNode(dynamic_cast<QVSceneNodeFactory&>(*factory).createNode("Given", 900));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getObjectID(), 900u);
    if (!drawsWidgetIDs()) {
        EXPECT_EQ(QVPeekIDGenerator(), counter);
    }
}

// Uses the spy to get at the hidden prototype. It shows that create goes through the virtual
// createCopy, that the same source serves both calls, and that a later name and ID do not touch
// that source.
TEST_P(QVNodeFactoriesTest, CreateCopiesTheKeptPrototypeWithPrototypeFlags)
{
    // Declared ahead of the factory, since the spy keeps a reference to it.
    CopyRequests requests;
    auto factory = makeFactory(&requests);
    const std::uint32_t counter = QVPeekIDGenerator();

    auto first = asNode(factory->create("Prototype name", 0));
    ASSERT_EQ(requests.count, 1);
    EXPECT_EQ(requests.flags, kQVCopyFromPrototype);
    QVFactoryBase* prototype = requests.source;
    ASSERT_NE(prototype, nullptr);
    // The caller must get a copy; handing out the prototype itself would let the caller change or
    // delete what later creates are copied from.
    EXPECT_NE(prototype, first.get());
    auto* prototypeNode = dynamic_cast<QVSceneNode*>(prototype);
    ASSERT_NE(prototypeNode, nullptr);
    // The prototype drew the first ID, before its copy did. This holds for the project node too,
    // so no exception is made here.
    EXPECT_EQ(prototypeNode->getObjectID(), counter);
    // A weak pointer that reads null once its object is gone, which lets the test see the
    // prototype's end without touching freed memory.
    KWSafePtr<QVSceneNode> kept(prototypeNode);

    auto second = asNode(factory->create("Other name", 0));
    EXPECT_EQ(requests.count, 2);
    EXPECT_EQ(requests.flags, kQVCopyFromPrototype);
    EXPECT_EQ(requests.source, prototype);
    // The prototype keeps the name of the create that built it. "Other name" goes onto the second
    // copy alone.
    EXPECT_EQ(utf8(prototypeNode->getName()), "Prototype name");
    EXPECT_EQ(prototypeNode->getObjectID(), counter);

    // The nodes handed out outlive the factory; the prototype does not.
    factory.reset();
    EXPECT_EQ(kept.get(), nullptr);
    EXPECT_EQ(utf8(second->getName()), "Other name");
}

// Drives both copying entry points with several flag sets. The ID shows the effect: a copy keeps
// the source's ID unless kQVCopyNewID is set, and kQVCopyFromPrototype on its own changes nothing
// about it.
TEST_P(QVNodeFactoriesTest, CopyHandsTheFlagsToTheCopyingConstructor)
{
    auto factory = makeFactory();
    auto& nodes = dynamic_cast<QVSceneNodeFactory&>(*factory);
    auto source = asNode(factory->create("Source", 0));
    ASSERT_NE(source, nullptr);
    // Read after the source was created, so the IDs taken by the prototype and the source are
    // already behind it.
    const std::uint32_t counter = QVPeekIDGenerator();

    struct CopyCase {
        // Chooses the entry point and nothing more; the cloning of behaviours is checked with
        // RecordingNode further down.
        bool withBehaviors; // createCopy, else createNodeCopy
        std::uint32_t flags;
        bool newID;
    };
    const CopyCase cases[] = {
        {true, 0, false},
        {true, kQVCopyFromPrototype, false},
        {true, kQVCopyNewID, true},
        {false, 0, false},
        {false, kQVCopyNewID | kQVCopyFromPrototype, true},
    };
    // Moves on by one per case that asks for a new ID. From a counter of 50, the five copies get
    // the source's ID, the source's ID, 50, the source's ID and 51, and the counter ends at 52.
    std::uint32_t expectedCounter = counter;
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.withBehaviors ? "createCopy" : "createNodeCopy") << " flags "
                                          << c.flags);
        auto copy = c.withBehaviors ? asNode(factory->createCopy(source.get(), c.flags))
                                    : asNode(nodes.createNodeCopy(source.get(), c.flags));
        ASSERT_NE(copy, nullptr);
        const auto& copyRef = *copy;
        EXPECT_EQ(std::type_index(typeid(copyRef)), std::type_index(*GetParam().makes));
        // The copy must belong to the factory although kQVCopyFromPrototype is missing from some
        // of the flag sets.
        EXPECT_EQ(copy->getFactory(), factory.get());
        EXPECT_EQ(utf8(copy->getName()), "Source");
        if (drawsWidgetIDs())
            continue;
        EXPECT_EQ(copy->getObjectID(), c.newID ? expectedCounter : source->getObjectID());
        expectedCounter += c.newID ? 1 : 0;
        EXPECT_EQ(QVPeekIDGenerator(), expectedCounter);
    }
}

// A ForeignNode is a scene node, so a cast to QVSceneNode alone would let it through; both entry
// points must check for their own class and answer null. A null source gets the same answer.
TEST_P(QVNodeFactoriesTest, CopyRefusesASourceOfAnotherClass)
{
    auto factory = makeFactory();
    auto& nodes = dynamic_cast<QVSceneNodeFactory&>(*factory);
    ForeignNode foreign;
    EXPECT_EQ(factory->createCopy(&foreign, 0), nullptr);
    EXPECT_EQ(factory->createCopy(nullptr, 0), nullptr);
    EXPECT_EQ(nodes.createNodeCopy(&foreign, 0), nullptr);
    EXPECT_EQ(nodes.createNodeCopy(nullptr, 0), nullptr);
}

// gtest accepts letters, digits and underscores in a case name and requires names to be unique
// within one instantiation, so the name column must keep to that.
std::string caseName(const ::testing::TestParamInfo<FactoryCase>& info) { return info.param.name; }

// The general suite is instantiated once per table, 3 + 18 = 21 cases for each of its tests. The
// other two suites each take the one table whose expectations fit them.
INSTANTIATE_TEST_SUITE_P(Abstract, QVSceneNodeFactoriesTest, ::testing::ValuesIn(kAbstractFactories), caseName);
INSTANTIATE_TEST_SUITE_P(Nodes, QVSceneNodeFactoriesTest, ::testing::ValuesIn(kNodeFactories), caseName);
INSTANTIATE_TEST_SUITE_P(Abstract, QVAbstractNodeFactoriesTest, ::testing::ValuesIn(kAbstractFactories), caseName);
INSTANTIATE_TEST_SUITE_P(Nodes, QVNodeFactoriesTest, ::testing::ValuesIn(kNodeFactories), caseName);

// --- The shared prototype steps, observed through a node that records them ---

struct Record {
    // Counts finishInitializing calls over all RecordingNode objects, prototype included.
    int finished = 0;
    // The non-zero start keeps a copying constructor that never ran from passing for one called
    // with flags 0.
    std::uint32_t copyFlags = 0xDEADu;
    // Set by a test to make the next ordinary construction fail, as when a prototype cannot be
    // built.
    bool throwOnConstruct = false;
};
// Global because the prototype is built inside the factory, where a test cannot hand it an object
// to record into. The fixture resets it around each test.
Record gRecord;

class RecordingNode : public QVSceneNode {
public:
    // The constructor used for the prototype. Throwing after the base is built makes C++ destroy
    // the base part again, and the factory never receives a pointer.
    RecordingNode(QVFactory* factory, const KWString& name, std::uint32_t objectID)
        : QVSceneNode(factory, name, objectID)
    {
        if (gRecord.throwOnConstruct)
            throw std::runtime_error("refused");
    }
    // Copies just the base part. The counters below start again from their initial values, so what
    // they show on a copy happened to that copy and not to its source.
    RecordingNode(const RecordingNode& source, std::uint32_t copyFlags) : QVSceneNode(source, copyFlags)
    {
        gRecord.copyFlags = copyFlags;
    }

    void finishInitializing() override
    {
        // The base step must still run for the node to be complete; the count is added once it has
        // returned.
        QVSceneNode::finishInitializing();
        ++gRecord.finished;
    }
    void didCreateCopyForCopyOnWrite() override
    {
        // Stores the name and ID as they are at the moment of the call. Comparing them later with
        // the final values shows whether the hook ran after both were set.
        ++hookCalls;
        nameAtHook = utf8(getName());
        idAtHook = getObjectID();
    }
    void cloneBehaviorsEffects(const QVSceneNode& source, std::uint32_t copyFlags) override
    {
        // Notes the request without calling the base, so no behaviours or effects are really
        // cloned in these tests.
        ++cloneCalls;
        clonedFrom = &source;
        cloneFlags = copyFlags;
    }

    int hookCalls = 0;
    std::string nameAtHook;
    std::uint32_t idAtHook = 0;
    int cloneCalls = 0;
    const QVSceneNode* clonedFrom = nullptr;
    std::uint32_t cloneFlags = 0;
};

/// A concrete scene-node factory of RecordingNode, put together from the
/// shared steps as the framework's factories are.
class RecordingFactory : public QVSceneNodeFactory {
public:
    RecordingFactory() : QVSceneNodeFactory(KWUUID(1, 2, 3, 4), KWUUID(), 0) {}

    // The shared step fills _prototype when it is empty, then asks this factory for a copy of it
    // and gives that copy the name and ID.
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override
    {
        return QVCreateFromPrototype(*this, _prototype, name, objectID);
    }
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override
    {
        // The last argument asks for behaviours and effects to be cloned too. createNodeCopy
        // passes false and gets the bare node.
        return QVCopySceneNode<RecordingNode>(source, copyFlags, true);
    }
    QVSceneNode* createNode(const KWString& name, std::uint32_t objectID) override
    {
        // Returns the same object as create, seen as a scene node; ownership passes to the caller
        // either way.
        return dynamic_cast<QVSceneNode*>(create(name, objectID));
    }
    QVSceneNode* createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags) override
    {
        return QVCopySceneNode<RecordingNode>(source, copyFlags, false);
    }
    QVSceneNode* createNodeInstance(QVSceneNode*) override { return nullptr; }

    // Borrowed view for the tests; null until a create has succeeded. The factory remains the
    // owner.
    RecordingNode* prototype() const { return _prototype.get(); }

private:
    std::unique_ptr<RecordingNode> _prototype;
};

class QVSceneNodePrototypeTest : public ::testing::Test {
protected:
    // Resetting on both sides keeps a throwOnConstruct left set by an aborted test from breaking
    // the next one.
    void SetUp() override { gRecord = Record(); }
    void TearDown() override { gRecord = Record(); }
};

// finishInitializing belongs to the prototype and runs once for it, while the copy hook belongs to
// the nodes handed out. Two creates therefore give a finished count of 1 and one hook call on each
// node.
TEST_F(QVSceneNodePrototypeTest, CreateFinishesThePrototypeOnceAndRunsTheHookOnEachCopy)
{
    RecordingFactory factory;
    std::unique_ptr<RecordingNode> a(static_cast<RecordingNode*>(factory.create("A", 31)));
    std::unique_ptr<RecordingNode> b(static_cast<RecordingNode*>(factory.create("B", 32)));

    EXPECT_EQ(gRecord.finished, 1);
    EXPECT_EQ(gRecord.copyFlags, kQVCopyFromPrototype);
    for (RecordingNode* node : {a.get(), b.get()}) {
        // The hook runs once, after the copy took its name and ID.
        EXPECT_EQ(node->hookCalls, 1);
        EXPECT_EQ(node->nameAtHook, utf8(node->getName()));
        EXPECT_EQ(node->idAtHook, node->getObjectID());
        // The prototype's (empty) behaviours and effects are cloned onto it.
        EXPECT_EQ(node->cloneCalls, 1);
        EXPECT_EQ(node->clonedFrom, factory.prototype());
        EXPECT_EQ(node->cloneFlags, kQVCopyFromPrototype);
    }
    // The hook is meant for copies, so the prototype itself must not have received it.
    EXPECT_EQ(factory.prototype()->hookCalls, 0);
    EXPECT_EQ(a->idAtHook, 31u);
    EXPECT_EQ(b->nameAtHook, "B");
}

// createCopy and createNodeCopy both hand the flags unchanged to the copying constructor; they
// differ in whether cloneBehaviorsEffects follows. Neither runs the copy hook as create does,
// which is checked here on the full copy.
TEST_F(QVSceneNodePrototypeTest, OnlyTheFullCopyClonesBehaviorsAndEffects)
{
    RecordingFactory factory;
    RecordingNode source(&factory, "Source", 50);

    // The flag values in this test just have to arrive unchanged, and they differ so that the
    // second check cannot pass on the first call's record.
    std::unique_ptr<RecordingNode> full(static_cast<RecordingNode*>(factory.createCopy(&source, 0x6)));
    EXPECT_EQ(gRecord.copyFlags, 0x6u);
    EXPECT_EQ(full->cloneCalls, 1);
    EXPECT_EQ(full->clonedFrom, &source);
    EXPECT_EQ(full->cloneFlags, 0x6u);
    EXPECT_EQ(full->hookCalls, 0);

    std::unique_ptr<QVSceneNode> bare(factory.createNodeCopy(&source, 0x10));
    EXPECT_EQ(gRecord.copyFlags, 0x10u);
    EXPECT_EQ(static_cast<RecordingNode*>(bare.get())->cloneCalls, 0);
}

// An exception while the prototype is being built must reach the caller and leave the slot empty.
// The next create then starts afresh and the prototype takes the new name, "Accepted".
TEST_F(QVSceneNodePrototypeTest, AFailedPrototypeIsBuiltAgainNextTime)
{
    RecordingFactory factory;
    gRecord.throwOnConstruct = true;
    EXPECT_THROW(factory.create("Refused", 0), std::runtime_error);
    EXPECT_EQ(factory.prototype(), nullptr);

    gRecord.throwOnConstruct = false;
    std::unique_ptr<QVFactoryBase> made(factory.create("Accepted", 0));
    ASSERT_NE(factory.prototype(), nullptr);
    EXPECT_EQ(utf8(factory.prototype()->getName()), "Accepted");
    // The refused attempt threw in its constructor and so never got as far as finishInitializing.
    EXPECT_EQ(gRecord.finished, 1);
}

// --- What a factory hands out does not depend on what the process did before ---

/// Whether each node a factory made carried the built-in motion-to-forces
/// behaviour, making one node per step with an application running (true)
/// or none (false).
std::vector<bool> builtInsAlong(const std::vector<bool>& appAtStep)
{
    // Lives on this stack frame, so theApp must stop pointing to it before the function returns.
    QVApplication app;
    // Uses the shared factory registry, filled on the next line, so that the built-in behaviour
    // can be found and made.
    app.factories = &QVFactories::getInstance();
    registerBuiltInFactories(*app.factories);
    QVApplication* const previous = theApp;
    // A factory of its own, so no earlier test has built its prototype.
    QVImageElement_Factory factory(uuid("66FC0D6A-F6A9-11D6-A7A7-000393670732"), uuid(kElement), 0);
    std::vector<bool> carried;
    for (bool withApp : appAtStep) {
        // Switched before each create, because the state at that moment is what must decide
        // whether the node carries the behaviour.
        theApp = withApp ? &app : nullptr;
        std::unique_ptr<QVSceneNode> node(factory.createNode(KWString("Element"), 0));
        bool carries = false;
        // Looks for the behaviour by type anywhere in the node's list; other behaviours are
        // ignored.
        for (QVBehavior* behavior : node->getBehaviors())
            carries = carries || dynamic_cast<QVMotionToForcesBehavior*>(behavior) != nullptr;
        carried.push_back(carries);
    }
    // Puts the earlier application back for the tests that follow.
    theApp = previous;
    return carried;
}

// The expected result equals the input order. If copies simply took over what the kept prototype
// had, {true, false} would come back as {true, true} and {false, true} as {false, false}, since
// the first step builds the prototype.
TEST(QVSceneNodePrototype, ANodeCarriesTheBuiltInBehaviorWhateverWasMadeBefore)
{
    // Every node is as a node built at that moment: with the behaviour when
    // an application is running, without it otherwise, in either order.
    const std::vector<std::vector<bool>> orders = {
        {true, true},
        {false, true},
        {true, false},
        {false, true, false, true},
    };
    for (const std::vector<bool>& order : orders)
        EXPECT_EQ(builtInsAlong(order), order);
}

// --- The kind base forwards the generic operations to the node operations ---

class ForwardingFactory : public QVSceneNodeFactory {
public:
    // Implements just the three node operations. The generic create, createCopy and createInstance
    // are left to the base class, which is what the test exercises.
    ForwardingFactory() : QVSceneNodeFactory(KWUUID(5, 6, 7, 8), KWUUID(), 0) {}

    QVSceneNode* createNode(const KWString& name, std::uint32_t objectID) override
    {
        // Appends each call with its arguments to one string, so a single comparison covers order,
        // number and values of the calls.
        calls += "node(" + utf8(name) + "," + std::to_string(objectID) + ")";
        return &answer;
    }
    QVSceneNode* createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags) override
    {
        // Writes "null" for a missing source, which makes visible what the base passes on when the
        // generic source is no scene node.
        calls += std::string("copy(") + (source ? utf8(source->getName()) : "null") + "," +
                 std::to_string(copyFlags) + ")";
        return &answer;
    }
    QVSceneNode* createNodeInstance(QVSceneNode* source) override
    {
        calls += std::string("instance(") + (source ? utf8(source->getName()) : "null") + ")";
        return &answer;
    }

    std::string calls;
    // Returned by address from each operation, so it stays owned by the factory and callers here
    // must not delete it.
    ForeignNode answer;
};

// Each generic call must reach its node operation with unchanged arguments and return that
// operation's answer.
TEST(QVSceneNodeFactory, GenericOperationsForwardToTheNodeOperations)
{
    ForwardingFactory factory;
    ForeignNode node;
    // Can be passed as a generic source but is not a scene node. The base must still forward the
    // call, with a null source, which shows up as "copy(null,3)" in the recorded text.
    QVStyle notANode(nullptr, "Plain", 2);

    EXPECT_EQ(factory.create("N", 5), &factory.answer);
    EXPECT_EQ(factory.createCopy(&node, 3), &factory.answer);
    EXPECT_EQ(factory.createCopy(&notANode, 3), &factory.answer);
    EXPECT_EQ(factory.createInstance(&node), &factory.answer);
    EXPECT_EQ(factory.createInstance(nullptr), &factory.answer);
    EXPECT_EQ(factory.calls, "node(N,5)copy(Foreign,3)copy(null,3)instance(Foreign)instance(null)");
}

} // namespace
