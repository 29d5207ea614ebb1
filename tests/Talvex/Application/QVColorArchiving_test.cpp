// Colours kept as archived data in the settings store and in settings
// dictionaries: stored and read back, the default for missing or empty
// data, and the default with a reason for data that holds no colour.

#include <Talvex/Application/QVColorArchiving.h>

#include <kernwell/KWColorSpaceCache.h>

#include <gtest/gtest.h>

#include <string>

namespace qvcolorarchiving_test {

// The four components differ, so a swapped channel shows up. Against the grey default, red, blue
// and alpha differ while green is 0.5 in both, so those three tell which colour came back.
KWColor orange() { return KWColor(1.0f, 0.5f, 0.25f, 0.75f, KWColorSpaceCache::sRGB()); }
KWColor grey() { return KWColor(0.5f, 0.5f, 0.5f, 1.0f, KWColorSpaceCache::sRGB()); }

void expectColor(const KWColor& got, const KWColor& want, const char* what)
{
    EXPECT_FLOAT_EQ(got.getRed(), want.getRed()) << what;
    EXPECT_FLOAT_EQ(got.getGreen(), want.getGreen()) << what;
    EXPECT_FLOAT_EQ(got.getBlue(), want.getBlue()) << what;
    EXPECT_FLOAT_EQ(got.getAlpha(), want.getAlpha()) << what;
}

TEST(QVColorArchiving, ArchiveDataReadsBackOrGivesTheDefault)
{
    const auto data = QV_archiveData(orange());
    // Stops here on failure, because the table below takes the address of *data.
    ASSERT_TRUE(data);
    const rt::PropertyList::Data empty;
    const std::string text = "not a colour";
    const rt::PropertyList::Data words(text.begin(), text.end());
    struct Case {
        const char* what;
        const rt::PropertyList::Data* data;
        bool orange, error;
    };
    // Absent and empty data count as nothing stored and leave no reason; the bytes of a plain
    // string are data but no archive, so the same grey comes back with a reason.
    for (const Case& c : {Case{"an archive", &*data, true, false}, Case{"no data", nullptr, false, false},
                          Case{"empty data", &empty, false, false}, Case{"a string's bytes", &words, false, true}}) {
        // Starting from a non-empty string makes the test fail if a successful read leaves the
        // caller's old text in place.
        std::string error = "stale";
        expectColor(QV_colorWithArchiveData(c.data, grey(), &error), c.orange ? orange() : grey(), c.what);
        EXPECT_EQ(!error.empty(), c.error) << c.what << ": " << error;
    }
    // A caller that wants no reason may pass null, even on the failing path where one would be
    // written.
    EXPECT_NO_FATAL_FAILURE(QV_colorWithArchiveData(&words, grey(), nullptr));
}

TEST(QVColorArchiving, TheSettingsStoreKeepsAColourUnderAKey)
{
    rt::UserDefaults defaults{std::string()};
    const KWColor colour = orange();
    QV_setNSColor(defaults, &colour, "Guide Color");
    std::string error = "stale";
    expectColor(QV_NSColorForKey(defaults, "Guide Color", grey(), &error), orange(), "stored");
    EXPECT_TRUE(error.empty());
    defaults.setString("Wrong Kind", "red");
    expectColor(QV_NSColorForKey(defaults, "Wrong Kind", grey(), &error), grey(), "a string");
    EXPECT_FALSE(error.empty());
    // error still holds the wrong-kind reason here, so the empty string expected afterwards must
    // come from this call clearing it.
    expectColor(QV_NSColorForKey(defaults, "Missing", grey(), &error), grey(), "missing");
    EXPECT_TRUE(error.empty());
    // A null colour takes the stored entry away, so the key then reads as null.
    QV_setNSColor(defaults, nullptr, "Guide Color");
    EXPECT_TRUE(defaults.objectForKey("Guide Color").isNull());
}

TEST(QVColorArchiving, ADictionaryKeepsAColourUnderAKey)
{
    rt::PropertyList::Dictionary registration;
    const KWColor colour = orange();
    QV_setNSColor(registration, &colour, "Safe Zone Color");
    std::string error;
    expectColor(QV_NSColorForKey(registration, "Safe Zone Color", grey(), &error), orange(), "stored");
    EXPECT_TRUE(error.empty());
    // A value of another kind gives the default with a reason, as a string does in the settings
    // store.
    registration["Number"] = rt::PropertyList(3);
    expectColor(QV_NSColorForKey(registration, "Number", grey(), &error), grey(), "a number");
    EXPECT_FALSE(error.empty());
    QV_setNSColor(registration, nullptr, "Safe Zone Color");
    EXPECT_EQ(registration.count("Safe Zone Color"), 0u);
}

} // namespace qvcolorarchiving_test
