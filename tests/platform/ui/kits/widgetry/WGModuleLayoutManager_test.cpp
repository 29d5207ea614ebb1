// The module layouts: the two the kit ships, the user's kept as JSON files
// in the configuration folder, and names that could leave that folder.

#include <widgetry/WGModuleLayoutManager.h>

#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace wglayouts_test {

// Gives each test an empty configuration folder of its own, so the user's own layouts are neither
// read nor changed.
class WGModuleLayoutManagerTest : public ::testing::Test {
protected:
    WGModuleLayoutManagerTest()
    {
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "wglayouts-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            folder = pattern;
        // Copied into a string at once, because the setenv below may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            oldConfig = old;
        // Members are built before this body runs, so the manager already exists here. The tests
        // rely on the folder being looked up when it is used, not when the manager is made.
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~WGModuleLayoutManagerTest() override
    {
        // An empty copy stands for a variable that was not set, which is removed again rather than
        // left behind empty.
        if (oldConfig.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        std::filesystem::remove_all(folder);
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const WGModuleLayout& l : manager.moduleLayouts())
            out.push_back(l.displayName);
        return out;
    }
    // The text may be any JSON, not only a dictionary; the refusal tests pass a list and a string.
    // A parse failure is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    static WGModuleLayout layout(const std::string& name, const char* text)
    {
        WGModuleLayout l;
        l.displayName = name;
        std::string error;
        EXPECT_TRUE(rt::Json::parse(text, l.dictionary, error)) << error;
        return l;
    }
    std::string folder;
    std::string oldConfig;
    WGModuleLayoutManager manager;
};

TEST_F(WGModuleLayoutManagerTest, TheShippedLayoutsComeFirstAndTheUsersAreStoredAsJSON)
{
    // The layout in use before any has been applied.
    EXPECT_EQ(manager.currentModuleLayout().displayName, "Classic");
    EXPECT_EQ(names(), (std::vector<std::string>{"Classic", "Cinema"}));
    EXPECT_EQ(manager.layoutArray().size(), 1u);

    std::string error;
    ASSERT_TRUE(manager.saveModuleLayout(layout("Wide", R"({"Class": "QVCanvasModule", "Width": 2.5})"), error))
        << error;
    ASSERT_TRUE(manager.saveModuleLayout(layout("Another", R"({"Class": "X", "Subs": ["a \"b\"", true, null]})"),
                                         error));
    EXPECT_TRUE(std::filesystem::exists(WGModuleLayoutManager::layoutsFolder() + "/Wide.json"));
    EXPECT_EQ(WGModuleLayoutManager::layoutsFolder(), folder + "/plexa/Layouts");
    // "Wide" was saved first yet comes last: the user's layouts follow the shipped ones in order
    // of name.
    EXPECT_EQ(names(), (std::vector<std::string>{"Classic", "Cinema", "Another", "Wide"}));

    WGModuleLayout read;
    ASSERT_TRUE(manager.moduleLayoutWithName("Another", read));
    // The text comes back exactly as it was given, with the order of the keys, the spacing and the
    // escaped quotes kept.
    EXPECT_EQ(WGModuleLayoutManager::jsonText(read.dictionary), R"({"Class": "X", "Subs": ["a \"b\"", true, null]})");
    ASSERT_TRUE(manager.moduleLayoutWithName("Wide", read));
    EXPECT_EQ(read.dictionary.find("Width")->asNumber(), 2.5);

    // A user's layout of a shipped name stands in for it; removed, the
    // shipped one is back.
    ASSERT_TRUE(manager.saveModuleLayout(layout("Cinema", R"({"Class": "Mine"})"), error));
    ASSERT_TRUE(manager.moduleLayoutWithName("Cinema", read));
    EXPECT_EQ(read.dictionary.find("Class")->asString(), "Mine");
    // Still four: the user's "Cinema" takes the shipped one's place in the list instead of adding
    // a second entry.
    EXPECT_EQ(names().size(), 4u);
    EXPECT_TRUE(manager.removeModuleLayout("Cinema"));
    ASSERT_TRUE(manager.moduleLayoutWithName("Cinema", read));
    EXPECT_EQ(read.dictionary.find("Class")->asString(), "QVMainContainerModule");
    EXPECT_FALSE(manager.moduleLayoutWithName("Nobody", read));

    // Files that are no layouts are passed over.
    std::ofstream(WGModuleLayoutManager::layoutsFolder() + "/broken.json") << "{not json";
    std::ofstream(WGModuleLayoutManager::layoutsFolder() + "/nameless.json") << R"({"Layout": {}})";
    std::ofstream(WGModuleLayoutManager::layoutsFolder() + "/escape.json")
        << R"({"DisplayName": "../x", "Layout": {}})";
    // The three files just written are skipped without disturbing the rest: one is not JSON, one
    // has no display name, and one has a name that is not valid.
    EXPECT_EQ(names(), (std::vector<std::string>{"Classic", "Cinema", "Another", "Wide"}));

    // `read` still holds the shipped "Cinema" from the lookup above; the failed search for
    // "Nobody" left it alone.
    EXPECT_TRUE(manager.applyModuleLayout(read));
    EXPECT_EQ(manager.currentModuleLayout().displayName, "Cinema");
    EXPECT_FALSE(manager.applyModuleLayout(layout("Text", R"("QVCanvasModule")"))) << "no description";
}

TEST_F(WGModuleLayoutManagerTest, NamesThatCouldLeaveTheFolderAreRefused)
{
    // The length is given because the constructor would otherwise stop at the zero byte and leave
    // plain "a", which is a valid name.
    const std::string nul("a\0b", 3);
    // Empty, the two dot names, path separators, control characters including 127, and a name of
    // 201 characters. Checking, saving and removing must all refuse each of them, and saving must
    // also give a reason.
    for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("../up"),
                                    std::string("a/b"), nul, std::string("tab\there"), std::string("bell\x7f"),
                                    std::string(201, 'x')}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(WGModuleLayoutManager::isValidLayoutName(name));
        std::string error;
        EXPECT_FALSE(manager.saveModuleLayout(layout(name, "{}"), error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(manager.removeModuleLayout(name));
    }
    // Blanks, a leading dot, dots inside and letters outside ASCII are fine. The bytes of "été"
    // are negative where char is signed, so a test for control characters must not take them for
    // small codes.
    for (const char* name : {"My Layout", ".hidden", "été", "x.json"})
        EXPECT_TRUE(WGModuleLayoutManager::isValidLayoutName(name)) << name;
    std::string error;
    EXPECT_FALSE(manager.saveModuleLayout(layout("List", "[]"), error)) << "a dictionary only";
    // Saved under "../up", the file would have landed here, one level above the layouts folder.
    EXPECT_FALSE(std::filesystem::exists(folder + "/plexa/up.json"));
}

// The layout the windows were last left in is kept by its name: the layout
// in use until one is kept, a user's own by its name, the layout in use
// again once that name is gone.
TEST_F(WGModuleLayoutManagerTest, TheSavedStateIsTheLayoutLastLeftInByItsName)
{
    // The defaults are shared by the whole process, so the key is removed before the test and
    // again at its end.
    rt::UserDefaults& defaults = rt::UserDefaults::standard();
    const char* key = WGModuleLayoutManager::kSavedStateLayoutKey;
    defaults.removeObject(key);
    EXPECT_EQ(manager.savedStateModuleLayout().displayName, "Classic");

    ASSERT_TRUE(manager.applyModuleLayout(WGModuleLayoutManager::cinemaLayout()));
    // Answers true when the kept name had to change and false when it already matched, as the
    // second call shows.
    EXPECT_TRUE(manager.updateSavedStateLayoutIfNeeded());
    EXPECT_EQ(defaults.stringForKey(key), std::optional<std::string>("Cinema"));
    EXPECT_FALSE(manager.updateSavedStateLayoutIfNeeded()) << "already kept";
    // A second manager stands in for the next start. It begins with "Classic" in use and learns of
    // "Cinema" only through the defaults.
    WGModuleLayoutManager next;
    EXPECT_EQ(next.currentModuleLayout().displayName, "Classic");
    const WGModuleLayout saved = next.savedStateModuleLayout();
    EXPECT_EQ(saved.displayName, "Cinema");
    EXPECT_EQ(WGModuleLayoutManager::jsonText(saved.dictionary),
              WGModuleLayoutManager::jsonText(WGModuleLayoutManager::cinemaLayout().dictionary));

    std::string error;
    ASSERT_TRUE(manager.saveModuleLayout(layout("Mine", R"({"Class": "Mine"})"), error)) << error;
    // The key is written directly, and `next` finds a layout that was saved through the other
    // manager, so the two share the folder's files.
    defaults.setString(key, "Mine");
    EXPECT_EQ(next.savedStateModuleLayout().displayName, "Mine");
    ASSERT_TRUE(manager.removeModuleLayout("Mine"));
    // The name is still kept but its layout is gone, so `next` answers its own layout in use. The
    // other manager is using "Cinema" at this point.
    EXPECT_EQ(next.savedStateModuleLayout().displayName, "Classic");
    defaults.removeObject(key);
}

} // namespace wglayouts_test
