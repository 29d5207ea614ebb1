// The text framework's font pickers on a text style: the text catalogue's
// collection in the family menu, a choice that sets the style's font by the
// item's font ID, the scrolling-through-fonts flags (the application's
// and, for the family menu, the text's own) while a menu is open,
// the collection pop-up's clamp, and menu images that never hold the menu
// up (a build is started and the menu is rebuilt once it has finished).

#include "../TextLayerFixture.h"

#include <Letterloom/UI/TXCollectionPopUpController.h>
#include <Letterloom/UI/TXFontController.h>
#include <Letterloom/UI/TXFontFamilyPopUpController.h>
#include <Letterloom/UI/TXTypefacePopUpController.h>

#include <Letterloom/TXChannelFont.h>
#include <Letterloom/TXCollectionEnum.h>
#include <Letterloom/TXFontManager.h>
#include <Letterloom/TXFontMenuImageCacheBuilder.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Fonts/QVCoreTextTypeface.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFace.h>
#include <Talvex/Fonts/QVFontFamily.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/YNBuildContext.h>

#include <runtime/Log.h>
#include <runtime/ManualLoop.h>

#include <ui/Menu.h>

#include <widgetry/WGPopUpButton.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace txfontpickerstest {

class TextFontPickersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        TXFontController::registerControllerClasses();
        style = TXTextStyle::create(KWString("s"), 0);
        ASSERT_NE(TXFontManager::getInstance(), nullptr);
        collection = TXFontManager::getInstance()->getSystemFontCollection(0);
        ASSERT_NE(collection, nullptr);
        ASSERT_GE(collection->getNumberOfFamilies(), 2u);
    }
    void TearDown() override
    {
        row.reset();
        style.reset();
        loop.runUntilIdle();
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }
    TXFontController* makeRow()
    {
        row = QVControllerClasses::controllerForChan(&style->getFontChannel(), &context);
        for (const auto& child : row->controllers())
            if (auto* font = dynamic_cast<TXFontController*>(child.get()))
                return font;
        return nullptr;
    }

    rt::ManualLoop loop;
    rt::Log::Sink sink;
    YNBuildContext context{false, KWString("org.plexa.Letterloom")};
    std::shared_ptr<TXTextStyle> style;
    QVFontCollection* collection = nullptr;
    std::unique_ptr<QVViewController> row;
};

TEST_F(TextFontPickersTest, AChoiceSetsTheStylesFontByTheItemsFontID)
{
    TXFontController* font = makeRow();
    ASSERT_NE(font, nullptr) << "the text font channel names TXFontController";
    auto* family = dynamic_cast<TXFontFamilyPopUpController*>(font->familyController());
    auto* typeface = dynamic_cast<TXTypefacePopUpController*>(font->typefaceController());
    ASSERT_NE(family, nullptr);
    ASSERT_NE(typeface, nullptr);
    EXPECT_EQ(family->popUpButton()->numberOfItems(), static_cast<int>(collection->getNumberOfFamilies()));

    ui::Menu& menu = *family->popUpButton()->menu();
    family->popUpButton()->popUp();
    EXPECT_TRUE(QVApplication::userIsScrollingThroughFonts());
    menu.highlighted(menu.items()[1].get());
    QVFontFamily* second = collection->getFontFamily(1);
    EXPECT_EQ(style->getFontChannel().getFamilyChannel().getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(style->getFontFace()->getSaveName(), second->getTypefaces().front()->getSaveName())
        << "the family's first typeface";
    menu.closed();
    EXPECT_FALSE(QVApplication::userIsScrollingThroughFonts());

    // The typeface menu lists the style's family; its last typeface chosen.
    ASSERT_EQ(typeface->popUpButton()->numberOfItems(), static_cast<int>(second->getTypefaces().size()));
    const int last = typeface->popUpButton()->numberOfItems() - 1;
    typeface->popUpButton()->selectItemAtIndex(last);
    typeface->setChannelValue(typeface->popUpButton());
    if (last > 0) {
        EXPECT_EQ(style->getFontFace()->getSaveName(), second->getTypefaces().back()->getSaveName());
    }
    EXPECT_EQ(style->getFontChannel().getTypefaceChannel().getValueAsInt(kCMTimeZero), last);
}

TEST_F(TextFontPickersTest, TheCollectionPopUpClampsAndWritesBack)
{
    EXPECT_STREQ(kNtfyFontCollectionChanged, TXCollectionEnum::kNtfyFontCollectionChanged);
    TXCollectionEnum& channel = style->getCollectionChannel();
    channel.setValue(kCMTimeZero, 5);
    TXCollectionPopUpController popUp(&channel, &context);
    ASSERT_NE(popUp.popUpButton(), nullptr);
    const int collections = static_cast<int>(TXFontManager::getInstance()->getCollections().size());
    popUp.updatePopUpMenu(collections + 3);
    EXPECT_EQ(popUp.popUpButton()->numberOfItems(), collections);
    EXPECT_EQ(popUp.popUpButton()->indexOfSelectedItem(), collections - 1);
    EXPECT_EQ(channel.getValueAsInt(kCMTimeZero), collections - 1) << "written back";
    int told = 0;
    const auto token = rt::NotificationCenter::defaultCenter().addObserver(
        kNtfyFontCollectionChanged, nullptr, [&](const rt::Notification&) { ++told; });
    popUp.popUpButton()->selectItemAtIndex(0);
    popUp.setChannelValue(popUp.popUpButton());
    rt::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(told, 1);
    // In a HUD the controller has no pop-up of its own.
    YNBuildContext hud(true, KWString("org.plexa.Letterloom"));
    TXCollectionPopUpController inHUD(&channel, &hud);
    EXPECT_EQ(inHUD.popUpButton(), nullptr);
}

TEST_F(TextFontPickersTest, TheFamilyMenuNeverWaitsForItsImages)
{
    TXFontController* font = makeRow();
    ASSERT_NE(font, nullptr);
    TXFontFamilyPopUpController::waitForTextImageCacheBuild();
    // Whether or not a build had run, the menu is there at once; once a
    // build has finished it shows pictures.
    TXFontFamilyPopUpController::startTextImageCacheBuild();
    TXFontFamilyPopUpController::waitForTextImageCacheBuild();
    loop.runUntilIdle(); // the ready notice rebuilds the menu
    ASSERT_TRUE(TXFontMenuImageCacheBuilder::instance()->imageCacheReady());
    ui::Menu& menu = *font->familyController()->popUpButton()->menu();
    int pictures = 0;
    for (const auto& item : menu.items())
        pictures += item->image() ? 1 : 0;
    EXPECT_GT(pictures, 0);
    EXPECT_EQ(menu.items().size(), collection->getNumberOfFamilies());
}

// The pickers of a text layer's own style, with the application that makes
// text layers.
class TextLayerFontPickersTest : public txtest::TextLayerFixture {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        TXFontController::registerControllerClasses();
        text.reset(TXTextLayout::create(KWString("Text"), 0));
        ASSERT_NE(text, nullptr);
        ASSERT_FALSE(text->getStyleList().empty());
    }
    void TearDown() override
    {
        row.reset();
        text.reset();
        loop.runUntilIdle();
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }

    rt::ManualLoop loop;
    rt::Log::Sink sink;
    YNBuildContext context{false, KWString("org.plexa.Letterloom")};
    std::unique_ptr<TXTextLayout> text;
    std::unique_ptr<QVViewController> row;
};

TEST_F(TextLayerFontPickersTest, TheFamilyMenuTellsTheTextItIsOpenAndTheTypefaceMenuDoesNot)
{
    // The family menu raises the text's own flag as well as the
    // application's while it is open.
    TXTextStyle& style = *text->getStyleList().front();
    ASSERT_EQ(style.getTextLayer(), text.get());
    row = QVControllerClasses::controllerForChan(&style.getFontChannel(), &context);
    ASSERT_NE(row, nullptr);
    TXFontController* font = nullptr;
    for (const auto& child : row->controllers())
        if (auto* f = dynamic_cast<TXFontController*>(child.get()))
            font = f;
    ASSERT_NE(font, nullptr);
    auto* family = dynamic_cast<TXFontFamilyPopUpController*>(font->familyController());
    auto* typeface = dynamic_cast<TXTypefacePopUpController*>(font->typefaceController());
    ASSERT_NE(family, nullptr);
    ASSERT_NE(typeface, nullptr);
    ASSERT_EQ(family->textLayout(), text.get());
    EXPECT_FALSE(text->isFontMenuOpen()) << "a new text is not in a font menu";

    ui::Menu& families = *family->popUpButton()->menu();
    family->popUpButton()->popUp();
    EXPECT_TRUE(QVApplication::userIsScrollingThroughFonts());
    EXPECT_TRUE(text->isFontMenuOpen()) << "the text hears the family menu open";
    families.closed();
    EXPECT_FALSE(QVApplication::userIsScrollingThroughFonts());
    EXPECT_FALSE(text->isFontMenuOpen()) << "and closed again";

    // The typeface menu raises the application's flag only.
    ui::Menu& typefaces = *typeface->popUpButton()->menu();
    typeface->popUpButton()->popUp();
    EXPECT_TRUE(QVApplication::userIsScrollingThroughFonts());
    EXPECT_FALSE(text->isFontMenuOpen());
    typefaces.closed();
    EXPECT_FALSE(QVApplication::userIsScrollingThroughFonts());
}

} // namespace txfontpickerstest
