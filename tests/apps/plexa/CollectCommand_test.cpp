#include "PlexaTestRun.h"
#include "support/PNGPadding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

std::string collectContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Every path below folder, relative to it.
std::set<std::string> collectTree(const std::string& folder)
{
    std::set<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        paths.insert(std::filesystem::relative(entry.path(), folder).string());
    return paths;
}


class CollectCommandTest : public plexatest::ScratchFolderTest {
protected:
    CollectCommandTest() : ScratchFolderTest("plexa-collect") {}

    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        std::filesystem::create_directories(_folder + "/source");
        std::filesystem::create_directories(_folder + "/out");
    }

    /// The sample still copied into the source folder, grown by extra bytes.
    std::string still(const std::string& name, std::size_t extra = 0)
    {
        const char* source = std::getenv("PLEXA_SOURCE_DIR");
        const std::string target = _folder + "/source/" + name;
        std::filesystem::copy_file(std::string(source ? source : ".") + "/samples/hello/hello.png", target);
        if (extra)
            padPNG(target, extra);
        return target;
    }

    /// A project referencing the given stills, made by plexa import.
    std::string project(const std::string& media)
    {
        const std::string file = _folder + "/source/project.plxn";
        const plexatest::PlexaRun run = plexatest::runPlexa("import " + media + " -o " + quoted(file));
        EXPECT_EQ(run.exitCode, 0);
        return file;
    }
};

TEST_F(CollectCommandTest, CopiesTheMediaBesideTheProjectAndPointsItThere)
{
    const std::string a = still("a.png");
    const std::string in = project(quoted(a));
    const std::string before = collectContents(in);

    const plexatest::PlexaRun run = plexatest::runPlexa("collect --json " + quoted(in) + " " + quoted(_folder + "/out"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string out = _folder + "/out/project";
    EXPECT_EQ(collectTree(out), (std::set<std::string>{"project.plxn", "Media", "Media/a.png"}));
    EXPECT_EQ(collectContents(out + "/Media/a.png"), collectContents(a));
    EXPECT_NE(collectContents(out + "/project.plxn").find(out + "/Media/a.png"), std::string::npos);
    EXPECT_EQ(collectContents(in), before);
    EXPECT_NE(run.output.find("\"project\": \"" + out + "/project.plxn\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"fileCount\": 1"), std::string::npos);
    EXPECT_NE(run.output.find("\"destination\": \"" + out + "/Media/a.png\""), std::string::npos);

    // The collected project reads back, its media found.
    EXPECT_EQ(plexatest::runPlexa("info " + quoted(out + "/project.plxn")).exitCode, 0);
    // A second run refuses to replace the project.
    EXPECT_EQ(plexatest::runPlexa("collect " + quoted(in) + " " + quoted(_folder + "/out")).exitCode, 4);
}

TEST_F(CollectCommandTest, AFailingCopyNamesBothPathsAndLeavesTheFolderUnchanged)
{
    // "a.png" copies first; "b.png" is larger than the file-size limit the
    // run gets, so its copy fails (a limit refuses the write as root too).
    const std::string a = still("a.png");
    const std::string b = still("b.png", 512 * 1024);
    const std::string in = project(quoted(a) + " " + quoted(b));
    std::filesystem::create_directories(_folder + "/out/keep");
    const std::set<std::string> before = collectTree(_folder + "/out");

    const plexatest::PlexaRun run = plexatest::runPlexa("collect " + quoted(in) + " " + quoted(_folder + "/out"), true,
                                             "trap '' XFSZ; ulimit -f 256; ");
    EXPECT_EQ(run.exitCode, 4) << run.output;
    EXPECT_NE(run.output.find(b), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(_folder + "/out/project/Media/b.png"), std::string::npos) << run.output;
    EXPECT_EQ(collectTree(_folder + "/out"), before);

    // Into an existing project folder, only what the run made goes again.
    std::filesystem::create_directories(_folder + "/out/project/Media");
    std::ofstream(_folder + "/out/project/Media/mine.txt") << "kept";
    const std::set<std::string> existing = collectTree(_folder + "/out");
    const plexatest::PlexaRun again = plexatest::runPlexa("collect " + quoted(in) + " " + quoted(_folder + "/out"), true,
                                               "trap '' XFSZ; ulimit -f 256; ");
    EXPECT_EQ(again.exitCode, 4) << again.output;
    EXPECT_EQ(collectTree(_folder + "/out"), existing);
}

TEST_F(CollectCommandTest, MissingMediaAreListedAndTheRestCollected)
{
    const std::string a = still("a.png");
    const std::string gone = still("gone.png");
    const std::string in = project(quoted(a) + " " + quoted(gone));
    std::filesystem::remove(gone);
    const plexatest::PlexaRun run = plexatest::runPlexa("collect --json " + quoted(in) + " " + quoted(_folder + "/out"));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("media missing, not collected: " + gone), std::string::npos) << run.output;
    EXPECT_EQ(collectTree(_folder + "/out/project"), (std::set<std::string>{"project.plxn", "Media", "Media/a.png"}));
}

TEST_F(CollectCommandTest, FilesThatDoNotOpenAsMediaAreRefusedAndListed)
{
    // b.png is a text file under a still's name; c.png is renamed in the
    // project to a key file beside it (as a project naming ~/.ssh/id_rsa).
    const std::string a = still("a.png");
    const std::string b = still("b.png");
    const std::string c = still("c.png");
    const std::string in = project(quoted(a) + " " + quoted(b) + " " + quoted(c));
    std::ofstream(b, std::ios::trunc) << "root:x:0:0:root:/root:/bin/sh\n";
    const std::string key = _folder + "/source/id_rsa";
    std::ofstream(key) << "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    std::string text = collectContents(in);
    for (std::size_t at; (at = text.find("c.png")) != std::string::npos;)
        text.replace(at, 5, "id_rsa");
    std::ofstream(in, std::ios::trunc) << text;

    const plexatest::PlexaRun run = plexatest::runPlexa("collect --json " + quoted(in) + " " + quoted(_folder + "/out"));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(collectTree(_folder + "/out/project"), (std::set<std::string>{"project.plxn", "Media", "Media/a.png"}));
    for (const std::string& refused : {b, key}) {
        EXPECT_NE(run.output.find("\"media refused, not collected: " + refused + ": "), std::string::npos)
            << refused << "\n" << run.output;
        EXPECT_NE(run.output.find("{\"source\": \"" + refused + "\", \"reason\": "), std::string::npos) << run.output;
    }
    EXPECT_NE(run.output.find("\"fileCount\": 1"), std::string::npos) << run.output;
}

TEST_F(CollectCommandTest, ALinkToAFileThatIsNotMediaAFifoAndAFolderAreRefused)
{
    // Imported as stills, then c.png becomes a link to a text file outside
    // the media's folder, d.png a FIFO (which must not stall the run) and
    // e.png a folder: none is copied, each is listed.
    const std::string a = still("a.png"), c = still("c.png"), d = still("d.png"), e = still("e.png");
    const std::string in = project(quoted(a) + " " + quoted(c) + " " + quoted(d) + " " + quoted(e));
    const std::string secret = _folder + "/passwd";
    std::ofstream(secret) << "root:x:0:0:root:/root:/bin/sh\n";
    std::filesystem::remove(c);
    std::filesystem::create_symlink(secret, c);
    std::filesystem::remove(d);
    ASSERT_EQ(::mkfifo(d.c_str(), 0600), 0);
    std::filesystem::remove(e);
    std::filesystem::create_directory(e);

    const plexatest::PlexaRun run = plexatest::runPlexa("collect --json " + quoted(in) + " " + quoted(_folder + "/out"));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(collectTree(_folder + "/out/project"), (std::set<std::string>{"project.plxn", "Media", "Media/a.png"}));
    for (const std::string& refused : {c, d, e})
        EXPECT_NE(run.output.find("{\"source\": \"" + refused + "\", \"reason\": "), std::string::npos)
            << refused << "\n" << run.output;
}

TEST_F(CollectCommandTest, AProjectOrMediaFolderThatLinksOutOfTheDestinationIsRefused)
{
    // DIR/NAME or DIR/NAME/Media as a link to a folder elsewhere would take
    // the copies there: refused, naming the link, nothing written. A link
    // that stays inside DIR is an ordinary folder of it.
    const std::string in = project(quoted(still("a.png")));
    namespace fs = std::filesystem;
    const std::string elsewhere = _folder + "/elsewhere";
    fs::create_directories(elsewhere);
    const struct {
        const char* link;
        std::string to;
        int exitCode;
    } cases[] = {
        {"project", elsewhere, 4},
        {"project/Media", elsewhere, 4},
        {"project", _folder + "/nowhere", 4},
        {"project/Media", _folder + "/out/kept", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " -> " + c.to);
        fs::remove_all(_folder + "/out");
        fs::create_directories(_folder + "/out/project");
        fs::create_directories(_folder + "/out/kept");
        fs::remove(_folder + "/out/" + c.link);
        fs::create_directory_symlink(c.to, _folder + "/out/" + c.link);
        const plexatest::PlexaRun run =
            plexatest::runPlexa("collect " + quoted(in) + " " + quoted(_folder + "/out"), true);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        if (c.exitCode == 4) {
            EXPECT_NE(run.output.find("plexa: " + _folder + "/out/" + c.link + ": a symbolic link to "),
                      std::string::npos)
                << run.output;
        }
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
    EXPECT_TRUE(fs::exists(_folder + "/out/kept/a.png")) << "copied into the folder inside DIR";
}

TEST_F(CollectCommandTest, ARunAfterAStoppedOneReusesItsFinishedCopiesAndRemovesItsTemporaries)
{
    // What a stopped run leaves: a finished copy of a.png, the hidden
    // temporary of b.png's copy, and no project. The next run keeps the
    // copy (no "a 1.png"), removes the temporary and copies the rest; a file
    // of the same name that is no copy of the source still stands aside.
    const std::string a = still("a.png"), b = still("b.png", 1024), c = still("c.png", 2048);
    const std::string in = project(quoted(a) + " " + quoted(b) + " " + quoted(c));
    const std::string media = _folder + "/out/project/Media";
    std::filesystem::create_directories(media);
    std::filesystem::copy_file(a, media + "/a.png");
    std::ofstream(media + "/.b.png.Ab12Cd") << "\x89PNG half a copy";
    std::ofstream(media + "/c.png") << "someone else's c.png";

    const plexatest::PlexaRun run = plexatest::runPlexa("collect " + quoted(in) + " " + quoted(_folder + "/out"), true);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("plexa: " + media + "/.b.png.Ab12Cd: removed"), std::string::npos) << run.output;
    EXPECT_EQ(collectTree(_folder + "/out/project"),
              (std::set<std::string>{"project.plxn", "Media", "Media/a.png", "Media/b.png", "Media/c.png",
                                     "Media/c 1.png"}));
    EXPECT_EQ(collectContents(media + "/b.png"), collectContents(b));
    EXPECT_EQ(collectContents(media + "/c 1.png"), collectContents(c));
    EXPECT_EQ(collectContents(media + "/c.png"), "someone else's c.png");
    const std::string saved = collectContents(_folder + "/out/project/project.plxn");
    EXPECT_NE(saved.find(media + "/a.png"), std::string::npos);
    EXPECT_NE(saved.find(media + "/c 1.png"), std::string::npos);
}

TEST_F(CollectCommandTest, RefusalsAndUsage)
{
    const std::string in = project(quoted(still("a.png")));
    struct Case {
        std::string arguments;
        int exitCode;
    };
    const Case cases[] = {
        {"collect", 2},
        {"collect " + quoted(in), 2},
        {"collect --bogus " + quoted(in) + " " + quoted(_folder + "/out"), 2},
        {"collect --help", 0},
        {"collect " + quoted(in) + " " + quoted(in + "/out"), 4}, // a file where a folder must be made
        {"collect " + quoted(_folder + "/source/none.plxn") + " " + quoted(_folder + "/out"), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plexatest::runPlexa(c.arguments).exitCode, c.exitCode) << c.arguments;
    EXPECT_TRUE(std::filesystem::is_empty(_folder + "/out"));
}

TEST_F(CollectCommandTest, ProgressGoesToStandardError)
{
    const std::string in = project(quoted(still("a.png")));
    const plexatest::PlexaRun run =
        plexatest::runPlexa("collect --progress " + quoted(in) + " " + quoted(_folder + "/out"), true);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("100%"), std::string::npos) << run.output;
    const plexatest::PlexaRun quiet =
        plexatest::runPlexa("collect --quiet " + quoted(in) + " " + quoted(_folder + "/out2"), true);
    EXPECT_EQ(quiet.exitCode, 0); // out2 is made
    EXPECT_EQ(quiet.output, "");
}

} // namespace
