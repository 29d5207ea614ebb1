// The language runs of a text: an English and a French paragraph each make
// one run of their own language over their whole length, a paragraph of
// both makes one run per language in text order, and numbers,
// punctuation or an empty text make none.

#include <typeset/TSLanguageTagger.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::u16string kEnglish = u"We went to the market this morning and bought some fresh bread and cheese for lunch. "
                                u"The children played in the garden until the rain began to fall. ";
const std::u16string kFrench = u"Nous sommes allés au marché ce matin pour acheter du pain frais et du fromage. "
                               u"Le petit chat dort tranquillement sur le canapé pendant que la pluie tombe dehors.";

class TSLanguageTaggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!TSLanguageTagger::isAvailable(&why))
            FAIL() << why;
    }
};

TEST_F(TSLanguageTaggerTest, EachLanguageOfATextIsOneRunInTextOrder)
{
    const auto n = [](const std::u16string& s) { return static_cast<std::int32_t>(s.size()); };
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<TSLanguageTagger::Run> runs;
    } cases[] = {
        {"English", kEnglish, {{0, n(kEnglish), "en"}}},
        {"French", kFrench, {{0, n(kFrench), "fr"}}},
        {"English, then French", kEnglish + kFrench, {{0, n(kEnglish), "en"}, {n(kEnglish), n(kFrench), "fr"}}},
        {"numbers", u"12345 67890", {}},
        {"punctuation", u"... !!! ???", {}},
        {"nothing", u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TSLanguageTagger::languageRuns(c.text), c.runs);
    }
}

} // namespace
