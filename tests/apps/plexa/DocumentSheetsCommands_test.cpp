// The sheets' commands without a window: plexa quality (the Render Quality
// window's levels and switches, stored with -o), plexa presets edit (the
// preset dialog's Done) and plexa convert --to (the conversion sheets'
// choices) and plexa text --find (Find and Replace's Replace All over every
// layer), with their exit codes.

#include "PlexaTestRun.h"

#include <runtime/Json.h>

#include <gtest/gtest.h>

#include <string>

namespace documentsheetscommands_test {

using plexatest::runPlexa;

const std::string kHello = std::string(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn");

class DocumentSheetsCommandsTest : public plexatest::ScratchFolderTest {
protected:
    DocumentSheetsCommandsTest() : ScratchFolderTest("plexa-sheets") {}
    std::string out(const std::string& name) const { return _folder + "/" + name; }
    // These assignments stand before the program name, so the string must end in a space. Data and
    // configuration folders lie in the scratch folder, which keeps the presets made here apart
    // from the user's own. LANG=C with an empty LANGUAGE keeps the output untranslated.
    std::string env() const
    {
        return "XDG_DATA_HOME='" + _folder + "/data' XDG_DATA_DIRS='" + _folder + "/shared' XDG_CONFIG_HOME='" +
               _folder + "/config' LANGUAGE= LANG=C ";
    }
    // Runs a command and parses what it prints. It uses EXPECT because gtest's ASSERT macros work
    // only in functions that return void, so after a failure the caller goes on with whatever was
    // parsed. Standard error is not asked for, as a stray message would spoil the JSON.
    rt::Json json(const std::string& arguments, int exitCode = 0)
    {
        const plexatest::PlexaRun result = runPlexa(arguments, false, env());
        EXPECT_EQ(result.exitCode, exitCode) << arguments << "\n" << result.output;
        rt::Json parsed;
        std::string error;
        EXPECT_TRUE(rt::Json::parse(result.output, parsed, error)) << arguments << ": " << error << "\n"
                                                                   << result.output;
        return parsed;
    }
    // The lookups below give an absent key a fixed result, so that a missing value fails a
    // comparison and does not end the program.
    static std::string text(const rt::Json& j, const char* key)
    {
        const rt::Json* v = j.find(key);
        return v ? v->asString() : "(absent)";
    }
    // The value -1000 lies outside the numbers these tests expect, so a missing key cannot pass
    // for a level of 0.
    static double number(const rt::Json& j, const char* key)
    {
        const rt::Json* v = j.find(key);
        return v ? v->asNumber() : -1000;
    }
    // An absent key reads as false.
    static bool flag(const rt::Json& j, const char* key)
    {
        const rt::Json* v = j.find(key);
        return v && v->asBool();
    }
};


TEST_F(DocumentSheetsCommandsTest, QualityReportsAndStoresWhatTheWindowWould)
{
    const rt::Json before = json("quality '" + kHello + "' --json");
    EXPECT_EQ(text(before, "levelName"), "best") << "a fresh export asks for the best quality";
    struct Case {
        const char* options;
        int level;
        int text;
        bool resampling, shapes, intersections;
    };
    // A level sets all the parts, and the other options then change single ones. In the last row
    // draft turns everything off, then shape antialiasing comes on and text quality becomes 2. The
    // level reported may differ from the one asked for: "best" without resampling gives 8, and the
    // last row gives 2.
    const Case cases[] = {
        {"--level draft", 0, 0, false, false, false},
        {"--level best --resampling off", 8, 6, false, true, true},
        {"--level normal --text-quality 6", 8, 6, false, true, false},
        {"--level draft --shape-antialiasing on --text-quality 2", 2, 2, false, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each case, because an existing output would be refused. The first file,
        // q0.plxn, is used again below.
        const std::string written = out("q" + std::to_string(n++) + ".plxn");
        const rt::Json stored = json("quality '" + kHello + "' " + c.options + " -o '" + written + "' --json");
        EXPECT_EQ(number(stored, "level"), c.level) << c.options;
        // A second process reads the written file, so these values come from what was stored and
        // not from the options of the first run.
        const rt::Json reread = json("quality '" + written + "' --json");
        EXPECT_EQ(number(reread, "level"), c.level) << c.options;
        EXPECT_EQ(number(reread, "textQuality"), c.text) << c.options;
        EXPECT_EQ(flag(reread, "highQualityResampling"), c.resampling) << c.options;
        EXPECT_EQ(flag(reread, "shapeAntialiasing"), c.shapes) << c.options;
        EXPECT_EQ(flag(reread, "intersectionAntialiasing"), c.intersections) << c.options;
    }
    struct Refusal {
        std::string arguments;
        int exitCode;
    };
    // Bad values and a change without -o give 2, a missing project gives 3. The last row gives 4
    // because q0.plxn was written by the first case above.
    const Refusal refusals[] = {
        {"quality '" + kHello + "' --level ultra -o '" + out("x.plxn") + "'", 2},
        {"quality '" + kHello + "' --text-quality 9 -o '" + out("x.plxn") + "'", 2},
        {"quality '" + kHello + "' --resampling maybe -o '" + out("x.plxn") + "'", 2},
        {"quality '" + kHello + "' --level best", 2},
        {"quality '" + out("missing.plxn") + "'", 3},
        {"quality '" + kHello + "' --level best -o '" + out("q0.plxn") + "'", 4},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(runPlexa(r.arguments, false, env()).exitCode, r.exitCode) << r.arguments;
}

TEST_F(DocumentSheetsCommandsTest, PresetsEditRunsTheDialogsDone)
{
    // The edit runs in a process of its own and finds this preset by name, so both commands must
    // use the same env().
    ASSERT_EQ(runPlexa("presets create Wide --width 1280 --height 720 --rate 48", false, env()).exitCode, 0);
    // The edit also renames the preset. From here on the name 'Wide 50' is taken, which one of the
    // refusals below relies on.
    const rt::Json edited =
        json("presets edit Wide --name 'Wide 50' --rate 50 --fields upper --width 100000 --description Tall --json");
    const rt::Json* preset = edited.find("preset");
    ASSERT_NE(preset, nullptr) << edited.find("action");
    EXPECT_EQ(text(*preset, "name"), "Wide 50");
    // The width of 100000 is accepted and cut to 65536; it is no error.
    EXPECT_EQ(number(*preset, "width"), 65536) << "clamped as the dialog clamps";
    EXPECT_EQ(number(*preset, "frameRate"), 50);
    // The unlisted rate of a preset is kept when no rate is given.
    ASSERT_EQ(runPlexa("presets create Odd --width 640 --height 480 --rate 48", false, env()).exitCode, 0);
    // Only the height is given, so the rate of 48 has to come from the stored preset.
    const rt::Json kept = json("presets edit Odd --height 360 --json");
    ASSERT_NE(kept.find("preset"), nullptr);
    EXPECT_EQ(number(*kept.find("preset"), "frameRate"), 48);
    struct Refusal {
        const char* arguments;
        int exitCode;
    };
    // A name that is taken or holds a slash gives 4. Values that cannot be used and an unknown
    // preset give 2; "12a" shows that a number followed by other characters is not read as 12.
    const Refusal refusals[] = {
        {"presets edit Odd --name 'a/b'", 4},
        {"presets edit Odd --name 'Wide 50'", 4},
        {"presets edit Odd --width 12a", 2},
        {"presets edit Odd --rate 47", 2},
        {"presets edit Odd --projection sphere", 2},
        {"presets edit Nobody --width 10", 2},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(runPlexa(r.arguments, false, env()).exitCode, r.exitCode) << r.arguments;
}

TEST_F(DocumentSheetsCommandsTest, ConvertToAnEffectWritesAFileOfTheEffectType)
{
    const std::string effect = out("hello.plxe");
    ASSERT_EQ(runPlexa("convert '" + kHello + "' '" + effect + "' --to effect", false, env()).exitCode, 0);
    const rt::Json info = json("info --json '" + effect + "'");
    const std::string all = info.find("documentType") ? text(info, "documentType") : std::string();
    // Leaving out the first letter lets both "Effect" and "effect" match.
    EXPECT_NE(all.find("ffect"), std::string::npos) << "documentType: " << all;
    struct Refusal {
        std::string arguments;
        int exitCode;
    };
    // The extension must fit the type: an effect is refused under .plxn. Without --to, a .plxe
    // output gives 4, since a plain convert does not change the type. The last row takes the
    // effect written above as its input, and converting that to an effect again gives 2.
    const Refusal refusals[] = {
        {"convert '" + kHello + "' '" + out("a.plxn") + "' --to effect", 2},
        {"convert '" + kHello + "' '" + out("b.plxe") + "' --to effect --source Nobody", 2},
        {"convert '" + kHello + "' '" + out("c.plxi") + "' --to sculpture", 2},
        {"convert '" + kHello + "' '" + out("d.plxe") + "'", 4},
        {"convert '" + effect + "' '" + out("e.plxe") + "' --to effect", 2},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(runPlexa(r.arguments, false, env()).exitCode, r.exitCode) << r.arguments;
    // Here "none" is accepted as the source for a title, whereas the unknown name Nobody is
    // refused for an effect above.
    ASSERT_EQ(runPlexa("convert '" + kHello + "' '" + out("t.plxi") + "' --to title --source none", false, env()).exitCode,
              0);
}

TEST_F(DocumentSheetsCommandsTest, TextFindListsAndReplacesEveryMatch)
{
    const std::string kText = std::string(PLEXA_TEST_DATA_DIR "/../../samples/text/hello.plxn");
    // "Hello,\ntext": case is ignored unless asked, whole words need an edge.
    struct Case {
        const char* options;
        double matches;
    };
    // "Hel" is found inside "Hello" but fails as a whole word, because another letter follows it.
    // The letter t occurs twice, at both ends of "text".
    const Case cases[] = {{"--find hello", 1}, {"--find hello --match-case", 0}, {"--find Hel", 1},
                          {"--find Hel --whole-words", 0}, {"--find t", 2}};
    for (const Case& c : cases) {
        const rt::Json found = json("text '" + kText + "' " + c.options + " --json");
        EXPECT_EQ(number(found, "matches"), c.matches) << c.options;
    }
    const rt::Json ts = json("text '" + kText + "' --find t --json");
    const rt::Json* layers = ts.find("layers");
    ASSERT_TRUE(layers && layers->size() == 1);
    const rt::Json* matches = layers->at(0).find("matches");
    ASSERT_TRUE(matches && matches->size() == 2);
    // Positions count from 0 and include the comma and the line break: "Hello" takes 0 to 4, the
    // comma 5, the break 6, and "text" 7 to 10. The first t is therefore at 7 and the second at
    // 10, and last names the final character of the match itself.
    EXPECT_EQ(number(matches->at(0), "first"), 7);
    EXPECT_EQ(number(matches->at(1), "last"), 10);

    const std::string replaced = out("bye.plxn");
    // The search ignores case, so "hello" finds "Hello", and the replacement goes in as typed. The
    // comma and the second line lie outside the match and stay.
    const rt::Json done = json("text '" + kText + "' --find hello --replace Bye -o '" + replaced + "' --json");
    EXPECT_EQ(number(done, "replaced"), 1);
    // Reads the text back from the written project, which shows that the replacement was saved.
    const rt::Json after = json("text '" + replaced + "' --json");
    const rt::Json* listed = after.find("layers");
    ASSERT_TRUE(listed && listed->size() == 1);
    EXPECT_EQ(text(listed->at(0), "text"), "Bye,\ntext");
    struct Refusal {
        std::string arguments;
        int exitCode;
    };
    // Replacing needs both -o and --find, and an empty search text is refused; these give 2. The
    // row with 4 names the file written above, and the missing project gives 3.
    const Refusal refusals[] = {
        {"text '" + kText + "' --find hello --replace Bye", 2},
        {"text '" + kText + "' --replace Bye -o '" + out("x.plxn") + "'", 2},
        {"text '" + kText + "' --find ''", 2},
        {"text '" + kText + "' --find a --layer hello.txt", 2},
        {"text '" + kText + "' --find hello --replace Bye -o '" + replaced + "'", 4},
        {"text '" + out("missing.plxn") + "' --find a", 3},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(runPlexa(r.arguments, false, env()).exitCode, r.exitCode) << r.arguments;
}

} // namespace documentsheetscommands_test
