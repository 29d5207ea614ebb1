/*
 * Checks the library entries that offer text generators and fonts to a user. The first test builds
 * the generator tree under a local folder, collects its entries and asks each for its name, type,
 * paste object and icon. The second maps font formats, walks the font tree to its first face, then
 * pastes that face and sends it through an archive and back. Both register the text framework with
 * the shared QVFactories instance before building a tree, so that instance carries state across
 * tests.
 */
#include <Letterloom/TXGeneratorLibEntry.h>
#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <paramlink/QVFactories.h>
#include <runtime/Json.h>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

TEST(TXGeneratorLibEntry, TheTextGeneratorsByCategoryWithTheirLibraryNames)
{
    registerBuiltInFactories(QVFactories::getInstance());
    TXRegisterTextFramework(QVFactories::getInstance());
    QVLibraryEntry folder(nullptr, "Generators.localized");
    TXGeneratorLibEntry::buildTreeWithRoot(&folder);
    std::set<std::string> names;
    // Entries sit in a folder per category, or in the folder itself when
    // their factory names no category.
    std::vector<QVLibraryEntry*> entries;
    // Two levels are read: a leaf is taken as an entry itself, a category folder through its
    // children. The raw pointers remain valid because the folder, declared earlier, outlives the
    // vector.
    for (const auto& child : folder.getDescendants()) {
        if (child->isLeaf())
            entries.push_back(child.get());
        for (const auto& entry : child->getDescendants())
            entries.push_back(entry.get());
    }
    for (QVLibraryEntry* entry : entries) {
        names.insert(entry->getDisplayName());
        EXPECT_TRUE(entry->isTypeOfObject(QVLibraryModule::kTextGeneratorParentType));
        EXPECT_FALSE(entry->shouldBeArchived());
    }
    // The expected names go through the same localisation call as any shown text, so the check
    // does not depend on the language. A set counts a name once at most, so this proves presence,
    // not that a name is unique.
    for (const char* key : {"Text Number Generator Library Name", "Text Timecode Generator Library Name",
                            "Text From File Generator Library Name", "Text Time Date Generator Library Name"})
        EXPECT_EQ(names.count(QVLocalizedString(key).toUTF8()), 1u) << key;
    // An identifier made up for the test gives null, not an empty name.
    EXPECT_EQ(TXGeneratorLibEntry::_getDisplayName(KWUUID(1, 2, 3, 4)), nullptr);

    // Each makes a new text generator of its factory, owned by its paste
    // entry and carrying the entry's library path; the preview is live.
    for (QVLibraryEntry* entry : entries) {
        SCOPED_TRACE(entry->getName());
        QVPasteList list;
        // Fatal checks here, because at(0) below needs one element in the list.
        ASSERT_TRUE(entry->getPasteEntries(list));
        ASSERT_EQ(list.size(), 1u);
        auto* node = dynamic_cast<QVSceneNode*>(list.at(0)->getInstance());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getFactory(), entry->getFactory());
        EXPECT_EQ(node->getName().toUTF8(), entry->getFactory()->description().toUTF8());
        EXPECT_TRUE(list.at(0)->isOwnedByPasteboard());
        // An entry without a path compares as an empty string.
        EXPECT_EQ(list.at(0)->getName2().toUTF8(), entry->getAbsolutePath(false, 0).value_or(""));
        EXPECT_EQ(entry->getPreviewType(), 4);
        // The icon the factory names, the large one at the size asked for.
        const bool named = !entry->getFactory()->getLibraryIconName().empty();
        // Starts false, so the true expected below was written by the call; it is expected even
        // when the icon returned is null.
        bool retain = false;
        QVLibraryIconRef icon = entry->getIconForEntry(48, 48, retain);
        EXPECT_TRUE(retain);
        EXPECT_EQ(icon != nullptr, named);
        EXPECT_EQ(entry->getSmallPreviewIconForEntry(false) != nullptr, named);
    }
    // An entry without a factory has nothing to make: the call returns false and the list stays
    // empty.
    TXGeneratorLibEntry none(nullptr, "Nothing", nullptr);
    QVPasteList empty;
    EXPECT_FALSE(none.getPasteEntries(empty));
    EXPECT_EQ(empty.size(), 0u);

    // The Generators category's filter lets them through.
    QVLibraryEntryFilter filter(0, QVLibraryModule::kImageGeneratorType, QVLibraryModule::kTextGeneratorParentType,
                                {}, "", "");
    ASSERT_FALSE(folder.getDescendants().empty());
    EXPECT_GE(folder.numberOfDescendants(&filter), 1u);
}

} // namespace

#include <Letterloom/TXLibraryListBuilder.h>
#include <Talvex/Library/QVFontLibEntry.h>

namespace {

TEST(TXLibraryListBuilder, TheFontTreeAndItsTypeLine)
{
    using F = QVFontLibEntry::FontFormat;
    const struct {
        const char* format;
        const char* file;
        F expected;
    } formats[] = {{"TrueType", "/f/a.ttf", F::trueType},     {"TrueType", "/f/a.OTF", F::openTypeTrueType},
                   {"CFF", "/f/a.otf", F::openTypePostScript}, {"Type 1", "/f/a.pfb", F::postScript},
                   {"PCF", "/f/a.pcf", F::unknown},           {"", "/f/a", F::unknown}};
    // The format alone does not decide: "TrueType" gives trueType for a .ttf file but
    // openTypeTrueType for .OTF, whose capitals also show that case is ignored.
    for (const auto& c : formats)
        EXPECT_EQ(TXLibraryListBuilder::formatOf(c.format, c.file), c.expected) << c.format << " " << c.file;
    // An installed face, by its PostScript name; an unknown name has none.
    EXPECT_EQ(TXLibraryListBuilder::fontFormat("DejaVuSans"), F::trueType);
    EXPECT_EQ(TXLibraryListBuilder::fontFormat("NoSuchFace-Regular"), F::unknown);

    TXRegisterTextFramework(QVFactories::getInstance());
    QVLibraryEntry::Ref root = QVFontLibEntry::buildTree();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "System Fonts.localized");
    EXPECT_TRUE(root->isReadOnly());
    ASSERT_GE(root->numberOfDescendants(), 1u);
    // Which face comes first depends on the fonts installed, so the checks below compare the face
    // with its own getters or with a set of possible values.
    QVLibraryEntry* all = root->getDescendant(0);
    ASSERT_GE(all->numberOfDescendants(), 1u);
    auto* face = dynamic_cast<QVFontLibEntry*>(all->getDescendant(0));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->getDescriptionLine1(), face->getBaseName());
    EXPECT_EQ(face->getDescriptionLine2(), face->getStyleName());
    EXPECT_TRUE(face->isTypeOfObject(QVLibraryModule::kFontItemType));
    EXPECT_FALSE(face->shouldBeArchived());
    const std::string type = face->getDescriptionLine3();
    EXPECT_TRUE(type == "TrueType" || type == "OpenType" || type == "PostScript" || type.empty()) << type;
    QVFontLibEntry missing(nullptr, "NoSuchFont-Regular", "NoSuchFont-Regular", "NoSuchFont", "Regular");
    EXPECT_EQ(missing.getDescriptionLine3(), "") << "a face the catalogue lacks has no type";

    // Dragged or applied, a face is a new text style of that font, copied
    // whole, owned by its paste entry; a face the catalogue lacks gives none.
    QVApplication* previous = theApp;
    QVApplication app;
    app.factories = &QVFactories::getInstance();
    // An application already in place is kept; the local one stands in when there is none.
    if (!theApp)
        theApp = &app;
    QVPasteList list;
    // The result is stored and theApp restored before anything is asserted: a failed ASSERT
    // returns at once and would leave the global pointing at a destroyed local.
    const bool made = face->getPasteEntries(list);
    theApp = previous;
    ASSERT_TRUE(made);
    ASSERT_EQ(list.size(), 1u);
    auto* style = dynamic_cast<TXTextStyle*>(list.at(0)->getInstance());
    ASSERT_NE(style, nullptr) << "the text style factory 044beba5 ad3211d7 ac9b0003 93833f6a";
    EXPECT_EQ(style->getFontName().toUTF8(), face->getFontName());
    EXPECT_EQ(style->getCopyFlags(), 1u);
    EXPECT_TRUE(list.at(0)->isOwnedByPasteboard());
    QVPasteList none;
    EXPECT_FALSE(missing.getPasteEntries(none));
    EXPECT_EQ(none.size(), 0u);

    // The archive keeps the three names under their keys.
    rt::Json archived = rt::Json::object();
    face->encode(archived);
    ASSERT_NE(archived.find("fontLibFontName"), nullptr);
    EXPECT_EQ(archived.find("fontLibFontName")->asString(), face->getFontName());
    EXPECT_EQ(archived.find("fontLibBaseName")->asString(), face->getBaseName());
    EXPECT_EQ(archived.find("fontLibStyleName")->asString(), face->getStyleName());
    // Starts with empty names, so whatever matches below came from the archive.
    QVFontLibEntry read(nullptr, "", "", "", "");
    ASSERT_TRUE(read.decode(archived));
    EXPECT_EQ(read.getFontName(), face->getFontName());
    EXPECT_EQ(read.getBaseName(), face->getBaseName());
    EXPECT_EQ(read.getStyleName(), face->getStyleName());
    EXPECT_EQ(read.getDisplayName(), face->getDisplayName());
    // A number in place of the style name makes decode fail, and the style name read earlier must
    // survive the failure.
    archived.set("fontLibStyleName", rt::Json::number(3));
    EXPECT_FALSE(read.decode(archived)) << "strings only";
    EXPECT_EQ(read.getStyleName(), face->getStyleName());
}

} // namespace
