// Copy and paste of text layers through the pasteboard: which flavour a
// paste reads, styled copies as rich text, and pasting at the cursor.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWRect.h>
#include <runtime/Pasteboard.h>
#include <typeset/TSRichTextReader.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace txtextinputpasteboard_test {

// The control words each take one following space as their delimiter and \par ends a paragraph, so
// this reads back as "Rich", a line break and "text", without extra blanks.
const std::string kRichHello = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs48 Rich\\par text}";

// Puts one editable text layer into the scene of a document that is made current, and lets each
// test bring its own pasteboard. The layer pointer is a plain one: the layer goes into the scene's
// tree, and the fixture does not delete it.
class TXTextInputPasteboardTest : public txtest::TextLayerFixture {
protected:
    TXTextInputPasteboardTest()
    {
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        layer = TXTextInput::create(KWString("Text"), 0);
        window.getDocument()->getScene()->addRootNode(layer);
    }
    // Kept copies are reached through static calls on QVPasteList, so they would outlast the test
    // if they were not cleared here. The current document is reset in this body because the window
    // member, which holds that document, is destroyed only after the body has run.
    ~TXTextInputPasteboardTest() override
    {
        QVPasteList::ClearPasteboardCopies();
        _app.setCurrentDoc(nullptr);
    }

    /// Keeps a copy of one object on board, as copying objects does.
    static void keepCopy(rt::Pasteboard& board, QVFactoryBase* object)
    {
        // The entry is flagged as owner of the object, so callers pass a freshly created layer and
        // do not delete it. The list is tied to the board as it stands now: fill the board first,
        // then keep the copy.
        auto list = std::make_shared<QVPasteList>();
        list->append(new QVPasteEntry(object, nullptr, nullptr, KWString(), KWString(), kQVPasteEntryOwnsObject));
        QVPasteList::SetForPasteboard(board, list);
    }

    QVObjCDocument window;
    TXTextInput* layer = nullptr;
};

TEST_F(TXTextInputPasteboardTest, PasteReadsACopiedLayerThenRichThenPlainText)
{
    // One row is one board: the types it declares, the data written for them, and which kind of
    // layer is kept beside it. The expected text is UTF-16, so the accented case also checks the
    // conversion from UTF-8.
    struct Case {
        const char* name;
        std::vector<std::string> types;
        std::string rtf, plain;
        int copied; // 0 none, 1 an editable text layer, 2 a plain text layer
        std::u16string expected;
    };
    // The order of the declared types does not decide: rich text wins in the first row although
    // "string" is declared before it. A flavour that is chosen but gives no text is not skipped
    // either: unreadable rich text and a copied layer that is not editable both yield an empty
    // string, though "plain" is on the board. Only a layer type with no copy behind it falls
    // through to the plain string.
    const Case cases[] = {
        {"rich over plain", {"string", "rtf"}, kRichHello, "plain", 0, u"Rich\ntext"},
        {"plain alone", {"string"}, "", "plain \xC3\xA9", 0, u"plain \u00E9"},
        {"unreadable rich text", {"rtf", "string"}, "not rich", "plain", 0, u""},
        {"nothing to read", {"filenames"}, "", "", 0, u""},
        {"a copied editable layer wins", {"QVPasteListType", "TXPasteEntryType", "rtf", "string"}, kRichHello, "plain",
         1, u"Copied"},
        {"a copied layer that is not editable", {"QVPasteListType", "TXPasteEntryType", "string"}, "", "plain", 2, u""},
        {"a layer type without a kept copy", {"TXPasteEntryType", "string"}, "", "plain", 0, u"plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rt::Pasteboard board("test");
        board.declareTypes(c.types);
        // Both texts are written in every row, even when their type is not declared or the text is
        // empty, so the rows differ in data and not in the calls made.
        board.setData(c.rtf, rt::Pasteboard::kTypeRTF);
        board.setString(c.plain, rt::Pasteboard::kTypeString);
        if (c.copied == 1) {
            TXTextInput* copy = TXTextInput::create(KWString("Copy"), 0);
            // The name "Copy" and the text "Copied" differ on purpose in the check: the expected
            // string can come only from the layer's text, not from its name.
            copy->setText(kCMTimeZero, KWString("Copied"));
            keepCopy(board, copy);
        } else if (c.copied == 2) {
            TXTextLayout* copy = TXTextLayout::create(KWString("Copy"), 0);
            copy->setString(KWString("Copied"), false);
            keepCopy(board, copy);
        }
        EXPECT_EQ(TXTextInput::getStringFromPasteboard(board).utf16(), c.expected);
        // This takes no board and holds in every row, including those whose board yields an empty
        // string, so it cannot be used to tell whether a paste will find text.
        EXPECT_TRUE(TXTextInput::arePasteboardContentsValid());
        // The next row's board has the same name, and the last row relies on no copy being left:
        // it declares the layer type and must still get "plain".
        QVPasteList::ClearPasteboardCopies();
    }
}

TEST_F(TXTextInputPasteboardTest, AKeptCopyLapsesWhenTheBoardChanges)
{
    rt::Pasteboard board("test");
    board.declareTypes({QVPasteList::kPasteboardType, TXPasteEntryType});
    TXTextInput* copy = TXTextInput::create(KWString("Copy"), 0);
    copy->setText(kCMTimeZero, KWString("Copied"));
    keepCopy(board, copy);
    // Shows that the copy is found at first; without this the second read would not prove that it
    // lapsed.
    EXPECT_EQ(TXTextInput::getStringFromPasteboard(board), KWString("Copied"));

    // The layer types are declared again along with the string, so a missing type cannot explain
    // the new result. The kept list is still there too; it no longer counts because the board has
    // changed since it was kept.
    board.declareTypes({QVPasteList::kPasteboardType, TXPasteEntryType, rt::Pasteboard::kTypeString});
    board.setString("newer", rt::Pasteboard::kTypeString);
    EXPECT_EQ(TXTextInput::getStringFromPasteboard(board), KWString("newer"));
}

TEST_F(TXTextInputPasteboardTest, CopyKeepsTheStylesOfTheSelectionAsRichText)
{
    layer->setText(kCMTimeZero, KWString("Hello World"));
    layer->getStyleList().front()->setSize(48.0);
    rt::Pasteboard board("test");

    // The end offset is exclusive: in "Hello World" the W is at 6 and 11 is the length, so [6, 11)
    // is "World".
    layer->setSelection(6, 11);
    ASSERT_TRUE(layer->copyToPasteboard(board, kCMTimeZero));
    // The vectors are compared element by element, so the order matters as well: rich text comes
    // before the plain string.
    EXPECT_EQ(board.types(), (std::vector<std::string>{"rtf", "string"}));
    EXPECT_EQ(board.stringForType("string").value_or(""), "World");
    TSRichTextDocument document;
    // The rich text is parsed again rather than compared as bytes, so the check depends on the
    // text and style it carries and not on how it is spelled out.
    ASSERT_TRUE(TSRichTextReader::read(board.dataForType("rtf").value_or(""), document));
    const TSAttributedString read = TSRichTextReader::attributedString(document);
    EXPECT_EQ(read.text(), u"World");
    // Taking front() of an empty vector is undefined, so an empty result has to end the test here.
    ASSERT_FALSE(document.runs.empty());
    EXPECT_DOUBLE_EQ(document.runs.front().style.fontSize, 48.0);

    // Nothing selected copies the whole text; an empty text copies nothing.
    layer->setSelection(3, 3);
    ASSERT_TRUE(layer->copyToPasteboard(board, kCMTimeZero));
    EXPECT_EQ(board.stringForType("string").value_or(""), "Hello World");
    // Taken after the last successful copy. An equal count afterwards shows that the refused copy
    // did not touch the board, so an earlier copy is not lost.
    const std::int64_t count = board.changeCount();
    layer->setText(kCMTimeZero, KWString(""));
    EXPECT_FALSE(layer->copyToPasteboard(board, kCMTimeZero));
    EXPECT_EQ(board.changeCount(), count);
}

TEST_F(TXTextInputPasteboardTest, PasteReplacesTheSelectionAsItsOwnUndoStep)
{
    rt::Pasteboard board("test");
    board.declareTypes({rt::Pasteboard::kTypeString});
    board.setString("big ", rt::Pasteboard::kTypeString);

    layer->setText(kCMTimeZero, KWString("a small cat"));
    // [2, 8) covers "small " with its trailing space. The pasted "big " brings its own, giving "a
    // " + "big " + "cat", and the cursor lands behind the insertion at 2 + 4 = 6.
    layer->setSelection(2, 8);
    ASSERT_TRUE(layer->pasteFromPasteboard(board, kCMTimeZero));
    EXPECT_EQ(layer->getString(), KWString("a big cat"));
    EXPECT_EQ(layer->getCursor(), 6u);

    board.clearContents();
    EXPECT_FALSE(layer->pasteFromPasteboard(board, kCMTimeZero));
    EXPECT_EQ(layer->getString(), KWString("a big cat"));
}

TEST_F(TXTextInputPasteboardTest, ADroppedTextFileBecomesAnEditableTextLayerAtTheCurrentTime)
{
    // The process id keeps runs that share the temporary directory out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("plexa-dropped-text-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "Note.TXT").string();
    {
        // The inner block closes the stream, which flushes the words to disk before the conversion
        // reads the file.
        std::ofstream out(path);
        out << "dropped words";
    }
    QVScene* scene = window.getDocument()->getScene();
    // CMTimeMake takes a value and a timescale: 300/30 is a ten-second scene, 30/30 is one second,
    // and the later 90/30 is three.
    scene->setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    scene->setCurrentTime(CMTimeMake(30, 30));
    rt::Pasteboard board("dropped text");
    board.declareTypes({rt::Pasteboard::kTypeFileNames});
    board.setString(path, rt::Pasteboard::kTypeFileNames);
    QVDragManager& manager = QVDragManager::dragManager();
    manager.convertPasteboard(board, false);
    // The scene changes while the conversion runs: the layer still starts
    // where the scene was when the drop came in.
    scene->setCurrentTime(CMTimeMake(90, 30));
    manager.waitForConversionToComplete(board, false);
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getEntries().size(), 1u);
    // The cast gives null for any other kind of object, so it also checks that the file became an
    // editable layer. The pointer is borrowed from the list's entry and is not to be deleted here.
    auto* text = dynamic_cast<TXTextInput*>(list->at(0)->getInstance());
    ASSERT_NE(text, nullptr) << "no media reader takes a txt file, in capitals too";
    EXPECT_EQ(text->getString(), KWString("dropped words"));
    EXPECT_EQ(text->getName(), KWString("Note.TXT"));
    EXPECT_EQ(CMTimeCompare(text->getTimeExtent().start, CMTimeMake(30, 30)), 0);
    EXPECT_GT(CMTimeGetSeconds(text->getTimeExtent().duration), 0.0);
    board.clearContents();
    manager.convertPasteboard(board, false);
    std::filesystem::remove_all(folder);
}

TEST_F(TXTextInputPasteboardTest, ADroppedTextFilesExtentFollowsTheStillAndDropTimePreferences)
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    ASSERT_NE(preferences, nullptr);
    // The preferences are one shared instance, so changes would leak into other tests. A
    // destructor puts them back even when a failed ASSERT returns early. The initialisers follow
    // the order of the members and are read before the first setter runs. The still duration is
    // saved raw, together with the flag that gives its unit.
    struct Restore {
        QVPreferenceManager* p;
        QVPreferenceManager::QVDropAtTime dropAt;
        bool projectDuration, inFrames;
        double still;
        ~Restore()
        {
            p->setDropAtTime(dropAt);
            p->setUseProjectDurationForStills(projectDuration);
            p->setIsDefaultStillDurInFrames(inFrames);
            p->setDefaultStillDuration(still);
        }
    } restore{preferences, preferences->getDropAtTime(), preferences->getUseProjectDurationForStills(),
              preferences->getIsDefaultStillDurInFrames(), preferences->getRawDefaultStillDuration()};
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("plexa-dropped-extent-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "Words.rtf").string();
    {
        std::ofstream out(path);
        out << kRichHello;
    }
    // A ten-second scene at one second; stills last four seconds.
    QVScene* scene = window.getDocument()->getScene();
    scene->setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    preferences->setIsDefaultStillDurInFrames(false);
    preferences->setDefaultStillDuration(4.0);
    struct Case {
        const char* name;
        bool projectDuration;
        QVPreferenceManager::QVDropAtTime dropAt;
        double start, duration;
    };
    // With the still duration the layer lasts 4 seconds wherever it starts. With the project's
    // duration it ends with the scene: dropped at 1 second it gets 10 - 1 = 9, dropped at zero the
    // full 10.
    const Case cases[] = {
        {"the current time, the still duration", false, QVPreferenceManager::kQVDropAtCurrentTime, 1.0, 4.0},
        {"time zero, the still duration", false, QVPreferenceManager::kQVDropAtTimeZero, 0.0, 4.0},
        {"the current time, the project's duration cut at the scene's end", true,
         QVPreferenceManager::kQVDropAtCurrentTime, 1.0, 9.0},
        {"time zero, the project's duration", true, QVPreferenceManager::kQVDropAtTimeZero, 0.0, 10.0},
    };
    QVDragManager& manager = QVDragManager::dragManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preferences->setUseProjectDurationForStills(c.projectDuration);
        preferences->setDropAtTime(c.dropAt);
        scene->setCurrentTime(CMTimeMake(30, 30));
        // Each case is a new drag: no list of an earlier case stays associated.
        QVPasteList::freePasteBoard();
        rt::Pasteboard board("dropped extent");
        board.declareTypes({rt::Pasteboard::kTypeFileNames});
        board.setString(path, rt::Pasteboard::kTypeFileNames);
        manager.convertPasteboard(board, false);
        manager.waitForConversionToComplete(board, false);
        std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->getEntries().size(), 1u);
        EXPECT_TRUE(list->at(0)->isOwnedByPasteboard());
        auto* text = dynamic_cast<TXTextInput*>(list->at(0)->getInstance());
        ASSERT_NE(text, nullptr) << "an rtf file no media reader takes";
        EXPECT_EQ(text->getName(), KWString("Words.rtf"));
        EXPECT_NEAR(CMTimeGetSeconds(text->getTimeExtent().start), c.start, 1e-9);
        EXPECT_NEAR(CMTimeGetSeconds(text->getTimeExtent().duration), c.duration, 1e-9);
        board.clearContents();
        manager.convertPasteboard(board, false);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(TXTextInputPasteboardTest, APastedTextLayerWithoutADropPointSitsLeftByHalfItsWidthAndHalfTheSceneUp)
{
    QVScene* scene = window.getDocument()->getScene();
    struct Case {
        const char* name;
        bool dropPoint;
    };
    const Case cases[] = {
        {"no drop point: placed for its width and the scene's height", false},
        {"a drop point: placed there", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXTextInput* source = TXTextInput::create(KWString("Pasted"), 0);
        ASSERT_NE(source, nullptr);
        QVPasteList list;
        list.append(new QVPasteEntry(source, nullptr, nullptr, KWString(), KWString(), kQVPasteEntryOwnsObject));
        // The paste info starts without a drop point; writing the position gives it one, so the
        // two rows differ in nothing else.
        QVDropTargetInfo info = QVDragManager::pasteDropInfo();
        info.scene = scene;
        if (c.dropPoint) {
            info.position[0] = 40.0f;
            info.position[1] = 30.0f;
        }
        std::vector<QVObjectManipulator*> added;
        EXPECT_TRUE(QVDragManager::dragManager().performDrop(&list, &info, KWString("Undo Paste"), false, nullptr,
                                                             &added, nullptr));
        ASSERT_EQ(added.size(), 1u);
        auto* copy = dynamic_cast<TXTextInput*>(added.front());
        ASSERT_NE(copy, nullptr);
        KWVector3<double> t;
        copy->getTranslation(&t, scene->getCurrentTime());
        if (c.dropPoint) {
            EXPECT_DOUBLE_EQ(t.x, 40.0);
            EXPECT_DOUBLE_EQ(t.y, 30.0);
        } else {
            // A negative width and height mark an empty rectangle, so one the call leaves unfilled
            // can be told from a real box.
            KWRect<double> paragraph(0, 0, -1, -1);
            copy->getParagraphBounds(paragraph);
            KWRect<double> bounds(0, 0, -1, -1);
            scene->getBounds(&bounds, QVRenderState(scene->getCurrentTime()));
            ASSERT_GT(bounds.height, 0.0);
            // Half the width goes left, divided by the pixel aspect ratio: a paragraph 400 wide
            // gives -200 at a ratio of 1 and -100 at 2. The height comes from the scene and not
            // from the text, so a scene 1080 high gives 540.
            EXPECT_DOUBLE_EQ(t.x, -0.5 * paragraph.width / scene->getPixelAspectRatio());
            EXPECT_DOUBLE_EQ(t.y, 0.5 * bounds.height);
        }
    }
}

} // namespace txtextinputpasteboard_test
