#include <runtime/Json.h>

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// The text form and --list-types list the same types; the JSON form gives
// every row with the fields a script needs, the built-in rows first and in
// registration order.
TEST(TypesCommandTest, TextJsonAndTheOldOptionListTheSameTypes)
{
    const auto text = plexatest::runPlexa("types");
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_EQ(plexatest::runPlexa("--list-types").output, text.output);
    EXPECT_EQ(text.output.rfind("order", 0), 0u) << text.output.substr(0, 200);

    const auto run = plexatest::runPlexa("types --json");
    ASSERT_EQ(run.exitCode, 0);
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error;
    const rt::Json* types = json.find("types");
    ASSERT_NE(types, nullptr);
    ASSERT_TRUE(types->isArray());
    ASSERT_GT(types->size(), 10u);

    std::set<std::string> identifiers;
    long long lastOrder = -1;
    bool inBuiltIns = true;
    for (std::size_t i = 0; i < types->size(); ++i) {
        const rt::Json& row = types->at(i);
        const std::string identifier = row.find("identifier")->asString();
        EXPECT_TRUE(identifiers.insert(identifier).second) << "listed twice: " << identifier;
        // Every identifier appears in the text form too.
        EXPECT_NE(text.output.find(identifier), std::string::npos) << identifier;
        if (const rt::Json* order = row.find("order")) {
            EXPECT_TRUE(inBuiltIns) << "a built-in row after the others: " << identifier;
            EXPECT_GT(order->asInteger(), lastOrder) << identifier;
            lastOrder = order->asInteger();
        } else {
            inBuiltIns = false;
        }
        if (row.find("registered")->asBool()) {
            for (const char* key : {"parent", "kind", "descriptionKey"})
                EXPECT_TRUE(row.find(key) && row.find(key)->isString()) << identifier << " " << key;
            EXPECT_TRUE(row.find("hidden") && row.find("hidden")->isBool()) << identifier;
        }
    }
}

TEST(TypesCommandTest, UnknownArgumentsAreUsageErrors)
{
    EXPECT_EQ(plexatest::runPlexa("types --bogus").exitCode, 2);
    EXPECT_EQ(plexatest::runPlexa("types extra").exitCode, 2);
    EXPECT_EQ(plexatest::runPlexa("types --help").exitCode, 0);
}

// The behaviours bundle is found by the start-up's scan: its identifier is
// among the plug-ins, its types among the registered ones.
TEST(TypesCommandTest, TheBehavioursBundleIsLoadedAndItsTypesListed)
{
    const auto run = plexatest::runPlexa("types --json");
    ASSERT_EQ(run.exitCode, 0);
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error;
    const rt::Json* plugins = json.find("plugins");
    ASSERT_NE(plugins, nullptr);
    ASSERT_TRUE(plugins->isArray());
    std::set<std::string> loaded;
    for (std::size_t i = 0; i < plugins->size(); ++i)
        loaded.insert(plugins->at(i).asString());
    EXPECT_EQ(loaded.count("org.plexa.Behaviors"), 1u);
    std::set<std::string> keys;
    const rt::Json* types = json.find("types");
    for (std::size_t i = 0; i < types->size(); ++i)
        if (const rt::Json* key = types->at(i).find("descriptionKey"))
            keys.insert(key->asString());
    for (const char* key : {"Gravity Behavior", "Throw Behavior", "Spin Behavior", "Align To Behavior"})
        EXPECT_EQ(keys.count(key), 1u) << key;
}

namespace {

class RefusedBundleTest : public plexatest::ScratchFolderTest {
protected:
    RefusedBundleTest() : ScratchFolderTest("plexa-refused-bundle") {}
};

} // namespace

// A copy of the behaviours bundle that others may write to, in a folder the
// scan's environment variable names, is refused, and a command that opens a
// session says so on stderr (the log itself stays silent).
TEST_F(RefusedBundleTest, ASessionReportsARefusedBundle)
{
    namespace fs = std::filesystem;
    const fs::path bundle =
        (fs::path(PLEXA_PROGRAM).parent_path() / "../../Talvex/Talvex.bundle/PlugIns/Behaviors.qvb").lexically_normal();
    const fs::path folder = fs::path(_folder) / "libs";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755));
    fs::copy(bundle, folder / "Behaviors.qvb", fs::copy_options::recursive);
    fs::permissions(folder / "Behaviors.qvb", fs::perms(0775));
    const auto run = plexatest::runPlexa("new " + quoted(_folder + "/out.plxn"), true,
                                         "DYLD_LIBRARY_PATH=" + quoted(folder.string()) + " ");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("plexa: plug-in bundle refused: " + (folder / "Behaviors.qvb").string()),
              std::string::npos)
        << run.output;
}
