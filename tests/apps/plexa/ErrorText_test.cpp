// The text of an error line that names its file itself: the file is named
// once however the message repeats it.

#include "ErrorText.h"

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace errortexttest {

using plexa::errorText;

TEST(ErrorText, TheFileIsNamedOnce)
{
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        std::string message, file, text;
    };
    const Case cases[] = {
        // The project reader: "FILE: reason".
        {"nope.plxn: cannot open the file (No such file or directory)", "nope.plxn",
         "cannot open the file (No such file or directory)"},
        // The media layer names the file made absolute.
        {here + "/nope.png: No such file or directory", "nope.png", "No such file or directory"},
        {here + "/x/../nope.png: No such file or directory", "x/../nope.png", "No such file or directory"},
        // The writers and the font reader name it inside the message.
        {"cannot create the file /proc/x.png (No such file or directory)", "/proc/x.png",
         "cannot create the file (No such file or directory)"},
        {"cannot read the font file \"/tmp/f.ttf\"", "/tmp/f.ttf", "cannot read the font file"},
        // Other names, and the file's name inside a longer one, stay.
        {"exists and is not a folder", "out/x.png", "exists and is not a folder"},
        {"cannot read /tmp/f.ttf.bak", "/tmp/f.ttf", "cannot read /tmp/f.ttf.bak"},
        {"nope.plxn", "nope.plxn", "nope.plxn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(errorText(c.message, c.file), c.text);
    }
}

TEST(ErrorText, AnExceptionGivesItsMessageAlone)
{
    const KWIOException io(KWString("cannot create the file /proc/x.png (No such file or directory)"),
                           KWString("KWFileWriteStream.cpp"), 81);
    EXPECT_EQ(errorText(io, "/proc/x.png"), "cannot create the file (No such file or directory)");
    const std::runtime_error plain("/proc/x.png: full");
    EXPECT_EQ(errorText(plain, "/proc/x.png"), "full");
}

TEST(ErrorText, NoClassNameOrSourcePlaceReachesTheUser)
{
    using plexa::userText;
    struct Case {
        std::string message, text;
    };
    const Case cases[] = {
        // An exception's full description, passed on as plain text.
        {"KWIOException: cannot create the file (No such file or directory) "
         "(/build/platform/kernwell/src/KWFileWriteStream.cpp:128)",
         "cannot create the file (No such file or directory)"},
        {"KWParseException: KWIOException: bad header (KWXMLReader.cpp:7)", "bad header"},
        {"cannot write (disk full) (src/a b/File.cpp:12)", "cannot write (disk full)"},
        // What is not a class name or a source place stays.
        {"line 3: no such element", "line 3: no such element"},
        {"Title 2: cannot be read (frames 0-4)", "Title 2: cannot be read (frames 0-4)"},
        {"the media (clip.mov:12) is missing", "the media (clip.mov:12) is missing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(userText(c.message), c.text) << c.message;

    // Whatever kind of exception carries it.
    const KWIOException io(KWString("cannot create the file (No such file or directory)"),
                           KWString("/build/KWFileWriteStream.cpp"), 128);
    EXPECT_EQ(errorText(io), "cannot create the file (No such file or directory)");
    const std::runtime_error wrapped(io.what());
    EXPECT_EQ(errorText(wrapped), "cannot create the file (No such file or directory)");
}

} // namespace errortexttest
