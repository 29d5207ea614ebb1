// The behaviours bundle: its factory table, what its factories create and
// copy, their texts, the scan finding the very bundle the tests link, and a
// group-writable copy of it being refused.

#include "Talvex/Behaviors/SimulationTestKit.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/BHMain/BHFactoryTable.h>
#include <Behaviors/BHMain/UI/BHUIComponents.h>
#include <Behaviors/Camera/UI/QVFramingOSC.h>
#include <Behaviors/Shape/UI/QVShapeOscillateBehaviorOSC.h>

#include <Talvex/Application/QVBundleFactorySlots.h>
#include <Talvex/Application/QVPluginScan.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/UI/QVUIComponentFamilies.h>

#include <paneline/QVUIComponents.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <runtime/Log.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace bhtest {
namespace {

using namespace simtest;
namespace fs = std::filesystem;

// Each test builds the bundle's principal object on the fixture's application and then looks up
// what that construction registered: factories by class ID, interface components in a shared
// registry, and the bundle itself among the key responder's targets. The factory table is the
// reference the others compare with, since lookups go from a row number to its class ID and then
// to the registered object. Scan settings, the environment and the component registry outlive a
// single test, so the tests that change the settings or the environment put them back before
// checking results.
class BHBehaviorsBundleTest : public SimulationFixture {
protected:
    // _app belongs to the base class, so it is complete before the bundle registers with it, and
    // the bundle is destroyed first.
    BHBehaviorsBundleTest() : _bundle(&_app) {}
    BHBehaviorsBundle _bundle;
};

/// Every name below a folder, and the folder's.
void collectNames(const QVChannelBase* channel, std::vector<std::string>& names)
{
    // The channel's own name goes in before any descent, so a folder's name is collected as well
    // as its children's.
    names.push_back(channel->getName().toUTF8());
    // The choices of an enum are texts of their own and are not children, so the recursion alone
    // would miss them.
    if (auto* e = dynamic_cast<const QVChannelEnum*>(channel))
        for (std::uint32_t i = 0; i < e->getNumberOfStrings(); ++i)
            names.push_back(e->getString(i).toUTF8());
    // The isFolder() test is what makes the static_cast valid. Nested folders are walked depth
    // first.
    if (channel->isFolder())
        for (QVChannelBase* child : static_cast<const QVChannelFolder*>(channel)->getChildren())
            collectNames(child, names);
}

// Row numbers start at 1 while the vector index starts at 0, so rows[0] must carry row 1 and
// rows[73] row 74. Code that finds a row by number relies on this dense numbering.
TEST(BHFactoryTableTest, SeventyFourRowsWithTheirOwnIdentifiers)
{
    const auto rows = BHFactoryRows();
    ASSERT_EQ(rows.size(), 74u);
    std::set<KWUUID> ids;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].row, int(i) + 1);
        // insert().second is false when the ID is already in the set, so two rows sharing a class
        // ID fail at the second one, with its factory name in the message.
        EXPECT_TRUE(ids.insert(rows[i].classID).second) << rows[i].factoryName;
        // Exactly these six rows carry the flag value 1; a row outside the set must have 0, so
        // setting a flag on another row means extending the set.
        EXPECT_EQ(rows[i].flags, (std::set<int>{38, 39, 47, 48, 50, 74}.count(rows[i].row) ? 1u : 0u));
    }
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    EXPECT_EQ(BHFindFactoryRow(7)->classID, (KWUUID{0xD0DEE83Cu, 0x7E5F11D7u, 0x82C80003u, 0x93D68F0Au}));
    // A parent may stand later in the table than its child: row 25 points to row 36 and row 54 to
    // row 55. Table order therefore does not put parents first.
    EXPECT_EQ(BHFindFactoryRow(25)->parentID, BHFindFactoryRow(36)->classID);
    EXPECT_EQ(BHFindFactoryRow(54)->parentID, BHFindFactoryRow(55)->classID);
    // 75 is the first number past the end, and an unknown row gives null instead of a neighbouring
    // entry.
    EXPECT_EQ(BHFindFactoryRow(75), nullptr);
}

TEST_F(BHBehaviorsBundleTest, EveryRegisteredRowResolvesToItsSlotsFactory)
{
    // The map copies the slot pointers when the test body runs, which is after the fixture has
    // built the bundle.
    const std::map<int, QVFactory*> slots = {
        {7, QVGravityBehavior_Factory::_instance},
        {8, QVThrowBehavior_Factory::_instance},
        {9, QVSpinBehavior_Factory::_instance},
        {40, QVBundleFactorySlots::alignToBehaviorFactory},
    };
    for (const auto& [row, factory] : slots) {
        ASSERT_NE(factory, nullptr) << row;
        // Pointers are compared, so the registry must hold the very object in the slot and not an
        // equal one.
        EXPECT_EQ(_app.factories->findFactory(BHFindFactoryRow(row)->classID), factory) << row;
    }
    // A second principal object registers the same factories.
    BHBehaviorsBundle again(&_app);
    // Both sides are read after the second construction, so the registry and the slot must still
    // agree at that point.
    EXPECT_EQ(_app.factories->findFactory(BHFindFactoryRow(7)->classID), QVGravityBehavior_Factory::_instance);
    // The kinds follow the parents.
    EXPECT_TRUE(QVGravityBehavior_Factory::_instance->isKindOfClass(kReflexiveClass));
    EXPECT_TRUE(QVSpinBehavior_Factory::_instance->isKindOfClass(
        KWUUID{0x8068BE80u, 0x7E7111D7u, 0xB5A30003u, 0x93D68F0Au}));
}

TEST_F(BHBehaviorsBundleTest, CreatedBehavioursAreNamedAndFinishedAsTheirRowsSay)
{
    struct Case {
        int row;
        const char* name;
        bool finished;
    };
    // Rows 40 and 59 come out of the factory already initialized, the other four do not. The same
    // loop body covers both kinds, so the copy check below sees a finished and an unfinished
    // source.
    for (const Case& c : {Case{7, "Gravity", false}, Case{8, "Throw", false}, Case{9, "Spin", false},
                          Case{40, "Align To", true}, Case{58, "Match Move Position", false},
                          Case{59, "Hold Frame", true}}) {
        // The behaviour is attached to no node, so the test owns it and the unique_ptr frees it.
        // The same holds for the copy.
        std::unique_ptr<QVBehavior> made(_app.createBehavior(BHFindFactoryRow(c.row)->classID));
        ASSERT_NE(made, nullptr) << c.row;
        EXPECT_EQ(made->getName().toUTF8(), c.name);
        EXPECT_EQ(made->isInitialized(), c.finished) << c.row;
        auto* factory = dynamic_cast<QVBehaviorFactory*>(made->getFactory());
        std::unique_ptr<QVBehavior> copy(factory->createBehaviorCopy(made.get(), 0));
        ASSERT_NE(copy, nullptr);
        // The copy takes over the state of its source: a copy of Gravity stays unfinished, a copy
        // of Align To is finished from the start.
        EXPECT_EQ(copy->isInitialized(), made->isInitialized()) << "a copy is never finished anew";
        EXPECT_EQ(factory->createBehaviorInstance(made.get()), nullptr);
        EXPECT_EQ(factory->manufacturer().toUTF8(), "Orvane");

        // The factory's three texts and the names in the behaviour's channel tree go into one
        // list, so a single search finds a placeholder text wherever it sits.
        std::vector<std::string> names{factory->description().toUTF8(), factory->longDescription().toUTF8(),
                                       factory->getCategoryName().toUTF8()};
        collectNames(made->getRootChannel(), names);
        for (const std::string& n : names)
            EXPECT_EQ(n.find("** Invalid **"), std::string::npos) << c.row;
    }
    EXPECT_EQ(QVThrowBehavior_Factory::_instance->unlocalizedDescription().toUTF8(), "Throw Behavior");
    EXPECT_EQ(QVThrowBehavior_Factory::_instance->getEnglishCategoryName().toUTF8(), "Basic Motion");
    EXPECT_EQ(QVThrowBehavior_Factory::_instance->getIconIDInternal(), 4294967295u);
    EXPECT_EQ(QVBundleFactorySlots::alignToBehaviorFactory->getIconIDInternal(), 10u);
}

TEST_F(BHBehaviorsBundleTest, FactoriesAnswerTheirRowsVersionsAndWhichChannelsTakeThem)
{
    // A channel marked as taking no behaviours refuses the parameter rows
    // (any node) and not the node rows.
    QVChannelDouble open(0.0, KWString("Open"), nullptr, 1, 0);
    // The flag is what matters between the two channels: both hold a double of 0, and a factory
    // that accepts the first but not the second is reacting to the flag.
    QVChannelDouble closed(0.0, KWString("Closed"), nullptr, 2, kQVChannelFlagNoBehaviors);
    struct Case {
        int row;
        int version, revision;
        bool onClosedChannel;
    };
    // Rows 19, 37, 38 and 39 refuse the closed channel, rows 23 and 8 take it. Version and
    // revision vary independently: row 37 is 3.0 and row 39 is 1.5.
    for (const Case& c : {Case{19, 1, 0, false}, Case{23, 1, 0, true}, Case{37, 3, 0, false}, Case{38, 1, 0, false},
                          Case{39, 1, 5, false}, Case{8, 1, 0, true}}) {
        auto* factory = dynamic_cast<QVBehaviorFactory*>(_app.factories->findFactory(BHFindFactoryRow(c.row)->classID));
        ASSERT_NE(factory, nullptr) << c.row;
        EXPECT_EQ(factory->version(), c.version) << c.row;
        EXPECT_EQ(factory->revision(), c.revision) << c.row;
        EXPECT_TRUE(factory->canApplyToChannel(&open)) << c.row;
        EXPECT_EQ(factory->canApplyToChannel(&closed), c.onClosedChannel) << c.row;
    }
    // A parameter behaviour is finished when made (a simulation one is not,
    // see above).
    std::unique_ptr<QVBehavior> ramp(_app.createBehavior(BHFindFactoryRow(19)->classID));
    ASSERT_NE(ramp, nullptr);
    EXPECT_TRUE(ramp->isInitialized());
}

TEST_F(BHBehaviorsBundleTest, TheScanFindsTheBundleTheTestsLink)
{
    // The scan configuration is static state shared by the whole process, so the current one is
    // kept for restoring.
    QVPluginScanConfiguration saved = QVPluginScan::configuration();
    QVPluginScanConfiguration config;
    // With the environment paths off, variables set on the machine running the test cannot add
    // folders to the search.
    config.useEnvironmentPaths = false;
    config.builtInPlugInsFolder = std::string(PLEXA_TALVEX_BUNDLE_DIR "/PlugIns");
    QVPluginScan::setConfiguration(config);
    std::set<std::string> loaded;
    QVPluginScan::loadBundleAtPath(_app, PLEXA_BEHAVIORS_BUNDLE_DIR, loaded);
    // Restored ahead of the assertions, because a failing ASSERT further down leaves the function
    // at once.
    QVPluginScan::setConfiguration(saved);
    EXPECT_EQ(loaded.count("org.plexa.Behaviors"), 1u);
    // The same copy: its factories are the slots of the linked one.
    EXPECT_EQ(_app.factories->findFactory(BHFindFactoryRow(8)->classID), QVThrowBehavior_Factory::_instance);

    // The struct keyword is needed because stat is also the name of the function called below.
    struct stat st {};
    ASSERT_EQ(::stat(PLEXA_BEHAVIORS_BUNDLE_DIR, &st), 0);
    // The mask keeps the permission, set-ID and sticky bits and drops the file type. 0755 lets
    // only the owner write; the two files inside are 0644, with no execute bit.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(PLEXA_BEHAVIORS_BUNDLE_DIR "/Info.json", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(::stat(PLEXA_BEHAVIORS_BUNDLE_DIR "/libBehaviors.so", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(BHBehaviorsBundleTest, AGroupWritableCopyNamedByTheEnvironmentIsRefused)
{
    const fs::path folder = fs::path(_folder) / "libs";
    fs::create_directories(folder);
    // Set explicitly so that the umask has no say: the containing folder is not group-writable,
    // and the bundle folder is the one that differs.
    fs::permissions(folder, fs::perms(0755));
    const fs::path copy = folder / "Behaviors.qvb";
    fs::copy(PLEXA_BEHAVIORS_BUNDLE_DIR, copy, fs::copy_options::recursive);
    // 0775 is 0755 plus the group's write bit, 0020, which is the property under test.
    fs::permissions(copy, fs::perms(0775));

    QVPluginScanConfiguration saved = QVPluginScan::configuration();
    QVPluginScanConfiguration config;
    config.useEnvironmentPaths = true;
    // The test creates no such folder, so the bundle can be found only through the variable set
    // below.
    config.builtInPlugInsFolder = (fs::path(_folder) / "none").string();
    QVPluginScan::setConfiguration(config);
    const char* previous = std::getenv("DYLD_LIBRARY_PATH");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards
    // previous serves only to tell an unset variable from an empty one, which kept alone cannot
    // do.
    const std::string kept = previous ? previous : "";
    ::setenv("DYLD_LIBRARY_PATH", folder.c_str(), 1);
    // The capture has to exist before the scan, since the refusal is observed through the log
    // alone.
    rt::LogCapture log;
    QVPluginScan::scanPlugins(_app);
    if (previous)
        ::setenv("DYLD_LIBRARY_PATH", kept.c_str(), 1);
    else
        ::unsetenv("DYLD_LIBRARY_PATH");
    QVPluginScan::setConfiguration(saved);
    // The first message is printed on failure, and the empty() test avoids indexing a log that
    // caught nothing.
    EXPECT_TRUE(log.contains("Refusing the plug-in bundle")) << (log.messages().empty() ? "" : log.messages()[0]);
    EXPECT_TRUE(log.contains("Behaviors.qvb"));
}

TEST_F(BHBehaviorsBundleTest, TheBundlesTwentyEightComponentsAreRegisteredOnceEachForTheFactoryTheyServe)
{
    const std::vector<BHUIComponentRow>& rows = BHUIComponentRows();
    ASSERT_EQ(rows.size(), 28u);
    QVUIComponents& registry = QVUIComponents::getInstance();
    std::set<KWUUID> ids;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BHUIComponentRow& entry = rows[i];
        // Component rows also count from 1, so the indexes used further down are one less than the
        // row: rows[18] is row 19 and rows[23] is row 24.
        EXPECT_EQ(entry.row.row, int(i) + 1);
        EXPECT_TRUE(ids.insert(entry.row.classID).second) << entry.row.component;
        EXPECT_FALSE(entry.serves.isNull()) << entry.row.component;
        // Asking for the base type accepts a component of any kind. The lookups after the loop
        // name the specific kind.
        QVUIComponent* found = registry.findByClassID<QVUIComponent>(entry.row.classID);
        ASSERT_NE(found, nullptr) << entry.row.component;
        // A component's owner ID is the class ID of the factory it serves, which is how a control
        // or HUD is tied to its behaviour.
        EXPECT_EQ(found->getOwnerID(), entry.serves) << entry.row.component;
        EXPECT_TRUE(found->getName().empty()) << entry.row.component;
    }
    // Kinds by row: two onscreen controls first, the framing one serving
    // row 33 and keeping its controls; a HUD for the throw (row 8); the
    // link's inspector and HUD serving the core's link behaviour.
    auto* shape = registry.findByClassID<QVOnScreenControlComponent>(rows[0].row.classID);
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(shape->getIsolationFlag());
    EXPECT_TRUE(shape->keepsControls());
    auto* framing = registry.findByClassID<QVOnScreenControlComponent>(
        KWUUID{0x5276B588u, 0xF7B34B2Bu, 0xBF1C115Fu, 0x36D12302u});
    ASSERT_NE(framing, nullptr);
    EXPECT_EQ(framing->getOwnerID(), BHFindFactoryRow(33)->classID);
    EXPECT_TRUE(framing->validate(nullptr));
    auto* throwHUD = registry.findByClassID<QVHUDComponent>(KWUUID{0xE4AD5192u, 0x957411D7u, 0x883E0003u, 0x9366FB58u});
    ASSERT_NE(throwHUD, nullptr);
    EXPECT_EQ(throwHUD->getOwnerID(), BHFindFactoryRow(8)->classID);
    const KWUUID link{0x68FBA2C1u, 0xAA094655u, 0xBF4B8158u, 0x7EFEC626u};
    EXPECT_EQ(registry.findByClassID<QVBehaviorInspectorComponent>(rows[23].row.classID)->getOwnerID(), link);
    EXPECT_EQ(registry.findByClassID<QVHUDComponent>(rows[24].row.classID)->getOwnerID(), link);
    // This one is an onscreen control like the two above, but it does not keep its controls, so
    // that property differs within one kind.
    auto* tracker = registry.findByClassID<QVOnScreenControlComponent>(rows[18].row.classID);
    ASSERT_NE(tracker, nullptr);
    EXPECT_FALSE(tracker->keepsControls());

    // A second bundle object registers nothing again.
    const std::size_t before = registry.size();
    BHBehaviorsBundle again(&_app);
    // The size is compared while the second bundle is alive, so a duplicate that its destructor
    // would take away again could not hide.
    EXPECT_EQ(registry.size(), before);
}

TEST_F(BHBehaviorsBundleTest, TheShapeOscillateAndFramingControlsRegisterWithTheirComponentsWhileTheyLive)
{
    for (const char* name : {"QVShapeOscillateBehaviorOSC_UIComponent", "QVFramingOSC_UIComponent"}) {
        QVOnScreenControlComponent* component = BHOSCComponent(name);
        ASSERT_NE(component, nullptr) << name;
        std::vector<HKOnScreenControl*> list;
        component->getActiveControllers(nullptr, list);
        // An empty list beforehand means the control found below can only be the one made in the
        // inner block.
        ASSERT_TRUE(list.empty()) << name;
        {
            // The control registers while it is constructed and leaves when the block ends and the
            // pointer destroys it; nothing else is called to do either.
            std::unique_ptr<HKOnScreenControl> control;
            if (std::string(name) == "QVFramingOSC_UIComponent")
                control = std::make_unique<QVFramingOSC>(nullptr, nullptr, nullptr, nullptr);
            else
                control = std::make_unique<QVShapeOscillateBehaviorOSC>(nullptr, nullptr, nullptr, nullptr);
            component->getActiveControllers(nullptr, list);
            EXPECT_EQ(list, (std::vector<HKOnScreenControl*>{control.get()})) << name;
        }
        // Cleared first, so that a pointer left from the earlier read is not taken for a control
        // that is still registered.
        list.clear();
        component->getActiveControllers(nullptr, list);
        EXPECT_TRUE(list.empty()) << name;
    }
    EXPECT_EQ(BHOSCComponent("QVGenericBHController_UIComponent"), nullptr); // not an onscreen control
}

TEST_F(BHBehaviorsBundleTest, TheBundleIsATargetOfTheDocumentKeyResponders)
{
    // This is a reference to the live list, so the later counts see additions and removals without
    // fetching it again.
    const std::vector<QVPlugin*>& targets = QVDocumentKeyResponder::getTargets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), static_cast<QVPlugin*>(&_bundle)), 1);
    // Adding a target that is already there must leave one entry, otherwise the bundle would be
    // listed twice.
    QVDocumentKeyResponder::addTarget(&_bundle);
    EXPECT_EQ(std::count(targets.begin(), targets.end(), static_cast<QVPlugin*>(&_bundle)), 1);
    {
        BHBehaviorsBundle another(&_app);
        EXPECT_EQ(std::count(targets.begin(), targets.end(), static_cast<QVPlugin*>(&another)), 1);
    }
    // Inside the block the list held two bundles; leaving it destroys the second, and its entry
    // must go too or the list would keep a dangling pointer.
    EXPECT_EQ(targets.size(), 1u) << "the one that went is no target any more";
}

} // namespace
} // namespace bhtest
