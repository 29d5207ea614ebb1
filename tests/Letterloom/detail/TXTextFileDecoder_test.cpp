// The encoding of a plain-text file found from its bytes, and the text.

#include <Letterloom/detail/TXTextFileDecoder.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace txtextfiledecoder_test {

using Encoding = TXTextFileDecoder::Encoding;
using namespace std::string_literals;

// Checks how bytes become text: the encoding is found from the bytes alone, the text is decoded
// from it, and a file is read only if it is a regular one within the size limit. detect and decode
// are each given the raw bytes, so neither relies on an earlier call of the other. The first table
// holds its bytes inline, the second reads sample files through readFile, and the last test makes
// its own files in a temporary folder.
TEST(TXTextFileDecoder, FindsTheEncodingAndDecodes)
{
    struct Case {
        const char* what;
        std::string bytes;
        Encoding encoding;
        std::u16string text;
    };
    // Rows with zero bytes need the s suffix, since a plain literal would end at the first zero.
    // Some literals are split after a hex escape, which would otherwise take in a following letter
    // such as c or A as another digit. The UTF-32 LE mark begins with the two bytes of the UTF-16
    // LE mark, so the longer one has to be recognised first. In the pair row, 3D D8 00 DE reads as
    // D83D DE00, which is U+1F600.
    const Case cases[] = {
        {"empty", "", Encoding::utf8, u""},
        {"ASCII", "Hi\nthere", Encoding::utf8, u"Hi\nthere"},
        {"UTF-8 without mark", "caf\xC3\xA9 \xE2\x82\xAC", Encoding::utf8, u"caf\u00E9 \u20AC"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" "caf\xC3\xA9", Encoding::utf8BOM, u"caf\u00E9"},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", Encoding::utf8BOM, u""},
        {"UTF-8 outside the BMP", "\xF0\x9F\x98\x80", Encoding::utf8, u"\U0001F600"},
        {"UTF-16 LE with mark", "\xFF\xFE" "c\0a\0f\0\xE9\0"s, Encoding::utf16LE, u"caf\u00E9"},
        {"UTF-16 BE with mark", "\xFE\xFF\0c\0a\0f\0\xE9"s, Encoding::utf16BE, u"caf\u00E9"},
        {"UTF-16 LE without mark", "H\0i\0"s, Encoding::utf16LE, u"Hi"},
        {"UTF-16 BE without mark", "\0H\0i"s, Encoding::utf16BE, u"Hi"},
        {"UTF-16 odd trailing byte dropped", "\xFF\xFE" "A\0B"s, Encoding::utf16LE, u"A"},
        {"UTF-16 lone surrogate", "\xFF\xFE\x3D\xD8" "A\0"s, Encoding::utf16LE, u"\uFFFDA"},
        {"UTF-16 surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, Encoding::utf16LE, u"\U0001F600"},
        {"UTF-32 LE with mark", "\xFF\xFE\0\0" "A\0\0\0\x00\xF6\x01\0"s, Encoding::utf32LE, u"A\U0001F600"},
        {"UTF-32 BE with mark", "\0\0\xFE\xFF\0\0\0A"s, Encoding::utf32BE, u"A"},
        // Bytes that are not UTF-8 go to the detector; the code pages it
        // names for these agree on every byte used.
        {"Latin bytes in a detected code page", "caf\xE9 \x80\x93", Encoding::detected,
         u"caf\u00E9 \u20AC\u201C"},
        {"overlong UTF-8 is not UTF-8", "\xC0\xAF", Encoding::detected, u"\u00C0\u00AF"},
        {"truncated UTF-8 is not UTF-8", "ab\xE2\x82", Encoding::detected, u"ab\u00E2\u201A"},
        {"UTF-8 surrogate is not UTF-8", "\xED\xA0\x80", Encoding::detected, u"\u00ED\u00A0\u20AC"},
        {"what the detector cannot name falls back to code page 1252", "\x81\x8D\x8F\x90\x9D",
         Encoding::windows1252, u"\u0081\u008D\u008F\u0090\u009D"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TXTextFileDecoder::detect(c.bytes), c.encoding) << c.what;
        EXPECT_EQ(TXTextFileDecoder::decode(c.bytes).utf16(), c.text) << c.what;
    }
}

TEST(TXTextFileDecoder, DecodesFilesWithoutAByteOrderMark)
{
    struct Case {
        const char* file;
        Encoding encoding;
        const char* charset;
        std::u16string text;
    };
    // The charset name is expected only where the detector chose the encoding. UTF-16 found
    // without a mark leaves it empty.
    const Case cases[] = {
        {"utf16le-no-mark.txt", Encoding::utf16LE, "", u"Gr\u00FC\u00DFe aus K\u00F6ln\nzweite Zeile\n"},
        {"shift-jis.txt", Encoding::detected, "SHIFT_JIS",
         u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3067\u3059\u3002"
         u"\u3053\u3093\u306B\u3061\u306F\u4E16\u754C\n"},
    };
    for (const Case& c : cases) {
        std::string bytes;
        // A sample that cannot be read ends the test here, since the checks below would otherwise
        // run on bytes that were never filled.
        ASSERT_TRUE(TXTextFileDecoder::readFile(std::string(PLEXA_TEST_DATA_DIR "/Letterloom/encodings/").append(c.file),
                                                bytes))
            << c.file;
        std::string charset;
        EXPECT_EQ(TXTextFileDecoder::detect(bytes, &charset), c.encoding) << c.file;
        EXPECT_EQ(charset, c.charset) << c.file;
        EXPECT_EQ(TXTextFileDecoder::decode(bytes).utf16(), c.text) << c.file;
    }
}

TEST(TXTextFileDecoder, ReadsRegularFilesOnly)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "txdecoder-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern holds
    // the real folder name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    const std::string file = (folder / "a.txt").string();
    {
        // The inner block closes the stream, which flushes it before the file is read. Binary mode
        // keeps the line end exactly as written.
        std::ofstream out(file, std::ios::binary);
        out << "one\r\ntwo";
    }
    std::string bytes, reason;
    EXPECT_TRUE(TXTextFileDecoder::readFile(file, bytes, &reason)) << reason;
    // readFile hands over the raw bytes, with the carriage return still in place.
    EXPECT_EQ(bytes, "one\r\ntwo");

    EXPECT_FALSE(TXTextFileDecoder::readFile((folder / "missing.txt").string(), bytes, &reason));
    EXPECT_FALSE(reason.empty());
    // Cleared so that the check for the folder cannot pass on the message left by the missing
    // file.
    reason.clear();
    EXPECT_FALSE(TXTextFileDecoder::readFile(folder.string(), bytes, &reason)) << "a folder";
    EXPECT_FALSE(reason.empty());
    // A named pipe without a writer is refused at once instead of waiting.
    const std::string pipe = (folder / "pipe.txt").string();
    // Opening a pipe for reading normally blocks until a writer appears, so a reader that simply
    // opened it would hang the test.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(TXTextFileDecoder::readFile(pipe, bytes, &reason)) << "a named pipe";

    // A file too large to be read back from a project is refused.
    const std::string large = (folder / "large.txt").string();
    {
        std::ofstream out(large, std::ios::binary);
        // Seeking to the limit and writing one byte gives a file of kMaxFileBytes + 1, the
        // smallest size over the limit, without writing the bytes before it.
        out.seekp(static_cast<std::streamoff>(TXTextFileDecoder::kMaxFileBytes));
        out.put('x');
    }
    EXPECT_FALSE(TXTextFileDecoder::readFile(large, bytes, &reason));
    std::filesystem::remove_all(folder);
}

} // namespace txtextfiledecoder_test
