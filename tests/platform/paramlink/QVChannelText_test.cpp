/*
 * Exercises a text channel through setting, resetting, locking, copying, storing as XML and
 * hashing. Most tests use a channel without a parent; the XML test goes through Holder, because
 * write and read are given the folder and not the channel. Strings are compared as UTF-8, so a
 * difference in encoding would fail as well.
 */
#include "ChannelTestSupport.h"

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVFactoryIDs.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

using channeltest::read;
using channeltest::write;

// A folder holding one text channel, as channels are read in a project.
struct Holder {
    // The folder has to be declared before text: members are initialised in declaration order, and
    // the channel is handed the folder's address.
    Holder()
        : folder(QVChannelFolder_Factory::getInstance(), "Folder", 1),
          text(new QVChannelText("Label", &folder, 2, 0))
    {
    }
    QVChannelFolder folder;
    QVChannelText* text;
};

TEST(QVChannelText, SetGetResetAndDefault)
{
    // The first argument becomes both the value and the default, which is why the channel starts
    // out unmodified.
    QVChannelText text("Default text", "Label", nullptr, 3, 0);
    EXPECT_EQ(text.getString().toUTF8(), "Default text");
    EXPECT_EQ(text.getDefaultString().toUTF8(), "Default text");
    EXPECT_FALSE(text.isModified());

    text.setString("Changed", false, false);
    EXPECT_EQ(text.getString().toUTF8(), "Changed");
    EXPECT_TRUE(text.isModified());
    text.reset();
    EXPECT_EQ(text.getString().toUTF8(), "Default text");

    text.setString("New default");
    // The default moves to the value here, not the value to the default, so "New default" stays
    // and the channel counts as unmodified.
    text.setDefaultToCurrentValue();
    EXPECT_FALSE(text.isModified());
    EXPECT_EQ(text.getFactory()->getClassID(), QVFactoryIDs::kChannelText);
}

TEST(QVChannelText, ALockedChannelKeepsItsStringUnlessForced)
{
    QVChannelText text("Label", nullptr, 3, 0);
    text.lock(true);
    text.setString("ignored", true, false);
    EXPECT_EQ(text.getString().toUTF8(), "");
    // The last argument is the force flag; true writes past the lock.
    text.setString("forced", true, true);
    EXPECT_EQ(text.getString().toUTF8(), "forced");
}

TEST(QVChannelText, CopyAssignCompare)
{
    QVChannelText a("one", "A", nullptr, 3, 0);
    // clone hands over a raw pointer that the caller owns, and the copy has no parent.
    std::unique_ptr<QVChannelBase> clone(a.clone());
    EXPECT_TRUE(clone->compare(&a));
    EXPECT_EQ(clone->getParent(), nullptr);

    QVChannelText b("two", "A", nullptr, 3, 0);
    EXPECT_FALSE(b.compare(&a));
    ASSERT_TRUE(b.assign(&a));
    EXPECT_EQ(b.getString().toUTF8(), "one");
    EXPECT_TRUE(b.compare(&a));

    QVChannelFolder folder(nullptr, "F", 3);
    EXPECT_FALSE(b.assign(&folder)) << "only from another text channel";
}

TEST(QVChannelText, WritesTheStringAsTheElementTextAndReadsItBack)
{
    // Blank strings must survive although XML tools often drop whitespace; markup characters need
    // escaping, and the last case covers text beyond ASCII.
    const char* cases[] = {
        "",
        "plain",
        "  leading and trailing  ",
        " ",
        "\t\n",
        "line one\nline two",
        "<tag> & \"quotes\" 'apostrophes'",
        "Gr\u00FC\u00DFe \u65E5\u672C",
    };
    for (const char* value : cases) {
        SCOPED_TRACE(std::string("[") + value + "]");
        Holder written;
        written.text->setString(value);
        const std::string xml = write(written.folder);

        Holder loaded;
        // A different starting string shows that reading replaces the value, above all for the
        // empty case, which a fresh channel would pass unread.
        loaded.text->setString("something else");
        ASSERT_TRUE(read(xml, loaded.folder)) << xml;
        EXPECT_EQ(loaded.text->getString().toUTF8(), value) << xml;
        EXPECT_EQ(write(loaded.folder), xml);
    }

    Holder one;
    one.text->setString("Hello");
    EXPECT_NE(write(one.folder).find(">Hello</parameter>"), std::string::npos) << write(one.folder);
}

TEST(QVChannelText, HashFollowsTheString)
{
    QVChannelText a("same", "A", nullptr, 3, 0);
    QVChannelText b("same", "A", nullptr, 4, 0);
    EXPECT_EQ(a.getHash(), b.getHash()) << "IDs are not hashed";
    b.setString("other");
    EXPECT_NE(a.getHash(), b.getHash());

    KWHashWriteStream first;
    KWHashWriteStream second;
    a.calcHashForState(first, kCMTimeZero);
    b.calcHashForState(second, kCMTimeZero);
    EXPECT_NE(first.getHash(), second.getHash());
    b.setFlag(kQVChannelFlagNotHashed);
    KWHashWriteStream third;
    KWHashWriteStream empty;
    b.calcHashForState(third, kCMTimeZero);
    EXPECT_EQ(third.getHash(), empty.getHash()) << "flag 0x80: nothing added";
}

} // namespace
