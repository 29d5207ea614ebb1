/*
 * Pins the table of UI component rows and checks the registry that is filled from it. The plain
 * tests read the rows directly: the count for each family, class identifiers, owners, and the
 * settings that on-screen controls carry. The fixture's tests then register the same rows in a
 * registry of their own and look components up by class identifier, by owner, or by walking a
 * factory's chain of types. Row numbers tie the two halves together: they count from 1, while
 * positions in the table and the registry count from 0, so row 77 is component 76. Adding, moving
 * or removing a row therefore affects the counts, the row numbers and the positions used here
 * together.
 */
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVLibraryPreviewCtrl.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>

#include <paneline/QVUIComponents.h>

#include <paramlink/QVChannelBool3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>
#include <runtime/Log.h>

#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVYtAnimStatusCell.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using F = QVUIComponentFamily;

// Takes the number counted from 1, so row(30) reads index 29. There is no range check: the number
// must lie between 1 and the table's size, and 0 would wrap round to a huge index.
const QVUIComponentRow& row(int number)
{
    return QVCoreUIComponentRows()[static_cast<std::size_t>(number - 1)];
}

// The parse result is dereferenced without a test, so the text must be a well-formed identifier.
KWUUID idOf(const char* text)
{
    return *KWUUID::fromString(text);
}

TEST(QVUIComponentTable, HoldsTheRowsWithTheirFamilyCountsAndUniqueIdentifiers)
{
    const auto rows = QVCoreUIComponentRows();
    // Stops the test on a mismatch, since the figures below add up to exactly this total: 19 + 10
    // + 28 + 15 and so on to 175. A new row changes both this number and its family's count.
    ASSERT_EQ(rows.size(), 175u);
    std::map<F, int> counts;
    std::set<KWUUID> classes;
    for (const QVUIComponentRow& entry : rows) {
        // A family gets a key in the map only when a row of it is met, so a family without rows is
        // absent instead of being present with a count of 0.
        ++counts[entry.family];
        EXPECT_FALSE(entry.classID.isNull()) << entry.component;
        // The second member of the insert's result is false when the identifier is already in the
        // set, so the row reported is the later one of a clashing pair.
        EXPECT_TRUE(classes.insert(entry.classID).second) << entry.component << " shares its class identifier";
        EXPECT_TRUE(std::string(entry.component).ends_with("_UIComponent")) << entry.component;
    }
    const std::map<F, int> expected{
        {F::tool, 19},          {F::toolOptions, 10},        {F::onScreenControl, 28},    {F::overlay, 15},
        {F::hud, 18},           {F::propertiesTab, 3},       {F::objectTab, 13},          {F::effectsTab, 1},
        {F::behaviorsTab, 1},   {F::behaviorInspector, 3},   {F::effectInspector, 2},     {F::generatorInspector, 2},
        {F::environmentInspector, 1}, {F::libraryPreview, 1}, {F::channelParameter, 31}, {F::channelInspector, 21},
        {F::channelLabel, 5},   {F::animStatusCell, 1}};
    // Comparing the whole maps catches more than wrong numbers: a row of a family not listed above
    // adds a key and fails here too.
    EXPECT_EQ(counts, expected) << "no default overlay is registered";
}

TEST(QVUIComponentTable, FixedIdentifiersAndOwners)
{
    struct Case {
        int row;
        const char* component;
        const char* classID; // null: ours
    };
    // A null identifier means that only the row's position and component name are pinned; the
    // others are pinned to their exact identifier as well.
    const Case cases[] = {
        {1, "QVMagnifyTool_UIComponent", "9922CCAE-F821-11D6-B93D-000033670732"},
        {3, "QVEditTool_UIComponent", "EAF19A4E-F81E-11D6-8CDC-000393670732"},
        {30, "QVTransformOSC_UIComponent", "BC2913EE-0E10-11D7-88CC-000393670732"},
        {31, "QVPivotOSC_UIComponent", "3FBF4C98-D29D-11D7-8A4C-00039375B5CC"},
        // The crop tool is chosen by this identifier too.
        {34, "QVCropOSC_UIComponent", "6AB23630-BF4F-11DF-851A-0800200C9A66"},
        {35, "QVTransform3DOSC_UIComponent", "AF0C5FAE-1C7E-4AC0-9D56-F6D4BE8D6AC9"},
        {37, "QVRotoshapeOnscreenControl_UIComponent", "78D3795B-32E6-11D7-9868-00039389B702"},
        {58, "QVGridOverlay_UIComponent", "F7F25BDE-BDED-11D7-A9C2-00039375B5CC"},
        {70, "QVObjectHighlightOverlay_UIComponent", "BB171431-1B58-4C8D-AB91-253C59622EE6"},
        {71, "QVDebugOverlay_UIComponent", nullptr},
        // The HUD manager finds the empty HUDs by these.
        {77, "QVEmptyHUDController_UIComponent", "16B5862E-1E2F-11D8-959B-000A95B0025A"},
        {78, "QVEmptyMultiHUDController_UIComponent", "D9404D59-4BD8-11D8-A048-000A95B0025A"},
        {174, "QVFullWidthFootageRefWithPickerParamController_UIComponent", nullptr},
        // The 3D scale gizmo that comes with the 3D transform control.
        {175, "QVScale3DOSC_UIComponent", nullptr},
    };
    for (const Case& c : cases) {
        // Compares the characters, not the pointers, of the two C strings.
        EXPECT_STREQ(row(c.row).component, c.component);
        if (c.classID) {
            EXPECT_EQ(row(c.row).classID, idOf(c.classID)) << c.component;
        }
    }

    // Every owner named resolves; the owners without a type are null.
    for (const QVUIComponentRow& entry : QVCoreUIComponentRows()) {
        const KWUUID owner = QVUIComponentOwnerID(entry);
        // Checks both directions: a row that declares an owner must resolve to an identifier, and
        // a row of kind none must not. A misspelt owner name would show up here as a null owner.
        EXPECT_EQ(owner.isNull(), entry.ownerKind == QVUIOwnerKind::none) << entry.component;
    }
    // Tool options belong to their tool; tools to the class they derive from.
    EXPECT_EQ(QVUIComponentOwnerID(row(20)), row(10).classID);
    EXPECT_EQ(QVUIComponentOwnerID(row(29)), row(19).classID);
    // Read with the line before, this shows that the owner is the next step and not the end of the
    // chain: row 29 belongs to row 19, which in turn belongs to row 6.
    EXPECT_EQ(QVUIComponentOwnerID(row(19)), row(6).classID);
    EXPECT_EQ(QVUIComponentOwnerID(row(4)), QVUIComponentOwnerID(row(9))) << "both are spline tools";
    EXPECT_NE(QVUIComponentOwnerID(row(10)), QVUIComponentOwnerID(row(11)));
    // Owners that are factories of the core's table.
    const auto factoryID = [](const char* name) {
        // Looks the name up in the factory table instead of repeating identifiers here. A name
        // that matches no row falls through to a default-constructed identifier, so a typing error
        // in a call below does not stop the test at once but appears as a mismatch.
        for (const QVFactoryRow& factory : QVBuiltInFactoryRows())
            if (std::string(factory.factoryName) == name)
                return factory.classID;
        return KWUUID();
    };
    EXPECT_EQ(QVUIComponentOwnerID(row(30)), factoryID("QVElement_Factory"));
    EXPECT_EQ(QVUIComponentOwnerID(row(72)), factoryID("QVSceneNode_Factory"));
    EXPECT_EQ(QVUIComponentOwnerID(row(158)), factoryID("QVChannelFont_Factory"));
    EXPECT_EQ(QVUIComponentOwnerID(row(53)), idOf("3E59CF3A-5345-47BC-A4EB-6C6F794D294E"));
    // Unknown names are answered with a null identifier, which is what lets the loop above detect
    // an owner that does not resolve.
    EXPECT_TRUE(QVUIOwnerTypeID("QVNoSuchType").isNull());
    EXPECT_TRUE(QVToolClassID("QVNoSuchTool").isNull());
}

TEST(QVUIComponentTable, OnScreenControlsCarryTheirKeysFlagsAndRules)
{
    std::set<std::string> keys;
    for (const QVUIComponentRow& entry : QVCoreUIComponentRows()) {
        // The display name key belongs to on-screen controls alone, so the rows of other families
        // must leave it null.
        if (entry.family != F::onScreenControl) {
            EXPECT_EQ(entry.displayNameKey, nullptr) << entry.component;
            continue;
        }
        // Has to stop the test, because building a std::string from a null pointer on the next
        // line would be undefined.
        ASSERT_NE(entry.displayNameKey, nullptr) << entry.component;
        keys.insert(entry.displayNameKey);
    }
    // The 28 controls share 18 distinct keys, so several controls show the same name; the set
    // folds the repeats together.
    EXPECT_EQ(keys.size(), 18u);
    // Presence is judged by the lookup giving something other than the key itself. An entry whose
    // text equals its key would therefore fail as well.
    for (const std::string& key : keys)
        EXPECT_NE(QVLocalizedString(KWString(key.c_str())), KWString(key.c_str())) << key << " is in the string table";

    struct Case {
        int row;
        bool isolation;
        QVOSCValidation validation;
        bool keepsControls;
    };
    const Case cases[] = {
        {30, true, QVOSCValidation::classRuleWithObjectDelegate, true},
        {32, false, QVOSCValidation::classRule, true},
        {36, false, QVOSCValidation::acceptsAll, false},
        {40, false, QVOSCValidation::acceptsAll, false},
        {43, true, QVOSCValidation::positionRule, false},
        {45, true, QVOSCValidation::generatorRule, false},
        {52, true, QVOSCValidation::classRule, false},
        {53, true, QVOSCValidation::gradientRule, false},
        {56, true, QVOSCValidation::classRule, true},
    };
    // The row number is printed with each failure, since the same three fields are compared for
    // every case.
    for (const Case& c : cases) {
        EXPECT_EQ(row(c.row).isolation, c.isolation) << c.row;
        EXPECT_EQ(row(c.row).validation, c.validation) << c.row;
        EXPECT_EQ(row(c.row).keepsControls, c.keepsControls) << c.row;
    }
}

// The least object that can be handed to the registry: it carries the factory it was given, which
// is where a lookup by object starts, and it has no serializer.
class Object final : public QVFactoryBase {
public:
    explicit Object(QVFactory* factory) : QVFactoryBase(factory) {}
    KWSerializer* getSerializer() override { return nullptr; }
};

// The core's components in a registry of the test's own, over the built-in
// factories.
class QVUIComponentRegistrationTest : public ::testing::Test {
protected:
    // Runs anew for each test. The registry starts empty every time, but the factories go into a
    // shared instance, so registering them has to bear being repeated within one process.
    QVUIComponentRegistrationTest()
    {
        registerBuiltInFactories(QVFactories::getInstance());
        QVRegisterCoreUIComponents(registry);
    }

    // Goes from name to class identifier through the table, then from identifier to the registered
    // factory. Gives null when no row has the name, so callers that need the factory assert on it
    // first.
    static QVFactory* factory(const char* name)
    {
        for (const QVFactoryRow& entry : QVBuiltInFactoryRows())
            if (std::string(entry.factoryName) == name)
                return QVFactories::getInstance().findFactory(entry.classID);
        return nullptr;
    }

    QVUIComponents registry;
};

TEST_F(QVUIComponentRegistrationTest, RegistersEveryRowInOrderWithItsFamily)
{
    // Must hold before the loop, which uses one index for both the registry and the table.
    ASSERT_EQ(registry.size(), 175u);
    for (std::size_t i = 0; i < registry.size(); ++i) {
        const QVUIComponent* component = registry.components()[i];
        const QVUIComponentRow& entry = QVCoreUIComponentRows()[i];
        // Equal identifiers at equal indexes prove that registration keeps the table's order. The
        // tests below depend on it when they expect row n at components()[n - 1].
        EXPECT_EQ(component->getClassID(), entry.classID);
        EXPECT_EQ(component->getOwnerID(), QVUIComponentOwnerID(entry));
        EXPECT_TRUE(component->getName().empty());
    }
    std::vector<QVToolComponent*> tools;
    registry.getAllUIComponents(tools);
    std::vector<QVOnScreenControlComponent*> controls;
    registry.getAllUIComponents(controls);
    std::vector<QVChannelParameterComponent*> parameters;
    registry.getAllUIComponents(parameters);
    std::vector<QVDefaultOverlayComponent*> defaults;
    registry.getAllUIComponents(defaults);
    EXPECT_EQ(tools.size(), 19u);
    EXPECT_EQ(controls.size(), 28u);
    EXPECT_EQ(parameters.size(), 31u);
    EXPECT_TRUE(defaults.empty());
    EXPECT_EQ(controls.front()->getDisplayName(), QVLocalizedString("On Screen Control Transform"));
}

TEST_F(QVUIComponentRegistrationTest, ConsumersFindTheirMembers)
{
    // Tools by class identifier; never a member of another family.
    EXPECT_EQ(registry.findByClassID<QVToolComponent>(row(3).classID), registry.components()[2]);
    // Row 30 is registered, but as an on-screen control; asking for it as a tool gives null,
    // because the family is part of the question.
    EXPECT_EQ(registry.findByClassID<QVToolComponent>(row(30).classID), nullptr);
    // The current tool's options by owner.
    EXPECT_EQ(registry.findByOwnerID<QVToolOptionsHUDComponent>(row(10).classID), registry.components()[19]);
    // The empty HUD controllers by class identifier only.
    EXPECT_EQ(registry.findByClassID<QVHUDComponent>(row(77).classID), registry.components()[76]);

    // A group has no HUD of its own: the element's comes before the scene node's.
    QVFactory* group = factory("QVGroup_Factory");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(registry.findAlongFactoryChain<QVHUDComponent>(group), registry.components()[78]);
    EXPECT_EQ(registry.findAlongFactoryChain<QVObjectTabComponent>(group), registry.components()[102]);
    // Started at the scene node itself, the search finds index 71, which is row 72, the row owned
    // by that factory. Started at the group it stopped earlier, at index 78, although 71 comes
    // first in the table: nearness in the chain wins over position.
    EXPECT_EQ(registry.findAlongFactoryChain<QVHUDComponent>(factory("QVSceneNode_Factory")),
              registry.components()[71]);
    EXPECT_EQ(registry.findAlongFactoryChain<QVEffectsTabComponent>(group), registry.components()[92]);

    // An image element's onscreen controls, its own type first.
    Object element(factory("QVImageElement_Factory"));
    std::vector<QVOnScreenControlComponent*> controls;
    // With true the nearest types come first; the label test further down passes false and gets
    // the opposite order.
    registry.getUIComponents(&element, controls, true);
    std::vector<int> rows;
    for (const QVOnScreenControlComponent* control : controls)
        for (const QVUIComponentRow& entry : QVCoreUIComponentRows())
            if (entry.classID == control->getClassID())
                rows.push_back(entry.row);
    // Row 35 comes after row 56, so the list follows the chain of types and is not sorted by row
    // number. Both the members and their order are checked.
    EXPECT_EQ(rows, (std::vector<int>{30, 31, 32, 33, 34, 36, 56, 35, 40, 175}));
}

TEST_F(QVUIComponentRegistrationTest, ClassesNotBuiltYetMakeNothingAndSaySoOnce)
{
    // Has to exist before the first create call, so that the message is captured.
    rt::LogCapture log;
    auto* scale = registry.findByClassID<QVChannelInspectorComponent>(row(132).classID);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->create(nullptr, nullptr), nullptr);
    EXPECT_EQ(scale->create(nullptr, nullptr), nullptr);
    const auto messages = log.messages();
    // Two failed creations leave one message. The assertion also guards the index used on the next
    // line.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("QVChannelScaleOverRangeController_UIComponent: QVChannelScaleOverRangeController is "
                               "not built yet"),
              std::string::npos);
    // The frame-blending row is built.
    auto* retime = registry.findByClassID<QVChannelParameterComponent>(row(138).classID);
    ASSERT_NE(retime, nullptr);
    EXPECT_TRUE(QVUIComponentIsBuilt(*retime));
    // The keyframe status cell's row makes the application's cells.
    auto* cell = registry.findByClassID<QVAnimStatusCellComponent>(row(153).classID);
    ASSERT_NE(cell, nullptr);
    // The created cell is owned by a temporary that lasts until the end of this statement, so the
    // pointer may be compared here but not kept.
    EXPECT_NE(dynamic_cast<QVYtAnimStatusCell*>(cell->create().get()), nullptr);
    // The scene nodes' preview row makes node previews, and says nothing.
    auto* preview = registry.findByClassID<QVLibraryPreviewComponent>(row(109).classID);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(QVUIComponentIsBuilt(*preview));
    EXPECT_NE(dynamic_cast<QVLibraryNodePreviewCtrl*>(preview->create(nullptr, nullptr).get()), nullptr);
    // Asks the log again, because the earlier list was taken before the cell and the preview were
    // made. A count still at 1 shows that neither added a message.
    EXPECT_EQ(log.messages().size(), 1u);
}

// The tool options' base HUD and the font channel's row are built: the HUD
// takes the objects it is made for and shows no options of its own; the
// font row is made for font channels only.
TEST_F(QVUIComponentRegistrationTest, TheToolOptionsBaseHUDAndTheFontRowAreMade)
{
    rt::LogCapture log;
    auto* options = registry.findByClassID<QVHUDComponent>(row(76).classID);
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(QVUIComponentIsBuilt(*options));
    // The unique_ptr owns the HUD and the pointer taken from it below only borrows, so it must
    // stay in scope for the checks that follow.
    std::unique_ptr<QVUIObject> made = options->create({});
    auto* hud = dynamic_cast<QVToolOptionsHUDCtlr*>(made.get());
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->title(), "");
    // Not the same question as whether it has objects: the HUD made from an empty list has an
    // empty object list and still does not call itself empty.
    EXPECT_FALSE(hud->isEmpty());
    EXPECT_TRUE(hud->objectList().empty());
    // Found by its class identifier only: it belongs to no type.
    EXPECT_TRUE(options->getOwnerID().isNull());

    auto* font = registry.findByClassID<QVChannelParameterComponent>(row(158).classID);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(QVUIComponentIsBuilt(*font));
    EXPECT_EQ(registry.findAlongFactoryChain<QVChannelParameterComponent>(factory("QVChannelFont_Factory")), font);
    // Null here comes from the missing channel, not from an unbuilt class; the empty log on the
    // next line tells the two apart.
    EXPECT_EQ(font->create(nullptr, nullptr), nullptr) << "no channel, no row";
    EXPECT_TRUE(log.messages().empty()) << "neither says it is not built";
}

// Labels and status cells along a channel's chain, which runs through the
// channel kinds no factory stands for up to the channel base: the 3D on/off
// type has a label of its own, every other channel takes the channels'
// label, a folder the folders' label; every channel gets the one status cell.
TEST_F(QVUIComponentRegistrationTest, EachChannelFindsTheLabelOfItsMostSpecificTypeAndTheOneStatusCell)
{
    QVChannelBool3D axes(KWString("Axes"), nullptr, 1, 0);
    QVChannelDouble amount(KWString("Amount"), nullptr, 2, 0);
    QVChannelFolder folder(QVChannelFolder_Factory::getInstance(), KWString("Folder"), 3);
    // The label column holds row numbers, turned into class identifiers by row() when they are
    // compared.
    const struct {
        const char* what;
        const QVChannelBase* channel;
        int label;
    } cases[] = {{"3D on/off", &axes, 144}, {"plain", &amount, 145}, {"folder", &folder, 146}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* label = registry.findAlongFactoryChain<QVChannelLabelComponent>(c.channel);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getClassID(), row(c.label).classID);
        auto* cell = registry.findAlongFactoryChain<QVAnimStatusCellComponent>(c.channel);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->getClassID(), row(153).classID);
        // Collected from the root down, the channels' own label comes first.
        std::vector<QVChannelLabelComponent*> labels;
        // For the folder this gives row 145 first and row 146 last. For the plain channel the
        // first and last are both row 145, so the two checks below agree on it.
        registry.getUIComponents(c.channel, labels, false);
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels.front()->getClassID(), row(145).classID);
        EXPECT_EQ(labels.back()->getClassID(), row(c.label).classID);
    }
}

TEST_F(QVUIComponentRegistrationTest, RegisteredControlsAreListedPerViewer)
{
    auto* shadows = registry.findByClassID<QVOnScreenControlComponent>(row(32).classID);
    auto* selected = registry.findByClassID<QVOnScreenControlComponent>(row(36).classID);
    ASSERT_NE(shadows, nullptr);
    ASSERT_NE(selected, nullptr);
    // Made-up addresses that serve only as distinct marks. Nothing may dereference them, so this
    // test can call only functions that store and compare the pointers.
    auto* a = reinterpret_cast<HKOnScreenControl*>(0x10);
    auto* b = reinterpret_cast<HKOnScreenControl*>(0x20);
    auto* c = reinterpret_cast<HKOnScreenControl*>(0x30);
    auto* viewer1 = reinterpret_cast<QVGLViewer*>(0x100);
    auto* viewer2 = reinterpret_cast<QVGLViewer*>(0x200);

    shadows->registerOSC(a, viewer1);
    shadows->registerOSC(b, viewer2);
    shadows->registerOSC(c, viewer1);
    shadows->registerOSC(a, viewer1);
    // Starts with b already in the list to show that the call appends and does not clear. The
    // result is b, then viewer1's entries in the order registered: a, c and a again, the repeat
    // being kept. The b registered for viewer2 adds nothing.
    std::vector<HKOnScreenControl*> list{b};
    shadows->getActiveControllers(viewer1, list);
    EXPECT_EQ(list, (std::vector<HKOnScreenControl*>{b, a, c, a}));

    // Registered twice, deregistered once: gone.
    shadows->deregisterOSC(a);
    // Needed because of that appending; otherwise the earlier entries would still be in the list.
    list.clear();
    shadows->getActiveControllers(viewer1, list);
    EXPECT_EQ(list, (std::vector<HKOnScreenControl*>{c}));

    // A member without a list keeps nothing.
    selected->registerOSC(a, viewer1);
    list.clear();
    selected->getActiveControllers(viewer1, list);
    EXPECT_TRUE(list.empty());
}

TEST_F(QVUIComponentRegistrationTest, OnlyMembersThatAcceptAllAcceptWhileRulesAreMissing)
{
    // Row 36 is marked acceptsAll and takes even a null object, whereas rows 30 and 43 carry a
    // rule and refuse it.
    EXPECT_TRUE(registry.findByClassID<QVOnScreenControlComponent>(row(36).classID)->validate(nullptr));
    EXPECT_TRUE(registry.findByClassID<QVOnScreenControlComponent>(row(37).classID)->validate(nullptr));
    EXPECT_FALSE(registry.findByClassID<QVOnScreenControlComponent>(row(30).classID)->validate(nullptr));
    EXPECT_FALSE(registry.findByClassID<QVOnScreenControlComponent>(row(43).classID)->validate(nullptr));
}

} // namespace
