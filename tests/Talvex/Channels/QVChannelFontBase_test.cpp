/*
 * Checks how a font channel turns a requested name into the name it keeps, and the validation
 * state that goes with it: 0 before a check, 2 for an accepted font, 3 for a missing one. One test
 * runs the check alone over a table of names. The other stores names through the channel and
 * follows the stored name, the validated name and the missing flag, ending with a copy.
 */
#include <Talvex/Channels/QVChannelFont.h>
#include <Talvex/Channels/QVChannelFontBase.h>

#include <gtest/gtest.h>

namespace fontbasetest {

// The installed face comes from fonts-dejavu-core.
TEST(QVChannelFontBase, CheckAndConvertToSystemFont)
{
    struct Case {
        const char* name;
        const char* returned;
        std::int32_t state;
    };
    const Case cases[] = {
        {"DejaVuSans", "DejaVuSans", 2},            // exact PostScript name
        {"DejaVu Sans-Bold", "DejaVuSans-Bold", 2}, // family and style: the face's own name
        {"Plexa Made Up Sans", "Plexa Made Up Sans", 3},
        {".SFNSText", ".SFNSText", 2},              // a system font: kept as asked
        {".SFNoSuchFace", ".SFNoSuchFace", 2},
        {"Helvetica", "Helvetica", 2},              // through the substitution table: kept
    };
    for (const Case& c : cases) {
        // The check changes the state, so each name gets a new channel that starts at 0.
        QVChannelFont channel(nullptr, "Font", 1);
        EXPECT_EQ(channel.getValidationState(), 0);
        EXPECT_EQ(channel.checkAndConvertToSystemFont(c.name, 12), KWString(c.returned)) << c.name;
        EXPECT_EQ(channel.getValidationState(), c.state) << c.name;
        EXPECT_EQ(channel.isMissing(), c.state == 3) << c.name;
    }
}

TEST(QVChannelFontBase, ValidateAndSetFontNameStoresTheCheckedName)
{
    QVChannelFont channel(nullptr, "Font", 1);
    EXPECT_EQ(channel.getValidatedFontName(), KWString("Helvetica")); // not validated yet

    channel.validateAndSetFontName("DejaVu Sans Bold");
    EXPECT_EQ(channel.getFontName(), KWString("DejaVuSans-Bold"));
    EXPECT_EQ(channel.getValidatedFontName(), KWString("DejaVuSans-Bold"));

    channel.validateAndSetFontName("Plexa Made Up Sans");
    EXPECT_TRUE(channel.isMissing());
    EXPECT_EQ(channel.getFontName(), KWString("Plexa Made Up Sans"));
    // While the font is missing, the stored name stays as requested and the validated name falls
    // back to Helvetica.
    EXPECT_EQ(channel.getValidatedFontName(), KWString("Helvetica"));

    channel.validateAndSetFontName(".SFNSText");
    EXPECT_FALSE(channel.isMissing());
    EXPECT_EQ(channel.getValidatedFontName(), KWString(".SFNSText"));

    // The copy takes state 2 along with the name; a new channel would start at 0.
    QVChannelFont copy(channel, nullptr);
    EXPECT_EQ(copy.getFontName(), KWString(".SFNSText"));
    EXPECT_EQ(copy.getValidationState(), 2);
}

} // namespace fontbasetest
