// The file helpers of the template model: copies (same item, overwriting,
// refusing to replace, failures with their error), item sizes and alias
// resolution, each against files made in a private folder.

#include <Talvex/Library/QVFileManagerAdditions.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

std::string contentsOf(const std::string& path)
{
    // A path that cannot be opened also gives an empty string, so a missing file and an empty one
    // look alike here. Where absence itself matters, the tests ask fs::exists.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class QVFileManagerAdditionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the name it chose over the trailing X characters in the buffer it is
        // given, so the pattern has to be a modifiable string. _folder is set only after the
        // assertion, so a failed setup leaves it empty.
        std::string pattern = (fs::temp_directory_path() / "fileadditions-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
    }
    void TearDown() override
    {
        // The error_code overload reports trouble through its argument instead of throwing out of
        // the teardown.
        std::error_code ignored;
        fs::remove_all(_folder, ignored);
    }
    std::string at(const std::string& name) const { return _folder + "/" + name; }
    std::string write(const std::string& name, const std::string& text) const
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is returned.
        std::ofstream(at(name), std::ios::binary) << text;
        return at(name);
    }

    std::string _folder;
};

TEST_F(QVFileManagerAdditionsTest, CopiesAFileAndAnswersAsTheOverwriteFlagSays)
{
    struct Case {
        const char* what;
        bool destinationExists;
        bool overwrite;
        bool copied;
        // The text expected at the destination after the call, copied or not: a refused copy must
        // leave "old" there.
        const char* destinationAfter;
    };
    const Case cases[] = {
        {"a new destination", false, false, true, "source"},
        {"a new destination, overwriting", false, true, true, "source"},
        {"an existing destination is kept", true, false, false, "old"},
        {"an existing destination is replaced", true, true, true, "source"},
    };
    // Numbered names give each row its own pair, from0.mov and to0.mov and so on, so a destination
    // left by one row is never an existing item for the next.
    int n = 0;
    for (const Case& c : cases) {
        const std::string from = write("from" + std::to_string(n) + ".mov", "source");
        const std::string to = at("to" + std::to_string(n) + ".mov");
        ++n;
        if (c.destinationExists)
            std::ofstream(to, std::ios::binary) << "old";
        std::string error;
        EXPECT_EQ(QVFileManagerAdditions::copyFile(from, to, c.overwrite, &error), c.copied) << c.what;
        EXPECT_EQ(contentsOf(to), c.destinationAfter) << c.what;
        EXPECT_EQ(contentsOf(from), "source") << c.what;
        // The error text must be filled exactly when the copy fails: an unexplained refusal fails
        // here, and so does a success that leaves a message.
        EXPECT_EQ(error.empty(), c.copied) << c.what << ": " << error;
    }
}

TEST_F(QVFileManagerAdditionsTest, TheSameItemIsThereAlreadyAndIsNeverRemoved)
{
    const std::string from = write("clip.mov", "source");
    fs::create_directory(at("sub"));
    fs::create_directory_symlink(_folder, at("linked"));
    // Four spellings of one file: the plain path, one through ".", one through "sub/..", which
    // needs the real folder "sub", and one through a linked folder. Comparing the strings would
    // recognise only the first.
    const std::string sameItem[] = {from, _folder + "/./clip.mov", _folder + "/sub/../clip.mov",
                                    at("linked") + "/clip.mov"};
    for (const std::string& to : sameItem) {
        for (bool overwrite : {false, true}) {
            std::string error;
            EXPECT_TRUE(QVFileManagerAdditions::copyFile(from, to, overwrite, &error)) << to << ": " << error;
            // Removing the destination before copying would delete the source here, since both
            // names lead to the same file. The text is therefore checked after each call.
            EXPECT_EQ(contentsOf(from), "source") << to << (overwrite ? " (overwriting)" : "");
        }
    }
}

TEST_F(QVFileManagerAdditionsTest, ALinkAtTheDestinationIsReplacedByACopyWhenOverwriting)
{
    const std::string from = write("clip.mov", "source");
    // The link points at the source itself, so following it would make this the same-item case,
    // which answers true. The link has to be judged as an item of its own.
    fs::create_symlink(from, at("link.mov"));
    EXPECT_FALSE(QVFileManagerAdditions::copyFile(from, at("link.mov"), false)) << "a link is an existing item";
    ASSERT_TRUE(QVFileManagerAdditions::copyFile(from, at("link.mov"), true));
    EXPECT_FALSE(fs::is_symlink(at("link.mov")));
    EXPECT_EQ(contentsOf(at("link.mov")), "source");
    EXPECT_EQ(contentsOf(from), "source");
}

TEST_F(QVFileManagerAdditionsTest, CopiesAFolderTreeAndReportsAMissingSource)
{
    // write() makes no folders, so the whole chain has to exist before the files go in.
    fs::create_directories(at("template/Media"));
    write("template/Media/a.png", "png");
    write("template/project.plx", "xml");
    ASSERT_TRUE(QVFileManagerAdditions::copyFile(at("template"), at("copy"), false));
    EXPECT_EQ(contentsOf(at("copy/Media/a.png")), "png");
    EXPECT_EQ(contentsOf(at("copy/project.plx")), "xml");

    std::string error;
    // The destination is new and overwriting is allowed, which leaves the missing source as the
    // only reason to fail.
    EXPECT_FALSE(QVFileManagerAdditions::copyFile(at("none.mov"), at("none copy.mov"), true, &error));
    EXPECT_NE(error.find(at("none.mov")), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(at("none copy.mov")));
}

TEST_F(QVFileManagerAdditionsTest, SizesComeFromTheItemsAttributes)
{
    write("ten.bin", "0123456789");
    write("empty.bin", "");
    struct Case {
        std::string path;
        // The optional keeps a real size of 0 apart from no answer: empty.bin gives 0 without an
        // error, while none.bin and the empty path give no value and an error.
        std::optional<std::uint64_t> size;
    };
    const Case cases[] = {{at("ten.bin"), 10}, {at("empty.bin"), 0}, {at("none.bin"), std::nullopt}, {"", std::nullopt}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(QVFileManagerAdditions::sizeOfItemAtPath(c.path, &error), c.size) << c.path;
        EXPECT_EQ(error.empty(), c.size.has_value()) << c.path << ": " << error;
    }
}

TEST_F(QVFileManagerAdditionsTest, ResolvesAliasesAndLeavesEverythingElse)
{
    const std::string file = write("clip.mov", "x");
    fs::create_symlink(file, at("alias.mov"));
    // A link to a link, so resolving has to go on to the file and not stop after one step.
    fs::create_symlink(at("alias.mov"), at("alias of alias.mov"));
    fs::create_symlink(at("gone.mov"), at("broken.mov"));
    struct Case {
        std::string path;
        std::string resolved;
    };
    const Case cases[] = {
        {at("alias.mov"), file},
        {at("alias of alias.mov"), file},
        {file, file},
        {at("broken.mov"), at("broken.mov")},
        {at("none.mov"), at("none.mov")},
        {"", ""},
    };
    // lexically_normal works on the text alone and never follows links, so an unresolved alias
    // cannot pass as its target. The broken link has to come back as itself, not as the missing
    // gone.mov.
    for (const Case& c : cases)
        EXPECT_EQ(fs::path(QVFileManagerAdditions::resolvePath(c.path)).lexically_normal(),
                  fs::path(c.resolved).lexically_normal())
            << c.path;
}

} // namespace
