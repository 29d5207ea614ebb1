// Projects whose flag words or ratios once made `plexa convert` crash, drop a
// value while succeeding, or write something the next conversion changed.
// They are the project fuzzer's regression inputs (fuzz/project/corpus/).

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace convertfixedpoint {

std::string corpusFile(const std::string& name)
{
    return plexatest::sourceFile("fuzz/project/corpus/") + name;
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct FixedPointCase {
    const char* file;
    /// What the first writing must hold (the value or ratio the file gave).
    const char* kept;
    /// What it must not hold.
    const char* absent;
};

void PrintTo(const FixedPointCase& c, std::ostream* out)
{
    *out << c.file;
}

class ConvertFixedPointTest : public plexatest::ScratchFolderTest,
                              public ::testing::WithParamInterface<FixedPointCase> {
protected:
    ConvertFixedPointTest() : ScratchFolderTest("plexa-fixed-point") {}
};

} // namespace convertfixedpoint

using convertfixedpoint::ConvertFixedPointTest;
using convertfixedpoint::FixedPointCase;

TEST_P(ConvertFixedPointTest, KeepsWhatTheFileSaysAndConvertsToItself)
{
    const FixedPointCase& c = GetParam();
    const std::string first = _folder + "/first.plxn";
    const std::string second = _folder + "/second.plxn";
    const plexatest::PlexaRun once =
        plexatest::runPlexa("convert " + quoted(convertfixedpoint::corpusFile(c.file)) + " " + quoted(first), true);
    ASSERT_EQ(once.exitCode, 0) << once.output;
    const std::string written = convertfixedpoint::contents(first);
    EXPECT_NE(written.find(c.kept), std::string::npos) << written;
    EXPECT_EQ(written.find(c.absent), std::string::npos) << written;
    const plexatest::PlexaRun twice = plexatest::runPlexa("convert " + quoted(first) + " " + quoted(second), true);
    ASSERT_EQ(twice.exitCode, 0) << twice.output;
    EXPECT_EQ(convertfixedpoint::contents(second), written);
}

// The layer's position X (channel 1 under 100/101) holds 0.5 in each file but
// the last. The layer's built-in motion-to-forces behaviour is not written,
// so the double channel's factory is number 19.
INSTANTIATE_TEST_SUITE_P(
    Findings, ConvertFixedPointTest,
    ::testing::Values(
        // flags 77824: sub-channel, folder and object root on a value channel.
        // It stays a value channel (no folder bit written) and keeps its value.
        FixedPointCase{"leaf-flagged-as-folder.plxn", "id=\"1\" flags=\"73728\" factoryID=\"19\" value=\"0.5\"",
                       "flags=\"77824\""},
        // flags 65544: sub-channel and not saved. The value is written.
        FixedPointCase{"not-saved-flag-on-a-value.plxn", "id=\"1\" flags=\"65536\" factoryID=\"19\" value=\"0.5\"",
                       "flags=\"65544\""},
        // flags 65600 without a name: the name-unset mark is not written, as
        // the next reading (which finds a name) would clear it.
        FixedPointCase{"name-unset-flag-without-name.plxn",
                       "id=\"1\" flags=\"65536\" factoryID=\"19\" value=\"0.5\"", "flags=\"65600\""},
        // Scene settings with a pixel aspect ratio of 0 take the default
        // preset's (10/11) at the end of the reading; a layer in a group read
        // before then with 0 is written with the ratio the next reading takes.
        FixedPointCase{"aspect-ratio-zero-in-a-group.plxn", "<aspectRatio>0.9090909090909091</aspectRatio>",
                       "<aspectRatio>0</aspectRatio>"}));
