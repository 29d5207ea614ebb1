/*
 * Runs the plexa program's plugins, info, convert and describe commands and checks what they
 * report about plug-ins found in a named folder, or not found without it. Listings go through
 * pluginsJson, which parses the printed JSON for the tests to walk; the other checks search the
 * output text or compare exit codes. A shared environment string points the data folders at a path
 * that does not exist, so that plug-ins installed on the machine do not change the expected lists.
 * The convert test also writes into a scratch folder and compares the project's filter element
 * before and after.
 */
#include <runtime/Json.h>

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

// Runs with an empty data home so only the framework's and the named folders count.
const std::string kEnvironment = "XDG_DATA_HOME=/nonexistent XDG_DATA_DIRS=/nonexistent ";

// Failures are recorded with EXPECT because GoogleTest's ASSERT macros need a void function. The
// caller thus gets a value even after a failed run or parse, and must check the members it looks
// up before using them.
rt::Json pluginsJson(const std::string& arguments)
{
    const auto run = plexatest::runPlexa("plugins " + arguments + " --json", false, kEnvironment);
    EXPECT_EQ(run.exitCode, 0);
    rt::Json json;
    std::string error;
    EXPECT_TRUE(rt::Json::parse(run.output, json, error)) << error << "\n" << run.output;
    return json;
}

std::string dynamicFilterProject()
{
    return plexatest::sourceFile("tests/data/Talvex/Effects/dynamic-filter.plxn");
}

/// The filter element of a project file (what the scene around it holds
/// is written by the test that made the file, not by the command).
std::string filterPart(const std::string& text)
{
    // Takes the first filter element, from its opening tag up to but not including the closing
    // one. If either tag is absent the result is empty, which callers must rule out before
    // comparing.
    const std::size_t begin = text.find("<filter ");
    const std::size_t end = text.find("</filter>");
    return begin == std::string::npos || end == std::string::npos ? std::string() : text.substr(begin, end - begin);
}

class PluginProjectTest : public plexatest::ScratchFolderTest {
protected:
    PluginProjectTest() : ScratchFolderTest("plexa-plugin-project") {}
};

} // namespace

TEST(PluginsCommandTest, InfoOfAProjectUsingTheTestFilterMissesNoPlugIn)
{
    struct Case {
        std::string options;
        std::string missing;
    };
    // The same project is read with and without the test folder: with it the list is empty,
    // without it the list names the one plug-in the project needs. Both runs must exit with 0, so
    // an absent plug-in is reported and is not an error.
    const Case cases[] = {
        {"--plugins '" PLEXA_EXTENDA_TEST_PLUGINS "' ", "\"missingPlugins\": []"},
        {"", "\"missingPlugins\": [\"8C4E9B21-0A6F-4D3C-B7E5-19F2D6A3C802\"]"},
    };
    for (const Case& c : cases) {
        const auto run = plexatest::runPlexa("info " + c.options + "'" + dynamicFilterProject() + "' --json", false,
                                             kEnvironment);
        ASSERT_EQ(run.exitCode, 0) << c.options << run.output;
        EXPECT_NE(run.output.find(c.missing), std::string::npos) << c.options << run.output;
    }
}

TEST_F(PluginProjectTest, AProjectNamingAnAbsentPlugInKeepsItsParametersWhenSavedAgain)
{
    const std::string in = dynamicFilterProject();
    const std::string out = _folder + "/out.plxn";
    // No --plugins option is given, so the filter's plug-in is unknown during the conversion and
    // its parameters can only come from the project file.
    const auto run = plexatest::runPlexa("convert " + quoted(in) + " " + quoted(out), false, kEnvironment);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string written = plexatest::contents(out);
    EXPECT_NE(written.find("<dynamicParameter name=\"Radius\" id=\"5\""), std::string::npos);
    EXPECT_NE(written.find("<parameter name=\"Radius\" id=\"5\" flags=\"4294967296\" factoryID=\"23\" value=\"7\""),
              std::string::npos);
    const std::string filter = filterPart(plexatest::contents(in));
    // Two texts without a filter would both give an empty part and compare equal, so the input's
    // part must be non-empty first.
    ASSERT_FALSE(filter.empty());
    EXPECT_EQ(filterPart(written), filter);
}

TEST(PluginsCommandTest, ListsTheTestBundlesAndNamesTheRefusedOneWithItsReason)
{
    const rt::Json json = pluginsJson("--plugins '" PLEXA_EXTENDA_TEST_PLUGINS "'");
    const rt::Json* plugins = json.find("plugins");
    ASSERT_TRUE(plugins && plugins->isArray());
    // Keyed by display name, despite the variable's name. The pointers lead into json, which has
    // to outlive the map; if two plug-ins shared a name, the later one would replace the earlier.
    std::map<std::string, const rt::Json*> byClass;
    for (std::size_t i = 0; i < plugins->size(); ++i)
        byClass[plugins->at(i).find("displayName")->asString()] = &plugins->at(i);
    // Checked before the lookup because operator[] would insert a null pointer for an absent name,
    // and the next line dereferences it.
    ASSERT_EQ(byClass.count("Test Parameter Filter"), 1u) << plugins->size();
    const rt::Json& filter = *byClass["Test Parameter Filter"];
    EXPECT_EQ(filter.find("uuid")->asString(), "3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10");
    EXPECT_EQ(filter.find("className")->asString(), "TestParameterFilter");
    EXPECT_EQ(filter.find("version")->asString(), "2");
    EXPECT_EQ(filter.find("protocols")->at(0).asString(), "FxFilter");
    EXPECT_EQ(filter.find("process")->asString(), "in");
    EXPECT_FALSE(filter.find("blocked")->asBool(true));
    EXPECT_NE(filter.find("bundle")->asString().find("ExtendaTestFilters.qvb"), std::string::npos);
    EXPECT_EQ(byClass["Test Service Filter"]->find("process")->asString(), "out");
    EXPECT_EQ(byClass["Test Point Control"]->find("supportedPlugins")->at(0).asString(),
              "3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10");

    const rt::Json* refused = json.find("refused");
    ASSERT_TRUE(refused && refused->isArray());
    // Exactly one refusal is expected, so a second bundle that stops loading fails here even if
    // the broken one is still listed first.
    ASSERT_EQ(refused->size(), 1u);
    EXPECT_NE(refused->at(0).find("bundle")->asString().find("ExtendaTestBroken.qvb"), std::string::npos);
    EXPECT_EQ(refused->at(0).find("reason")->asString(),
              "the entry F0E1D2C3-B4A5-4968-8776-655443322110 needs \"className\" (a non-empty string)");
}

TEST(PluginsCommandTest, WithoutFoldersAndOnBadArguments)
{
    // Without folders only the framework's own bundle is found: the
    // built-in OpenEXR tone map.
    const rt::Json json = pluginsJson("");
    ASSERT_NE(json.find("plugins"), nullptr);
    ASSERT_EQ(json.find("plugins")->size(), 1u);
    EXPECT_EQ(json.find("plugins")->at(0).find("uuid")->asString(), "ECA5A044-91D9-46F2-B03A-A4D411EA1D16");
    EXPECT_NE(json.find("plugins")->at(0).find("bundle")->asString().find("Talvex.bundle/PlugIns/EXRToneMap.qvb"),
              std::string::npos);
    const auto text = plexatest::runPlexa("plugins", false, kEnvironment);
    EXPECT_EQ(text.exitCode, 0);
    // rfind with position 0 can match only at the start, so this tests that the text listing
    // begins with the identifier and class name.
    EXPECT_EQ(text.output.rfind("ECA5A044-91D9-46F2-B03A-A4D411EA1D16  KOLOpenEXRToneMap", 0), 0u) << text.output;
    // The option lacks its folder here, and the next run has a stray argument; both must give exit
    // code 2, while asking for help gives 0.
    EXPECT_EQ(plexatest::runPlexa("plugins --plugins").exitCode, 2);
    EXPECT_EQ(plexatest::runPlexa("plugins extra").exitCode, 2);
    EXPECT_EQ(plexatest::runPlexa("plugins --help").exitCode, 0);
}

TEST(PluginsCommandTest, DescribeShowsTheTestFilterChannelsFromTheFolderNamed)
{
    const auto run = plexatest::runPlexa(
        "describe --plugins '" PLEXA_EXTENDA_TEST_PLUGINS "' 3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10 --json", false,
        kEnvironment);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The names are searched with their quotation marks, so a longer name that merely contains one
    // of them does not match. A failure prints just the first 400 characters of the listing.
    for (const char* name : {"\"Amount\"", "\"Count\"", "\"Angle\"", "\"Centre\"", "\"Group\"", "\"Text\""})
        EXPECT_NE(run.output.find(name), std::string::npos) << name << "\n" << run.output.substr(0, 400);
    // Without the folder the plug-in is not known.
    EXPECT_EQ(plexatest::runPlexa("describe 3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10", false, kEnvironment).exitCode, 2);
}
