// The general pasteboard mirrored onto the desktop's clipboard under a real
// X server: what the board holds is what the clipboard offers (plain text,
// rich text, file names, the board's own types), also when a worker thread
// wrote it; what another program puts on the clipboard is what the board
// reads next, with a new change count; the board's own contents coming back
// from the display server do not count as a change.

#include "support/QtWindowFixture.h"

#include <ui-qt/QtBackend.h>
#include <ui-qt/QtPasteboard.h>

#include <runtime/Pasteboard.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ui;

class QtPasteboardTest : public uitest::QtWindowFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startToolkit());
        ASSERT_TRUE(qt::pasteboardBridgeInstalled()) << "starting the toolkit installs the bridge";
        // Whatever the display server still has to say about earlier
        // contents is heard before the test begins.
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    static QClipboard& clipboard() { return *QGuiApplication::clipboard(); }
    static rt::Pasteboard& board() { return rt::Pasteboard::general(); }

};

TEST_F(QtPasteboardTest, TheTypesOfTheBoardMapToMimeTypesAndBack)
{
    struct Row {
        const char* type;
        const char* mime;
    };
    const Row rows[] = {
        {rt::Pasteboard::kTypeString, "text/plain;charset=utf-8"},
        {rt::Pasteboard::kTypeRTF, "text/rtf"},
        {rt::Pasteboard::kTypeFileNames, "text/uri-list"},
        {"TXPasteEntryType", "application/x-qv-TXPasteEntryType"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(qt::mimeTypeForPasteboardType(row.type), row.mime);
        EXPECT_EQ(qt::pasteboardTypeForMimeType(row.mime), row.type);
    }
    EXPECT_EQ(qt::pasteboardTypeForMimeType("text/plain"), rt::Pasteboard::kTypeString);
    EXPECT_EQ(qt::pasteboardTypeForMimeType("application/rtf"), rt::Pasteboard::kTypeRTF);
    EXPECT_EQ(qt::pasteboardTypeForMimeType("image/png"), "");
    EXPECT_EQ(qt::pasteboardTypeForMimeType("application/x-qv-"), "");
}

TEST_F(QtPasteboardTest, WhatTheBoardHoldsTheClipboardOffers)
{
    const std::string rtf = "{\\rtf1\\ansi Hello, {\\b text}}";
    board().declareTypes({rt::Pasteboard::kTypeString, rt::Pasteboard::kTypeRTF, "TXPasteEntryType",
                          rt::Pasteboard::kTypeFileNames});
    board().setString("Hello, text \xE2\x9C\x93", rt::Pasteboard::kTypeString);
    board().setData(rtf, rt::Pasteboard::kTypeRTF);
    board().setData("layer 7", "TXPasteEntryType");
    board().setString("/tmp/a.txt\n/tmp/b c.txt", rt::Pasteboard::kTypeFileNames);
    const std::int64_t count = board().changeCount();
    const QMimeData* mime = clipboard().mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text().toStdString(), "Hello, text \xE2\x9C\x93");
    EXPECT_EQ(mime->data("text/rtf").toStdString(), rtf);
    EXPECT_EQ(mime->data("application/x-qv-TXPasteEntryType").toStdString(), "layer 7");
    ASSERT_EQ(mime->urls().size(), 2);
    EXPECT_EQ(mime->urls()[1].toLocalFile().toStdString(), "/tmp/b c.txt");

    // The display server telling of the board's own contents changes
    // nothing: the change count a copy remembers stays valid.
    settle();
    EXPECT_EQ(board().changeCount(), count);
    EXPECT_EQ(board().stringForType(rt::Pasteboard::kTypeRTF), rtf);
}

TEST_F(QtPasteboardTest, WhatAnotherProgramCopiesTheBoardReadsNext)
{
    board().declareTypes({rt::Pasteboard::kTypeString});
    board().setString("ours", rt::Pasteboard::kTypeString);
    const std::int64_t before = board().changeCount();

    // Plain text from elsewhere.
    clipboard().setText(QStringLiteral("from the desktop"));
    settle();
    EXPECT_EQ(board().types(), (std::vector<std::string>{rt::Pasteboard::kTypeString}));
    EXPECT_EQ(board().stringForType(rt::Pasteboard::kTypeString), "from the desktop");
    EXPECT_GT(board().changeCount(), before);
    const std::int64_t after = board().changeCount();
    EXPECT_EQ(board().changeCount(), after) << "read once, the board stays";

    // Rich text with plain text, and file names.
    auto* mime = new QMimeData;
    mime->setText(QStringLiteral("styled"));
    mime->setData("text/rtf", "{\\rtf1 styled}");
    mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/one.txt"))});
    mime->setData("image/png", "not for the board");
    clipboard().setMimeData(mime);
    settle();
    EXPECT_EQ(board().availableTypeFromArray({rt::Pasteboard::kTypeRTF, rt::Pasteboard::kTypeString}),
              rt::Pasteboard::kTypeRTF);
    EXPECT_EQ(board().stringForType(rt::Pasteboard::kTypeRTF), "{\\rtf1 styled}");
    EXPECT_EQ(board().stringForType(rt::Pasteboard::kTypeString), "styled");
    EXPECT_EQ(board().stringForType(rt::Pasteboard::kTypeFileNames), "/tmp/one.txt");
    EXPECT_FALSE(board().hasType("image/png"));

    // An emptied clipboard empties the board.
    clipboard().clear();
    settle();
    EXPECT_TRUE(board().types().empty());
}

TEST_F(QtPasteboardTest, ABoardWrittenOnAWorkerReachesTheClipboardThroughTheMainThread)
{
    std::thread worker([] {
        board().declareTypes({rt::Pasteboard::kTypeString});
        board().setString("from a worker", rt::Pasteboard::kTypeString);
    });
    worker.join();
    settle();
    ASSERT_NE(clipboard().mimeData(), nullptr);
    EXPECT_EQ(clipboard().mimeData()->text().toStdString(), "from a worker");
    EXPECT_EQ(board().stringForType(rt::Pasteboard::kTypeString), "from a worker");
}

TEST_F(QtPasteboardTest, ATypeProvidedLazilyIsMadeOnlyWhenTheClipboardIsRead)
{
    // What a copy of objects does: the private type holds a placeholder,
    // the text is made by the board's owner when someone reads it.
    struct Owner : rt::PasteboardOwner {
        int asked = 0;
        void provideDataForType(rt::Pasteboard& b, const std::string& type) override
        {
            ++asked;
            b.setString("<qvml/>", type);
        }
    };
    auto owner = std::make_shared<Owner>();
    board().declareTypes({"QVPasteListType", rt::Pasteboard::kTypeString}, owner);
    board().setString("Talvex pastelist", "QVPasteListType");
    const std::int64_t count = board().changeCount();
    const QMimeData* mime = clipboard().mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(owner->asked, 0) << "nothing is made before a reader asks";
    EXPECT_TRUE(mime->hasText());
    EXPECT_EQ(mime->data("application/x-qv-QVPasteListType").toStdString(), "Talvex pastelist");
    EXPECT_EQ(mime->text().toStdString(), "<qvml/>");
    EXPECT_EQ(owner->asked, 1);
    settle();
    EXPECT_EQ(board().changeCount(), count) << "providing the text is no change of the board";
    EXPECT_EQ(board().stringForType(rt::Pasteboard::kTypeString), "<qvml/>");
    EXPECT_EQ(owner->asked, 1) << "made once";
}

} // namespace
