/*
 * Checks factories for scene-node generators, effects, styles and materials against a table of
 * expected results, then tests the extra creation forms of individual factories. A table row says
 * how to build the factory, what it should report about itself, which class it makes and which
 * creation calls should succeed; the parameterized fixture builds a fresh factory from that row
 * for each test. Helpers find the factory's family with dynamic_cast and route create, copy and
 * instance calls to it, and IsObject judges the result by class, factory, name and object ID.
 * Drawn IDs come from a global counter, so the tests peek at it beforehand and expect values
 * relative to that reading.
 */
#include <Talvex/Application/Factories/QVCIPluginEffect_Factory.h>
#include <Talvex/Application/Factories/QVCIPluginGenerator_Factory.h>
#include <Talvex/Application/Factories/QVCloneGenerator_Factory.h>
#include <Talvex/Application/Factories/QVCrystineReplacementEffect_Factory.h>
#include <Talvex/Application/Factories/QVCrystineReplacementGenerator_Factory.h>
#include <Talvex/Application/Factories/QVEffect_Factory.h>
#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/Application/Factories/QVGradientEnvironment_Factory.h>
#include <Talvex/Application/Factories/QVGradientGenerator_Factory.h>
#include <Talvex/Application/Factories/QVImageEnvironment_Factory.h>
#include <Talvex/Application/Factories/QVImageGenerator_Factory.h>
#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterial_Factory.h>
#include <Talvex/Application/Factories/QVPolyhedron_Factory.h>
#include <Talvex/Application/Factories/QVPrimatteRT_Factory.h>
#include <Talvex/Application/Factories/QVRotoshapeStyle_Factory.h>
#include <Talvex/Application/Factories/QVSolid_Factory.h>
#include <Talvex/Application/Factories/QVSphere_Factory.h>
#include <Talvex/Application/Factories/QVStyle_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVCIPluginGenerator.h>
#include <Talvex/CompositorObject/QVCloneGenerator.h>
#include <Talvex/CompositorObject/QVCrystineReplacementGenerator.h>
#include <Talvex/CompositorObject/QVGradientEnvironment.h>
#include <Talvex/CompositorObject/QVGradientGenerator.h>
#include <Talvex/CompositorObject/QVImageEnvironment.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVPolyhedron.h>
#include <Talvex/CompositorObject/QVRotoshapeStyle.h>
#include <Talvex/CompositorObject/QVSolid.h>
#include <Talvex/CompositorObject/QVSphere.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/Effects/QVCIPluginEffect.h>
#include <Talvex/Effects/QVCrystineReplacementEffect.h>
#include <Talvex/Effects/QVPrimatteRT.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVIDGenerator.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace {

using Object = std::unique_ptr<QVFactoryBase>;

// Turns table text into an identifier. Empty text gives a default-constructed KWUUID without a
// parse, so a row can leave an identifier out and not trip the parse check.
KWUUID uuid(const char* text)
{
    if (*text == '\0')
        return KWUUID();
    auto parsed = KWUUID::fromString(text);
    // An EXPECT is used because this function returns a value, and GoogleTest's ASSERT macros work
    // only in functions returning void. Text that does not parse is therefore reported, and the
    // test carries on with a default UUID from value_or.
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(KWUUID());
}

// Comparing std::string values makes a failed expectation print readable text.
std::string utf8(const KWString& text) { return text.toUTF8(); }

// Names and object IDs are read through QVObjectManipulator, which a QVFactoryBase pointer does
// not offer directly. The cast gives null for an object that is not a manipulator.
QVObjectManipulator* manipulator(QVFactoryBase* object) { return dynamic_cast<QVObjectManipulator*>(object); }

// How a factory's two-argument operations create (the further forms have
// tests of their own).
enum class Creation {
    Prototype,      // scene node copied from a prototype; create and createNode
    StylePrototype, // style copied from a prototype; create and createStyle
    Direct,         // create and the family create construct
    PluginOnly,     // both two-argument forms answer null
    FamilyOnly,     // create answers null, the family create constructs
    GenericOnly,    // create constructs, the family create answers null
    Nothing,        // a root: no family operations, create answers null
};

using Maker = std::unique_ptr<QVFactory> (*)(const KWUUID&, const KWUUID&, std::uint32_t);
using SourceMaker = Object (*)(QVFactory*);

// Gives the factory constructors one common function signature, so that a table row can hold a
// plain Maker pointer whatever the factory class. The result is held as QVFactory, and tests
// needing a family's own calls must cast it back.
template <class F>
std::unique_ptr<QVFactory> make(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
{
    return std::make_unique<F>(classID, parentID, flags);
}

// An object of the factory's class built straight from its constructor.
template <class T>
Object source(QVFactory* factory)
{
    // The copy tests expect exactly this name and ID on their copies, so "Source" and 500 must
    // stay in step with CopiesWithTheFlagsGiven.
    return std::make_unique<T>(factory, "Source", 500);
}
// The gradient generator takes its plug-in's identifier for its name; the
// factories name what they make afterwards, as this source is named here.
Object gradientSource(QVFactory* factory)
{
    // Building the node as its concrete type gives access to getRootChannel() before it is
    // returned as an Object. Without the renaming, the copy tests would not find the name "Source"
    // they compare with.
    auto node = std::make_unique<QVGradientGenerator>(factory, "Source", 500);
    node->getRootChannel()->setName(KWString("Source"), false);
    return node;
}
template <class T>
Object pluginSource(QVFactory* factory)
{
    // For classes whose constructor takes two further arguments after the ID. Name and ID match
    // those of the plain source() so that the same expectations fit.
    return std::make_unique<T>(factory, "Source", 500, 4, true);
}
Object replacementEffectSource(QVFactory* factory)
{
    // This constructor takes one further argument, not two, so neither source() nor pluginSource()
    // fits it.
    return std::make_unique<QVCrystineReplacementEffect>(factory, "Source", 500, 4);
}

// Identifiers used in more than one place get a name here. The same constant can be one row's
// class and another row's parent: kFxGenerator is the class ID of QVFxGenerator_Factory and the
// parent ID of the gradient, CI plug-in and replacement generators. Changing one moves the whole
// branch.
constexpr const char* kElement = "05B553B9-0CA3-11D7-B6B7-000393670732";
constexpr const char* kImageGenerator = "3DB03AA4-205E-11D8-B7BE-000A95AF90F2";
constexpr const char* kFxGenerator = "615C4BF6-4065-11D8-8802-000A95AF90F2";
constexpr const char* kSolid = "D548DAB0-0B2A-4AC7-9FCB-50D871D6DA22";
constexpr const char* kEffect = "6EFA7B80-F69C-11D6-9F12-000393670732";
constexpr const char* kFxFilter = "DECA4859-B160-11D7-A12D-0003936F6F92";
constexpr const char* kStyle = "FB144EAA-AD31-11D7-AAFE-000393833F6A";
constexpr const char* kMaterial = "C6D070A0-AA1E-4B42-9693-FADDA2FF9889";

constexpr const char* kGeneratorColor = "M_LayersList_ObjectIconColor-Generator";
constexpr const char* kGeneratorGrey = "M_LayersList_ObjectIconGrey-Generator";
constexpr const char* kGeneratorLibrary = "M_Library_Generator_Icon";
// The largest 32-bit value, compared with getIconID() like an ordinary icon number such as 17.
constexpr std::uint32_t kNoIcon = 0xFFFFFFFFu;

// One row of expectations. Rows are filled in by position, so a field added or moved here must be
// added or moved in each row of kFactories too. For a root, makes and source are both null and
// creation is Nothing; the tests look at these separately to recognise a root, so they have to
// agree.
struct FactoryCase {
    const char* name;
    Maker make;
    const char* kind;
    const char* classID;
    const char* parentID;
    // Passed to the factory constructor as its flags argument, and also the expected answer of
    // isHidden(): 1 for hidden, 0 for visible.
    std::uint32_t hidden;
    // A type_info object lives until the program ends, so a row can safely keep a pointer to it.
    // IsObject compares the referenced type with the object's exact class.
    const std::type_info* makes; // null for the roots
    SourceMaker source;          // null for the roots
    Creation creation;
    // Expected from unlocalizedDescription(). When localized is true it is also the key looked up
    // for description().
    const char* descriptionKey;  // "" for the roots
    // When false, description() has to return the key text itself, as for "Solid Short Desc".
    bool localized;
    const char* colorIcon;
    const char* greyIcon;
    std::uint32_t iconID;
    const char* libraryIcon;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// FactoryCase. Without it a failing test would print the row as raw bytes.
void PrintTo(const FactoryCase& row, std::ostream* os) { *os << row.name; }

// Adding a row runs the whole general test set on another factory, and the prototype tests too if
// its creation is Prototype or StylePrototype. Parent IDs chain the rows together: the sphere's
// parent is kSolid, the solid's is kImageGenerator, and that row's is kElement. Being hidden is
// set row by row and not taken from the parent: QVFxFilter_Factory has 1, while
// QVPrimatteRT_Factory beneath it has 0.
const FactoryCase kFactories[] = {
    {"QVImageGenerator_Factory", make<QVImageGenerator_Factory>, "QVSceneNodeFactory", kImageGenerator, kElement, 0,
     &typeid(QVImageGenerator), source<QVImageGenerator>, Creation::Prototype, "Generator Short Desc", true,
     kGeneratorColor, kGeneratorGrey, 17, kGeneratorLibrary},
    {"QVFxGenerator_Factory", make<QVFxGenerator_Factory>, "QVSceneNodeFactory", kFxGenerator, kImageGenerator, 0,
     &typeid(QVFxGenerator), pluginSource<QVFxGenerator>, Creation::PluginOnly, "Generator Short Desc", true, "",
     "", kNoIcon, ""},
    {"QVGradientGenerator_Factory", make<QVGradientGenerator_Factory>, "QVSceneNodeFactory",
     "BEE744AA-45D5-11D8-9801-000A95AF90F2", kFxGenerator, 0, &typeid(QVGradientGenerator),
     gradientSource, Creation::Prototype, "Generator Short Desc", true, "", "", kNoIcon, ""},
    {"QVCIPluginGenerator_Factory", make<QVCIPluginGenerator_Factory>, "QVSceneNodeFactory",
     "036C5BAF-38D3-11D9-979D-000A95AF90F2", kFxGenerator, 0, &typeid(QVCIPluginGenerator),
     source<QVCIPluginGenerator>, Creation::FamilyOnly, "Generator Short Desc", true, "", "", kNoIcon, ""},
    {"QVCloneGenerator_Factory", make<QVCloneGenerator_Factory>, "QVSceneNodeFactory",
     "84414060-B0FD-11D9-9BB5-000A957D5FCE", kElement, 0, &typeid(QVCloneGenerator), source<QVCloneGenerator>,
     Creation::Prototype, "Clone Short Desc", true, kGeneratorColor, kGeneratorGrey, 17, kGeneratorLibrary},
    {"QVSolid_Factory", make<QVSolid_Factory>, "QVSceneNodeFactory", kSolid, kImageGenerator, 0, &typeid(QVSolid),
     source<QVSolid>, Creation::Prototype, "Solid Short Desc", false, kGeneratorColor, kGeneratorGrey, 17,
     kGeneratorLibrary},
    {"QVSphere_Factory", make<QVSphere_Factory>, "QVSceneNodeFactory", "1C70A38F-0841-40B8-A74E-CAFAA7AEF261", kSolid,
     0, &typeid(QVSphere), source<QVSphere>, Creation::Prototype, "Sphere Short Desc", false, kGeneratorColor,
     kGeneratorGrey, 17, kGeneratorLibrary},
    {"QVPolyhedron_Factory", make<QVPolyhedron_Factory>, "QVSceneNodeFactory", "90FE7A69-C44E-46E8-AF31-82AC2AA20BA0",
     kSolid, 0, &typeid(QVPolyhedron), source<QVPolyhedron>, Creation::Prototype, "Polyhedron Short Desc", false,
     kGeneratorColor, kGeneratorGrey, 17, kGeneratorLibrary},
    {"QVImageEnvironment_Factory", make<QVImageEnvironment_Factory>, "QVSceneNodeFactory",
     "CE25AD05-22BB-437C-918A-75F64ABCC8BE", kImageGenerator, 0, &typeid(QVImageEnvironment),
     source<QVImageEnvironment>, Creation::Prototype, "Environment Short Desc", true, kGeneratorColor,
     kGeneratorGrey, 17, ""},
    {"QVGradientEnvironment_Factory", make<QVGradientEnvironment_Factory>, "QVSceneNodeFactory",
     "39060E94-5A9A-4D21-B3A0-5B99BD75B741", kImageGenerator, 1, &typeid(QVGradientEnvironment),
     source<QVGradientEnvironment>, Creation::Prototype, "Environment", false, "", "", kNoIcon, ""},
    {"QVCrystineReplacementGenerator_Factory", make<QVCrystineReplacementGenerator_Factory>, "QVSceneNodeFactory",
     "1BB5C978-4069-11D8-A334-000A95AF90F2", kFxGenerator, 0, &typeid(QVCrystineReplacementGenerator),
     source<QVCrystineReplacementGenerator>, Creation::Direct, "Generator Short Desc", true, "", "", kNoIcon, ""},
    {"QVEffect_Factory", make<QVEffect_Factory>, "QVFactory", kEffect, "", 1, nullptr, nullptr, Creation::Nothing, "",
     false, "M_LayersList_ObjectIconColor-Filter", "M_LayersList_ObjectIconGrey-Filter", 13,
     "M_Library_Filter_Icon"},
    {"QVFxFilter_Factory", make<QVFxFilter_Factory>, "QVEffectFactory", kFxFilter, kEffect, 1, &typeid(QVFxFilter),
     pluginSource<QVFxFilter>, Creation::PluginOnly, "Quellix Filter Desc", true, "", "", kNoIcon, ""},
    {"QVPrimatteRT_Factory", make<QVPrimatteRT_Factory>, "QVEffectFactory", "D38828F4-4328-11D8-898B-000A9567AC74",
     kFxFilter, 0, &typeid(QVPrimatteRT), source<QVPrimatteRT>, Creation::Direct, "Primatte RT Filter Desc", true,
     "", "", kNoIcon, ""},
    {"QVCIPluginEffect_Factory", make<QVCIPluginEffect_Factory>, "QVEffectFactory",
     "94043868-1C96-11D9-A79D-000A95AF90F2", kFxFilter, 1, &typeid(QVCIPluginEffect), source<QVCIPluginEffect>,
     Creation::Direct, "Extenda Filter Desc", true, "", "", kNoIcon, ""},
    {"QVCrystineReplacementEffect_Factory", make<QVCrystineReplacementEffect_Factory>, "QVEffectFactory",
     "73C71D36-2CAF-11D8-BC48-000A95AF90F2", kFxFilter, 1, &typeid(QVCrystineReplacementEffect),
     replacementEffectSource, Creation::GenericOnly, "Core Imaging Filter Desc", true, "", "", kNoIcon, ""},
    {"QVStyle_Factory", make<QVStyle_Factory>, "QVFactory", kStyle, "", 1, nullptr, nullptr, Creation::Nothing, "",
     false, "M_LayersList_ObjectIconColor-MissingObject", "M_LayersList_ObjectIconGrey-MissingObject", 18, ""},
    {"QVRotoshapeStyle_Factory", make<QVRotoshapeStyle_Factory>, "QVStyleFactory",
     "9F0E69D3-64F4-4D58-B1F4-502DE48DF903", kStyle, 0, &typeid(QVRotoshapeStyle), source<QVRotoshapeStyle>,
     Creation::StylePrototype, "Rotoshape Style Name", true, "", "", kNoIcon, "LibraryShapeStyleIcon"},
    {"QVMaterial_Factory", make<QVMaterial_Factory>, "QVFactory", kMaterial, "", 1, nullptr, nullptr,
     Creation::Nothing, "", false, "M_LayersList_ObjectIconColor-MissingObject",
     "M_LayersList_ObjectIconGrey-MissingObject", 18, ""},
    {"QVLayeredMaterial_Factory", make<QVLayeredMaterial_Factory>, "QVMaterialFactory",
     "AEE0A639-2749-4ED1-9A96-67C9F83BADFD", kMaterial, 0, &typeid(QVLayeredMaterial), source<QVLayeredMaterial>,
     Creation::Direct, "Material Short Desc", true, "", "", kNoIcon, "LibraryMaterialIcon"},
};

// Tries the four family classes in turn and returns the name of the first that fits. The names
// must match the kind column of the table.
const char* kindOf(QVFactory& factory)
{
    if (dynamic_cast<QVSceneNodeFactory*>(&factory))
        return "QVSceneNodeFactory";
    if (dynamic_cast<QVEffectFactory*>(&factory))
        return "QVEffectFactory";
    if (dynamic_cast<QVStyleFactory*>(&factory))
        return "QVStyleFactory";
    if (dynamic_cast<QVMaterialFactory*>(&factory))
        return "QVMaterialFactory";
    // Reached when no family cast succeeds, which is what the table expects of the effect, style
    // and material roots.
    return "QVFactory";
}

// The family operations (createNode, createEffect ...) of whatever kind the
// factory is; the roots have none.
Object familyCreate(QVFactory& factory, const KWString& name, std::uint32_t objectID)
{
    // The raw pointer goes straight into an Object, so the result is owned from here on and is
    // freed however the calling test ends.
    if (auto* nodes = dynamic_cast<QVSceneNodeFactory*>(&factory))
        return Object(nodes->createNode(name, objectID));
    if (auto* effects = dynamic_cast<QVEffectFactory*>(&factory))
        return Object(effects->createEffect(name, objectID));
    if (auto* styles = dynamic_cast<QVStyleFactory*>(&factory))
        return Object(styles->createStyle(name, objectID));
    if (auto* materials = dynamic_cast<QVMaterialFactory*>(&factory))
        return Object(materials->createMaterial(name, objectID));
    // Calling this with a root is a mistake in the test, so it is reported as a failure. Callers
    // must return early for roots.
    ADD_FAILURE() << "no family operations";
    return nullptr;
}

// The source is cast to the family's own base class before the call. A null source stays null, and
// so does an object from another family, so a test of how a factory treats a foreign object has to
// use createCopy instead, which takes the object as it is.
Object familyCopy(QVFactory& factory, QVFactoryBase* source, std::uint32_t copyFlags)
{
    if (auto* nodes = dynamic_cast<QVSceneNodeFactory*>(&factory))
        return Object(nodes->createNodeCopy(dynamic_cast<QVSceneNode*>(source), copyFlags));
    if (auto* effects = dynamic_cast<QVEffectFactory*>(&factory))
        return Object(effects->createEffectCopy(dynamic_cast<QVEffect*>(source), copyFlags));
    if (auto* styles = dynamic_cast<QVStyleFactory*>(&factory))
        return Object(styles->createStyleCopy(dynamic_cast<QVStyle*>(source), copyFlags));
    if (auto* materials = dynamic_cast<QVMaterialFactory*>(&factory))
        return Object(materials->createMaterialCopy(dynamic_cast<QVMaterialBase*>(source), copyFlags));
    ADD_FAILURE() << "no family operations";
    return nullptr;
}

// Same routing and casting as familyCopy, for instances. The table's factories are expected to
// answer null here, even for an object of their own class.
Object familyInstance(QVFactory& factory, QVFactoryBase* source)
{
    if (auto* nodes = dynamic_cast<QVSceneNodeFactory*>(&factory))
        return Object(nodes->createNodeInstance(dynamic_cast<QVSceneNode*>(source)));
    if (auto* effects = dynamic_cast<QVEffectFactory*>(&factory))
        return Object(effects->createEffectInstance(dynamic_cast<QVEffect*>(source)));
    if (auto* styles = dynamic_cast<QVStyleFactory*>(&factory))
        return Object(styles->createStyleInstance(dynamic_cast<QVStyle*>(source)));
    if (auto* materials = dynamic_cast<QVMaterialFactory*>(&factory))
        return Object(materials->createMaterialInstance(dynamic_cast<QVMaterialBase*>(source)));
    ADD_FAILURE() << "no family operations";
    return nullptr;
}

/// Of the expected class, made by `factory`, with that name and object ID.
::testing::AssertionResult IsObject(QVFactoryBase* object, const std::type_info& type, QVFactory* factory,
                                    const std::string& name, std::uint32_t objectID)
{
    // Has to come first: the next check applies typeid to the dereferenced pointer, which throws
    // std::bad_typeid for null.
    if (!object)
        return ::testing::AssertionFailure() << "null";
    // Compares the exact dynamic class, so an object of a derived class fails where a dynamic_cast
    // would have accepted it.
    if (typeid(*object) != type)
        return ::testing::AssertionFailure() << typeid(*object).name() << ", expected " << type.name();
    // Compares addresses: the object must point back to this very factory, not to another one with
    // the same class ID.
    if (object->getFactory() != factory)
        return ::testing::AssertionFailure() << "made by another factory";
    QVObjectManipulator* made = manipulator(object);
    // A keyer is named after its plug-in's UUID, whatever name it is given.
    const std::string expected =
        dynamic_cast<QVPrimatteRT*>(object) ? utf8(QVPrimatteRT::plugInUUID()) : name;
    // Name and ID are judged together so that the message shows both pairs, for instance
    // "Made/4243, expected Made/4242".
    if (utf8(made->getName()) != expected || made->getObjectID() != objectID)
        return ::testing::AssertionFailure() << utf8(made->getName()) << "/" << made->getObjectID() << ", expected "
                                             << expected << "/" << objectID;
    return ::testing::AssertionSuccess();
}

// GoogleTest creates a new fixture object for each test, so no prototype built in one test is left
// over in the next. The ID tests for prototypes depend on that.
class QVGeneratorEffectFactoriesTest : public ::testing::TestWithParam<FactoryCase> {
protected:
    // Runs once before the first test of a suite. A derived fixture inherits it and so gets the
    // same setting; the plain TEST cases further down do not use the fixture and do not call it.
    static void SetUpTestSuite() { QVSetLocalizationAssertions(true); }

    void SetUp() override
    {
        const FactoryCase& row = GetParam();
        factory = row.make(uuid(row.classID), uuid(row.parentID), row.hidden);
    }

    // Owned by the fixture and so destroyed after the local variables of the test body. Objects
    // made in a test are therefore gone before the factory they point to.
    std::unique_ptr<QVFactory> factory;
};

TEST_P(QVGeneratorEffectFactoriesTest, IsASingletonOfItsKind)
{
    const FactoryCase& row = GetParam();
    // Compares the characters, as both sides are C strings and their addresses could differ.
    EXPECT_STREQ(kindOf(*factory), row.kind);
    EXPECT_EQ(factory->getClassID(), uuid(row.classID));
    EXPECT_EQ(factory->getParentID(), uuid(row.parentID));
    EXPECT_EQ(factory->isHidden(), row.hidden == 1);
    // KWSingleton is reached by a cross-cast from QVFactory. The ASSERT stops the test before a
    // null result is dereferenced.
    auto* singleton = dynamic_cast<KWSingleton*>(factory.get());
    ASSERT_NE(singleton, nullptr);
    EXPECT_EQ(singleton->order(), 0u);
}

TEST_P(QVGeneratorEffectFactoriesTest, DescribesItsType)
{
    const FactoryCase& row = GetParam();
    EXPECT_EQ(utf8(factory->unlocalizedDescription()), row.descriptionKey);
    if (row.localized) {
        const std::string text = utf8(factory->description());
        EXPECT_EQ(text, utf8(QVLocalizedString(row.descriptionKey)));
        // The comparison above calls the same lookup the factory may use, so a failed lookup could
        // give equal text on both sides. Requiring text that is neither empty nor the invalid
        // marker rules that out.
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text, "** Invalid **");
    } else {
        EXPECT_EQ(utf8(factory->description()), row.descriptionKey);
    }
    EXPECT_EQ(utf8(factory->manufacturer()), "Orvane");
    EXPECT_EQ(factory->version(), 1);
    EXPECT_EQ(factory->revision(), 0);
    EXPECT_TRUE(factory->getCategoryName().empty());
    EXPECT_TRUE(factory->getEnglishCategoryName().empty());
    // EXPECT_STREQ treats two null pointers as equal, so the null check is needed for the
    // comparison to prove something.
    ASSERT_NE(factory->getBundleID(), nullptr);
    EXPECT_STREQ(factory->getBundleID(), QVTalvexBundleID());

    EXPECT_EQ(utf8(factory->getIconName()), row.colorIcon);
    EXPECT_EQ(utf8(factory->getIconNameBW()), row.greyIcon);
    EXPECT_EQ(factory->getIconID(), row.iconID);
    EXPECT_EQ(utf8(factory->getLibraryIconName()), row.libraryIcon);
}

TEST_P(QVGeneratorEffectFactoriesTest, CreatesThroughTheFormsItSupports)
{
    const FactoryCase& row = GetParam();
    // Rows for which create(name, id) must give an object. PluginOnly, FamilyOnly and Nothing are
    // left out, and those must answer null.
    const bool generic = row.creation == Creation::Prototype || row.creation == Creation::StylePrototype ||
                         row.creation == Creation::Direct || row.creation == Creation::GenericOnly;
    // Rows for which the family's two-argument call must give an object. It differs from the list
    // above in one place: FamilyOnly replaces GenericOnly. For QVCIPluginGenerator_Factory this
    // means create gives null and createNode gives a node.
    const bool family = row.creation == Creation::Prototype || row.creation == Creation::StylePrototype ||
                        row.creation == Creation::Direct || row.creation == Creation::FamilyOnly;

    Object created(factory->create("Made", 4242));
    // row.makes is dereferenced just in this branch. It is null for roots, whose creation kind
    // makes generic false.
    if (generic)
        EXPECT_TRUE(IsObject(created.get(), *row.makes, factory.get(), "Made", 4242));
    else
        EXPECT_EQ(created, nullptr);

    // Roots leave before familyCreate, which would report a failure for a factory without a
    // family.
    if (row.creation == Creation::Nothing)
        return;
    // Another name and ID than in the first call, so that a result left from that call could not
    // pass.
    Object familyMade = familyCreate(*factory, "Family", 4243);
    if (family)
        EXPECT_TRUE(IsObject(familyMade.get(), *row.makes, factory.get(), "Family", 4243));
    else
        EXPECT_EQ(familyMade, nullptr);
}

TEST_P(QVGeneratorEffectFactoriesTest, CopiesWithTheFlagsGiven)
{
    const FactoryCase& row = GetParam();
    // A null source maker marks a root. The root is given a real node, so its null answer is a
    // refusal of that node and not just the answer to a null source.
    if (!row.source) {
        // The roots copy nothing, whatever they are given.
        QVImageGenerator node(nullptr, "Node", 1);
        EXPECT_EQ(factory->createCopy(&node, 0), nullptr);
        return;
    }
    Object source = row.source(factory.get());

    // Neither flag value may change name or ID: both copies must still be "Source" with ID 500.
    // The cast gives both list elements the same type, which the braced list needs.
    for (std::uint32_t flags : {0u, std::uint32_t(kQVCopyFromPrototype)}) {
        SCOPED_TRACE(flags);
        Object copied(factory->createCopy(source.get(), flags));
        Object direct = familyCopy(*factory, source.get(), flags);
        EXPECT_TRUE(IsObject(copied.get(), *row.makes, factory.get(), "Source", 500));
        EXPECT_TRUE(IsObject(direct.get(), *row.makes, factory.get(), "Source", 500));
        // Class, factory, name and ID would also match if the factory handed back the source
        // itself, so a separate object has to be checked for.
        EXPECT_NE(copied.get(), source.get());
    }

    // Peeking returns the next ID without using it up. It is read after the loop above, so
    // whatever the earlier steps drew does not matter. If it reads 900, the renumbered copy must
    // get 900 and the counter must then stand at 901.
    const std::uint32_t before = QVPeekIDGenerator();
    Object renumbered(factory->createCopy(source.get(), kQVCopyNewID));
    EXPECT_TRUE(IsObject(renumbered.get(), *row.makes, factory.get(), "Source", before));
    // A value above before + 1 would mean that copying drew more IDs than the one given to the
    // copy.
    EXPECT_EQ(QVPeekIDGenerator(), before + 1);
}

TEST_P(QVGeneratorEffectFactoriesTest, RefusesToCopyWhatIsNotOfItsClassAndMakesNoInstances)
{
    const FactoryCase& row = GetParam();
    // A layered material is of none of the other classes, and a solid is not
    // a layered material.
    const bool material = row.makes == &typeid(QVLayeredMaterial);
    // Both branches are converted to Object because the conditional operator needs one common
    // type. For roots makes is null, so they get the layered material. The stranger has no
    // factory, and its name and ID play no part in the test.
    Object stranger = material ? Object(std::make_unique<QVSolid>(nullptr, "Stranger", 600))
                               : Object(std::make_unique<QVLayeredMaterial>(nullptr, "Stranger", 600));
    // Wrapping the result in an Object frees it should a factory wrongly return something.
    EXPECT_EQ(Object(factory->createCopy(nullptr, 0)), nullptr);
    EXPECT_EQ(Object(factory->createCopy(stranger.get(), 0)), nullptr);
    EXPECT_EQ(Object(factory->createInstance(stranger.get())), nullptr);
    if (!row.source)
        return; // a root has no family operations

    // An object of the right class shows that instances are refused as such, and not merely
    // because the stranger did not fit.
    Object own = row.source(factory.get());
    // The null source passes through the cast in familyCopy unchanged, so the family's copy call
    // itself receives null.
    EXPECT_EQ(familyCopy(*factory, nullptr, 0), nullptr);
    EXPECT_EQ(Object(factory->createInstance(own.get())), nullptr);
    EXPECT_EQ(familyInstance(*factory, own.get()), nullptr);
}

// The factory name becomes the last part of the test name, as in
// Every/QVGeneratorEffectFactoriesTest.DescribesItsType/QVSolid_Factory. GoogleTest requires these
// names to be unique and made of letters, digits and underscores, so the name column has to keep
// to that.
INSTANTIATE_TEST_SUITE_P(Every, QVGeneratorEffectFactoriesTest, ::testing::ValuesIn(kFactories),
                         [](const ::testing::TestParamInfo<FactoryCase>& info) { return std::string(info.param.name); });

// --- Prototype factories -------------------------------------------------------------

class QVPrototypeFactoriesTest : public QVGeneratorEffectFactoriesTest {};

// Uses its own fixture class because a suite of parameterized tests runs with all the rows it is
// given, and these tests fit only factories that copy a prototype. With start at 100 the prototype
// takes 100, "First" takes 101 and "Second" takes 102, which leaves the counter at 103.
TEST_P(QVPrototypeFactoriesTest, BuildsThePrototypeOnceAndHandsOutCopies)
{
    const FactoryCase& row = GetParam();
    // The first call's prototype draws an ID itself, then the copy draws the
    // next one; later calls draw only the copy's.
    const std::uint32_t start = QVPeekIDGenerator();
    // An object ID of 0 asks for one to be drawn from the counter.
    Object first(factory->create("First", 0));
    EXPECT_TRUE(IsObject(first.get(), *row.makes, factory.get(), "First", start + 1));
    EXPECT_EQ(QVPeekIDGenerator(), start + 2);

    // Goes through the family call on purpose: one drawn ID instead of two shows that both calls
    // share the same prototype.
    Object second = familyCreate(*factory, "Second", 0);
    EXPECT_TRUE(IsObject(second.get(), *row.makes, factory.get(), "Second", start + 2));
    EXPECT_EQ(QVPeekIDGenerator(), start + 3);
    EXPECT_NE(first.get(), second.get());
    // Making the second object must not rename the first, as would happen if they shared their
    // name with the prototype.
    EXPECT_EQ(utf8(manipulator(first.get())->getName()), "First");
}

TEST_P(QVPrototypeFactoriesTest, GivenIDsLeaveTheCounterAlone)
{
    const FactoryCase& row = GetParam();
    // The first creation also builds the prototype. The counter is read after it, so the checks
    // below cover later calls alone.
    Object withFive(factory->create("Five", 5));
    EXPECT_TRUE(IsObject(withFive.get(), *row.makes, factory.get(), "Five", 5));

    const std::uint32_t before = QVPeekIDGenerator();
    Object withSeven(factory->create("Seven", 7));
    EXPECT_TRUE(IsObject(withSeven.get(), *row.makes, factory.get(), "Seven", 7));
    // Creating with an ID of 7 must draw nothing, now that the prototype exists.
    EXPECT_EQ(QVPeekIDGenerator(), before);

    // The prototype kept 5; a later call without an ID still draws its own.
    Object drawn(factory->create("Drawn", 0));
    // Gets before and not before + 1, because no prototype has to be built in this call. With the
    // counter at 200 the object is number 200, and the next one would be 201.
    EXPECT_TRUE(IsObject(drawn.get(), *row.makes, factory.get(), "Drawn", before));
    EXPECT_EQ(QVPeekIDGenerator(), before + 1);
}

// Picks the rows by their creation kind, so a new prototype factory joins these tests through its
// table row alone. At present that gives eight scene-node factories and the rotoshape style.
std::vector<FactoryCase> prototypeRows()
{
    std::vector<FactoryCase> rows;
    for (const FactoryCase& row : kFactories)
        if (row.creation == Creation::Prototype || row.creation == Creation::StylePrototype)
            rows.push_back(row);
    return rows;
}

// The prefix Every can be used again since it is combined with a different fixture name.
INSTANTIATE_TEST_SUITE_P(Every, QVPrototypeFactoriesTest, ::testing::ValuesIn(prototypeRows()),
                         [](const ::testing::TestParamInfo<FactoryCase>& info) { return std::string(info.param.name); });

// --- The further creation forms ------------------------------------------------------

template <class F>
std::unique_ptr<F> makeFactory(const char* classID, const char* parentID, std::uint32_t hidden)
{
    // Unlike make(), this keeps the concrete factory type, on which the tests below call forms
    // such as createOldNode and createOldEffect.
    return std::make_unique<F>(uuid(classID), uuid(parentID), hidden);
}

// That the two-argument forms give null is covered by the PluginOnly rows of the table; this test
// covers the forms that do create. The two calls use different versions and modes, so a value
// fixed inside the factory would show up.
TEST(QVFxGenerator_Factory, CreatesOnlyThroughTheFourArgumentForms)
{
    auto factory = makeFactory<QVFxGenerator_Factory>(kFxGenerator, kImageGenerator, 0);
    std::unique_ptr<QVSceneNode> viaNode(factory->createNode("Plug-in A", 31, 3, true));
    Object viaCreate(factory->create("Plug-in B", 32, -1, false));

    // The static_casts that follow are unchecked, so the exact class has to be established with an
    // ASSERT first.
    ASSERT_TRUE(IsObject(viaNode.get(), typeid(QVFxGenerator), factory.get(), "Plug-in A", 31));
    ASSERT_TRUE(IsObject(viaCreate.get(), typeid(QVFxGenerator), factory.get(), "Plug-in B", 32));
    auto* a = static_cast<QVFxGenerator*>(viaNode.get());
    auto* b = static_cast<QVFxGenerator*>(viaCreate.get());
    EXPECT_EQ(a->getPluginVersionAtCreation(), 3);
    EXPECT_TRUE(a->getUsesDynamicParams());
    // −1 stands for the plug-in's own version: 0 while it is missing.
    EXPECT_EQ(b->getPluginVersionAtCreation(), 0);
    EXPECT_FALSE(b->getUsesDynamicParams());

    // Copies keep what the plug-in was made with.
    Object copy(factory->createCopy(viaNode.get(), 0));
    ASSERT_NE(dynamic_cast<QVFxGenerator*>(copy.get()), nullptr);
    // The copy was made with flags 0, and version 3 and the dynamic mode must come from the source
    // object, as createCopy is given neither.
    EXPECT_EQ(static_cast<QVFxGenerator*>(copy.get())->getPluginVersionAtCreation(), 3);
    EXPECT_TRUE(static_cast<QVFxGenerator*>(copy.get())->getUsesDynamicParams());
}

TEST(QVFxFilter_Factory, CreatesOnlyThroughTheFourArgumentForms)
{
    auto factory = makeFactory<QVFxFilter_Factory>(kFxFilter, kEffect, 1);
    std::unique_ptr<QVEffect> viaEffect(factory->createEffect("Plug-in A", 41, 2, true));
    // Here the version passed is itself 0, so the 0 expected below is the given value, unlike in
    // the generator test, where −1 turns into 0.
    Object viaCreate(factory->create("Plug-in B", 42, 0, false));

    ASSERT_TRUE(IsObject(viaEffect.get(), typeid(QVFxFilter), factory.get(), "Plug-in A", 41));
    ASSERT_TRUE(IsObject(viaCreate.get(), typeid(QVFxFilter), factory.get(), "Plug-in B", 42));
    EXPECT_EQ(static_cast<QVFxFilter*>(viaEffect.get())->getPluginVersionAtCreation(), 2);
    EXPECT_TRUE(static_cast<QVFxFilter*>(viaEffect.get())->getUsesDynamicParams());
    EXPECT_EQ(static_cast<QVFxFilter*>(viaCreate.get())->getPluginVersionAtCreation(), 0);
    EXPECT_FALSE(static_cast<QVFxFilter*>(viaCreate.get())->getUsesDynamicParams());
}

TEST(QVFxFilter_Factory, OffersTheIdentifiersItIsRegisteredWith)
{
    // An image element may make the singleton before start-up does.
    EXPECT_EQ(QVFxFilter_Factory::kClassID, uuid(kFxFilter));
    // The class constants and the table row must name the same identifiers and flags. Otherwise a
    // factory made from the constants would differ from the one tested above.
    EXPECT_EQ(QVFxFilter_Factory::kParentID, uuid(kEffect));
    EXPECT_EQ(QVFxFilter_Factory::kFlags, 1u);
}

TEST(QVCIPluginGenerator_Factory, FourArgumentFormsCreateLikeCreateNode)
{
    // The table lists this factory as FamilyOnly, so its two-argument create gives null. With four
    // arguments both create and createNode make a generator.
    auto factory = makeFactory<QVCIPluginGenerator_Factory>("036C5BAF-38D3-11D9-979D-000A95AF90F2", kFxGenerator, 0);
    std::unique_ptr<QVSceneNode> viaNode(factory->createNode("CIStripes", 51, 7, true));
    Object viaCreate(factory->create("CIStripes", 52, 7, true));
    // The first pair fixes the element type of the list, so the node pointer is cast to
    // QVFactoryBase there to match the second. The pairs only borrow the pointers; viaNode and
    // viaCreate still own the objects.
    for (auto [object, id] : {std::pair{static_cast<QVFactoryBase*>(viaNode.get()), 51u}, {viaCreate.get(), 52u}}) {
        ASSERT_TRUE(IsObject(object, typeid(QVCIPluginGenerator), factory.get(), "CIStripes", id));
        // The version and mode given are not used.
        EXPECT_EQ(static_cast<QVCIPluginGenerator*>(object)->getPluginVersionAtCreation(), 0);
        // Version 7 and true were passed in, yet the generator must report 0 and false.
        EXPECT_FALSE(static_cast<QVCIPluginGenerator*>(object)->getUsesDynamicParams());
    }
}

TEST(QVCrystineReplacementEffect_Factory, CreatesWithAPluginVersion)
{
    auto factory =
        makeFactory<QVCrystineReplacementEffect_Factory>("73C71D36-2CAF-11D8-BC48-000A95AF90F2", kFxFilter, 1);
    // Holds a raw pointer until the loop below takes ownership of it.
    struct Case {
        const char* form;
        QVFactoryBase* made;
        int version;
    };
    // The objects are made while the array is filled, before the loop starts, and may share ID 61
    // because given IDs are used as they are. Of the arguments passed, just the 9 given to the
    // three-argument createEffect shows up as plug-in version; the 2.5 given to createOldEffect
    // does not, so 0 is expected there. The two-argument createEffect is missing because the table
    // expects null from it.
    const Case cases[] = {
        {"create", factory->create("CIEqualize", 61), 0},
        {"createEffect(3)", factory->createEffect("CIEqualize", 61, 9), 9},
        {"createOldEffect", factory->createOldEffect("CIEqualize", 61, 2.5), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        // Takes ownership, so the object is freed at the end of this pass.
        Object made(c.made);
        ASSERT_TRUE(IsObject(made.get(), typeid(QVCrystineReplacementEffect), factory.get(), "CIEqualize", 61));
        EXPECT_EQ(static_cast<QVFxFilter*>(made.get())->getPluginVersionAtCreation(), c.version);
        EXPECT_FALSE(static_cast<QVFxFilter*>(made.get())->getUsesDynamicParams());
    }
}

TEST(QVCrystineReplacementGenerator_Factory, OldNodesAreNewGenerators)
{
    auto factory = makeFactory<QVCrystineReplacementGenerator_Factory>("1BB5C978-4069-11D8-A334-000A95AF90F2",
                                                                       kFxGenerator, 0);
    // createOldNode gives a pointer to the concrete generator class, so its getters can be called
    // without a cast.
    std::unique_ptr<QVCrystineReplacementGenerator> old(factory->createOldNode("CIStarShineGenerator", 71));
    ASSERT_TRUE(IsObject(old.get(), typeid(QVCrystineReplacementGenerator), factory.get(), "CIStarShineGenerator",
                         71));
    EXPECT_EQ(old->getPluginVersionAtCreation(), 0);
    EXPECT_FALSE(old->getUsesDynamicParams());

    // An ID of 0 draws one here as well. This factory constructs directly and has no prototype to
    // number, so the node gets before itself, where the first object of a prototype factory gets
    // start + 1.
    const std::uint32_t before = QVPeekIDGenerator();
    std::unique_ptr<QVCrystineReplacementGenerator> drawn(factory->createOldNode("CIStripesGenerator", 0));
    EXPECT_EQ(drawn->getObjectID(), before);
}

TEST(QVLayeredMaterial_Factory, OneArgumentCopyIsACopyWithoutFlags)
{
    auto factory = makeFactory<QVLayeredMaterial_Factory>("AEE0A639-2749-4ED1-9A96-67C9F83BADFD", kMaterial, 0);
    // Made with an explicit ID of 81, so that the copy's ID can be told from a drawn one.
    std::unique_ptr<QVMaterialBase> source(factory->createMaterial("Chrome", 81));
    ASSERT_NE(source, nullptr);

    const std::uint32_t before = QVPeekIDGenerator();
    std::unique_ptr<QVMaterialBase> copy(factory->createMaterialCopy(source.get()));
    EXPECT_TRUE(IsObject(copy.get(), typeid(QVLayeredMaterial), factory.get(), "Chrome", 81));
    EXPECT_NE(copy.get(), source.get());
    // An unchanged counter shows that the copy took over ID 81 and that no ID was drawn and thrown
    // away on the way.
    EXPECT_EQ(QVPeekIDGenerator(), before);
    // The one-argument form must also answer null for a null source, like the form with flags.
    EXPECT_EQ(factory->createMaterialCopy(nullptr), nullptr);
}

} // namespace
