// The text framework's font, alignment and collection channels and their
// factories.

#include <Letterloom/CHChannelTextAlignment.h>
#include <Letterloom/CHChannelTextFont.h>
#include <Letterloom/TXChannelAlignment.h>
#include <Letterloom/TXChannelAlignment_Factory.h>
#include <Letterloom/TXChannelFont.h>
#include <Letterloom/TXChannelFont_Factory.h>
#include <Letterloom/TXCollectionEnum.h>
#include <Letterloom/TXFontManager.h>
#include <Letterloom/TXTextFramework.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Channels/CHChannelFont.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFace.h>

#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelWrapperRegistry.h>
#include <paramlink/QVFactories.h>

#include <runtime/NotificationCenter.h>

#include <gtest/gtest.h>

#include <memory>

namespace txchannelfonttest {

// Builds one font channel and reads it three ways: through its own getters, through the wrapper
// layer and through a clone. Several expected values come from TXFontManager, so the test follows
// whatever face the catalogue gives for Helvetica.
TEST(TXChannelFont, StartsWithTheDefaultSystemFontsFace)
{
    TXChannelFont font("Text Font Folder", nullptr, 83, 0);
    // The lookup name and the save name can differ: further down, asking for Helvetica-Bold gives
    // a face saved as NimbusSans-Bold. So the font name is compared with the face's save name and
    // not with the text Helvetica.
    const auto helvetica = TXFontManager::getInstance()->getFontFace("Helvetica");
    ASSERT_TRUE(helvetica);
    EXPECT_EQ(font.getFontName(), helvetica->getSaveName());
    EXPECT_EQ(font.getDefaultFontName(), helvetica->getSaveName());
    EXPECT_EQ(font.getValidationState(), QVChannelFontBase::kValidationInitialized);
    // 1 and 2 number the menus inside the compound channel, family first; TXChannelAlignment
    // numbers its two the same way.
    EXPECT_EQ(font.getFamilyChannel().getID(), 1u);
    EXPECT_EQ(font.getTypefaceChannel().getID(), 2u);
    EXPECT_EQ(font.getFamilyChannel().getNumberOfStrings(), 0u);
    EXPECT_EQ(font.getFactory(), TXChannelFont_Factory::getInstance());
    EXPECT_STREQ(font.getObjCWrapperName(), "CHChannelTextFont");
    // Bound as a text font channel, never as a core one.
    EXPECT_TRUE(CHChannelTextFont::_isQVChannelClassOK(&font));
    EXPECT_FALSE(CHChannelFont::_isQVChannelClassOK(&font));
    EXPECT_TRUE(QVChannelWrapperRegistry::getInstance().hasWrapper("CHChannelTextFont"));
    // The wrapper of a channel is its class's binding over it.
    const auto wrapper = std::static_pointer_cast<CHChannelTextFont>(CHChannelWrapperForQVChannel(&font));
    // The static cast checks nothing at run time. It holds because the channel's wrapper name is
    // the one CHChannelTextFont is registered under, as the lines above establish.
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->qvChannel(), &font);
    EXPECT_EQ(CHChannelWrapperForQVChannel(nullptr), nullptr);
    QVChannelFolder folder(nullptr, KWString("folder"), 1);
    // The registry is one object for the whole process, and other code may have registered a maker
    // under the folder's name, so a null wrapper is expected only while there is none.
    if (!QVChannelWrapperRegistry::getInstance().hasWrapper(folder.getObjCWrapperName())) {
        EXPECT_EQ(CHChannelWrapperForQVChannel(&folder), nullptr) << "nothing registered for its name";
    }
    // The hooks answer from the text framework's catalogue.
    EXPECT_EQ(font.getSystemFonts(), TXFontManager::getInstance()->getSystemFonts());
    EXPECT_EQ(font.getFontFace("Helvetica-Bold")->getSaveName(), KWString("NimbusSans-Bold"));
    EXPECT_EQ(font.getDefaultSystemFontFace(), TXFontManager::getInstance()->getDefaultSystemFontFace());
    EXPECT_EQ(font.getDefaultSystemFont(), KWString("Helvetica"));

    // clone returns a bare pointer that the caller owns, so it goes straight into a unique_ptr;
    // typed only borrows it for the calls below.
    std::unique_ptr<QVChannelBase> copy(font.clone());
    auto* typed = dynamic_cast<TXChannelFont*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->getFontName(), font.getFontName());
    EXPECT_EQ(typed->getParent(), nullptr);
    // A channel that belongs to no text style ignores what would reach it.
    typed->reset();
    typed->undoDidReplace();
    typed->didLoadFontName();
    // The name is compared after the three calls together, so a change left behind by one of them
    // would show here.
    EXPECT_EQ(typed->getFontName(), font.getFontName());
}

TEST(TXChannelFont, FactoriesMakeAndCopyChannels)
{
    TXChannelFont_Factory* fonts = TXChannelFont_Factory::getInstance();
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(TXChannelFont_Factory::getInstance(), fonts);
    EXPECT_EQ(fonts->getClassID(), TXChannelFont_Factory::kClassID);
    EXPECT_EQ(fonts->getParentID(), TXChannelFont_Factory::kParentID);
    EXPECT_EQ(fonts->description(), KWString("Channel"));
    EXPECT_EQ(fonts->manufacturer(), KWString("Orvane"));
    std::unique_ptr<QVChannelBase> made(fonts->createChannel("Font", 83));
    ASSERT_NE(dynamic_cast<TXChannelFont*>(made.get()), nullptr);
    EXPECT_EQ(made->getID(), 83u);
    std::unique_ptr<QVChannelBase> copied(fonts->createChannelCopy(made.get(), 0));
    EXPECT_NE(dynamic_cast<TXChannelFont*>(copied.get()), nullptr);
    // createInstance yields null even for a channel the same factory made; channels come from
    // createChannel and createChannelCopy.
    EXPECT_EQ(fonts->createInstance(made.get()), nullptr);

    TXChannelAlignment_Factory* alignments = TXChannelAlignment_Factory::getInstance();
    ASSERT_NE(alignments, nullptr);
    EXPECT_EQ(alignments->getClassID(), TXChannelAlignment_Factory::kClassID);
    EXPECT_EQ(alignments->getParentID(), TXChannelAlignment_Factory::kParentID);
    std::unique_ptr<QVChannelBase> alignment(alignments->createChannel("Alignment", 373));
    ASSERT_NE(dynamic_cast<TXChannelAlignment*>(alignment.get()), nullptr);
    EXPECT_EQ(alignments->createChannelCopy(made.get(), 0), nullptr) << "only alignment channels are copied";

    // Registration comes before the two lookups, which must return the singletons themselves and
    // not merely factories with equal class IDs.
    TXRegisterTextFramework(QVFactories::getInstance());
    EXPECT_EQ(QVFactories::getInstance().findFactory(TXChannelFont_Factory::kClassID), fonts);
    EXPECT_EQ(QVFactories::getInstance().findFactory(TXChannelAlignment_Factory::kClassID), alignments);
}

// Sets two menu values on one channel and follows them through copy and clone. The values differ,
// 2 and 1, so a mix-up of the two menus would fail the test.
TEST(TXChannelAlignment, TwoEnumerationsFromTheStringTable)
{
    TXChannelAlignment first("Text Layout Alignment", nullptr, 373, 0);
    TXChannelAlignment second("Text Layout Alignment", nullptr, 373, 0);
    EXPECT_EQ(first.getFactory(), second.getFactory()) << "one factory singleton";
    EXPECT_EQ(first.getFactory(), TXChannelAlignment_Factory::getInstance());
    EXPECT_STREQ(first.getObjCWrapperName(), "CHChannelTextAlignment");
    EXPECT_EQ(first.getHorizontalAlignment().getID(), 1u);
    EXPECT_EQ(first.getVerticalAlignment().getID(), 2u);
    EXPECT_EQ(first.getHorizontalAlignment().getNumberOfStrings(), 7u);
    EXPECT_EQ(first.getVerticalAlignment().getNumberOfStrings(), 3u);
    EXPECT_EQ(first.getVerticalAlignment().getString(1), KWString("Middle"));

    first.getVerticalAlignment().setValue(kCMTimeZero, 2);
    first.getHorizontalAlignment().setValue(kCMTimeZero, 1);
    // copy reports whether it accepted the source. It is asserted, since the values read next mean
    // nothing after a refusal.
    ASSERT_TRUE(second.copy(&first, false));
    EXPECT_EQ(second.getVerticalAlignment().getValueAsDouble(kCMTimeZero), 2);
    EXPECT_EQ(second.getHorizontalAlignment().getValueAsDouble(kCMTimeZero), 1);
    std::unique_ptr<QVChannelBase> clone(first.clone());
    auto* typed = dynamic_cast<TXChannelAlignment*>(clone.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->getVerticalAlignment().getValueAsDouble(kCMTimeZero), 2);
    TXChannelFont font("Font", nullptr, 83, 0);
    // A font channel is refused although it too is a compound channel with two menus.
    EXPECT_FALSE(second.copy(&font, false));
}

// The wrapper layer's bindings of the two compound text channels: the class
// test, a new channel of the class, the wrapped channel and the bindings of
// its two menus; nothing for a channel of another class.
TEST(CHChannelText, BindingsOfTheFontAndAlignmentChannelsAndTheirMenus)
{
    // The registry outlives the test, so the maker replaced below has to be put back at the end.
    auto& registry = QVChannelWrapperRegistry::getInstance();
    ASSERT_TRUE(registry.hasWrapper("CHChannelTextAlignment"));
    // The menus' bindings as the registry makes them: a record of the
    // enumeration it was made for.
    const bool hadEnums = registry.hasWrapper("CHChannelEnum");
    const QVChannelWrapperRegistry::Maker before = registry.findWrapper("CHChannelEnum");
    // This maker stores just the address of the channel it is given, which lets the test tell
    // exactly which menu a binding was made for.
    registry.registerWrapper("CHChannelEnum", [](QVChannelBase* channel) -> QVChannelWrapperRegistry::Binding {
        return std::make_shared<QVChannelBase*>(channel);
    });
    // Reads that address back. The cast is valid only for bindings made by the maker above; an
    // empty binding gives null.
    auto wrapped = [](const QVChannelWrapperRegistry::Binding& binding) {
        return binding ? *std::static_pointer_cast<QVChannelBase*>(binding) : nullptr;
    };

    TXChannelAlignment alignment("Text Layout Alignment", nullptr, 373, 0);
    TXChannelFont font("Text Font Folder", nullptr, 83, 0);
    QVChannelFolder plain(nullptr, KWString("plain"), 5);
    EXPECT_TRUE(CHChannelTextAlignment::_isQVChannelClassOK(&alignment));
    EXPECT_FALSE(CHChannelTextAlignment::_isQVChannelClassOK(nullptr));
    EXPECT_FALSE(CHChannelTextAlignment::_isQVChannelClassOK(&plain));
    EXPECT_FALSE(CHChannelTextAlignment::_isQVChannelClassOK(&font));
    EXPECT_FALSE(CHChannelTextFont::_isQVChannelClassOK(&plain));

    const auto a = std::static_pointer_cast<CHChannelTextAlignment>(CHChannelWrapperForQVChannel(&alignment));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->qvChannel(), &alignment);
    EXPECT_EQ(wrapped(a->horizontalAlignmentChannel()), &alignment.getHorizontalAlignment());
    EXPECT_EQ(wrapped(a->verticalAlignmentChannel()), &alignment.getVerticalAlignment());
    const auto f = std::static_pointer_cast<CHChannelTextFont>(CHChannelWrapperForQVChannel(&font));
    ASSERT_TRUE(f);
    EXPECT_EQ(wrapped(f->familyChannel()), &font.getFamilyChannel());
    EXPECT_EQ(wrapped(f->typefaceChannel()), &font.getTypefaceChannel());

    // A binding over a channel of another class answers nothing.
    CHChannelTextAlignment other(&font);
    // The binding has not kept the font channel, and both menu getters have to cope with the null
    // that is left.
    EXPECT_EQ(other.qvChannel(), nullptr);
    EXPECT_EQ(other.horizontalAlignmentChannel(), nullptr);
    EXPECT_EQ(other.verticalAlignmentChannel(), nullptr);
    CHChannelTextFont none(nullptr);
    EXPECT_EQ(none.familyChannel(), nullptr);
    EXPECT_EQ(none.typefaceChannel(), nullptr);

    std::unique_ptr<TXChannelAlignment> made(
        CHChannelTextAlignment::_newQVChannelWithName(KWString("Made"), 373, 0));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getID(), 373u);
    EXPECT_EQ(made->getParent(), nullptr);
    EXPECT_EQ(made->getFactory(), TXChannelAlignment_Factory::getInstance());

    // A maker that was there before goes back; if there was none the entry is removed, so that
    // hasWrapper answers as it did when the test began.
    if (hadEnums)
        registry.registerWrapper("CHChannelEnum", before);
    else
        registry.removeWrapper("CHChannelEnum");
}

// Counts the notifications that undoDidReplace posts, once under the current application and once
// under a hosted one.
TEST(TXCollectionEnum, AnUndoTellsThePickersUnlessHosted)
{
    TXCollectionEnum collection(0, KWString(), "Text Format Collection", nullptr, 48, 8);
    EXPECT_EQ(collection.getID(), 48u);
    int posted = 0;
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    // The callback writes to the local posted through a reference, so the observer has to be
    // removed before the test returns.
    const auto token = center.addObserver(TXCollectionEnum::kNtfyFontCollectionChanged, nullptr,
                                          [&](const rt::Notification&) { ++posted; });
    collection.undoDidReplace();
    EXPECT_EQ(posted, 1);

    QVApplication* previous = theApp;
    QVApplication hostedApp;
    hostedApp.hosted = true;
    // theApp points to a local object from here on and is set back right after the one call,
    // before hostedApp goes out of scope.
    theApp = &hostedApp;
    collection.undoDidReplace();
    theApp = previous;
    EXPECT_EQ(posted, 1);
    center.removeObserver(token);
}

} // namespace txchannelfonttest
