// A sequence behaviour in project files: what reading sets for files of
// older versions (the eased curves from version 5, the half-strength eases
// from 5.7), and that a saved behaviour reads back with its parameters and
// sequenced channels. The fixture tests/data/Letterloom/sequence-5.6.plxn was
// written through the model (see the README there); PLEXA_UPDATE_SAMPLES=1
// makes it again.

#include "TextLayerFixture.h"

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>
#include <Letterloom/TXTextInput.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace txsequencebehaviorfiles_test {

using SB = TXSequenceBehavior;

class TXSequenceBehaviorFilesTest : public txtest::TextLayerFixture {
protected:
    static std::string fixturePath(const std::string& name)
    {
        return std::string(PLEXA_TEST_DATA_DIR "/Letterloom/").append(name);
    }

    static std::string atVersion(const std::string& xml, const std::string& version)
    {
        return std::regex_replace(xml, std::regex("<qvml version=\"[0-9.]+\">"), "<qvml version=\"" + version + "\">",
                                  std::regex_constants::format_first_only);
    }

    /// A project of one text layer "abc" with a sequence behaviour whose
    /// opacity is sequenced to 0 over the characters, Through mode, spread 2.
    std::string made(bool fullEases = false, bool locked = false)
    {
        QVDocument& document = currentDocument();
        importInto(document, {writeFile("abc.txt", "abc")});
        TXTextInput& layer = *textLayers(document).back();
        auto* b = dynamic_cast<SB*>(TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
        b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(30, 30)));
        layer.addBehavior(b, nullptr);
        b->getParameter(SB::kSequencingID)->setValue(kCMTimeZero, SB::kThrough);
        b->getParameter(SB::kSpreadID)->setValue(kCMTimeZero, 2.0);
        QVChannelBase* opacity = b->getSequenceChannels().findChannel(TXSequenceChannels::kFormatOpacityID, 0, 0);
        b->arAddChannel(opacity);
        dynamic_cast<QVChannel*>(opacity)->setValue(kCMTimeZero, 0.0);
        if (fullEases)
            b->getParameter(SB::kEaseStrengthID)->setValue(kCMTimeZero, 0.0);
        if (locked)
            b->getRootChannel()->lock(true, true);
        return save(document);
    }

    SB* behaviorOf(QVDocument& document)
    {
        const auto layers = textLayers(document);
        EXPECT_EQ(layers.size(), 1u);
        if (layers.empty())
            return nullptr;
        for (QVBehavior* behavior : layers.front()->getBehaviors())
            if (auto* sequence = dynamic_cast<SB*>(behavior))
                return sequence;
        return nullptr;
    }
};

TEST_F(TXSequenceBehaviorFilesTest, ASavedBehaviourReadsBack)
{
    QVDocument& document = read(made());
    SB* b = behaviorOf(document);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getParameter(SB::kSequencingID)->getValueAsInt(kCMTimeZero), SB::kThrough);
    EXPECT_EQ(b->getParameter(SB::kSpreadID)->getValueAsDouble(kCMTimeZero), 2.0);
    EXPECT_EQ(b->getParameter(SB::kCurveGenerationID)->getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_EQ(b->getParameter(SB::kEaseStrengthID)->getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_TRUE(b->isTextSequenceChannelEnabled(TXSequenceChannels::kFormatOpacityID, 0, 0));
    EXPECT_TRUE(b->getParameter(SB::kDrawSelectionID)->testFlag(0x400002));
    // The read behaviour drives the layer's opacity again.
    auto* text = dynamic_cast<QVChannel*>(
        b->textChannelFor(b->getSequenceChannels().findChannel(TXSequenceChannels::kFormatOpacityID, 0, 0)));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getNumberOfCurveProcessingNodes(), 1u);
    // An older project saved again keeps its full-strength eases.
    SB* again = behaviorOf(read(made(true)));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getParameter(SB::kEaseStrengthID)->getValueAsDouble(kCMTimeZero), 0.0);
}

TEST_F(TXSequenceBehaviorFilesTest, OlderFilesKeepTheirCurves)
{
    const std::string name = "sequence-5.6.plxn";
    if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
        // Files before 5.7 had no ease-strength switch, those of version 4
        // and before no curve-generation switch: both elements go.
        std::string xml = made();
        for (const char* id : {"228", "236"})
            xml = std::regex_replace(xml, std::regex(std::string("[ \\t]*<parameter name=\"\" id=\"") + id +
                                                     "\"[^\\n]*\\n"),
                                     "");
        std::ofstream(fixturePath(name), std::ios::binary | std::ios::trunc) << atVersion(xml, "5.6");
    }
    std::ifstream in(fixturePath(name), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    ASSERT_FALSE(bytes.str().empty()) << "make it with PLEXA_UPDATE_SAMPLES=1: " << name;
    EXPECT_EQ(bytes.str().find("name=\"\" id=\"236\""), std::string::npos);
    struct Case {
        const char* version;
        double curves, halfEases;
    };
    for (const Case& c : {Case{"5.6", 1, 0}, Case{"5.0", 1, 0}, Case{"4.9", 0, 0}, Case{"1.0", 0, 0},
                          Case{"5.7", 1, 1}, Case{"5.10", 1, 1}}) {
        SCOPED_TRACE(c.version);
        QVDocument& document = read(atVersion(bytes.str(), c.version));
        SB* b = behaviorOf(document);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getParameter(SB::kCurveGenerationID)->getValueAsDouble(kCMTimeZero), c.curves);
        EXPECT_EQ(b->getParameter(SB::kEaseStrengthID)->getValueAsDouble(kCMTimeZero), c.halfEases);
        EXPECT_EQ(b->getParameter(SB::kSequencingID)->getValueAsInt(kCMTimeZero), SB::kThrough);
    }
}

TEST_F(TXSequenceBehaviorFilesTest, TheSubselectionAndVarianceGroupsAreFoldedNotLocked)
{
    // Written: the groups carry fold flag 4 in their fold word and are
    // plain folders (4096) in their channel flags.
    const std::string xml = made();
    for (const char* id : {"229", "220"})
        EXPECT_TRUE(std::regex_search(xml, std::regex(std::string("<parameter name=\"[^\"]*\" id=\"") + id +
                                                      "\" flags=\"4096\" foldFlags=\"4\">")))
            << id << "\n" << xml;
    // Read, from this file and from one of an earlier build that carried
    // the fold flag in the lock bit (4100, fold word 0): folded, not locked,
    // and their keyframes can be set.
    std::ifstream in(fixturePath("sequence-5.6.plxn"), std::ios::binary);
    std::stringstream older;
    older << in.rdbuf();
    ASSERT_NE(older.str().find("id=\"220\" flags=\"4100\" foldFlags=\"0\""), std::string::npos);
    for (const std::string& text : {xml, older.str()}) {
        SB* b = behaviorOf(read(text));
        ASSERT_NE(b, nullptr);
        for (std::uint32_t id : {SB::kSubselectionFolderID, SB::kVarianceFolderID}) {
            auto* group = dynamic_cast<QVChannelFolder*>(b->getControlsFolder()->getChildWithID(id));
            ASSERT_NE(group, nullptr) << id;
            EXPECT_FALSE(group->isLocked()) << id;
            EXPECT_TRUE(group->testFoldFlag(4)) << id;
        }
        QVChannel* variance = b->getParameter(SB::kVarianceID);
        EXPECT_FALSE(variance->isLocked(true));
        variance->setValue(CMTimeMake(10, 30), 0.5);
        EXPECT_DOUBLE_EQ(variance->getValueAsDouble(CMTimeMake(10, 30)), 0.5);
    }
}

TEST_F(TXSequenceBehaviorFilesTest, ALockedBehaviourReadsBackWithItsGroupsLocked)
{
    // Locking the behaviour locks its whole tree; reading keeps that lock on
    // the two groups while still giving them their fold flag.
    SB* b = behaviorOf(read(made(false, true)));
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->getControlsFolder()->isLocked());
    for (std::uint32_t id : {SB::kSubselectionFolderID, SB::kVarianceFolderID}) {
        auto* group = dynamic_cast<QVChannelFolder*>(b->getControlsFolder()->getChildWithID(id));
        ASSERT_NE(group, nullptr) << id;
        EXPECT_TRUE(group->isLocked()) << id;
        EXPECT_TRUE(group->testFoldFlag(4)) << id;
    }
}

} // namespace txsequencebehaviorfiles_test
