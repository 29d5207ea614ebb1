// The commands' option tables: what a table reads from the arguments, the
// one form of its usage errors, and the help printed from it; and for every
// command built on a table, that its help lists each option it takes.

#include "CommandOptions.h"
#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace commandoptionstest {

using plexa::CommandOptions;

// Where the example table puts what it reads; --even alone has no field here. The initial values
// are what remains when an option isn't given: null pointers for file and out, 56 for size, 1 for
// count.
struct Parsed {
    const char* file = nullptr;
    const char* out = nullptr;
    std::string layer;
    std::vector<std::string> sets;
    std::vector<std::string> rest;
    double size = 56;
    long long count = 1;
    bool json = false;
};

// Builds a table with one option of each kind, tied to the fields of p. The fields are filled when
// parse runs on the returned table, so p has to live at least as long as the table.
CommandOptions table(Parsed& p)
{
    // The first argument is the command's name as the usage and the error lines print it. The
    // order of the calls is the order of the rows in the help. A custom check returns an empty
    // string to accept a value, or the words that complete the error: for 3 the table prints
    // "--even wants an even number, not '3'".
    return CommandOptions("example", {"FILE [OPTIONS] [NAME...]"}, "Does nothing, in order.", "Exit codes: 0, 2.")
        .flag("--json", "one JSON object on standard output", p.json)
        .text("-o|--output", "OUT", "the file written", p.out)
        .text("--layer", "ID|NAME", "the layer", p.layer)
        .texts("--set", "NAME=VALUE", "a value set\n(repeatable)", p.sets)
        .number("--size", "S", "pixels on the longer side", p.size, 1, 4096)
        .integer("--count", "N", "how many", p.count, 1, 10)
        .custom("--even", "N", "an even number",
                [](const char* v) { return std::string(v).find_first_of("13579") == std::string::npos
                                               ? std::string()
                                               : std::string("an even number"); })
        .operand("FILE", p.file)
        .operands("NAME", p.rest);
}

// What one run of parse gave. A status of -1 means the arguments were read and the command may go
// on; 0 means help was asked for, and 2 a usage error.
struct Outcome {
    int status;
    std::string error; // what standard error holds; empty for none
};

// The table keeps pointers into the arguments, as into a program's argv:
// they must outlive what it filled in.
Outcome parse(Parsed& p, std::vector<std::string>& arguments)
{
    // Holds the arguments only, with no program name in front, so the first element is already the
    // first word to read. This vector goes away on return, but the characters it points to belong
    // to the caller's strings, which is why p.file can still be read afterwards.
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    // Both captures start before parse and end after it. GoogleTest allows one capture of a stream
    // at a time, so one left open would break the next call. Standard output is caught and
    // dropped, which keeps the help texts out of the test's own output.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = table(p).parse(static_cast<int>(argv.size()), argv.data());
    testing::internal::GetCapturedStdout();
    return {status, testing::internal::GetCapturedStderr()};
}

TEST(CommandOptionsTest, ReadsWhatTheTableNamesAndRefusesTheRestInOneForm)
{
    // error is compared as a whole, so an empty string demands that nothing at all was written to
    // standard error.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string error;
    };
    // Arguments are read from left to right, and the cases rely on it: in "a.plxn -h --bogus" the
    // help is reached first, so the unknown option after it raises no error. After "--" a word is
    // an operand even if it looks like an option, so "--json" there is accepted as a NAME.
    const Case cases[] = {
        {{"a.plxn"}, -1, ""},
        {{"a.plxn", "--json", "-o", "b.png", "--layer", "Title"}, -1, ""},
        {{"--output=b.png", "a.plxn", "x", "y"}, -1, ""},
        {{"a.plxn", "--", "--json"}, -1, ""},
        {{"--help"}, 0, ""},
        {{"a.plxn", "-h", "--bogus"}, 0, ""},
        {{}, 2, "plexa: example: FILE is missing\nTry 'plexa example --help'.\n"},
        {{"a.plxn", "--bogus"}, 2, "plexa: example: unknown option '--bogus'\nTry 'plexa example --help'.\n"},
        // A slip of a letter is named; a word far from every option is not.
        {{"a.plxn", "--layers", "1"}, 2, "plexa: example: unknown option '--layers' (did you mean --layer?)\nTry 'plexa example --help'.\n"},
        {{"a.plxn", "--count=2", "--sizes"}, 2, "plexa: example: unknown option '--sizes' (did you mean --size?)\nTry 'plexa example --help'.\n"},
        {{"a.plxn", "--sets"}, 2, "plexa: example: unknown option '--sets' (did you mean --set?)\nTry 'plexa example --help'.\n"},
        {{"a.plxn", "--name"}, 2, "plexa: example: unknown option '--name'\nTry 'plexa example --help'.\n"},
        {{"a.plxn", "--layer"}, 2, "plexa: example: --layer wants ID|NAME\nTry 'plexa example --help'.\n"},
        {{"a.plxn", "--json=yes"}, 2, "plexa: example: --json takes no value\nTry 'plexa example --help'.\n"},
        {{"a.plxn", "--size", "0"}, 2, "plexa: example: --size wants a number from 1 to 4096, not '0'\nTry 'plexa example --help'.\n"},
        {{"a.plxn", "--size", "nan"}, 2, "plexa: example: --size wants a number from 1 to 4096, not 'nan'\nTry 'plexa example --help'.\n"},
        {{"a.plxn", "--count", "2x"}, 2, "plexa: example: --count wants a whole number from 1 to 10, not '2x'\nTry 'plexa example --help'.\n"},
        {{"a.plxn", "--even", "3"}, 2, "plexa: example: --even wants an even number, not '3'\nTry 'plexa example --help'.\n"},
    };
    for (const Case& c : cases) {
        // The words are joined only to label a failure; parse gets them as separate strings.
        std::string shown;
        for (const std::string& a : c.arguments)
            shown += a + " ";
        SCOPED_TRACE(shown);
        // A fresh target for each case, so a value read in one can't carry over into the next.
        Parsed p;
        // The case is const, but parse needs strings it can take writable pointers to, so it works
        // on a copy. The copy stays alive until the checks are done.
        std::vector<std::string> arguments = c.arguments;
        const Outcome outcome = parse(p, arguments);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.error, c.error);
    }
}

TEST(CommandOptionsTest, ValuesLandInTheirTargetsInOrder)
{
    Parsed p;
    // Options and operands are mixed on purpose. "--set=b=2" is split at its first equals sign,
    // giving the value "b=2". The first operand, a.plxn, goes to FILE although an option precedes
    // it. A lone "-" and the number "-2.5" count as operands, and "--" itself is dropped, while
    // the "-n2" behind it is kept.
    std::vector<std::string> arguments{"--set", "a=1", "a.plxn", "--set=b=2", "--size", "12.5", "--count", "3", "n1", "-",
                                       "-2.5", "--", "-n2"};
    // The test stops here if reading failed, since the fields below would then not hold what the
    // arguments say.
    ASSERT_EQ(parse(p, arguments).status, -1);
    // Compares the characters; file is a pointer into the arguments, so comparing it with the
    // literal directly would compare addresses.
    EXPECT_STREQ(p.file, "a.plxn");
    // A repeatable option appends, so both values are there in the order given, whichever way each
    // was written.
    EXPECT_EQ(p.sets, (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(p.rest, (std::vector<std::string>{"n1", "-", "-2.5", "-n2"}));
    // 12.5 has an exact binary form, so plain equality is good enough here.
    EXPECT_EQ(p.size, 12.5);
    EXPECT_EQ(p.count, 3);
    EXPECT_FALSE(p.json);
}

TEST(CommandOptionsTest, TheHelpListsEveryOptionWithItsValueAndLinesUpTheHelpTexts)
{
    Parsed p;
    // The help comes from the table alone, without parsing, and p only serves as the target the
    // table needs.
    const std::string help = table(p).usage();
    // The longest entries, "-o, --output OUT" and "--set NAME=VALUE", have 16 characters. With two
    // spaces before and two after, the help texts start after 20 columns, and the second line of
    // --set's help is indented by the same 20. A longer entry in the table would move the whole
    // column. The row for -h, --help is added by the table itself.
    EXPECT_EQ(help, "Usage: plexa example FILE [OPTIONS] [NAME...]\n"
                    "\n"
                    "Does nothing, in order.\n"
                    "\n"
                    "Options:\n"
                    "  --json            one JSON object on standard output\n"
                    "  -o, --output OUT  the file written\n"
                    "  --layer ID|NAME   the layer\n"
                    "  --set NAME=VALUE  a value set\n"
                    "                    (repeatable)\n"
                    "  --size S          pixels on the longer side\n"
                    "  --count N         how many\n"
                    "  --even N          an even number\n"
                    "  -h, --help        print this help\n"
                    "\n"
                    "Exit codes: 0, 2.\n");
}

// The commands whose arguments are read by a table: each option name the
// table holds is in the command's help, whichever way it is asked.
TEST(CommandOptionsTest, EveryTableCommandsHelpNamesEachOption)
{
    // Each option is written as its row in the help begins, with short name, long name and value
    // name, so renaming a value placeholder fails the test as well.
    struct Case {
        const char* command;
        std::vector<std::string> options;
    };
    // The list is kept by hand, apart from the tables. An option removed or renamed in a command
    // fails here, while a new one is only checked once it has been added to its command's entry.
    const Case cases[] = {
        {"markers", {"--add FRAME[:NAME]", "--delete FRAME", "-o OUT", "--overwrite", "--json", "-h, --help"}},
        {"waveform", {"--track ID|NAME", "--pixels-per-second P", "--height H", "-o, --output OUT.png", "--overwrite"}},
        {"thumbnails", {"--layer ID|NAME", "--frames A-B", "--size S", "-o, --output PATTERN.png", "--cpu"}},
        {"track", {"-o, --output OUT", "--frames N", "--overwrite", "--json"}},
        {"relink", {"--search DIR", "--deep", "--quiet", "--overwrite", "--json"}},
        {"types", {"--json"}},
        {"fonts", {"--json"}},
        {"quality", {"--level draft|normal|best|custom", "--text-quality Q", "--resampling on|off",
                     "--shape-antialiasing on|off", "--intersection-antialiasing on|off", "-o OUT"}},
        {"outline", {"--frames A-B[:K]", "--sampling contour|arc|natural|rounded", "--json"}},
        {"vault", {"--overwrite", "--json"}},
        {"sample", {"--at X,Y", "--frame N", "--background", "--cpu", "--json"}},
        {"gl-info", {"--json"}},
        {"new", {"--preset NAME", "--kind K", "--template TEMPLATE", "--overwrite", "--json"}},
        {"templates", {"--kind K", "--theme T", "--search TEXT", "--json"}},
        {"info", {"--json", "--peek", "--layout", "--time T", "--glyphs", "--plugins DIR"}},
        {"library", {"--library-root DIR", "--all", "--sort name|date|size|duration", "--descending", "--category C",
                     "--theme T", "--folder PATH", "--name N", "--one-file", "--select ID", "--frame N", "-o OUT",
                     "--overwrite", "--json"}},
        {"extrude", {"--size PT", "--front TYPE", "--back TYPE", "--depth D", "--front-width W", "--front-depth D",
                     "--back-width W", "--back-depth D", "--weight W", "--corner STYLE", "--obj OUT", "--png OUT"}},
        {"glyph", {"--size PT", "--clipper", "--stream", "--triangles", "--png OUT", "--overwrite", "--json"}},
        {"material", {"--layer ID|NAME", "--build", "--preview", "-o PNG", "--size N", "--frame N", "--cpu",
                      "--overwrite", "--library", "--json"}},
        {"rig", {"--set WIDGET=VALUE", "--snapshot WIDGET=ID", "--add-widget RIG:KIND", "--rig OBJECT:CHANNEL",
                 "--aspect-ratios", "--add-aspect-ratio R|W:H", "--at FRAME", "-o, --output OUT", "--overwrite"}},
        {"describe", {"--json", "--plugins DIR"}},
        {"flow", {"--intro T", "--scalable T", "--outro T", "--loop", "--intro-optional", "--outro-optional", "--back",
                  "--clip START,DURATION", "--json"}},
        {"play", {"--headless", "--frames A-B", "--loop", "--seconds S", "--ram-preview", "--save-frames PATTERN",
                  "--overwrite", "--cpu", "-q, --quiet", "--json"}},
        {"values", {"--from FRAME", "--to FRAME", "--json"}},
        {"template", {"--collection NAME", "--new-collection", "--theme T", "--name N", "--include-unused",
                      "--preview-movie", "--generator", "--overwrite", "--regenerate T", "--json"}},
        {"plugins", {"--plugins DIR", "--json", "-h, --help"}},
        {"share", {"--setting NAME", "-o, --output OUT", "--frames A-B", "--overwrite", "--json", "--list"}},
        {"collect", {"--json", "--quiet", "--progress", "--skip-unused"}},
        {"presets", {"--json", "--all", "--clear", "--name NEW", "--width W", "--height H", "--rate R",
                     "--pixel-aspect P", "--fields none|upper|lower", "--projection none|equirectangular|cube",
                     "--description TEXT", "--360"}},
        {"inspect", {"--object ID|NAME", "--tab properties|object|behaviors|filters", "--hud", "--pane P",
                     "--select-text A-B", "--set ROW=VALUE", "-o OUT", "--overwrite", "--swatch FACET", "--json"}},
        {"edit", {"--speed OBJ=S", "--reverse OBJ", "--remap OBJ=on|off", "--duration OBJ=FRAMES",
                  "--end-condition OBJ=none|loop|pingpong|hold", "--loop-duration OBJ=FRAMES", "--delete OBJ",
                  "--duplicate OBJ", "--shift OBJ=FRAMES", "--trim OBJ=START-END", "--split OBJ@FRAME",
                  "--ripple-delete A-B", "--insert-time A+N", "--play-range A-B", "--rename OBJ=NAME",
                  "--set OBJ.STATE=VALUE", "--solo OBJ", "--blend OBJ=MODE", "--move OBJ", "--before OBJ",
                  "--after OBJ", "--into OBJ", "-o OUT", "--overwrite", "--json"}},
        {"render", {"-o, --output PATTERN", "--frames A-B[:K]", "--beyond-end", "--chunk I/N", "--codec C",
                    "--no-audio", "--allow-missing-media", "--overwrite", "--skip-existing", "--scale S",
                    "--quality Q", "--depth 8|16|32", "--output-bits N", "--cpu", "--threads N", "--jobs N",
                    "-q, --quiet", "--json", "--stats", "--compression fast|small", "--node ID", "--view MODE",
                    "--thumbnail EDGE", "--set NAME=VALUE", "--drop-zone INDEX=MEDIA", "--duration SECONDS",
                    "--plugins DIR", "--plugin-timeout S", "--graph"}},
        {"audio", {"-o, --output OUT", "--rate HZ", "--channels 2|6", "--format s16|s24|f32", "--frames A-B",
                   "--seconds A-B", "--overwrite", "--allow-missing-media", "--play", "--device default|null",
                   "--loop", "--for S", "-q, --quiet", "--json"}},
        {"probe", {"--json"}},
        {"import", {"-o, --output OUT", "--overwrite", "--sequence", "--all-tracks", "--first-track", "--360",
                    "--layer L", "--as-project", "--rate R", "--pixel-aspect A", "--fields none|upper|lower"}},
        {"convert", {"--overwrite", "--allow-loss", "--plugins DIR", "--to TYPE", "--source ID|NAME|new|none",
                     "--a ID|NAME|new", "--b ID|NAME|new"}},
        {"text", {"--layer ID|NAME", "--set TEXT", "--set-file PATH", "--size S", "--tracking T", "--find S",
                  "--replace R", "--match-case", "--whole-words", "-o, --output OUT", "--overwrite", "--json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        for (const std::string& asked : {std::string("help ") + c.command, std::string(c.command) + " --help"}) {
            const plexatest::PlexaRun help = plexatest::runPlexa(asked);
            EXPECT_EQ(help.exitCode, 0);
            // The two spaces in front stand for the indent of a row. What follows the option is
            // left open, so an entry may give only the beginning: "-o OUT" is also found in a row
            // that reads "-o OUT.png".
            for (const std::string& option : c.options)
                EXPECT_NE(help.output.find("  " + option), std::string::npos) << option << "\n" << help.output;
        }
        // The command is run twice with the same wrong option. This first run looks at standard
        // output alone, which must stay empty so that a program reading the results never meets an
        // error text.
        EXPECT_EQ(plexatest::runPlexa(std::string(c.command) + " --no-such-option").output, "")
            << "standard output carries results only";
        // The second run includes standard error. As standard output was just found empty, the
        // text compared below is the error alone.
        const plexatest::PlexaRun wrong = plexatest::runPlexa(std::string(c.command) + " --no-such-option", true);
        EXPECT_EQ(wrong.exitCode, 2);
        // The whole text must match, so a "did you mean" hint would fail it. An option named
        // closely enough to --no-such-option to be suggested would therefore break this check for
        // its command.
        EXPECT_EQ(wrong.output, std::string("plexa: ") + c.command + ": unknown option '--no-such-option'\nTry 'plexa " +
                                    c.command + " --help'.\n");
    }
}

// A command with actions reads each action's options only; an option that
// completes the one before it (edit's --move OBJ --before OBJ) is refused
// alone and missing after it. Each refusal is a usage error in the one form.
TEST(CommandOptionsTest, ActionTablesAndOptionsThatCompleteAnother)
{
    // error holds the complete text expected, reason and hint line together, because it is
    // compared for equality.
    struct Case {
        const char* arguments;
        const char* error;
    };
    // The projects named don't have to exist: the wrong arguments must be reported before a
    // project is opened. In "--move 10003 --before 10001 --after 10002" the --before completes the
    // move, so --after has nothing left to complete. With --solo between --move and --before the
    // move is no longer the option just before, so --before is refused in the same way.
    const Case cases[] = {
        {"presets list --width 10", "plexa: presets: unknown option '--width'\nTry 'plexa presets --help'.\n"},
        {"presets edit HD --360", "plexa: presets: unknown option '--360'\nTry 'plexa presets --help'.\n"},
        {"presets create X --name Y", "plexa: presets: unknown option '--name'\nTry 'plexa presets --help'.\n"},
        {"presets create X --width 0 --height 10 --rate 25",
         "plexa: presets: --width wants a whole number from 1 to 65536, not '0'\nTry 'plexa presets --help'.\n"},
        {"presets frobnicate", "plexa: presets: unknown action 'frobnicate'\nTry 'plexa presets --help'.\n"},
        {"edit nowhere.plxn --move 10003 -o x.plxn",
         "plexa: edit: --move OBJ needs --before, --after or --into OBJ\nTry 'plexa edit --help'.\n"},
        {"edit nowhere.plxn --into 10001 -o x.plxn",
         "plexa: edit: --into OBJ follows --move OBJ\nTry 'plexa edit --help'.\n"},
        {"edit nowhere.plxn --move 10003 --before 10001 --after 10002 -o x.plxn",
         "plexa: edit: --after OBJ follows --move OBJ\nTry 'plexa edit --help'.\n"},
        {"edit nowhere.plxn --move 10003 --solo 10004 --before 10001 -o x.plxn",
         "plexa: edit: --before OBJ follows --move OBJ\nTry 'plexa edit --help'.\n"},
        {"edit nowhere.plxn --shift 10003 -o x.plxn",
         "plexa: edit: --shift wants OBJ=FRAMES, not '10003'\nTry 'plexa edit --help'.\n"},
        {"share --list nowhere.plxn",
         "plexa: share: --list takes no project, setting or output\nTry 'plexa share --help'.\n"},
        {"inspect nowhere.plxn", "plexa: inspect: --object ID|NAME is missing\nTry 'plexa inspect --help'.\n"},
        {"collect nowhere.plxn", "plexa: collect: DIR is missing\nTry 'plexa collect --help'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Run once without standard error and once with it, to show that the refusal is written
        // there and nowhere else.
        EXPECT_EQ(plexatest::runPlexa(c.arguments).output, "") << "standard output carries results only";
        const plexatest::PlexaRun wrong = plexatest::runPlexa(c.arguments, true);
        // Status 2 is what tells a usage error from a project that was opened and refused, which
        // gives 3.
        EXPECT_EQ(wrong.exitCode, 2);
        EXPECT_EQ(wrong.output, c.error);
    }
}

// Checks made after the table has read the arguments (an option that needs
// another, two that exclude each other, an operand left out) report in the
// same form: the reason and the hint on standard error, nothing on standard
// output, status 2. The files named need not exist: nothing is read.
TEST(CommandOptionsTest, ChecksAfterTheTableReportInTheOneForm)
{
    // Holds only the parts that differ, the command's name and the reason; the fixed text around
    // them is put together in the loop.
    struct Case {
        std::string arguments;
        std::string command;
        std::string why;
    };
    // Each of these command lines uses options the command knows, so what is wrong is a value, a
    // combination or something left out. For instance "text a.plxn --set x" lacks the --layer that
    // --set needs, and "import a.mov -o a.plxn -o b.plxn" gives a second output, which is refused
    // by name instead of replacing the first.
    const Case cases[] = {
        {"render a.plxn", "render", "no output name given (-o PATTERN)"},
        {"render a.plxn --graph --node 3", "render", "--graph and --node exclude each other"},
        {"render a.plxn -o f.png --compression best", "render", "--compression wants fast or small, not 'best'"},
        {"audio a.plxn", "audio", "give -o OUT or --play"},
        {"audio a.plxn -o a.wav --frames 0-1 --seconds 0-1", "audio", "give --frames or --seconds, not both"},
        {"probe", "probe", "MEDIA is missing"},
        {"import a.mov", "import", "-o OUT is missing"},
        {"import a.mov -o a.plxn -o b.plxn", "import", "-o wants one OUT only, not 'b.plxn'"},
        {"import a.mov -o a.plxn --all-tracks --first-track", "import",
         "--all-tracks and --first-track exclude each other"},
        {"import a.mov -o a.plxn --rate 31", "import",
         "--rate wants 23.98, 24, 25, 29.97, 30, 50, 59.94 or 60, not '31'"},
        {"convert a.plxn", "convert", "OUT is missing"},
        {"convert a.plxn b.plxn --source new", "convert", "--source, --a and --b go with --to"},
        {"text a.plxn --set x", "text", "--set needs --layer"},
        {"text a.plxn --replace x", "text", "--replace, --match-case and --whole-words go with --find"},
        {"text a.plxn --layer 1 --set x --set-file y -o b.plxn", "text", "--set and --set-file exclude each other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(plexatest::runPlexa(c.arguments).output, "") << "standard output carries results only";
        const plexatest::PlexaRun wrong = plexatest::runPlexa(c.arguments, true);
        EXPECT_EQ(wrong.exitCode, 2);
        // Puts the one form together. For the case "probe" this gives "plexa: probe: MEDIA is
        // missing", then on a second line "Try 'plexa probe --help'." and a final newline.
        // Equality also rules out further lines, such as a second complaint about the same
        // arguments.
        EXPECT_EQ(wrong.output, "plexa: " + c.command + ": " + c.why + "\nTry 'plexa " + c.command + " --help'.\n");
    }
}

} // namespace commandoptionstest
