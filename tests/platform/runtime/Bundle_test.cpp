/*
 * Opens the sample bundle and small bundles written to temporary folders, then checks the info
 * values, language order, localized strings, resource paths and identifier lookups they give.
 * openSample puts LANGUAGE and LANG in place around the open call, so the expected languages do
 * not depend on the machine's locale. The registry and the main bundle are process-wide state: the
 * registry test expects the sample's identifier to be free when it starts and frees it again, and
 * the main bundle test clears the main bundle before and after its checks.
 */
#include <runtime/Bundle.h>
#include <runtime/FileSystem.h>
#include <runtime/Json.h>
#include <runtime/Log.h>

#include "platform/runtime/fixtures/ScopedEnvironment.h"
#include "platform/runtime/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using rt::Bundle;
using rt::test::ScopedEnvironment;
using rt::test::TempFolder;

const std::string kSample = std::string(PLEXA_RUNTIME_TEST_DATA "/Sample.bundle");
const std::string kSampleId = "com.orvane.plexa.test.sample";

// Opens the sample bundle under the given LANGUAGE and LANG.
std::shared_ptr<Bundle> openSample(const char* language, const char* lang)
{
    ScopedEnvironment env;
    // Null removes the variable, which is not the same as setting it to an empty string; the order
    // test passes both.
    if (language)
        env.set("LANGUAGE", language);
    else
        env.unset("LANGUAGE");
    if (lang)
        env.set("LANG", lang);
    else
        env.unset("LANG");
    // The bundle is opened while env is alive, but callers ask for languages and strings after it
    // has gone out of scope, so the expected order rests on the values in force during this call.
    return Bundle::open(kSample);
}

TEST(Bundle, infoValues)
{
    const auto bundle = openSample(nullptr, "C");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->identifier(), kSampleId);
    EXPECT_EQ(bundle->version(), "4.6.1");
    EXPECT_EQ(bundle->shortVersion(), "4.6");
    EXPECT_EQ(bundle->build(), "1234") << "a numeric build is given as text";
    EXPECT_EQ(bundle->infoString("Train"), "Spring");
    // The raw value keeps its JSON type: the same Build that build() returns as the text "1234" is
    // still a number here. The ASSERT guards the dereference that follows.
    ASSERT_NE(bundle->infoValue("Build"), nullptr);
    EXPECT_TRUE(bundle->infoValue("Build")->isNumber());
    // infoValue answers with a null pointer when it has nothing to give, so a result must be
    // tested before use.
    EXPECT_EQ(bundle->infoValue("Signature"), nullptr);
    // The bundle keeps the resolved form of its path, so the expectation resolves kSample too
    // instead of comparing it directly.
    EXPECT_EQ(bundle->path(), rt::FileSystem::resolvePath(kSample));
    EXPECT_EQ(bundle->builtInPlugInsPath(), bundle->path() + "/PlugIns");
}

TEST(Bundle, preferredLanguageOrder)
{
    struct Case {
        const char* language;
        const char* lang;
        std::vector<std::string> expected;
    };
    // LANGUAGE entries, split at colons, come before LANG. Encoding and modifier are cut off, so
    // "de_DE.UTF-8@euro" gives de_DE and then de. "C" and "POSIX" add nothing, and en and Base
    // close each list. With en_GB the plain en is both its parent and the default, yet it is
    // listed once.
    const Case cases[] = {
        {nullptr, "fr_FR.UTF-8", {"fr_FR", "fr", "en", "Base"}},
        {nullptr, "de", {"de", "en", "Base"}},
        {"pt_BR:fr", "de_DE.UTF-8@euro", {"pt_BR", "pt", "fr", "de_DE", "de", "en", "Base"}},
        {nullptr, "C", {"en", "Base"}},
        {"", "POSIX", {"en", "Base"}},
        {"en_GB", nullptr, {"en_GB", "en", "Base"}},
        // Environment text becomes folder names: anything but locale characters is dropped.
        {"../../etc:fr", nullptr, {"fr", "en", "Base"}},
    };
    for (const Case& c : cases) {
        const auto bundle = openSample(c.language, c.lang);
        ASSERT_TRUE(bundle);
        // An unset variable is printed as "-", so a failure message can tell it from an empty one.
        EXPECT_EQ(bundle->languages(), c.expected) << (c.language ? c.language : "-") << " / "
                                                   << (c.lang ? c.lang : "-");
    }
}

TEST(Bundle, localizedStringFallsBackThroughTheLanguages)
{
    struct Case {
        const char* lang;
        const char* key;
        const char* table;
        std::string expected;
    };
    // Each key walks down the language list on its own, so a single French bundle answers Hello
    // from fr and OnlyBase from Base. An unknown key, an unknown table and a table name holding a
    // path all end in the same marker text.
    const Case cases[] = {
        {"fr_FR.UTF-8", "Hello", "", "Bonjour"},
        {"fr_FR.UTF-8", "OnlyEnglish", "", "English only"}, // fr lacks it → en
        {"fr_FR.UTF-8", "OnlyBase", "", "From Base"},       // fr and en lack it → Base
        {"de_DE.UTF-8", "Hello", "", "Hello"},              // no German folder at all → en
        {"pt_BR.UTF-8", "Hello", "", "Olá do Brasil"},       // the region folder first
        {"pt_PT.UTF-8", "Hello", "", "Olá"},                 // no pt_PT → pt
        {"fr_FR.UTF-8", "Play", "QVKBSLocalizable", "Lecture"},
        {"C", "Play", "QVKBSLocalizable", "Play"},
        {"fr_FR.UTF-8", "NoSuchKey", "", "** Invalid **"},
        {"fr_FR.UTF-8", "Hello", "NoSuchTable", "** Invalid **"},
        {"fr_FR.UTF-8", "Hello", "../Localizable", "** Invalid **"}, // a table name is one file name
    };
    for (const Case& c : cases) {
        const auto bundle = openSample(nullptr, c.lang);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->localizedString(c.key, c.table), c.expected) << c.lang << " " << c.key << " " << c.table;
    }
    const auto bundle = openSample(nullptr, "C");
    EXPECT_EQ(bundle->localizedString("Hello"), "Hello") << "the default table is Localizable";
    // The third argument takes the place of the marker text when the lookup fails.
    EXPECT_EQ(bundle->localizedString("NoSuchKey", "", "custom"), "custom");
}

TEST(Bundle, resourceLookups)
{
    const auto bundle = openSample(nullptr, "fr_FR.UTF-8");
    ASSERT_TRUE(bundle);
    const std::string resources = bundle->path() + "/Resources";
    struct Case {
        const char* name;
        const char* type;
        const char* subdirectory;
        std::string expected;
    };
    // The type may have a leading dot, or be part of the name with the type left empty. Localized
    // folders are searched with the same subdirectory inside them, which is how the preset is
    // found under fr.lproj. A folder counts as a resource too. Subfolders are not searched
    // unasked: shadow.glsl is found only when Shaders is given. An empty name finds nothing, even
    // with a type.
    const Case cases[] = {
        {"AspectRatios", "plist", "", resources + "/AspectRatios.plist"},
        {"AspectRatios", ".plist", "", resources + "/AspectRatios.plist"},
        {"AspectRatios.plist", "", "", resources + "/AspectRatios.plist"},
        {"shadow", "glsl", "Shaders", resources + "/Shaders/shadow.glsl"},
        {"HD 720p", "txt", "Presets/Project", resources + "/fr.lproj/Presets/Project/HD 720p.txt"},
        {"Shaders", "", "", resources + "/Shaders"},
        {"Missing", "plist", "", ""},
        {"shadow", "glsl", "", ""},
        {"", "plist", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bundle->pathForResource(c.name, c.type, c.subdirectory), c.expected) << c.name;

    // The space in the file name becomes %20 while the slashes stay as they are.
    EXPECT_EQ(bundle->urlForResource("HD 720p", "txt", "Presets/Project"),
              "file://" + resources + "/fr.lproj/Presets/Project/HD%20720p.txt");
    EXPECT_EQ(bundle->urlForResource("Missing", "png"), "");
}

TEST(Bundle, resourceNamesThatEscapeAreRefused)
{
    TempFolder temp;
    temp.write("Escape.bundle/Info.json", R"({"Identifier": "com.orvane.plexa.test.escape"})");
    temp.write("Escape.bundle/Resources/inside.txt", "in");
    temp.write("secret.txt", "outside the bundle");
    // The link target is relative to Resources, so two steps up reach secret.txt beside the
    // bundle. That file exists, so the refusal must come from where it lies and not from its
    // absence.
    ASSERT_EQ(::symlink("../../secret.txt", (temp / "Escape.bundle/Resources/link.txt").c_str()), 0);
    // This link stays in Resources, and its lookup is expected to return the path of inside.txt,
    // not of the link.
    ASSERT_EQ(::symlink("inside.txt", (temp / "Escape.bundle/Resources/alias.txt").c_str()), 0);
    const auto bundle = Bundle::open(temp / "Escape.bundle");
    ASSERT_TRUE(bundle);

    struct Case {
        const char* name;
        const char* type;
        const char* subdirectory;
        const char* warning;
    };
    // The two warnings separate names that climb out as written from a plain name whose link leads
    // out. In "x/../../../secret" the first ".." only undoes x, and the other two climb from
    // Resources to the folder holding the bundle.
    const Case cases[] = {
        {"../../secret", "txt", "", "it leaves the bundle folder"},
        {"secret", "txt", "../..", "it leaves the bundle folder"},
        {"/etc/passwd", "", "", "it leaves the bundle folder"},
        {"x/../../../secret", "txt", "", "it leaves the bundle folder"},
        {"link", "txt", "", "it resolves outside the bundle folder"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps a warning logged for an earlier name from satisfying
        // the check.
        rt::LogCapture log;
        EXPECT_EQ(bundle->pathForResource(c.name, c.type, c.subdirectory), "") << c.name;
        EXPECT_TRUE(log.contains(c.warning)) << c.name;
    }
    // A link that stays inside is fine.
    EXPECT_EQ(bundle->pathForResource("alias", "txt"), bundle->path() + "/Resources/inside.txt");
    // A name that merely contains dots is not an escape.
    temp.write("Escape.bundle/Resources/v..2.txt", "x");
    // The file was written after the bundle had been opened and queried, so a lookup has to see
    // the folder as it is now.
    EXPECT_EQ(bundle->pathForResource("v..2", "txt"), bundle->path() + "/Resources/v..2.txt");
}

TEST(Bundle, openRefusesWhatIsNotABundle)
{
    TempFolder temp;
    temp.mkdir("Empty.bundle");
    temp.write("NoId.bundle/Info.json", R"({"Version": "1"})");
    temp.write("Broken.bundle/Info.json", "{\"Identifier\": ");
    // One capture covers all the attempts, so the check for an empty log has to come before the
    // NoId and Broken bundles add their messages.
    rt::LogCapture log;
    EXPECT_FALSE(Bundle::open(temp / "Missing.bundle"));
    EXPECT_FALSE(Bundle::open(temp / "Empty.bundle"));
    EXPECT_TRUE(log.messages().empty()) << "a folder without an info file is silently not a bundle";
    EXPECT_FALSE(Bundle::open(temp / "NoId.bundle"));
    EXPECT_TRUE(log.contains("Info.json has no \"Identifier\" string"));
    EXPECT_FALSE(Bundle::open(temp / "Broken.bundle"));
    EXPECT_TRUE(log.contains("Broken.bundle/Info.json: line 1: unexpected end of input"));
}

TEST(Bundle, registryFindsBundlesByIdentifier)
{
    TempFolder temp;
    temp.write("Other.bundle/Info.json", "{\"Identifier\": \"" + kSampleId + "\"}");
    const auto sample = openSample(nullptr, "C");
    const auto impostor = Bundle::open(temp / "Other.bundle");
    ASSERT_TRUE(sample && impostor);

    // Both bundles are open by now, yet neither is found: opening does not register.
    EXPECT_FALSE(Bundle::bundleWithIdentifier(kSampleId));
    EXPECT_TRUE(Bundle::registerBundle(sample));
    EXPECT_EQ(Bundle::bundleWithIdentifier(kSampleId), sample);
    EXPECT_FALSE(Bundle::registerBundle(impostor)) << "the first bundle keeps its identifier";
    EXPECT_EQ(Bundle::bundleWithIdentifier(kSampleId), sample);
    // This is a second Bundle object for the sample's folder. It is accepted where the other
    // folder was refused, so the folder decides and not the object.
    EXPECT_TRUE(Bundle::registerBundle(openSample(nullptr, "C"))) << "the same folder may register again";
    Bundle::unregisterBundle(kSampleId);
    EXPECT_FALSE(Bundle::bundleWithIdentifier(kSampleId));
}

TEST(Bundle, mainBundleFromTheEnvironmentOrSet)
{
    ScopedEnvironment env;
    // The variable has to be set before mainBundle() is called, since that call does the search.
    env.set("PLEXA_BUNDLE_PATH", kSample);
    Bundle::setMainBundle(nullptr); // forget any earlier search
    const auto main = Bundle::mainBundle();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->identifier(), kSampleId);
    EXPECT_EQ(Bundle::bundleWithIdentifier(kSampleId), main) << "the main bundle is found by identifier";

    TempFolder temp;
    temp.write("App.bundle/Info.json", R"({"Identifier": "com.orvane.plexa.test.app"})");
    const auto app = Bundle::open(temp / "App.bundle");
    // PLEXA_BUNDLE_PATH still names the sample here, so a bundle set by hand wins over the
    // environment.
    Bundle::setMainBundle(app);
    EXPECT_EQ(Bundle::mainBundle(), app);
    Bundle::setMainBundle(nullptr);
}

} // namespace
