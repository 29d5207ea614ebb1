/*
 * Runs the describe command and checks the report it prints for a type, as text and as JSON. A
 * type can be named by its class, its factory or its identifier, and the table of the first test
 * looks types up in all three ways. Bad arguments and names that fit no single type must end with
 * exit code 2.
 */
#include <runtime/Json.h>

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

using DescribeRun = plexatest::PlexaRun;

DescribeRun runDescribe(const std::string& arguments, bool errors = false)
{
    return plexatest::runPlexa(arguments, errors);
}

} // namespace

TEST(DescribeCommandTest, TypesByClassFactoryOrIdentifier)
{
    const struct {
        const char* type;
        // A single telling piece of the report is enough here; the tree's structure is checked in
        // the JSON test.
        const char* expect; // text the report holds
    } cases[] = {
        {"QVCamera", "\"Angle of View\""},
        {"QVCamera_Factory", "201"},
        {"E7B1E721-217D-4EF4-BB5F-460825015E8E", "QVLightingFolder_Factory"},
        {"QVCIPluginEffect", "10004"},
        {"QVPrimatteRT", "pluginUUID=\"D4902242-F23A-49D4-8002-8A8991BF52FB\""},
        {"QVLight", "<scenenode"},
        // Registered by the text framework, not among the built-in rows.
        {"TXTextInput", "\"Text\"  TXChannelString"},
        {"TXTextInput_Factory", "BABFC777-7F47-11D7-AAA7-000393833F6A"},
        {"BABFC777-7F47-11D7-AAA7-000393833F6A", "TXTextInput_Factory"},
    };
    for (const auto& c : cases) {
        const DescribeRun run = runDescribe(std::string("describe ") + c.type);
        EXPECT_EQ(run.exitCode, 0) << c.type;
        EXPECT_NE(run.output.find(c.expect), std::string::npos) << c.type << "\n" << run.output;
    }
}

TEST(DescribeCommandTest, UnknownTypesAndBadArgumentsExitTwo)
{
    // Standard error is asked for in this run because the message is checked; the runs below
    // compare only the exit code.
    const DescribeRun unknown = runDescribe("describe QVNothing", true);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.output.find("unknown type 'QVNothing'"), std::string::npos) << unknown.output;
    EXPECT_EQ(runDescribe("describe").exitCode, 2);
    EXPECT_EQ(runDescribe("describe --bogus QVCamera").exitCode, 2);
    EXPECT_EQ(runDescribe("describe QVCamera QVLight").exitCode, 2);
    // A shared factory class names no one type.
    EXPECT_EQ(runDescribe("describe QVSceneNodeFactory").exitCode, 2);
    // Well formed as an identifier, yet it belongs to no type, so it ends like an unknown name.
    EXPECT_EQ(runDescribe("describe 00000000-0000-0000-0000-000000000042").exitCode, 2);
    EXPECT_EQ(runDescribe("help describe").exitCode, 0);
}

TEST(DescribeCommandTest, JsonHoldsTheSameTree)
{
    const DescribeRun run = runDescribe("describe --json QVLightingFolder");
    ASSERT_EQ(run.exitCode, 0);
    rt::Json json;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, json, error)) << error << "\n" << run.output;
    const auto member = [](const rt::Json& object, const char* key) -> const rt::Json& {
        static const rt::Json none;
        const rt::Json* found = object.find(key);
        return found ? *found : none;
    };
    EXPECT_EQ(member(json, "factory").asString(), "QVLightingFolder_Factory");
    EXPECT_EQ(member(json, "classID").asString(), "E7B1E721-217D-4EF4-BB5F-460825015E8E");
    const rt::Json& channels = member(json, "channels");
    // Ends the test on any other count, as the checks below index up to 4.
    ASSERT_EQ(channels.size(), 5u);
    EXPECT_EQ(member(channels.at(0), "idPath").asString(), "230");
    // Position and id differ: the channel at index 2 has the id 233.
    EXPECT_EQ(member(channels.at(2), "id").asNumber(), 233);
    EXPECT_EQ(member(channels.at(2), "default").asNumber(), 50);
    EXPECT_EQ(member(channels.at(2), "max").asNumber(), 100);
    // The two bits together are 32768 + 16 = 32784.
    EXPECT_EQ(member(channels.at(2), "flags").asNumber(), 0x8000 | 0x10) << "switched off, offered in the HUD";
    // The path joins the ids from the outside in: channel 8 inside folder 231.
    EXPECT_EQ(member(channels.at(4), "idPath").asString(), "231/8");
    EXPECT_TRUE(member(channels.at(3), "default").isNull());
    const std::string element = member(json, "element").asString();
    // rfind with a start of 0 can match only at the beginning, so this checks what the element
    // starts with.
    EXPECT_EQ(element.rfind("<parameter name=\"QVLightingFolder\"", 0), 0u) << element;
    // Folder 231 appears in the channel list, as the path 231/8 shows, but must be absent from the
    // element.
    EXPECT_EQ(element.find("id=\"231\""), std::string::npos) << "the old folder is never saved";

    const DescribeRun text = runDescribe("describe QVLightingFolder");
    EXPECT_NE(text.output.find("231/8"), std::string::npos) << text.output;
}
