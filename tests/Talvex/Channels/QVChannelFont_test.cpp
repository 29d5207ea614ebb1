// The core font channel against the installed fonts (fonts-dejavu-core):
// its start, the name it writes and reads back, missing fonts, setting by
// name, clones and its binding.

#include <Talvex/Channels/CHChannelFont.h>
#include <Talvex/Channels/QVChannelFont.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFace.h>
#include <Talvex/Fonts/QVFontFamily.h>
#include <Talvex/Fonts/QVFontManager.h>
#include "Talvex/Channels/detail/ChannelFileKit.h"

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelWrapperRegistry.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

namespace qvchannelfonttest {

using channelfilekit::read;
using channelfilekit::replaced;
using channelfilekit::write;

// Dereferenced without a check, so the tests need a font manager that has a system collection.
QVFontCollection& fonts()
{
    return *QVFontManager::getInstance()->getSystemFonts();
}

// The positions a PostScript name has in the catalogue.
std::pair<double, double> positions(const char* postScript)
{
    // A font is two indices: the family within the system collection and the typeface within that
    // family. They depend on the installed fonts, so the tests look them up instead of fixing
    // numbers.
    const std::shared_ptr<QVFontFace> face = QVFontManager::getInstance()->getFontFace(postScript);
    EXPECT_TRUE(face) << postScript;
    // EXPECT_TRUE records a failure but goes on, and ASSERT_TRUE can't be used in a function that
    // returns a value. This return keeps a null face from being dereferenced.
    if (!face)
        return {-1, -1};
    QVFontFamily* family = face->getFamily();
    return {double(fonts().getFontFamilyIndex(family->getName())), double(family->getTypefaceIndex(face->getName()))};
}

// Family first and typeface second, the order of positions(), so the two pairs compare directly.
std::pair<double, double> values(QVChannelFont& channel)
{
    return {channel.getFamilyChannel().getValueAsDouble(kCMTimeZero),
            channel.getTypefaceChannel().getValueAsDouble(kCMTimeZero)};
}

// A plain text search for the first such element. The opening bracket is part of the search text,
// so looking for font does not stop at defaultFont. An absent element gives "(none)", which sets
// it apart from an empty one.
std::string elementText(const std::string& xml, const std::string& element)
{
    const std::string open = "<" + element + ">";
    const std::size_t start = xml.find(open);
    if (start == std::string::npos)
        return "(none)";
    const std::size_t end = xml.find("</" + element + ">", start);
    return xml.substr(start + open.size(), end - start - open.size());
}

TEST(QVChannelFont, StartsOnTheDefaultSystemFont)
{
    QVChannelFont channel(nullptr, "Font", 1);
    EXPECT_FALSE(channel.isMissing());
    // State 0 means not checked yet, which is not the same as missing: isMissing() is false here.
    EXPECT_EQ(channel.getValidationState(), 0);
    EXPECT_EQ(channel.getValidatedFontName(), KWString("Helvetica"));
    EXPECT_STREQ(channel.getParamControllerClassName(), "QVFontController");
    EXPECT_STREQ(channel.getLabelControllerClassName(), "QVChanLabelController");
    EXPECT_STREQ(channel.getObjCWrapperName(), "CHChannelFont");
    // "Helvetica" is the stand-in's face here; the name the channel keeps is
    // that face's.
    const std::shared_ptr<QVFontFace> standIn = QVFontManager::getInstance()->getDefaultSystemFontFace();
    ASSERT_TRUE(standIn);
    EXPECT_EQ(channel.getFontName(), standIn->getSaveName());
    EXPECT_EQ(channel.getDefaultFontName(), standIn->getSaveName());
}

TEST(QVChannelFont, WritesAndReadsTheFontByName)
{
    struct Case {
        const char* name;       // the font the channel is set to before writing
        bool missing;           // whether reading it back finds it missing
        const char* positionOf; // the face whose positions the read channel takes
    };
    const Case cases[] = {
        {"DejaVuSans-Bold", false, "DejaVuSans-Bold"},
        {"Plexa Made Up Sans", true, nullptr}, // the default system face's positions
    };
    const std::shared_ptr<QVFontFace> standIn = QVFontManager::getInstance()->getDefaultSystemFontFace();
    ASSERT_TRUE(standIn);
    for (const Case& c : cases) {
        QVChannelFont source(nullptr, "Font", 7);
        // Unlike setFontChannelWithName, this keeps a name that isn't installed, so the file
        // written next carries the missing name.
        source.validateAndSetFontName(c.name);
        const std::string xml = write(source);
        EXPECT_EQ(elementText(xml, "font"), c.name) << xml;
        EXPECT_NE(elementText(xml, "defaultFont"), "(none)") << xml;

        QVChannelFont loaded(nullptr, "Font", 7);
        ASSERT_TRUE(read(xml, loaded)) << xml;
        EXPECT_EQ(loaded.isMissing(), c.missing) << c.name;
        EXPECT_EQ(loaded.getFontName(), KWString(c.name)) << "the missing name is kept";
        // A temporary made by toUTF8() lives until the end of this statement, so the pointer is
        // still valid while positions() runs.
        const auto expected = positions(c.positionOf ? c.positionOf : standIn->getSaveName().toUTF8().c_str());
        // For the missing font, name and values part ways: the name stays as written in the file,
        // while the two indices select the default system face.
        EXPECT_EQ(values(loaded), expected) << c.name;
        // Had the fallback face replaced the name, a second save would lose the font that was
        // asked for.
        EXPECT_EQ(elementText(write(loaded), "font"), c.name) << "written back under its own name";
    }
}

TEST(QVChannelFont, AChannelWithoutANameWritesTheTypefaceItsPositionsSelect)
{
    QVChannelFont channel(nullptr, "Font", 3);
    // With the stored name gone, the channel has to find the name to write from its two position
    // channels.
    channel.setFontName(KWString());
    // Both indices are needed, since a typeface index has a meaning only within its family.
    const auto [family, typeface] = positions("DejaVuSans-Bold");
    channel.getFamilyChannel().setValue(kCMTimeZero, family);
    channel.getTypefaceChannel().setValue(kCMTimeZero, typeface);
    const std::string xml = write(channel);
    EXPECT_EQ(elementText(xml, "font"), "DejaVuSans-Bold") << xml;
    EXPECT_EQ(elementText(xml, "defaultFont"), "(none)") << "one element only";
}

TEST(QVChannelFont, ADefaultFontElementAloneChangesTheDefaultsOnly)
{
    QVChannelFont source(nullptr, "Font", 7);
    source.validateAndSetFontName("DejaVuSans");
    const std::string xml = write(source);
    const std::size_t start = xml.find("<font>");
    // The length of the closing tag is added so that the cut below takes the whole element, not
    // just its content.
    const std::size_t end = xml.find("</font>") + std::string("</font>").size();
    std::string defaultOnly = xml.substr(0, start) + xml.substr(end);
    const std::size_t value = defaultOnly.find("<defaultFont>") + std::string("<defaultFont>").size();
    // The default now names the bold face, so a default taken from the file can be told from the
    // one the channel starts with.
    defaultOnly.replace(value, defaultOnly.find("</defaultFont>") - value, "DejaVuSans-Bold");
    // Makes sure the cut worked; with a font element left in, the values could change and the case
    // would test something else.
    ASSERT_EQ(defaultOnly.find("<font>"), std::string::npos) << defaultOnly;

    QVChannelFont loaded(nullptr, "Font", 7);
    // The starting values of a new channel, taken before reading. The read must move the defaults
    // to the bold face and leave these alone.
    const auto before = values(loaded);
    ASSERT_TRUE(read(defaultOnly, loaded)) << defaultOnly;
    EXPECT_EQ(values(loaded), before) << "values unchanged";
    const auto bold = positions("DejaVuSans-Bold");
    EXPECT_EQ(loaded.getFamilyChannel().getDefaultValue(), bold.first);
    EXPECT_EQ(loaded.getTypefaceChannel().getDefaultValue(), bold.second);
    EXPECT_EQ(loaded.getDefaultFontName(), KWString("DejaVuSans-Bold"));
}

TEST(QVChannelFont, SettingByNameSelectsTheFaceOrTheDefaultSystemFace)
{
    const std::shared_ptr<QVFontFace> standIn = QVFontManager::getInstance()->getDefaultSystemFontFace();
    ASSERT_TRUE(standIn);
    struct Case {
        const char* name;
        std::string selected;
    };
    // The list and its cases live until the loop ends, so the reference stays valid in each round.
    for (const Case& c : {Case{"DejaVuSans-Bold", "DejaVuSans-Bold"},
                          Case{"Plexa Made Up Sans", standIn->getSaveName().toUTF8()}}) {
        QVChannelFont channel(nullptr, "Font", 1);
        channel.setFontChannelWithName(c.name);
        // The made-up name gives state 2 as well, because the channel now carries the name of the
        // default system face. validateAndSetFontName would keep the made-up name and end in state
        // 3.
        EXPECT_EQ(channel.getValidationState(), 2) << c.name;
        EXPECT_EQ(channel.getFontName(), KWString(c.selected)) << c.name;
        EXPECT_EQ(channel.getDefaultFontName(), KWString(c.selected)) << c.name;
        const auto expected = positions(c.selected.c_str());
        EXPECT_EQ(values(channel), expected) << c.name;
        EXPECT_EQ(channel.getFamilyChannel().getDefaultValue(), expected.first) << "reset to the defaults";
    }

    // A typeface chosen in a picker, then recorded; its defaults follow on
    // request.
    QVChannelFont channel(nullptr, "Font", 1);
    const auto bold = positions("DejaVuSans-Bold");
    channel.getFamilyChannel().setValue(kCMTimeZero, bold.first);
    channel.getTypefaceChannel().setValue(kCMTimeZero, bold.second);
    // Takes the name from the face that the current positions select.
    channel.didSetFont();
    EXPECT_EQ(channel.getFontName(), KWString("DejaVuSans-Bold"));
    channel.setFontChannelWithName("DejaVuSans");
    // The typeface index alone is enough here: DejaVuSans and DejaVuSans-Bold are in one family,
    // so the family channel already has the right value.
    channel.getTypefaceChannel().setValue(kCMTimeZero, bold.second);
    // Called without didSetFont() before it, so the default name must come from the positions, not
    // from the stored name, which was last set to DejaVuSans.
    channel.setDefaultToCurrentValue();
    EXPECT_EQ(channel.getDefaultFontName(), KWString("DejaVuSans-Bold"));
}

TEST(QVChannelFont, ClonesToTheBaseClassAndIsBoundAsAFontChannel)
{
    QVChannelFont channel(nullptr, "Font", 1);
    channel.validateAndSetFontName("Plexa Made Up Sans");
    std::unique_ptr<QVChannelBase> clone(channel.clone());
    ASSERT_TRUE(clone);
    // typeid applied to a reference to a polymorphic object gives the type of the object itself,
    // so this compares the exact class and a derived one would not pass.
    const QVChannelBase& cloned = *clone;
    EXPECT_EQ(typeid(cloned), typeid(QVChannelFontBase));
    // This cast does no check of its own and relies on the type compared above.
    auto* base = static_cast<QVChannelFontBase*>(clone.get());
    EXPECT_EQ(base->getFontName(), KWString("Plexa Made Up Sans"));
    EXPECT_TRUE(base->isMissing());

    QVChannelFont target(nullptr, "Font", 1);
    target.assign(&channel);
    EXPECT_EQ(target.getFontName(), KWString("Plexa Made Up Sans"));
    // assign() carries the validation state along with the name, so the target knows that the font
    // is missing without a new check.
    EXPECT_EQ(target.getValidationState(), 3);

    EXPECT_TRUE(CHChannelFont::_isQVChannelClassOK(&channel));
    EXPECT_FALSE(CHChannelFont::_isQVChannelClassOK(clone.get())) << "the base class is no core channel";
    EXPECT_FALSE(CHChannelFont::_isQVChannelClassOK(&channel.getFamilyChannel()));
    EXPECT_FALSE(CHChannelFont::_isQVChannelClassOK(nullptr));
    // The caller owns the new channel, hence the unique_ptr.
    std::unique_ptr<QVChannelFont> made(CHChannelFont::_newQVChannelWithName(KWString("Made"), 12, 0));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getID(), 12u);
    EXPECT_EQ(made->getValidatedFontName(), KWString("Helvetica"));
    // The registry picks the binding class by the wrapper name. The cast is unchecked, so that
    // name must lead to a CHChannelFont.
    const auto binding = std::static_pointer_cast<CHChannelFont>(
        QVChannelWrapperRegistry::getInstance().makeWrapper(channel.getObjCWrapperName(), &channel));
    ASSERT_TRUE(binding);
    EXPECT_EQ(binding->qvChannel(), &channel);
}

} // namespace qvchannelfonttest
