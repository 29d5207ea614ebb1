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

} // namespace errortexttest
