// The text-input factory: its identity and texts, answered without a
// prototype; every layer a copy of the one prototype, which keeps the name
// of the first call; identifier 0 draws a fresh value of the counter.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextInput_Factory.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannelBase.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace txtextinputfactory_test {

// Exercises the shared text-input factory in two stages: first the fixed answers it gives about
// itself, then the layers it makes. The creation test makes three layers in turn and compares
// their names and identifiers, so its order matters: the counter is read on both sides of the
// second creation, and the first layer's name is checked again at the end.
class TXTextInputFactoryTest : public txtest::TextLayerFixture {};

TEST_F(TXTextInputFactoryTest, ItsIdentityAndTexts)
{
    TXTextInput_Factory* factory = TXTextInput_Factory::_instance;
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->getClassID(), (KWUUID{0xbabfc777u, 0x7f4711d7u, 0xaaa70003u, 0x93833f6au}));
    EXPECT_EQ(factory->getParentID(), (KWUUID{0x3e59cf3au, 0x534547bcu, 0xa4eb6c6fu, 0x794d294eu}));
    EXPECT_EQ(factory->getFlags(), 0u);
    struct Text {
        const char* what;
        KWString value;
        const char* expected;
    };
    // Every accessor is called while the array is built, before any comparison; the name in the
    // first column is what identifies a failing row. The icon names are expected to be the same
    // from the Internal and the plain accessors.
    const Text texts[] = {
        {"unlocalizedDescription", factory->unlocalizedDescription(), "Text Short Desc"},
        {"manufacturer", factory->manufacturer(), "Orvane"},
        {"getIconNameInternal", factory->getIconNameInternal(), "M_LayersList_ObjectIconColor-Text"},
        {"getIconNameBWInternal", factory->getIconNameBWInternal(), "M_LayersList_ObjectIconGrey-Text"},
        {"getIconName", factory->getIconName(), "M_LayersList_ObjectIconColor-Text"},
        {"getIconNameBW", factory->getIconNameBW(), "M_LayersList_ObjectIconGrey-Text"},
        {"getLibraryIconNameInternal", factory->getLibraryIconNameInternal(), ""},
        {"getCategoryName", factory->getCategoryName(), ""},
        {"getEnglishCategoryName", factory->getEnglishCategoryName(), ""},
    };
    for (const Text& t : texts)
        EXPECT_EQ(t.value.toUTF8(), t.expected) << t.what;
    // Unlike the texts above, the description is only required not to be empty, so its wording may
    // change without breaking this test.
    EXPECT_FALSE(factory->description().empty());
    EXPECT_EQ(factory->getIconIDInternal(), 2u);
    EXPECT_EQ(factory->getIconID(), 2u);
    EXPECT_EQ(factory->version(), 1);
    EXPECT_EQ(factory->revision(), 0);
    // EXPECT_STREQ compares the characters, so the two identifiers need not share one address.
    EXPECT_STREQ(factory->getBundleID(), QVTalvexBundleID());
    EXPECT_EQ(factory->createInstance(nullptr), nullptr);
    EXPECT_EQ(factory->createNodeInstance(nullptr), nullptr);
}

TEST_F(TXTextInputFactoryTest, EveryLayerIsACopyOfThePrototypeWithItsOwnNameAndIdentifier)
{
    TXTextInput_Factory* factory = TXTextInput_Factory::_instance;
    ASSERT_NE(factory, nullptr);
    // Made before the counter is read, so whatever identifiers this call uses up stay out of the
    // range checked below. The cast gives null for any other kind of node, which the assertion
    // then catches.
    std::unique_ptr<TXTextInput> first(dynamic_cast<TXTextInput*>(factory->create(KWString("First"), 0)));
    ASSERT_NE(first, nullptr);

    // Identifier 0: a fresh value of the counter (the copy's styles draw
    // theirs from it too).
    const std::uint32_t before = QVChannelBase::nextID();
    std::unique_ptr<TXTextInput> drawn(dynamic_cast<TXTextInput*>(factory->create(KWString("Second"), 0)));
    ASSERT_NE(drawn, nullptr);
    const std::uint32_t after = QVChannelBase::nextID();
    // Only a range can be checked, because the copy's styles take values as well. If before is 10
    // and the copy draws 11, 12 and 13, after is at least 14 and any of those three passes, while
    // 10 itself would fail.
    EXPECT_GT(drawn->getObjectID(), before);
    EXPECT_LT(drawn->getObjectID(), after);
    EXPECT_NE(drawn->getObjectID(), first->getObjectID());
    EXPECT_EQ(drawn->getRootChannel()->getName().toUTF8(), "Second");

    // A given identifier is kept; createNode answers the same kind of layer.
    std::unique_ptr<QVSceneNode> given(factory->createNode(KWString("Third"), 4242));
    // The unique_ptr above keeps ownership; this pointer is just a typed view of the same layer
    // and must not outlive it.
    auto* third = dynamic_cast<TXTextInput*>(given.get());
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->getObjectID(), 4242u);
    EXPECT_EQ(third->getRootChannel()->getName().toUTF8(), "Third");
    // Checked last, after two more layers were made and named, to show that naming a later copy
    // does not rename an earlier one.
    EXPECT_EQ(first->getRootChannel()->getName().toUTF8(), "First");
}

} // namespace txtextinputfactory_test
