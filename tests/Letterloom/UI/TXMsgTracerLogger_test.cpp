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

} // namespace
