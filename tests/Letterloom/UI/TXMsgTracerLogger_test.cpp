// The usage count of typed text: characters are counted per keyboard input
// source and reported, one record per source, through the core's usage
// logging when the editing ends; a paused logger counts and reports nothing,
// and a report does not clear the counts.

#include <Letterloom/UI/TXMsgTracerLogger.h>

#include <Talvex/Application/QVUsageLogging.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Record {
    std::string signature, signature2, signature3, value;
    bool operator==(const Record&) const = default;
};

class TXMsgTracerLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QVMsgTracerSetMessageObserver([this](const QVMsgTracerMessage& m) {
            records.push_back(Record{m.value("signature").value_or(""), m.value("signature2").value_or(""),
                                     m.value("signature3").value_or(""), m.value("value").value_or("")});
        });
        TXMsgTracerLogger::setCurrentInputSource("com.example.keylayout.US");
    }
    void TearDown() override
    {
        QVMsgTracerSetMessageObserver(nullptr);
        TXMsgTracerLogger::setCurrentInputSource("keyboard");
    }

    QVMsgTracerEnableSentry enabled{true};
    std::vector<Record> records;
};

TEST_F(TXMsgTracerLoggerTest, EndingTheEditingReportsOneRecordPerInputSource)
{
    TXMsgTracerLogger logger("TXTextTool");
    logger.logTextInputLength(1);
    logger.logTextInputLength(2);
    TXMsgTracerLogger::setCurrentInputSource("com.example.inputmethod.Kana");
    logger.logTextInputLength(2);
    logger.logKeyboardInputSources();
    const std::vector<Record> expected = {
        {"com.example.inputmethod.Kana", "TXTextTool", "org.plexa.Plexa", "2"},
        {"com.example.keylayout.US", "TXTextTool", "org.plexa.Plexa", "3"},
    };
    EXPECT_EQ(records, expected);

    // The counts stay until the next clear: ending twice reports twice.
    logger.logKeyboardInputSources();
    EXPECT_EQ(records.size(), 4u);
    logger.clear();
    logger.logKeyboardInputSources();
    EXPECT_EQ(records.size(), 4u);
}

TEST_F(TXMsgTracerLoggerTest, APausedLoggerNeitherCountsNorReportsAndNoSourceCountsNothing)
{
    TXMsgTracerLogger logger("TXTextViewController");
    logger.pauseLogging();
    logger.logTextInputLength(5);
    logger.logKeyboardInputSources();
    EXPECT_TRUE(logger.counts().empty());
    EXPECT_TRUE(records.empty());
    logger.resumeLogging();
    TXMsgTracerLogger::setCurrentInputSource("");
    logger.logTextInputLength(5);
    EXPECT_TRUE(logger.counts().empty()) << "no selected input source";
    logger.logKeyboardInputSources();
    EXPECT_TRUE(records.empty());
}

// A paste reports the languages of its first 512 characters, one record per
// run of one language in text order: the language code, the source named
// with "Paste", the application, the run's length (rounded to two digits).
// Also while paused; a paste of no language reports nothing.
TEST_F(TXMsgTracerLoggerTest, APasteReportsOneRecordPerLanguageRunOfItsFirst512Characters)
{
    const std::u16string english = u"We went to the market this morning and bought some fresh bread and cheese for "
                                   u"lunch. The children played in the garden until the rain began to fall. ";
    const std::u16string french = u"Nous sommes allés au marché ce matin pour acheter du pain frais et du fromage. "
                                  u"Le petit chat dort tranquillement sur le canapé pendant que la pluie tombe dehors.";
    std::u16string long_;
    while (long_.size() < 600)
        long_ += english;
    ASSERT_GT(long_.size(), 600u);
    ASSERT_EQ(english.size(), 149u);
    ASSERT_EQ(french.size(), 161u);
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<Record> records;
    } cases[] = {
        {"English", english, {{"en", "TXTextToolPaste", "org.plexa.Plexa", "150"}}},
        {"French", french, {{"fr", "TXTextToolPaste", "org.plexa.Plexa", "160"}}},
        {"English, then French",
         english + french,
         {{"en", "TXTextToolPaste", "org.plexa.Plexa", "150"}, {"fr", "TXTextToolPaste", "org.plexa.Plexa", "160"}}},
        // Only the first 512 of more than 600 characters (rounded: 510).
        {"long", long_, {{"en", "TXTextToolPaste", "org.plexa.Plexa", "510"}}},
        {"no language", u"12345 67890", {}},
    };
    TXMsgTracerLogger logger("TXTextTool");
    logger.pauseLogging();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        records.clear();
        logger.logPaste(KWString(c.text));
        EXPECT_EQ(records, c.records);
    }
}

} // namespace
