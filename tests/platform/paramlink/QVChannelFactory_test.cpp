/*
 * Checks what QVChannelFactory does when used directly, without a subclass. The tests build it on
 * the stack under a class ID of their own and read its descriptive defaults, then show that its
 * create methods make nothing. The last test registers the factory first and asks which kinds it
 * belongs to.
 */
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVFactoryIDs.h>

#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr KWUUID kTestChannel{0x7E572A00u, 0, 0, 1};

TEST(QVChannelFactory, describesEveryChannelTypeAlike)
{
    const QVChannelFactory factory(kTestChannel, QVFactoryIDs::kChannelBase, QVFactory::kHidden);

    struct Case {
        const char* getter;
        KWString actual;
        KWString expected;
    };
    // The three icon name getters appear twice, plain and with the Internal suffix, as both forms
    // have to give an empty string.
    const Case strings[] = {
        {"description", factory.description(), "Channel"},
        {"unlocalizedDescription", factory.unlocalizedDescription(), "Channel"},
        {"manufacturer", factory.manufacturer(), "Orvane"},
        {"getCategoryName", factory.getCategoryName(), ""},
        {"getEnglishCategoryName", factory.getEnglishCategoryName(), ""},
        {"getIconName", factory.getIconName(), ""},
        {"getIconNameBW", factory.getIconNameBW(), ""},
        {"getLibraryIconName", factory.getLibraryIconName(), ""},
        {"getIconNameInternal", factory.getIconNameInternal(), ""},
        {"getIconNameBWInternal", factory.getIconNameBWInternal(), ""},
        {"getLibraryIconNameInternal", factory.getLibraryIconNameInternal(), ""},
    };
    // Printing the getter's name tells which row failed, since many rows expect the same text.
    for (const Case& test : strings)
        EXPECT_EQ(test.actual.toUTF8(), test.expected.toUTF8()) << test.getter;

    EXPECT_EQ(factory.version(), 1);
    EXPECT_EQ(factory.revision(), 0);
    EXPECT_EQ(factory.getIconIDInternal(), 4294967295u);
    EXPECT_EQ(factory.getIconID(), 4294967295u);
    // The bundle ID is an empty C string and not null, so a caller may read it without a null
    // check.
    ASSERT_NE(factory.getBundleID(), nullptr);
    EXPECT_STREQ(factory.getBundleID(), "");
}

TEST(QVChannelFactory, createsNothingByDefault)
{
    QVChannelFactory factory(kTestChannel, QVFactoryIDs::kChannelBase, QVFactory::kHidden);
    // The base answers null to a plausible name and to a null source alike; a subclass has to
    // override these methods to make channels.
    EXPECT_EQ(factory.create("Opacity", 1), nullptr);
    EXPECT_EQ(factory.createCopy(nullptr, 0), nullptr);
    EXPECT_EQ(factory.createInstance(nullptr), nullptr);
    EXPECT_EQ(factory.createChannel("Opacity", 1), nullptr);
    EXPECT_EQ(factory.createChannelCopy(nullptr, 0), nullptr);
    EXPECT_EQ(factory.createChannelInstance(nullptr), nullptr);
}

TEST(QVChannelFactory, isAKindOfItsParentKinds)
{
    // Percent is the one parent given here. A yes for double and for base therefore shows that the
    // check follows parents for more than one step.
    QVChannelFactory factory(kTestChannel, QVFactoryIDs::kChannelPercent, QVFactory::kHidden);
    QVFactories::getInstance().addFactory(&factory);
    EXPECT_TRUE(factory.isKindOfClass(QVFactoryIDs::kChannelDouble));
    EXPECT_TRUE(factory.isKindOfClass(QVFactoryIDs::kChannelBase));
    EXPECT_FALSE(factory.isKindOfClass(QVFactoryIDs::kChannelFolder));
}

} // namespace
