/*
 * Checks how ADNAddonry finds, refuses, blocks and loads plug-in bundles. A scan reads the
 * manifests and fills two lists, plug-in records and refused bundles, without loading code. A
 * record then goes to plugInClass, which loads the bundle on first request and returns an entry
 * whose create and destroy functions manage plug-in objects. Records are shared, so one obtained
 * earlier shows later changes to the block lists. Tests that only read use the prepared bundles
 * directly; those that damage bundles work in the temporary folder of AddonryFolder.
 */
#include <extenda/ADNAddonry.h>
#include <extenda/ExtendaAPIRegistry.h>
#include <extenda/FxBundle.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// In upper case, the form used in refusal reasons and in the keys of the documents' block list.
// Lookup by UUID also takes lower case.
constexpr const char* kFilterUUID = "3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10";
constexpr const char* kBlockedUUID = "0D9E8F7A-6B5C-4D3E-8F2A-1B0C9D8E7F63";

/// A private copy of test bundles in a folder of the test's own.
class AddonryFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal. The final path is read back from it afterwards.
        char pattern[] = "/tmp/plexa-addonry-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        std::error_code error;
        // Access is restored before deletion, since a test may have changed permissions and a
        // folder that cannot be read or written cannot be emptied. The top folder comes first so
        // that the iterator can open it.
        fs::permissions(folder, fs::perms::owner_all, error);
        for (auto& entry : fs::recursive_directory_iterator(folder, error))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
        // With an error_code argument remove_all reports a failed clean-up instead of throwing out
        // of the tear-down.
        fs::remove_all(folder, error);
    }
    // Returns the path of the copy, which tests compare with the path and reason of a refusal. A
    // bundle is a folder, hence the recursive copy.
    std::string copyBundle(const std::string& name)
    {
        const fs::path target = fs::path(folder) / (name + ".qvb");
        fs::copy(fs::path(PLEXA_EXTENDA_TEST_PLUGINS) / (name + ".qvb"), target, fs::copy_options::recursive);
        return target.string();
    }
    // Makes a bundle of nothing but a manifest. That is enough for the scan, which judges the
    // manifest's content without opening the library it names.
    void writeBundle(const std::string& name, const std::string& manifest)
    {
        const fs::path bundle = fs::path(folder) / (name + ".qvb");
        fs::create_directories(bundle);
        // The stream is a temporary, closed and flushed at the end of this statement, so a scan
        // that follows reads the complete manifest.
        std::ofstream(bundle / "Info.json") << manifest;
    }
    std::string folder;
};

TEST(ADNAddonryTestBundles, ListsEveryTestBundleFromItsManifestWithoutLoadingCode)
{
    ADNAddonry addonry;
    addonry.scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    // The lower-case spelling is deliberate: UUIDs match in either case, while the lookup of
    // "testdynamicfilter" below shows that class names do not.
    const auto filter = addonry.plugInWithUUID("3f2a1c55-7d0e-4b1a-9c61-5e2b7a0d4f10");
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->className, "TestParameterFilter");
    EXPECT_EQ(filter->displayName, "Test Parameter Filter");
    EXPECT_EQ(filter->version, "2");
    EXPECT_EQ(filter->group, "Tests");
    EXPECT_EQ(filter->protocols, std::vector<std::string>{"FxFilter"});
    // The fields checked above came from the manifest alone; the library is still unloaded.
    EXPECT_FALSE(addonry.isBundleLoaded(filter->bundlePath));
    EXPECT_EQ(addonry.plugInWithClassName("TestDynamicFilter")->uuid, "8C4E9B21-0A6F-4D3C-B7E5-19F2D6A3C802");
    EXPECT_EQ(addonry.plugInWithClassName("testdynamicfilter"), nullptr);

    const auto osc = addonry.plugInsForProtocol("FxOnScreenControl");
    ASSERT_EQ(osc.size(), 1u);
    EXPECT_EQ(osc[0]->supportedPlugins,
              (std::vector<std::string>{kFilterUUID, "6E5D4C3B-2A19-4F08-B7C6-D5E4F3A2B190",
                                        "9D2B7E64-1F3A-4C85-B0E9-6A4D8C217F53"}));
    EXPECT_TRUE(addonry.plugInWithUUID("6E5D4C3B-2A19-4F08-B7C6-D5E4F3A2B190")->service);

    // The prepared folder holds one broken bundle. Its refusal is recorded with a reason and does
    // not keep the other bundles from being listed.
    const auto refused = addonry.refusedBundles();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].path.find("ExtendaTestBroken.qvb"), std::string::npos);
    EXPECT_EQ(refused[0].reason, "the entry F0E1D2C3-B4A5-4968-8776-655443322110 needs \"className\" "
                                 "(a non-empty string)");
}

TEST(ADNAddonryTestBundles, GroupsComeInScanOrderWithTheirPlugInsOfTheAskedProtocols)
{
    ADNAddonry addonry;
    addonry.scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    const std::vector<std::string> groups = addonry.plugInGroups();
    ASSERT_FALSE(groups.empty());
    EXPECT_NE(std::find(groups.begin(), groups.end(), "Tests"), groups.end());
    // Each group once, in the order its first record was met.
    std::vector<std::string> met;
    // The linear search keeps the names in the order they are met; a std::set would sort them and
    // lose what is being checked.
    for (const auto& record : addonry.plugIns())
        if (std::find(met.begin(), met.end(), record->group) == met.end())
            met.push_back(record->group);
    EXPECT_EQ(groups, met);

    const auto filters = addonry.plugInsForProtocols("Tests", {"FxFilter"});
    ASSERT_FALSE(filters.empty());
    for (const auto& record : filters) {
        EXPECT_EQ(record->group, "Tests");
        EXPECT_TRUE(record->conformsTo("FxFilter")) << record->className;
    }
    EXPECT_NE(std::find(filters.begin(), filters.end(), addonry.plugInWithClassName("TestParameterFilter")),
              filters.end());
    // Two protocols: the records of either, each once, in scan order.
    const auto both = addonry.plugInsForProtocols("Tests", {"FxFilter", "FxOnScreenControl"});
    std::vector<std::shared_ptr<const ADNPlugIn>> expected;
    for (const auto& record : addonry.plugIns())
        if (record->group == "Tests" && (record->conformsTo("FxFilter") || record->conformsTo("FxOnScreenControl")))
            expected.push_back(record);
    // Comparing shared pointers compares addresses, so the query has to return the very records
    // that plugIns holds, in the same order and without repeating one that conforms to both
    // protocols.
    EXPECT_EQ(both, expected);
    EXPECT_TRUE(addonry.plugInsForProtocols("No Such Group", {"FxFilter"}).empty());
    // No protocols asked for means no plug-ins, not the whole group.
    EXPECT_TRUE(addonry.plugInsForProtocols("Tests", {}).empty());
}

TEST(ADNAddonryTestBundles, LoadsTheClassOnFirstRequestAndMakesAPlugInObject)
{
    ADNAddonry addonry;
    addonry.scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    const auto filter = addonry.plugInWithUUID(kFilterUUID);
    std::string reason;
    // This request triggers the load. The reason argument is filled on refusal and may be left
    // out, as the second request below does.
    const FxPlugInClassEntry* entry = addonry.plugInClass(*filter, &reason);
    ASSERT_NE(entry, nullptr) << reason;
    EXPECT_STREQ(entry->className, "TestParameterFilter");
    EXPECT_EQ(entry->protocols, kFxProtocol_Filter);
    EXPECT_TRUE(addonry.isBundleLoaded(filter->bundlePath));
    // Same bundle, second class: no second load.
    EXPECT_NE(addonry.plugInClass(*addonry.plugInWithClassName("TestDynamicFilter")), nullptr);

    // Declared before the object is created because the object keeps a pointer to it, which
    // apiManager returns. The registry has to outlive the object.
    ExtendaAPIRegistry registry;
    FxPlugIn* object = entry->create(&registry);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->apiManager(), &registry);
    // Without a creation API the filter declares nothing and says so.
    EXPECT_FALSE(object->addParameters());
    EXPECT_EQ(object->capabilities(),
              kFxCapability_ParameterChanged | kFxCapability_CustomParameterViewHUD | kFxCapability_PushButtons);
    // The object goes back through the entry that made it, so creation and destruction stay paired
    // inside the bundle's code; a delete here would bypass that.
    entry->destroy(object);
}

TEST(ADNAddonryTestBundles, RefusesToLoadServiceBlockedAndUnknownClasses)
{
    ADNAddonry addonry;
    addonry.scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    std::string error;
    // The list is loaded after the scan and still marks records that already exist.
    ASSERT_TRUE(addonry.loadBlockedList(PLEXA_EXTENDA_TEST_BLOCKED_LIST, &error)) << error;
    const auto blocked = addonry.plugInWithUUID(kBlockedUUID);
    EXPECT_TRUE(blocked->blocked);
    EXPECT_FALSE(addonry.plugInWithUUID(kFilterUUID)->blocked);

    struct Case {
        const char* uuid;
        const char* reason;
    };
    const Case cases[] = {
        {kBlockedUUID, "the plug-in is blocked"},
        {"6E5D4C3B-2A19-4F08-B7C6-D5E4F3A2B190", "the plug-in runs out of process"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(addonry.plugInClass(*addonry.plugInWithUUID(c.uuid), &reason), nullptr) << c.uuid;
        EXPECT_EQ(reason, c.reason);
        // Both refusals come from the record alone, before the library is opened, so the bundle
        // has to be unloaded still.
        EXPECT_FALSE(addonry.isBundleLoaded(addonry.plugInWithUUID(c.uuid)->bundlePath));
    }
    // A changed copy of a good record. It is neither blocked nor a service, so the request gets as
    // far as the bundle's exports and fails there for lack of the name.
    ADNPlugIn renamed = *addonry.plugInWithUUID(kFilterUUID);
    renamed.className = "NoSuchClass";
    std::string reason;
    EXPECT_EQ(addonry.plugInClass(renamed, &reason), nullptr);
    EXPECT_EQ(reason, "the bundle exports no class \"NoSuchClass\"");
}

TEST(ADNAddonryTestBundles, BlockedListsMatchIdentifierAndVersion)
{
    ADNAddonry addonry;
    addonry.scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    const auto filter = addonry.plugInWithUUID(kFilterUUID);
    struct Case {
        const char* identifier;
        const char* version;
        bool blocked;
    };
    // An entry may name the plug-in by UUID or by class name. The record has version 2, so an
    // entry for version 1 misses it, and a class name in the wrong case does not match.
    const Case cases[] = {
        {kFilterUUID, "2", true}, {"3f2a1c55-7d0e-4b1a-9c61-5e2b7a0d4f10", "", true},
        {"TestParameterFilter", "2", true}, {"TestParameterFilter", "1", false}, {"testparameterfilter", "", false},
    };
    for (const Case& c : cases) {
        // Loading from a path that does not exist leaves the list empty, which removes the entry
        // of the previous row. Without this, the rows expecting false would still see the earlier
        // blocks.
        addonry.loadBlockedList("/nonexistent/blocked.json");
        addonry.addBlockedPlugin(c.identifier, c.version);
        EXPECT_EQ(addonry.isBlocked(*filter), c.blocked) << c.identifier << " " << c.version;
        // The record was fetched before the loop, so this also checks that its flag is updated in
        // place and returns to false when the block goes away.
        EXPECT_EQ(filter->blocked, c.blocked);
    }
    // The documents' list: recorded once, by lookup key.
    addonry.loadBlockedList("/nonexistent/blocked.json");
    addonry.addDocumentBlockedPlugin(*filter);
    addonry.addDocumentBlockedPlugin(*filter);
    // The key is the UUID, a space and the version; the value is the display name. Adding the same
    // plug-in twice leaves one entry.
    EXPECT_EQ(addonry.blockedDocumentPlugins(),
              (std::map<std::string, std::string>{{std::string(kFilterUUID) + " 2", "Test Parameter Filter"}}));
    EXPECT_TRUE(filter->blocked);
    // The other block list was emptied above, so the documents' list is the one thing still
    // blocking the record and clearing it lifts the block.
    addonry.removeAllBlockedDocumentPlugins();
    EXPECT_FALSE(filter->blocked);
}

TEST_F(AddonryFolder, RefusesBundlesOthersCanWriteAndDamagedManifests)
{
    const std::string writable = copyBundle("ExtendaTestFilters");
    // The contents stay intact, so the write permission alone is what gets this bundle refused.
    ASSERT_EQ(::chmod(writable.c_str(), 0777), 0);
    writeBundle("NotJson", "{ \"Identifier\": ");
    writeBundle("NoUUID", R"({"Identifier": "a", "ABIVersion": 1, "EntrySymbol": "e", "Library": "x.so",
        "Extenda": [{"UUID": "not-a-uuid", "className": "C", "protocols": ["FxFilter"]}]})");
    writeBundle("BadProtocol", R"({"Identifier": "b", "ABIVersion": 1, "EntrySymbol": "e", "Library": "x.so",
        "Extenda": [{"UUID": "11111111-2222-4333-8444-555555555555", "className": "C", "protocols": ["FxOther"]}]})");
    // This manifest has no "Extenda" key. Such a bundle offers no effects and is passed over
    // silently, which is why five bundles lead to four refusals below.
    writeBundle("NotEffects", R"({"Identifier": "c", "ABIVersion": 1, "EntrySymbol": "e", "Library": "x.so"})");

    ADNAddonry addonry;
    addonry.scanFolders({folder});
    EXPECT_TRUE(addonry.plugIns().empty());
    // Keyed by file name, so the checks do not depend on the order in which the scan met the
    // bundles.
    std::map<std::string, std::string> reasons;
    for (const ADNRefusedBundle& refused : addonry.refusedBundles())
        reasons[fs::path(refused.path).filename().string()] = refused.reason;
    ASSERT_EQ(reasons.size(), 4u);
    EXPECT_EQ(reasons["ExtendaTestFilters.qvb"], writable + " is writable by group or others");
    // The parser's wording is left open; the reason merely has to say where the damage is.
    EXPECT_NE(reasons["NotJson.qvb"].find("line 1"), std::string::npos) << reasons["NotJson.qvb"];
    EXPECT_EQ(reasons["NoUUID.qvb"], "an \"Extenda\" entry needs \"UUID\" (a UUID)");
    EXPECT_EQ(reasons["BadProtocol.qvb"],
              "the entry 11111111-2222-4333-8444-555555555555 names an unknown protocol \"FxOther\"");

    // The bundle refused for its files still tells which effects it offers
    // (read from its manifest, in any case), so that a render missing one
    // can name it; a manifest refused for its content offers none.
    const auto offering = addonry.refusedBundleOffering("3f2a1c55-7d0e-4b1a-9c61-5e2b7a0d4f10");
    ASSERT_TRUE(offering.has_value());
    EXPECT_EQ(offering->path, writable);
    EXPECT_EQ(offering->reason, writable + " is writable by group or others");
    // This UUID stands in the BadProtocol manifest, which was refused for its content, so the
    // bundle does not count as offering it. The next UUID appears in none of the manifests.
    EXPECT_FALSE(addonry.refusedBundleOffering("11111111-2222-4333-8444-555555555555").has_value());
    EXPECT_FALSE(addonry.refusedBundleOffering("00000000-0000-4000-8000-000000000000").has_value());
}

TEST_F(AddonryFolder, FirstBundleOfAUUIDWinsAndCodeChecksRepeatBeforeLoading)
{
    copyBundle("ExtendaTestFilters");
    // A second bundle with the same UUIDs, under a name that sorts after the first. The first is
    // expected to keep them.
    fs::copy(fs::path(PLEXA_EXTENDA_TEST_PLUGINS) / "ExtendaTestFilters.qvb", fs::path(folder) / "ZCopy.qvb",
             fs::copy_options::recursive);
    ADNAddonry addonry;
    addonry.scanFolders({folder});
    ASSERT_EQ(addonry.plugIns().size(), 2u);
    EXPECT_NE(addonry.plugInWithUUID(kFilterUUID)->bundlePath.find("ExtendaTestFilters.qvb"), std::string::npos);
    // Refusals are counted by entry here: both plug-ins of the copy repeat a UUID already taken,
    // so one bundle yields two.
    ASSERT_EQ(addonry.refusedBundles().size(), 2u);
    // rfind with position 0 can match at the start alone, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(addonry.refusedBundles()[0].reason.rfind(std::string("the UUID ") + kFilterUUID, 0), 0u);

    // Made writable after the scan: the load checks again and refuses.
    const auto filter = addonry.plugInWithUUID(kFilterUUID);
    // The record from the scan remains in place, so the refusal below can only come from a fresh
    // check of the files at load time.
    ASSERT_EQ(::chmod(filter->bundlePath.c_str(), 0777), 0);
    std::string reason;
    EXPECT_EQ(addonry.plugInClass(*filter, &reason), nullptr);
    EXPECT_EQ(reason, filter->bundlePath + " is writable by group or others");
}

TEST(ADNAddonryFolders, StandardFoldersFollowTheDataDirectories)
{
    const char* oldHome = std::getenv("XDG_DATA_HOME");
    const char* oldDirs = std::getenv("XDG_DATA_DIRS");
    // The values are copied because setenv may invalidate the pointers from getenv. After this the
    // old pointers serve only to tell whether a variable was set.
    const std::string savedHome = oldHome ? oldHome : "";
    const std::string savedDirs = oldDirs ? oldDirs : "";
    ::setenv("XDG_DATA_HOME", "/home/u/data", 1);
    ::setenv("XDG_DATA_DIRS", "/a:relative::/b", 1);
    // The order is the framework folder, the user's data directory, the system data directories,
    // then the extra folders. The relative entry and the gap between the two colons in
    // XDG_DATA_DIRS yield no folder.
    EXPECT_EQ(ADNAddonry::standardFolders("/fw/PlugIns", {"/extra"}),
              (std::vector<std::string>{"/fw/PlugIns", "/home/u/data/plexa/Plug-Ins", "/a/plexa/Plug-Ins",
                                        "/b/plexa/Plug-Ins", "/extra"}));
    ::unsetenv("XDG_DATA_DIRS");
    // With XDG_DATA_DIRS unset, the two default directories of the XDG base directory standard
    // take its place.
    EXPECT_EQ(ADNAddonry::standardFolders(""),
              (std::vector<std::string>{"/home/u/data/plexa/Plug-Ins", "/usr/local/share/plexa/Plug-Ins",
                                        "/usr/share/plexa/Plug-Ins"}));
    // The environment belongs to the whole process, so later tests would see the changes. A
    // variable that was not set has to be removed again, not left with a value. The checks above
    // use EXPECT, which lets a failure continue to this point.
    oldHome ? ::setenv("XDG_DATA_HOME", savedHome.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    oldDirs ? ::setenv("XDG_DATA_DIRS", savedDirs.c_str(), 1) : ::unsetenv("XDG_DATA_DIRS");
}

} // namespace
