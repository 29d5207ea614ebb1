// Projects holding each kind of media read and write the same bytes again:
// a movie with sound, an image sequence, a layered still and a PDF, each
// imported, then written twice through `plexa convert`.

#include "PlexaTestRun.h"

#include <support/ImageFixtures.h>
#include <support/MediaFixtures.h>
#include <support/PDFFixture.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace footagefileidentitytest {

// Wraps a path for the shell so that blanks in it do not split it. The path itself must not
// contain a single quote.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Binary mode keeps the bytes as they are, which the comparison of whole files needs. A file that
// cannot be opened gives an empty string.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The footage body's elements, in file order.
std::string footageBody(const std::string& xml)
{
    // The \1 makes the closing tag match the opening one, and [^<]* accepts plain text only, so an
    // element that holds other elements is not matched.
    static const std::regex element(
        "<(pathURL|relativeURL|missingWidth|missingHeight|missingDuration|creationDuration|mediaID)>[^<]*</\\1>");
    std::string out;
    for (std::sregex_iterator it(xml.begin(), xml.end(), element), end; it != end; ++it)
        out += it->str() + "\n";
    return out;
}

class FootageFileIdentityTest : public plexatest::ScratchFolderTest {
protected:
    FootageFileIdentityTest() : ScratchFolderTest("plexa-footage-identity") {}
    std::string at(const std::string& name) const { return _folder + "/" + name; }
};

TEST_F(FootageFileIdentityTest, EachKindOfMediaReadsAndWritesTheSameBytes)
{
    mediafixtures::MovieSpec movie;
    movie.audio = {{"stereo", 48000, "pcm_s16le", 9600}};
    mediafixtures::writeMovie(at("movie.mov"), movie);
    // Writes s_01.png to s_03.png. The sequence case below names the middle one, so the import
    // starts from a file that is not the first of its sequence.
    for (int n = 1; n <= 3; ++n)
        imagefixtures::writePNG16(at("s_0" + std::to_string(n) + ".png"), 5, 4, 3);
    imagefixtures::PSDBuilder psd(8, 6, true, 8);
    imagefixtures::PSDBuilder::Layer back;
    back.bottom = 6;
    back.right = 8;
    back.name = "Back";
    // PSD numbers the transparency channel -1, so the layer is opaque, with 100 in each colour
    // channel.
    back.value = [](int, int, int c) { return static_cast<std::uint16_t>(c < 0 ? 255 : 100); };
    psd.add(back);
    imagefixtures::writeAll(at("layers.psd"), psd.build());
    pdffixture::Page page;
    std::ofstream(at("doc.pdf")) << pdffixture::document({page, page});

    const struct {
        const char* name;
        std::string import; // arguments before the media
        std::string media;
    } cases[] = {
        {"movie", "", "movie.mov"},
        {"sequence", "--sequence ", "s_02.png"},
        {"layered", "", "layers.psd"},
        {"pdf", "", "doc.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The import writes the first project, and each of the other two is a conversion of the
        // one before it.
        const std::string first = at(std::string(c.name) + "-1.plxn"), second = at(std::string(c.name) + "-2.plxn"),
                          third = at(std::string(c.name) + "-3.plxn");
        const plexatest::PlexaRun imported =
            plexatest::runPlexa("import " + c.import + quoted(at(c.media)) + " -o " + quoted(first));
        ASSERT_EQ(imported.exitCode, 0) << imported.output;
        ASSERT_EQ(plexatest::runPlexa("convert " + quoted(first) + " " + quoted(second)).exitCode, 0);
        ASSERT_EQ(plexatest::runPlexa("convert " + quoted(second) + " " + quoted(third)).exitCode, 0);
        const std::string body = footageBody(readText(first));
        // Guards the next comparison: two empty bodies would also be equal.
        EXPECT_NE(body.find("<creationDuration>"), std::string::npos) << body;
        EXPECT_EQ(footageBody(readText(second)), body);
        // Whole files are compared only between the two conversions. The first file comes from the
        // import, so just its footage elements are held against the second; from then on, reading
        // and writing must change nothing at all.
        EXPECT_EQ(readText(third), readText(second));
    }
}

} // namespace footagefileidentitytest
