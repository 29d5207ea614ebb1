// The colour-correction custom parameter: its own kind and factory, made by
// the handler for parameter 8888 in colour-correction mode only, read back
// from a file as its own kind.

#include <Talvex/Effects/FxFilter/QVChannelColorCorrection.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>
#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactoryIDs.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace colorcorrection {

// Checks that the colour-correction channel stays distinct from the plain custom-parameter channel
// it derives from. The tests take the channel through its factory, through registration of its
// interface component and through the parameter handler, telling the two kinds apart with
// dynamic_cast because both store their payload in the same base class. The fixture points the
// global theApp at its own QVApplication while a test body runs and puts the previous pointer back
// in its destructor, so later tests see the application they started with.
class ColorCorrectionTest : public ::testing::Test {
protected:
    ColorCorrectionTest() : _previousApp(theApp) { theApp = &_app; }
    ~ColorCorrectionTest() override { theApp = _previousApp; }
    QVApplication _app;
    QVApplication* _previousApp;
    QVChannelFolder root{nullptr, KWString("Root"), 1};
};

TEST_F(ColorCorrectionTest, TheFactoryAnswersItsIdentifiersAndCopiesOnlyItsOwnKind)
{
    QVChannelFactory* factory = QVChannelColorCorrection::factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->getClassID().getString().toUTF8(), "FCBBC63B-C3FC-424F-B491-9DD44BBB7E86");
    EXPECT_EQ(factory->getParentID().getString().toUTF8(), "6F69A722-E95C-4B7A-870B-FB0345C9F167");
    EXPECT_EQ(factory->getParentID(), QVChannelBlindData::kFactoryID) << "the custom-parameter kind";
    EXPECT_FALSE(factory->isHidden()) << "creatable";
    EXPECT_EQ(factory->manufacturer().toUTF8(), "Orvane");
    EXPECT_EQ(factory->description().toUTF8(), "Channel");
    EXPECT_EQ(factory->version(), 1);
    EXPECT_EQ(factory->getIconIDInternal(), 0xFFFFFFFFu);
    EXPECT_EQ(QVFactories::getInstance().findFactory(QVChannelColorCorrection::kFactoryID), factory);

    // The factory returns a raw pointer that the caller owns, so it goes straight into a
    // unique_ptr; the casts that follow only borrow it.
    std::unique_ptr<QVChannelBase> made(factory->createChannel("Correction", 8888));
    auto* correction = dynamic_cast<QVChannelColorCorrection*>(made.get());
    ASSERT_NE(correction, nullptr);
    EXPECT_EQ(correction->getFactory(), factory);
    EXPECT_EQ(correction->getID(), 8888u);
    const std::uint8_t bytes[] = {1, 2, 3};
    // The three bytes give the copy something to carry over. The copy is asked for with ID 42,
    // different from the source's 8888, so that a used ID argument would show.
    correction->setPluginDataPtr(bytes, 3);
    std::unique_ptr<QVChannelBase> copy(factory->createChannelCopy(correction, 42));
    ASSERT_NE(dynamic_cast<QVChannelColorCorrection*>(copy.get()), nullptr);
    EXPECT_EQ(copy->getID(), 8888u) << "the ID argument is not used";
    EXPECT_EQ(*dynamic_cast<QVChannelBlindData&>(*copy).getPluginDataPtr(), (QVChannelBlindData::Data{1, 2, 3}));
    // A channel of the base kind holding the same bytes: the factory answers null for it, so a
    // caller must be ready for a null copy when the source is not a colour correction.
    QVChannelBlindData plain("Plain", bytes, 3, nullptr, 5, 0);
    EXPECT_EQ(factory->createChannelCopy(&plain, 0), nullptr);
    // Making an instance gives null even for a channel of the factory's own kind, unlike making a
    // copy.
    EXPECT_EQ(factory->createChannelInstance(correction), nullptr);
    // Cloning goes through the channel and not the factory, so the kind has to survive that path
    // as well.
    std::unique_ptr<QVChannelBase> cloned(correction->clone());
    EXPECT_NE(dynamic_cast<QVChannelColorCorrection*>(cloned.get()), nullptr);

    const QVChannelInfo& info = QVChannelColorCorrection::info();
    EXPECT_EQ(info.getSliderMin(), 0.0);
    // The upper slider limit is 2^32 - 1, the largest unsigned 32-bit value, which a double holds
    // exactly.
    EXPECT_EQ(info.getSliderMax(), 4294967295.0);
    EXPECT_EQ(info.getDisplayScale(), 1.0);
    EXPECT_TRUE(info.getUnitSuffix().empty());
}

TEST_F(ColorCorrectionTest, RegisteringTwiceAddsTheInterfaceComponentOnce)
{
    QVChannelColorCorrection::Register();
    QVChannelColorCorrection::Register();
    int found = 0;
    // The loop runs to the end of the list without stopping at the first match, so a second
    // component with the same class ID would raise the count to 2.
    for (QVUIComponent* component : QVUIComponents::getInstance().components())
        if (component->getClassID() == QVChannelColorCorrection::kUIComponentID) {
            ++found;
            EXPECT_EQ(component->getOwnerID(), QVChannelColorCorrection::kFactoryID);
            EXPECT_TRUE(component->getName().empty());
        }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(QVChannelColorCorrection::kUIComponentID.getString().toUTF8(), "2BDE2703-E923-4A58-B01B-32BE03835A18");
}

TEST_F(ColorCorrectionTest, OnlyParameter8888InColourCorrectionModeIsTheColourCorrectionKind)
{
    const std::uint32_t value = 3;
    struct Case {
        bool mode;
        std::uint32_t id;
        bool correction;
    };
    // The second and third cases each change one condition of the first: the mode is off, or the
    // ID is one lower. Both must fall back to the plain kind, which shows that neither condition
    // is enough alone.
    for (const Case c : {Case{true, 8888, true}, Case{false, 8888, false}, Case{true, 8887, false}}) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.id);
        // A new folder and handler for each case keep the 8888 channel of the first case from
        // being found again in the second.
        QVChannelFolder folder(nullptr, KWString("Root"), 1);
        QVExtendaParameterHandler handler(&folder);
        handler.setColorCorrection(c.mode);
        ASSERT_TRUE(handler.addCustomParameter("Custom", c.id, &value, sizeof value, 0));
        QVChannelBase* channel = handler.channelWithID(c.id);
        // This holds for both kinds, since the colour correction derives from the blind-data
        // channel. It also stops on a missing channel, because casting a null pointer gives null.
        ASSERT_NE(dynamic_cast<QVChannelBlindData*>(channel), nullptr);
        EXPECT_EQ(dynamic_cast<QVChannelColorCorrection*>(channel) != nullptr, c.correction);
        // Starts at 0, not 3, so a read that reported success without writing would fail the
        // comparison below.
        std::uint32_t read = 0;
        ASSERT_TRUE(handler.getCustomParameterValue(&read, sizeof read, nullptr, c.id, FxTime{0.0}));
        EXPECT_EQ(read, value);
    }
}

} // namespace colorcorrection
