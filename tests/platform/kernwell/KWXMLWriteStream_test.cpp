/*
 * These tests write small XML documents through KWXMLWriteStream into a string, a byte stream in
 * memory or a file, and compare the exact text and the exact error messages. Numeric tags become
 * names through the scope tables pushed on the stream, so a scope has to be pushed before an
 * element is started by tag. Closing the stream writes the root's end tag and closes the byte
 * stream below it. The file tests work in a folder of their own and check when, and under which
 * name, the new content appears. The link policy is shared by the whole process, so the test that
 * changes it sets it back.
 */
#include <kernwell/KWByteStream.h>
#include <kernwell/KWException.h>
#include <kernwell/KWFileWriteStream.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLWriteStream.h>

#include <cmtime/CMTime.h>

#include "KWSerialTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace kwserialtest;

namespace {

// What a stream built with the numbers 5 and 10 writes before the first element. The two numbers
// show up as version "5.10", so this text and the constructor arguments in the tests have to
// change together.
const char* const kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"5.10\">\n";

// An entry holds a name, an element's tag and an attribute's tag, where 0 means the entry names
// the element itself. Here startElement(1) gives "v" and writeAttribute(2, ...) inside it gives
// "a". The entry with a null name ends the table.
const KWScope kValueScope[] = {
    {"v", 1, 0},
    {"a", 1, 2},
    {nullptr, 0, 0},
};

// What a write produces as the element's value and as an attribute.
std::string written(const std::function<void(KWXMLWriteStream&)>& write)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 10);
    // The scope has to be there first, or startElement(1) would find no name and throw.
    stream.pushScope(kValueScope);
    stream.startElement(1);
    write(stream);
    stream.endElement();
    stream.close();
    const std::string text = out.str();
    // The element is a child of the root and so stands on a line of its own after one tab. The
    // search finds that tab first, even when the value holds tabs too.
    const std::size_t start = text.find("\t<v");
    // Skips the tab and stops before the line's end: with the tab at 60 and the newline at 70, it
    // takes 9 characters from 61, just enough for "<v>10</v>". A value with a newline in it would
    // be cut there.
    return text.substr(start + 1, text.find('\n', start) - start - 1);
}

// Gives an empty string for a file that cannot be opened, so a missing file looks the same as an
// empty one.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held. The bytes are flushed when `out` goes out of scope, so the file can
// be read back as soon as this returns.
void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A folder of its own under /tmp for one test, removed with its files.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp writes the folder's real name over the X's, so this has to be an array that can
        // be changed, not a pointer to a literal.
        char pattern[] = "/tmp/plexa_serial_XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempFolder()
    {
        // The names go first because rmdir takes only an empty folder.
        for (const std::string& name : entries())
            ::unlink((path + "/" + name).c_str());
        ::rmdir(path.c_str());
    }
    // Lists hidden names too, so a leftover working file shows up whatever it is called. The order
    // is the one readdir gives, which is not sorted; a folder that cannot be opened gives an empty
    // list.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(path.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            ::closedir(dir);
        }
        return names;
    }
    std::string path;
};

// Collects the bytes in memory, as a pasteboard writer would.
class MemoryByteStream : public KWByteStream {
public:
    void write(const void* data, std::size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    // Counted and not just noted, so that a test can tell one close from two.
    void close() override { ++closes; }
    std::string bytes;
    int closes = 0;
};

} // namespace

TEST(KWXMLWriteStream, writesElementsAndAttributesByTagThroughTheScopes)
{
    MemoryByteStream bytes;
    KWXMLWriteStream stream(bytes, 5, 10);
    stream.pushScope(kDocumentScope);
    stream.startElement(36);
    stream.writeValue("1.0");
    stream.endElement();
    stream.writeBlankLine();
    stream.startElement(92);
    stream.writeAttribute(111, 3u);
    // The four 32-bit words are printed in order as hex digits and regrouped 8-4-4-4-12: 01B211D7
    // becomes "01B2-11D7", and 80C10003 is split between the last two groups.
    stream.writeAttribute(117, KWUUID(0x03F65194, 0x01B211D7, 0x80C10003, 0x93670732));
    // An element that got neither a value nor a child is closed in its start tag, with "/>".
    stream.endElement();
    stream.startElement(21);
    stream.pushScope(kTemplateScope);
    stream.startElement(35);
    stream.writeValue(KWString("Bold & <Bright>"));
    stream.endElement();
    stream.startElement(37);
    stream.writeValue(5u);
    stream.endElement();
    // The scope can go before its element ends: the end tag still reads "template". Tag 83 below
    // is then looked up in the document scope again.
    stream.popScope();
    stream.endElement();
    stream.startElement(83);
    stream.writeAttribute(9, 2u);
    stream.endElement();
    stream.popScope();
    stream.close();

    EXPECT_EQ(bytes.bytes, std::string(kHead) +
        "\t<displayversion>1.0</displayversion>\n"
        "\n"
        "\t<factory id=\"3\" uuid=\"03F65194-01B2-11D7-80C1-000393670732\"/>\n"
        "\t<template>\n"
        "\t\t<theme>Bold &amp; &lt;Bright&gt;</theme>\n"
        "\t\t<flags>5</flags>\n"
        "\t</template>\n"
        "\t<viewer subview=\"2\"/>\n"
        "</qvml>\n");
    EXPECT_EQ(bytes.closes, 1);
}

TEST(KWXMLWriteStream, typedValuesHaveTheirTextForms)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::function<void(KWXMLWriteStream&)> write;
        const char* line;
    };
    // Each case runs inside an open "v" element. Values written one after the other are joined
    // with nothing between, so true and false give "10". Doubles and floats have the shortest text
    // that reads back as the same number, so 0.1f is "0.1". A time is its value, timescale, flags
    // and a 0 in place of the epoch; positive infinity has flags 1 + 4 = 5. A tab is escaped in an
    // attribute, where an XML reader would turn it into a space, but stays as it is in element
    // text.
    const Case cases[] = {
        {"int32 min", [](auto& s) { s.writeValue(std::int32_t(-2147483647 - 1)); }, "<v>-2147483648</v>"},
        {"uint32 max", [](auto& s) { s.writeValue(std::uint32_t(4294967295u)); }, "<v>4294967295</v>"},
        {"uint64 max", [](auto& s) { s.writeValue(std::uint64_t(18446744073709551615ull)); },
         "<v>18446744073709551615</v>"},
        {"bools", [](auto& s) { s.writeValue(true); s.writeValue(false); }, "<v>10</v>"},
        {"double tenth", [](auto& s) { s.writeValue(0.1); }, "<v>0.1</v>"},
        {"double integer", [](auto& s) { s.writeValue(1920.0); }, "<v>1920</v>"},
        {"double third", [](auto& s) { s.writeValue(1.0 / 3.0); }, "<v>0.3333333333333333</v>"},
        {"double large", [](auto& s) { s.writeValue(1e20); }, "<v>1e+20</v>"},
        {"double negative zero", [](auto& s) { s.writeValue(-0.0); }, "<v>-0</v>"},
        {"double denormal", [](auto& s) { s.writeValue(5e-324); }, "<v>5e-324</v>"},
        {"double infinity", [inf](auto& s) { s.writeValue(-inf); }, "<v>-inf</v>"},
        {"float tenth", [](auto& s) { s.writeValue(0.1f); }, "<v>0.1</v>"},
        {"float max", [](auto& s) { s.writeValue(std::numeric_limits<float>::max()); }, "<v>3.4028235e+38</v>"},
        {"time, epoch dropped", [](auto& s) { s.writeValue(CMTime{1001, 30000, kCMTimeFlags_Valid, 7}); },
         "<v>1001 30000 1 0</v>"},
        {"time invalid", [](auto& s) { s.writeValue(kCMTimeInvalid); }, "<v>0 0 0 0</v>"},
        {"C string", [](auto& s) { s.writeValue("a\tb \"c\""); }, "<v>a\tb \"c\"</v>"},
        {"string attribute", [](auto& s) { s.writeAttribute(2, KWString("x\ty\"")); }, "<v a=\"x&#x9;y&quot;\"/>"},
        {"int32 attribute", [](auto& s) { s.writeAttribute(2, std::int32_t(-5)); }, "<v a=\"-5\"/>"},
        {"flag word attribute", [](auto& s) { s.writeAttribute(2, std::uint64_t(0x300000002ull)); },
         "<v a=\"12884901890\"/>"},
        {"bool attribute", [](auto& s) { s.writeAttribute(2, true); }, "<v a=\"1\"/>"},
        {"double attribute", [](auto& s) { s.writeAttribute(2, 0.9090909090909091); }, "<v a=\"0.9090909090909091\"/>"},
        {"float attribute", [](auto& s) { s.writeAttribute(2, 1.5f); }, "<v a=\"1.5\"/>"},
        {"time attribute", [](auto& s) { s.writeAttribute(2, kCMTimePositiveInfinity); }, "<v a=\"0 0 5 0\"/>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.write), c.line) << c.what;
}

TEST(KWXMLWriteStream, unknownTagsAndCodesThrowNamingTheTag)
{
    struct Case {
        const char* what;
        std::function<void(KWXMLWriteStream&)> write;
        const char* message;
    };
    // The cases push their own scopes, since the first one needs a stream without any. A message
    // gives the tag of an element started by tag, with its name in brackets when an attribute is
    // at fault, and only the name of one started by name.
    const Case cases[] = {
        {"no scope", [](auto& s) { s.startElement(93); }, "no pushed scope names the element with tag 93"},
        {"unlisted tag",
         [](auto& s) { s.pushScope(kDocumentScope); s.startElement(20); },
         "no pushed scope names the element with tag 20"},
        // Writing the catch-all would produce an element named "*".
        {"catch-all",
         [](auto& s) { s.pushScope(kRootScope); s.startElement(200); },
         "no pushed scope names the element with tag 200"},
        {"unlisted attribute",
         [](auto& s) { s.pushScope(kRootScope); s.startElement(61); s.writeAttribute(113, 1u); },
         "no pushed scope names attribute 113 of the element with tag 61 (layer)"},
        {"attribute of a named element",
         [](auto& s) { s.pushScope(kRootScope); s.startElement(KWString("raw")); s.writeAttribute(111, 1u); },
         "no pushed scope names attribute 111 of the element raw"},
        {"attribute after a child",
         [](auto& s) {
             // Starting the child 93 finishes the start tag of 21. After the child has ended, 21
             // is the open element again, but its attributes can no longer be added.
             s.pushScope(kDocumentScope);
             s.startElement(21);
             s.startElement(93);
             s.endElement();
             s.writeAttribute(111, 1u);
         },
         "attribute 111 written outside an element's start"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        // A new stream for each case, so that scopes and open elements left by one exception do
        // not reach the next case.
        KWXMLWriteStream stream(out, 5, 10);
        try {
            c.write(stream);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const KWIllegalArgumentException& e) {
            EXPECT_EQ(e.message(), KWString(c.message)) << c.what;
        }
    }
}

TEST(KWXMLWriteStream, namesResolveInnermostFirstAndAttributesInTheElementsTable)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 10);
    stream.pushScope(kRootScope);
    stream.pushScope(kDocumentScope);
    stream.startElement(93); // the document's "description"
    stream.endElement();
    stream.startElement(20); // only the root scope has 20
    stream.endElement();

    // The element's own table names its attributes, even once it is popped:
    // "id" of "layer" (61) is in the root scope only.
    const KWScope inner[] = {{"group", 63, 0}, {"id", 63, 111}, {nullptr, 0, 0}};
    // `inner` lists only tag 63, so the lookup of 61 passes it by and goes on outwards to the root
    // scope.
    stream.pushScope(inner);
    stream.startElement(61);
    stream.popScope();
    stream.writeAttribute(111, 9u);
    stream.endElement();
    stream.close();
    EXPECT_EQ(out.str(), std::string(kHead) +
        "\t<description/>\n"
        "\t<description/>\n"
        "\t<layer id=\"9\"/>\n"
        "</qvml>\n");
}

TEST(KWXMLWriteStream, getURLFollowsTheByteStream)
{
    MemoryByteStream bytes;
    bytes.setURL(KWURL(KWString("/projects/a.plxn")));
    KWXMLWriteStream stream(bytes, 5, 10);
    EXPECT_EQ(stream.getURL().getPath(), KWString("/projects/a.plxn"));
    // Changed after the XML stream was built: the stream has to ask the byte stream each time and
    // not keep the URL it saw first.
    bytes.setURL(KWURL(KWString("/projects/b.plxn")));
    EXPECT_EQ(stream.getURL().getPath(), KWString("/projects/b.plxn"));

    // A plain std::ostream has no URL to pass on, so the answer is an empty one.
    std::ostringstream out;
    EXPECT_TRUE(KWXMLWriteStream(out, 5, 10).getURL().isEmpty());
}

TEST(KWFileWriteStream, replacesTheFileOnlyWhenClosed)
{
    TempFolder folder;
    const std::string path = folder.path + "/project.plxn";
    writeFile(path, "old content");
    ::chmod(path.c_str(), 0640);

    {
        // The braces matter: with parentheses this line would declare a function. `file` also has
        // to come before `stream`, which writes to it, so that it is destroyed after it.
        KWFileWriteStream file{KWURL(KWString(path))};
        KWXMLWriteStream stream(file, 5, 10);
        stream.pushScope(kDocumentScope);
        stream.startElement(93);
        stream.writeValue("new");
        stream.endElement();
        EXPECT_EQ(readFile(path), "old content"); // not yet
        stream.close();
        // Nobody closed the file directly; closing the XML stream did it.
        EXPECT_TRUE(file.isClosed());
    }
    EXPECT_EQ(readFile(path), std::string(kHead) + "\t<description>new</description>\n</qvml>\n");
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The new file takes over the permission bits of the one it replaces. The mask leaves out the
    // bits that tell the kind of file.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // No working file is left beside the project.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"project.plxn"});
}

TEST(KWFileWriteStream, anUnclosedOrFailedSaveLeavesTheOldFile)
{
    TempFolder folder;
    const std::string path = folder.path + "/project.plxn";
    writeFile(path, "old content");
    {
        // Here the XML stream is given only the URL. It is destroyed at the end of the block
        // without close(), which must drop the unfinished document.
        KWXMLWriteStream stream(KWURL(KWString(path)), 5, 10);
        // An element started by name needs no scope. The tag 404 below does, and none is pushed,
        // so it throws.
        stream.startElement(KWString("scene"));
        // A writer fails half-way through and the stream is destroyed.
        EXPECT_THROW(stream.startElement(404), KWIllegalArgumentException);
    }
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"project.plxn"});
}

TEST(KWFileWriteStream, replacesTheTargetOfALinkAndKeepsTheLink)
{
    TempFolder folder;
    const std::string target = folder.path + "/real.plxn";
    const std::string link = folder.path + "/link.plxn";
    writeFile(target, "old");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    KWFileWriteStream file{KWURL(KWString(link))};
    // The link is already followed when the stream is created, before anything is written.
    EXPECT_EQ(file.getDestinationPath(), target);
    file.write("new", 3);
    file.close();
    struct stat info;
    // lstat looks at the link itself, where stat would look at the file it names.
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readFile(target), "new");
}

TEST(KWFileWriteStream, aProcessThatReplacesLinksWritesTheNewFileInTheLinksPlace)
{
    // A link planted at the name (to a file, to a folder, to nothing) is
    // replaced by the new file; what it named is not touched.
    TempFolder folder;
    const std::string target = folder.path + "/elsewhere.txt";
    writeFile(target, "precious");
    ::mkdir((folder.path + "/folder").c_str(), 0755);
    const struct {
        const char* name;
        std::string to;
    } cases[] = {{"file.plxn", target}, {"folder.plxn", folder.path + "/folder"}, {"dangling.plxn", folder.path + "/none"}};
    // Static, so it holds for the streams created from here on in the whole process. It has to be
    // set before the constructor runs, which is where the destination is settled.
    KWFileWriteStream::setLinkPolicy(KWFileWriteStream::LinkPolicy::replaced);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = folder.path + "/" + c.name;
        ASSERT_EQ(::symlink(c.to.c_str(), link.c_str()), 0);
        KWFileWriteStream file{KWURL(KWString(link))};
        EXPECT_EQ(file.getDestinationPath(), link);
        file.write("new", 3);
        file.close();
        struct stat info;
        ASSERT_EQ(::lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link itself was replaced";
        EXPECT_EQ(readFile(link), "new");
    }
    // The link test above expects links to be followed, so the policy goes back before another
    // test runs.
    KWFileWriteStream::setLinkPolicy(KWFileWriteStream::LinkPolicy::followed);
    EXPECT_EQ(readFile(target), "precious");
    EXPECT_FALSE(std::filesystem::exists(folder.path + "/none"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path + "/folder"));
}

TEST(KWFileWriteStream, urlIsReplaceableAndErrorsAreReported)
{
    TempFolder folder;
    const std::string path = folder.path + "/save.plxn";
    KWFileWriteStream file{KWURL(KWString(path))};
    // Changes only what getURL() reports. The destination was settled by the constructor, as the
    // read below shows.
    file.setURL(KWURL(KWString("/documents/shown.plxn")));
    EXPECT_EQ(file.getURL().getPath(), KWString("/documents/shown.plxn"));
    file.write("x", 1);
    file.close();
    file.close(); // closing twice does nothing
    EXPECT_EQ(readFile(path), "x"); // the bytes went to the file given first
    try {
        file.write("y", 1);
        ADD_FAILURE() << "write after close";
    } catch (const KWIOException& e) {
        // The message names the path that is written to, not the URL set later.
        EXPECT_EQ(e.message(), KWString("cannot write the file " + path + " (the stream is closed)"));
    }

    struct Case {
        std::string path;
        std::string message;
    };
    // All three fail in the constructor, before a byte is written. The system's own reason is
    // added only where a system call failed; a folder and an empty path have their own wording.
    const Case cases[] = {
        {"/nonexistent-folder/x.plxn", "cannot create the file /nonexistent-folder/x.plxn (No such file or directory)"},
        {folder.path, "cannot create the file " + folder.path + " (it is a folder)"},
        {"", "cannot create a file without a path"},
    };
    for (const Case& c : cases) {
        try {
            KWFileWriteStream bad{KWURL(KWString(c.path))};
            ADD_FAILURE() << c.path << ": no exception";
        } catch (const KWIOException& e) {
            EXPECT_EQ(e.message(), KWString(c.message));
        }
    }
}
