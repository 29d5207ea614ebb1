// What the commands say of themselves and of their failures: the help of
// every command that takes --plugins names it, the help of audio claims no
// sound rate a project file does not hold, and an error line names its file
// once, whichever command prints it, and a project refused as it is read
// is named with what is wrong with it.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace commandmessagestest {

using plexatest::runPlexa;

// Gives each test a scratch folder of its own kind, where broken inputs can be written and outputs
// looked for afterwards.
class CommandMessagesTest : public plexatest::ScratchFolderTest {
protected:
    CommandMessagesTest() : ScratchFolderTest("plexa-messages") {}
    // Returns the plain path, without shell quoting. Tests wrap it in quoted() for a command line
    // and use it bare when they search for it in the output.
    std::string at(const std::string& name) const { return _folder + "/" + name; }
};

TEST_F(CommandMessagesTest, TheHelpOfEveryCommandTakingPluginsNamesIt)
{
    for (const char* command : {"info", "describe", "convert", "render", "plugins"}) {
        SCOPED_TRACE(command);
        // Both ways of asking for help are run, "help info" and "info --help" for example, because
        // each must succeed and show the option.
        for (const std::string& asked : {std::string("help ") + command, std::string(command) + " --help"}) {
            const plexatest::PlexaRun help = runPlexa(asked);
            EXPECT_EQ(help.exitCode, 0);
            EXPECT_NE(help.output.find("--plugins DIR"), std::string::npos) << help.output;
        }
    }
}

TEST_F(CommandMessagesTest, TheAudioHelpSaysWhereItsRateComesFrom)
{
    const plexatest::PlexaRun help = runPlexa("help audio");
    // The first two checks want wording to be absent and the third wants it present. The line
    // breaks inside the searched strings count, so wrapping the help differently changes what
    // these lines test.
    EXPECT_EQ(help.output.find("unless the project says"), std::string::npos) << help.output;
    EXPECT_EQ(help.output.find("default the project's)\n  --channels"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("a project file holds no sound\nrate"), std::string::npos) << help.output;
    // The option's row: its name, then (lined up with the other rows) its help.
    const std::size_t row = help.output.find("\n  --rate HZ ");
    // This has to stop the test: with npos, row + 1 would wrap round to 0 and the code below would
    // take the first line of the help for the option's row.
    ASSERT_NE(row, std::string::npos) << help.output;
    // The match begins at the newline before the row, hence the + 1 and - 1. With row at 100 and
    // the next newline at 150, this takes 49 characters from 101, which leaves out both newlines.
    const std::string line = help.output.substr(row + 1, help.output.find('\n', row + 1) - row - 1);
    // The search for the help text starts after the 11 characters of "  --rate HZ" and skips the
    // padding, so the check doesn't depend on the column the rows are lined up to.
    EXPECT_EQ(line.substr(line.find_first_not_of(' ', std::string("  --rate HZ").size())),
              "mix at this rate (default 44100)")
        << help.output;
}

TEST_F(CommandMessagesTest, AnErrorLineNamesItsFileOnce)
{
    // The unnamed stream is destroyed at the end of the statement, which closes the file, so its
    // text is on disk before a command reads it.
    std::ofstream(at("junk.txt")) << "not a font, not a picture\n";
    { std::ofstream(at("in-the-way")) << "a file"; }
    // hello is quoted here because it is only ever put into command lines. missing stays bare
    // because it is also the text looked for in the error line.
    const std::string hello = quoted(plexatest::sourceFile("samples/hello/hello.plxn"));
    const std::string missing = at("missing.plxn");
    // arguments is ready for the shell, with paths quoted; file is the bare path as the message
    // should print it.
    struct Case {
        std::string arguments;
        std::string file; // the file the error line names
    };
    // The first group fails on reading and the rest on writing. For the writes the expected name
    // is the output, not the sample project, which is readable.
    const Case cases[] = {
        {"info " + quoted(missing), missing},
        {"convert " + quoted(missing) + " " + quoted(at("c.plxn")), missing},
        {"render " + quoted(missing) + " -o " + quoted(at("f.png")), missing},
        {"values " + quoted(missing) + " 1 1", missing},
        {"text " + quoted(missing), missing},
        {"relink " + quoted(missing) + " " + quoted(at("r.plxn")), missing},
        {"collect " + quoted(missing) + " " + quoted(at("collected")), missing},
        {"import " + quoted(at("missing.png")) + " -o " + quoted(at("i.plxn")), at("missing.png")},
        {"glyph " + quoted(at("junk.txt")) + " a", at("junk.txt")},
        // Writes that fail: the output's folder is a file.
        {"render " + hello + " -o " + quoted(at("in-the-way/f.png")) + " --frames 0 --cpu", at("in-the-way/f.png")},
        {"convert " + hello + " " + quoted(at("in-the-way/c.plxn")), at("in-the-way/c.plxn")},
        // Writes the kernel refuses (no file can be made in /proc, even by
        // root): the writer's message names the file as well.
        {"render " + hello + " -o /proc/plexa-test.png --frames 0 --cpu", "/proc/plexa-test.png"},
        {"convert " + hello + " /proc/plexa-test.plxn", "/proc/plexa-test.plxn"},
        {"glyph 'DejaVu Sans' a --png /proc/plexa-test.png", "/proc/plexa-test.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // With true as second argument the error text is part of run.output, which the line by
        // line search below needs.
        const plexatest::PlexaRun run = runPlexa(c.arguments, true);
        EXPECT_NE(run.exitCode, 0);
        bool named = false;
        std::istringstream lines(run.output);
        std::string line;
        while (std::getline(lines, line)) {
            // rfind with position 0 can only match at the start, so this passes over lines that
            // don't begin with the program's own prefix.
            if (line.rfind("plexa: ", 0) != 0)
                continue;
            std::size_t times = 0;
            // Counts how often the path occurs in this one line. "plexa: /a: cannot open /a" would
            // give 2 for the file /a and fail the check below.
            for (std::size_t p = line.find(c.file); p != std::string::npos; p = line.find(c.file, p + 1))
                ++times;
            // The limit of one holds for each line by itself, while named gathers over the whole
            // output: two error lines may both name the file, but at least one must.
            named = named || times > 0;
            EXPECT_LE(times, 1u) << line;
        }
        EXPECT_TRUE(named) << run.output;
    }
}

TEST_F(CommandMessagesTest, AProjectRefusedAsItIsReadSaysWhatIsWrongWithIt)
{
    const std::string hello = plexatest::contents(plexatest::sourceFile("samples/hello/hello.plxn"));
    // Writes a copy of the sample project with the first occurrence of one text replaced, and
    // returns its path. The check inside is EXPECT because ASSERT returns without a value, which a
    // lambda returning a string can't do. If the text isn't found, the copy is written unchanged
    // and the failure names what was looked for.
    auto edited = [&](const std::string& name, const std::string& from, const std::string& to) {
        std::string text = hello;
        const std::size_t where = text.find(from);
        EXPECT_NE(where, std::string::npos) << from;
        if (where != std::string::npos)
            text.replace(where, from.size(), to);
        std::ofstream(at(name)) << text;
        return at(name);
    };
    // Only the width is changed, so the message expected below pairs -640 with the sample's own
    // height of 360. A change to the sample's size has to be carried over to both places.
    const std::string negative = edited("negative.plxn", "<width>640</width>", "<width>-640</width>");
    // 99.0 lies above the 5.10 that the expected message gives as the newest readable format,
    // which is what makes the project count as newer.
    const std::string newer = edited("newer.plxn", "<qvml version=\"5.10\"", "<qvml version=\"99.0\"");
    // Three commands share this line, which holds them to the same words for the same broken
    // project.
    const std::string sizeLine = "plexa: " + negative + ": the scene's size, -640 x 360, is negative";
    const struct {
        std::string arguments;
        std::string said;
    } cases[] = {
        {"info " + quoted(negative), sizeLine},
        {"convert " + quoted(negative) + " " + quoted(at("c.plxn")), sizeLine},
        {"render " + quoted(negative) + " -o " + quoted(at("f.%d.png")) + " --frames 0 --cpu --quiet", sizeLine},
        {"info " + quoted(newer), "plexa: " + newer + ": The project was saved by a newer version (0.1.0) in project "
                                                  "format 99.0, newer than the 5.10 this version reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const plexatest::PlexaRun run = runPlexa(c.arguments, true);
        // A refused project gives status 3, apart from the 2 that usage errors give, so scripts
        // can tell a bad file from a bad command line.
        EXPECT_EQ(run.exitCode, 3) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        // The reason must be put in the user's terms, without the name of a source file.
        EXPECT_EQ(run.output.find(".cpp"), std::string::npos) << run.output;
    }
    // The refused convert and render must leave no output behind. The pattern f.%d.png with frame
    // 0 would have made f.0.png.
    EXPECT_FALSE(std::ifstream(at("c.plxn")).good());
    EXPECT_FALSE(std::ifstream(at("f.0.png")).good());
}

} // namespace commandmessagestest

namespace commandmessagestest {

TEST_F(CommandMessagesTest, AnErrorSaysWhatFailedInTheUsersTerms)
{
    const std::string hello = quoted(plexatest::sourceFile("samples/hello/hello.plxn"));
    // A case lists pieces of text instead of a full message, so the wording around them is free to
    // change.
    struct Case {
        std::string arguments;
        std::vector<std::string> said; // what the error line says
    };
    // The /proc case runs with and without --cpu, because the two must explain the same failure
    // alike.
    const Case cases[] = {
        // The kernel refuses the file: what failed, not where in the source.
        {"render " + hello + " -o /proc/plexa-test.png --frames 0 --cpu", {"/proc/plexa-test.png", "cannot create"}},
        {"render " + hello + " -o /proc/plexa-test.png --frames 0", {"/proc/plexa-test.png", "cannot create"}},
        // Every ending render takes, movies' included.
        {"render " + hello + " -o " + quoted(at("o/x.jpg")), {"\".png\"", "\".tif\"", "\".exr\"", "\".mov\"", "\".mp4\""}},
        // A slip of a letter names the option meant.
        {"render " + hello + " -o " + quoted(at("x.png")) + " --frame 0", {"did you mean --frames?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const plexatest::PlexaRun run = runPlexa(c.arguments, true);
        EXPECT_NE(run.exitCode, 0);
        // Each piece is searched for in the whole output on its own, so their order doesn't matter
        // but none may be missing.
        for (const std::string& said : c.said)
            EXPECT_NE(run.output.find(said), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(".cpp:"), std::string::npos) << run.output;
    }
}

TEST_F(CommandMessagesTest, TheHelpSaysWhatTheCommandsDo)
{
    // The one-line summaries name what a command does.
    const plexatest::PlexaRun help = runPlexa("--help");
    // Cuts a command's row out of the general help. The space after the name keeps "edit" from
    // matching a longer name that begins the same way. A command without a row gives an empty
    // string, so the word checks fail with a message; calling substr with npos would throw
    // instead.
    auto summary = [&](const std::string& command) {
        const std::size_t row = help.output.find("\n  " + command + " ");
        return row == std::string::npos ? std::string() : help.output.substr(row, help.output.find('\n', row + 1) - row);
    };
    for (const char* word : {"speed", "shift", "trim", "split", "delete", "duplicate", "rename"})
        EXPECT_NE(summary("edit").find(word), std::string::npos) << word << ":" << summary("edit");
    for (const char* word : {"search", "apply", "save", "presets", "thumbnail", "preview"})
        EXPECT_NE(summary("library").find(word), std::string::npos) << word << ":" << summary("library");

    // --jobs gives the default the code takes: two frames, with --cpu too.
    const plexatest::PlexaRun render = runPlexa("render --help");
    const std::size_t jobs = render.output.find("--jobs N");
    ASSERT_NE(jobs, std::string::npos) << render.output;
    // The row runs up to the next line that starts with two spaces and a dash, so indented
    // continuation lines stay part of it. If --jobs is the last option, the length is cut off at
    // the end of the text.
    const std::string row = render.output.substr(jobs, render.output.find("\n  -", jobs + 1) - jobs);
    EXPECT_NE(row.find("default 2"), std::string::npos) << row;
    EXPECT_EQ(row.find("processors this process may use with --cpu"), std::string::npos) << row;
}

TEST_F(CommandMessagesTest, OpenListsEveryOptionAndSheetTheWindowProgramTakes)
{
    const plexatest::PlexaRun open = runPlexa("open --help");
    EXPECT_EQ(open.exitCode, 0);
    // The newline and two spaces make the option start a row, so a mention inside another option's
    // help doesn't count. "--frame " carries a space because the row of --frames would otherwise
    // satisfy it too.
    for (const char* option :
         {"--size", "--frame ", "--select", "--inspector", "--pane", "--hud", "--show", "--camera", "--library",
          "--curve-editor", "--curve-set", "--mini-timeline", "--screenshot", "--overwrite", "--sheet", "--expose",
          "--events", "--save", "--play", "--frames", "--loop", "--ram-preview", "--templates"})
        EXPECT_NE(open.output.find(std::string("\n  ") + option), std::string::npos) << option << "\n" << open.output;
    for (const char* sheet : {"render-quality", "preset", "recording-options", "bake", "restore", "convert-effect",
                              "convert-title", "convert-transition", "save-as-template", "convert-to-bezier", "find"})
        EXPECT_NE(open.output.find(std::string(" ") + sheet), std::string::npos) << sheet;
    // The window program prints the same usage.
    const std::string app = (std::filesystem::path(PLEXA_PROGRAM).parent_path() / "plexa-app").string();
    // The single quotes keep a path with spaces in one piece for the shell. Standard error is
    // dropped, so only what the program prints as its help is compared.
    FILE* pipe = popen(("'" + app + "' --help 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string own;
    char buffer[4096];
    // Reads until fread gives 0. Each block is appended by its length, since the buffer isn't a
    // terminated string.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        own.append(buffer, n);
    // pclose waits for the program and returns its status, so it comes after the pipe has been
    // read to its end; 0 means it exited normally with code 0.
    EXPECT_EQ(pclose(pipe), 0);
    // The two texts must agree byte for byte, so a change to the usage of one program has to show
    // in the other.
    EXPECT_EQ(own, open.output);
}

} // namespace commandmessagestest
