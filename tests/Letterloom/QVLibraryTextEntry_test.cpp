// Text and rich-text files of the library dragged out or applied: one text
// layer holding the file's text for two seconds from time zero, the same
// layer the document's own file import makes; the step undoes to the file
// the document saved before, byte for byte.

#include "Talvex/UI/LayerDocumentFixture.h"

#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentImportHooks.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVFontLibEntry.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include "../platform/runtime/fixtures/TempFolder.h"
#include "support/LibraryRoots.h"

#include <cmtime/CMTime.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVFactories.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>
#include <runtime/UserDefaults.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Sets up a library module over files copied into a temporary folder, next to an open document,
// and checks what library entries hand over for pasting. A text file is followed from its entry to
// a paste list, then by drag or apply into the scene and back out through undo; a font face is
// followed to a text style. Undo is judged by saving the document before and after and comparing
// the two files' bytes, so the first save has to come before the scene is touched.
class QVLibraryTextEntryTest : public layerdoc::LayerDocumentFixture {
protected:
    QVLibraryTextEntryTest()
    {
        // The hooks are static and outlive a test, so they are emptied here and again in the
        // destructor. This must stay ahead of the rest of the setup: the first test calls
        // createTextInputNode through them, and clearing them later would leave nothing to call.
        QVDocument::setImportHooks({});
        TXRegisterTextFramework(QVFactories::getInstance());
        plexatest::LibraryRoots::copyFixtureTo(temp.path());
        defaults = std::make_unique<rt::UserDefaults>(temp / "defaults");
        module = std::make_unique<QVLibraryModule>();
        module->setDefaults(defaults.get());
        module->setNSDocument(objc.get());
        // Built only once the files are copied and the module has its defaults and document.
        module->buildTree();
        objc->getDocument()->setUndoRegistered(true);
        app.currentDocument = objc->getDocument();
        std::filesystem::create_directories(temp / "saves");
    }
    ~QVLibraryTextEntryTest() override
    {
        // The module goes first, while the hooks, the defaults and the base fixture's document are
        // all still there.
        module.reset();
        QVDocument::setImportHooks({});
    }

    QVLibraryEntry* at(const std::string& path)
    {
        // May return null for a path the tree does not hold, so callers check before use.
        return QVLibraryModuleBase::getEntryForPath(path, module->getRootEntry(), false);
    }
    std::string xml()
    {
        // Each save gets a file of its own, p1.plxn, then p2.plxn, so a failed save cannot pass by
        // reading back an earlier one.
        const std::string path = temp / ("saves/p" + std::to_string(++saves) + ".plxn");
        const KWURL url{KWString(path)};
        // A failure is recorded without leaving the function, which has to return a string; the
        // caller then compares whatever could be read.
        EXPECT_TRUE(objc->getDocument()->save(url, url));
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Collected afresh on each call. The scene keeps the layers, so the pointers must not be used
    // after an undo has removed them.
    std::vector<TXTextInput*> textLayers()
    {
        std::vector<TXTextInput*> layers;
        for (auto it = scene().begin_t<TXTextInput>(); it != scene().end_t<TXTextInput>(); ++it)
            layers.push_back(*it);
        return layers;
    }

    // Declared first and so destroyed last, after the members that work with paths inside it.
    rt::test::TempFolder temp;
    plexatest::LibraryRoots roots;
    // The module is given a plain pointer to this, so it is declared earlier in order to outlive
    // the module.
    std::unique_ptr<rt::UserDefaults> defaults;
    std::unique_ptr<QVLibraryModule> module;
    int saves = 0;
};

} // namespace

TEST_F(QVLibraryTextEntryTest, ATextFileGivesOneTextLayerOfItsTextForTwoSeconds)
{
    // path is looked up in the library tree; file is the same item on disk, relative to the
    // temporary folder.
    struct Case {
        const char* path;
        const char* file;
    };
    for (const Case& c : {Case{"Content.localized/notes.txt", "user/Content.localized/notes.txt"},
                          Case{"Content.localized/readme.rtf", "user/Content.localized/readme.rtf"}}) {
        QVLibraryEntry* entry = at(c.path);
        ASSERT_NE(entry, nullptr) << c.path;
        QVPasteList list;
        ASSERT_TRUE(entry->getPasteEntries(list)) << c.path;
        ASSERT_EQ(list.size(), 1u) << c.path;
        QVPasteEntry* paste = list.at(0);
        // Bit 0 is the ownership mark, which is why this layer is not deleted here while the
        // imported node below is.
        EXPECT_TRUE(paste->getFlags() & 1) << "owned: " << c.path;
        auto* layer = dynamic_cast<TXTextInput*>(paste->getInstance());
        ASSERT_NE(layer, nullptr) << c.path;
        const std::string file = temp / c.file;
        // The layer is named by the full path on disk, not by the bare file name.
        EXPECT_EQ(layer->getName().toUTF8(), file) << c.path;
        ASSERT_NE(paste->getXMLPath(), nullptr);
        EXPECT_EQ(paste->getXMLPath()->toUTF8(), file);
        ASSERT_NE(paste->getLibraryPath(), nullptr);
        // The fallback "?" makes an entry without a path fail here instead of matching an empty
        // string.
        EXPECT_EQ(paste->getLibraryPath()->toUTF8(), entry->getAbsolutePath(false, 0).value_or("?"));
        const KWTimeRange extent = layer->getTimeExtent();
        EXPECT_EQ(CMTimeCompare(extent.start, kCMTimeZero), 0) << c.path;
        EXPECT_DOUBLE_EQ(CMTimeGetSeconds(extent.duration), 2.0) << c.path;
        // The text the document's own import reads from the file.
        QVSceneNode* imported = QVDocument::getImportHooks().createTextInputNode(KWString("import"), file);
        ASSERT_NE(imported, nullptr);
        EXPECT_EQ(layer->getString().toUTF8(), dynamic_cast<TXTextInput*>(imported)->getString().toUTF8()) << c.path;
        // Two empty strings would also compare equal above, so the text must have content too.
        EXPECT_FALSE(layer->getString().toUTF8().empty()) << c.path;
        delete imported;
    }
    // A text file that cannot be read makes no layer.
    const std::string gone = temp / "user/Content.localized/notes.txt";
    // Looked up while the file still exists, so the entry is valid and only the reading can fail.
    QVLibraryEntry* notes = at("Content.localized/notes.txt");
    std::filesystem::remove(gone);
    // A folder takes the file's name: the path still exists but has no text to read.
    std::filesystem::create_directory(gone);
    QVPasteList none;
    EXPECT_FALSE(notes->getPasteEntries(none));
    EXPECT_TRUE(none.empty());
}

TEST_F(QVLibraryTextEntryTest, ATextEntryDraggedOrAppliedBecomesATextLayerAndUndoesToTheSameFile)
{
    QVLibraryEntry* notes = at("Content.localized/notes.txt");
    ASSERT_NE(notes, nullptr);
    rt::UndoManager* undo = objc->undoManager();
    const std::string before = xml();
    ASSERT_TRUE(textLayers().empty());

    // Dragged onto the scene.
    rt::Pasteboard& drag = rt::Pasteboard::drag();
    ASSERT_TRUE(module->writeEntriesToPasteboard({notes}, drag));
    // Ends whatever group is open, so the drop gets a group of its own and the single undo below
    // takes back the drop alone.
    undo->closeEventGroup();
    QVDropTargetInfo info;
    info.scene = &scene();
    info.setNoDropPoint();
    info.placeAtViewCenter = false;
    info.dragOperation = 1;
    QVDragManager::dragManager().paste(&info, &drag);
    undo->closeEventGroup();
    ASSERT_EQ(textLayers().size(), 1u) << "the dropped text layer";
    // Copied out before the undo removes the layer, and compared again with the applied layer's
    // text.
    const std::string text = textLayers().front()->getString().toUTF8();
    EXPECT_FALSE(text.empty());
    undo->undo();
    EXPECT_TRUE(textLayers().empty());
    EXPECT_EQ(xml(), before) << "the drop undone";

    // Applied with nothing selected in the scene: once into the scene.
    scene().clearSelection();
    // The folder holding the file becomes the top entry first, then the selection is cleared, so
    // that the file is the one entry applied.
    module->setTopEntry(notes->getParent());
    module->deselectAll();
    notes->select();
    ASSERT_TRUE(module->canApply());
    undo->closeEventGroup();
    ASSERT_TRUE(module->apply());
    undo->closeEventGroup();
    ASSERT_EQ(textLayers().size(), 1u) << "the applied text layer";
    EXPECT_EQ(textLayers().front()->getString().toUTF8(), text);
    undo->undo();
    EXPECT_EQ(xml(), before) << "the apply undone";
}

namespace {

TEST_F(QVLibraryTextEntryTest, AFontEntryGivesANewTextStyleOfItsFaceAndAMissingFaceGivesNothing)
{
    QVLibraryEntry* fonts = at("System Fonts.localized");
    ASSERT_NE(fonts, nullptr);
    ASSERT_GE(fonts->numberOfDescendants(), 1u);
    // Whichever collection and face come first are used, so the expected names below are read from
    // the entry and not written in.
    QVLibraryEntry* collection = fonts->getDescendant(0);
    ASSERT_GE(collection->numberOfDescendants(), 1u);
    auto* face = dynamic_cast<QVFontLibEntry*>(collection->getDescendant(0));
    ASSERT_NE(face, nullptr);
    QVPasteList list;
    ASSERT_TRUE(face->getPasteEntries(list));
    ASSERT_EQ(list.size(), 1u);
    QVPasteEntry* paste = list.at(0);
    EXPECT_TRUE(paste->isOwnedByPasteboard());
    EXPECT_EQ(paste->getName2().toUTF8(), face->getAbsolutePath(false, 0).value_or(""));
    auto* style = dynamic_cast<TXTextStyle*>(paste->getInstance());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->getFontName().toUTF8(), face->getFontName());
    // Its small icon is the fonts category's own.
    const QVLibraryIconRef small = face->getSmallPreviewIconForEntry(false);
    const QVLibraryIconRef category = QVLibraryEntry::loadLibraryIcon("M_Library_Font_Icon");
    ASSERT_NE(category, nullptr);
    ASSERT_NE(small, nullptr);
    // Only the sizes are compared, not the pixels.
    EXPECT_DOUBLE_EQ(small->pixelWidth(), category->pixelWidth());
    EXPECT_DOUBLE_EQ(small->pixelHeight(), category->pixelHeight());

    // Made directly, with no parent and outside the tree, because the tree has no entry for a font
    // that does not exist.
    QVFontLibEntry missing(nullptr, "NoSuchFont-Regular", "NoSuchFont-Regular", "NoSuchFont", "Regular");
    QVPasteList none;
    EXPECT_FALSE(missing.getPasteEntries(none));
    EXPECT_EQ(none.size(), 0u);
}

} // namespace
