/*
 * Checks menu channels, whose items are held as one text split at semicolons, along with the
 * optional tags and images that go with the items. Changing the items also moves the slider
 * maximum and a change counter, and the tests pin down which calls touch which. Equal texts share
 * one interned list that lasts for the whole process, so the tests on it compare counts before and
 * after and not absolute numbers. The last test covers a derived menu channel with a factory of
 * its own.
 */
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelEnumInterpMode.h>
#include <paramlink/QVChannelEnumInterpMode_Factory.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveEnum.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactoryIDs.h>

#include <kernwell/KWUUID.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Reads the list back by index, so it checks the count and the lookup together.
std::vector<std::string> items(const QVChannelEnum& e)
{
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < e.getNumberOfStrings(); ++i)
        out.push_back(e.getString(i).toUTF8());
    return out;
}

using Items = std::vector<std::string>;

TEST(QVChannelEnum, ItemsComeFromOneSemicolonSeparatedText)
{
    struct Case {
        const char* text;
        Items expected;
    };
    const Case cases[] = {
        {"", {}},
        {"Only", {"Only"}},
        {"Red;Green;Blue", {"Red", "Green", "Blue"}},
        {"A;", {"A", ""}},
        {";B", {"", "B"}},
        {"A;;B", {"A", "", "B"}},
        {"Gr\u00FCn;\u65E5\u672C", {"Gr\u00FCn", "\u65E5\u672C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QVChannelEnum e(c.text, "Menu", nullptr, 1, 0);
        // Each separator starts another item, even an empty one, so "A;" has two items and "A;;B"
        // three. Only the empty text has none.
        EXPECT_EQ(items(e), c.expected);
        EXPECT_EQ(e.getStrings().toUTF8(), c.text);
        EXPECT_EQ(e.getString(e.getNumberOfStrings()).toUTF8(), "") << "past the end";
    }
}

TEST(QVChannelEnum, IsBuiltOnTheEnumerationCurve)
{
    QVChannelEnum e(2, "A;B;C", "Menu", nullptr, 1, 0);
    const QVCurve& curve = *e.getCurve();
    // For a reference to a polymorphic class typeid gives the type of the actual object, so this
    // tells which curve the channel made.
    EXPECT_EQ(typeid(curve), typeid(QVCurveEnum));
    EXPECT_FALSE(e.isKeyframable());
    EXPECT_EQ(e.getDefaultValue(), 2);
    EXPECT_EQ(e.getValueAsUint(kCMTimeZero), 2u);
    EXPECT_EQ(e.getSliderMax(), 2) << "the slider spans the items";
    EXPECT_EQ(e.getImpl(), QVChannelEnum::getSharedImpl());
    EXPECT_STREQ(e.getObjCWrapperName(), "CHChannelEnum");
    EXPECT_EQ(e.getFactory()->getClassID(), QVFactoryIDs::kChannelEnum);
}

TEST(QVChannelEnum, SetStringsReplacesItemsAndKeepsTheValue)
{
    QVChannelEnum e(1, "A;B", "Menu", nullptr, 1, 0);
    const std::int32_t before = e.getChangeCount();
    e.setStrings("X;Y;Z;W");
    EXPECT_EQ(items(e), (Items{"X", "Y", "Z", "W"}));
    EXPECT_EQ(e.getValueAsUint(kCMTimeZero), 1u);
    // The maximum is the last index, one less than the number of items: four items give 3.
    EXPECT_EQ(e.getSliderMax(), 3);
    EXPECT_EQ(e.getChangeCount(), before + 1);
    // The channel's slider maximum has moved from 1 to 3 while the shared record still says 0, so
    // the channel must hold a value of its own.
    EXPECT_EQ(QVChannelEnum::getSharedInfo()->getSliderMax(), 0) << "the shared record is untouched";

    e.clearStrings();
    EXPECT_EQ(e.getNumberOfStrings(), 0u);
    EXPECT_EQ(e.getStrings().toUTF8(), "");
    EXPECT_EQ(e.getSliderMax(), 3) << "clearStrings leaves the slider alone";
    EXPECT_EQ(e.getChangeCount(), before + 1) << "and the counter";
}

TEST(QVChannelEnum, AddStringAppendsAndRaisesTheSliderMaximum)
{
    QVChannelEnum e("", "Menu", nullptr, 1, 0);
    e.addString("A");
    e.addString("B");
    e.addString("C");
    EXPECT_EQ(e.getStrings().toUTF8(), "A;B;C");
    EXPECT_EQ(items(e), (Items{"A", "B", "C"}));
    // Separators go only between items, and the maximum follows the count: three items give 2. The
    // counter goes up by one for each call.
    EXPECT_EQ(e.getSliderMax(), 2);
    EXPECT_EQ(e.getChangeCount(), 3);
    EXPECT_FALSE(e.hasTags()) << "tags are the owner's business";

    // An item holding the separator becomes two items, as the text says.
    e.addString("D;E");
    EXPECT_EQ(items(e), (Items{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(e.getSliderMax(), 4);
}

TEST(QVChannelEnum, EqualItemTextsShareOneInternedList)
{
    // The address makes the text unlikely to match one interned by another test, which would upset
    // the counts below. Using the variable in its own initializer is fine here because only its
    // address is taken.
    const std::string text = "Interned-" + std::to_string(reinterpret_cast<std::uintptr_t>(&text)) + ";Second";
    const std::size_t before = QVChannelEnum::getNumberOfInternedTables();
    QVChannelEnum a(text, "A", nullptr, 1, 0);
    const std::size_t afterFirst = QVChannelEnum::getNumberOfInternedTables();
    QVChannelEnum b(text, "B", nullptr, 2, 0);
    EXPECT_EQ(afterFirst, before + 1);
    EXPECT_EQ(QVChannelEnum::getNumberOfInternedTables(), afterFirst) << "the second channel reuses the list";
    EXPECT_EQ(items(a), items(b));

    // A list reached by addString is the same as one set whole.
    QVChannelEnum c("", "C", nullptr, 3, 0);
    const std::string first = text.substr(0, text.find(';'));
    c.addString(first);
    // After this call the text equals the one shared by a and b, so the existing list is found.
    // Only the step before it, with the first item alone, had to be added.
    c.addString("Second");
    EXPECT_EQ(c.getStrings().toUTF8(), text);
    EXPECT_EQ(QVChannelEnum::getNumberOfInternedTables(), afterFirst + 1) << "only the one-item prefix is new";

    // Lists are never removed: they outlive the channels.
    {
        QVChannelEnum temporary(text + ";Third", "T", nullptr, 4, 0);
    }
    // Counted after the temporary channel is gone. If its list had gone too, building the same
    // text again would raise the number.
    const std::size_t afterTemporary = QVChannelEnum::getNumberOfInternedTables();
    QVChannelEnum again(text + ";Third", "T", nullptr, 4, 0);
    EXPECT_EQ(QVChannelEnum::getNumberOfInternedTables(), afterTemporary);
    EXPECT_EQ(again.getNumberOfStrings(), 3u);
}

TEST(QVChannelEnum, TagsGiveTheValueOfEachItem)
{
    QVChannelEnum e("Red;Green;Blue", "Menu", nullptr, 1, 0);
    EXPECT_EQ(e.getTag(2), 2) << "without tags an item's value is its index";
    EXPECT_EQ(e.getIndexForValue(1), 1);
    EXPECT_EQ(e.getIndexForValue(3), -1);

    const std::int32_t tags[] = {10, 20, 30};
    e.setTags(tags, 3);
    EXPECT_TRUE(e.hasTags());
    EXPECT_EQ(e.getNumberOfTags(), 3u);
    EXPECT_EQ(e.getTag(0), 10);
    EXPECT_EQ(e.getTag(2), 30);
    // An index without a tag falls back to the index itself, as it does when there are no tags at
    // all.
    EXPECT_EQ(e.getTag(5), 5) << "no tag at that index";
    EXPECT_EQ(e.getIndexForValue(20), 1);
    // Once tags are set, values are looked up among them only: 2 is still a valid index but no
    // longer the value of an item.
    EXPECT_EQ(e.getIndexForValue(2), -1);

    e.setTags(std::vector<std::int32_t>{7});
    e.addTag(8);
    EXPECT_EQ(e.getTags(), (std::vector<std::int32_t>{7, 8}));
    // The count of 4 is ignored when the array is null, and the earlier tags 7 and 8 are dropped.
    e.setTags(nullptr, 4);
    EXPECT_FALSE(e.hasTags()) << "a null array sets no tags";
}

TEST(QVChannelEnum, ImagesPerItemWithDashForNone)
{
    QVChannelEnum e("Square;Bevel;Round", "Profile", nullptr, 1, 0);
    EXPECT_EQ(e.getImage(0).toUTF8(), "");
    e.setImages("-;-;Round_Image");
    // A dash reads as no image, just like an item past the list, but the joined text below keeps
    // its dashes.
    EXPECT_EQ(e.getImage(0).toUTF8(), "");
    EXPECT_EQ(e.getImage(1).toUTF8(), "");
    EXPECT_EQ(e.getImage(2).toUTF8(), "Round_Image");
    EXPECT_EQ(e.getImage(3).toUTF8(), "") << "items past the list have no image";
    EXPECT_EQ(e.getImages().toUTF8(), "-;-;Round_Image");
}

TEST(QVChannelEnum, CopiesKeepItemsTagsImagesAndCounter)
{
    QVChannelFolder folder(nullptr, "Folder", 1);
    auto* e = new QVChannelEnum(1, "A;B;C", "Menu", &folder, 5, 0x10000);
    e->setTags(std::vector<std::int32_t>{3, 4, 5});
    e->setImages("a;b;-");
    // Adding an item after construction moves the items, counter and slider maximum, so a copy
    // passes only if it takes the present state and not the constructor's arguments.
    e->addString("D");
    // The clone has no parent, so the unique_ptr is its only owner.
    std::unique_ptr<QVChannelBase> clone(e->clone());
    auto* copy = dynamic_cast<QVChannelEnum*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_EQ(items(*copy), items(*e));
    EXPECT_EQ(copy->getTags(), e->getTags());
    EXPECT_EQ(copy->getImage(1).toUTF8(), "b");
    EXPECT_EQ(copy->getChangeCount(), e->getChangeCount());
    EXPECT_EQ(copy->getSliderMax(), 3);
    EXPECT_TRUE(copy->compare(e));
}

TEST(QVChannelEnum, InterpolationModeEnumHasItsOwnFactory)
{
    QVChannelEnumInterpMode mode(1, "Linear;Smooth", "Interpolation", nullptr, 4, 0);
    EXPECT_EQ(mode.getFactory(), QVChannelEnumInterpMode_Factory::getInstance());
    EXPECT_EQ(mode.getValueAsUint(kCMTimeZero), 1u);
    EXPECT_EQ(items(mode), (Items{"Linear", "Smooth"}));

    QVChannelEnumInterpMode_Factory* factory = QVChannelEnumInterpMode_Factory::getInstance();
    EXPECT_EQ(factory->getClassID(), KWUUID::fromString("5170de44-5556-43f4-abbb-0ceffe5a34e5").value());
    EXPECT_EQ(factory->getParentID(), KWUUID::fromString("558f10b4-a1c0-11d7-9989-00039389b702").value());
    EXPECT_EQ(factory->getFlags(), 1u);
    // The lookup by class ID must return this very instance, which shows that the factory is
    // registered.
    EXPECT_EQ(QVFactories::getInstance().findFactory(factory->getClassID()), factory);
    EXPECT_TRUE(factory->isKindOfClass(QVFactoryIDs::kChannelEnum));

    std::unique_ptr<QVChannelBase> clone(mode.clone());
    const QVChannelBase& cloneRef = *clone;
    // The clone is seen through its base class, so this fails if cloning falls back to the plain
    // menu channel.
    EXPECT_EQ(typeid(cloneRef), typeid(QVChannelEnumInterpMode));
}

} // namespace
