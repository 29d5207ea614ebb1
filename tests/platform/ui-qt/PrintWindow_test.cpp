// File ▸ Print… in the real Qt window of samples/hello, under an X server of
// the test's own: the item is enabled while the window has a canvas; choosing
// it opens the print dialog, which the test points at a PDF file and
// accepts; the canvas image of the current frame is printed into that file
// and the print counts as done. The dialog's screenshot is written to the
// temporary folder (print-dialog.png) to be looked at. A print without the
// dialog goes straight to the file.

#include "HelloWindowFixture.h"

#include <Talvex/UI/QVMainMenu.h>

#include <runtime/Interaction.h>
#include <ui-qt/QtInteraction.h>

#include <QtCore/QBuffer>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace printwindow_test {

class PrintWindowTest : public uitest::HelloWindowFixture {
protected:
    void afterShown() override { application->setMainMenu(QVMakeMainMenu()); }
    std::string folder() const
    {
        return (std::filesystem::temp_directory_path() / ("print-" + std::to_string(::getpid()))).string();
    }
};

bool isPDF(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[5] = {};
    in.read(head, 4);
    return std::string(head) == "%PDF" && std::filesystem::file_size(path) > 1000;
}

TEST_F(PrintWindowTest, FilePrintPrintsTheCanvasImageThroughThePrintDialog)
{
    std::filesystem::create_directories(folder());
    const std::string pdf = folder() + "/canvas.pdf";
    QMenuBar* bar = ui::qt::menuBarOf(*window);
    ASSERT_NE(bar, nullptr);
    QMenu* file = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == "File")
            file = a->menu();
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    QAction* print = nullptr;
    for (QAction* a : file->actions())
        if (a->text().section('\t', 0, 0) == "Print…")
            print = a;
    ASSERT_NE(print, nullptr) << "File ▸ Print… is in the menu bar";
    EXPECT_TRUE(print->isEnabled()) << "the window has a canvas";

    ui::qt::QtInteraction dialogs;
    rt::Interaction::install(&dialogs);
    bool shown = false;
    QImage shot;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr) << "the print dialog is not on the screen";
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        shown = true;
        // The dialog prints into a PDF file: its printer chooser on the
        // file, its file name field on ours.
        for (QComboBox* printers : dialog->findChildren<QComboBox*>("printers"))
            for (int i = 0; i < printers->count(); ++i)
                if (printers->itemText(i).contains("PDF")) {
                    printers->setCurrentIndex(i);
                    emit printers->activated(i);
                }
        QLineEdit* name = dialog->findChild<QLineEdit*>("filename");
        if (!name) {
            ADD_FAILURE() << "the print dialog has no file name field";
            QMetaObject::invokeMethod(dialog, "reject");
            return;
        }
        name->setText(QString::fromStdString(pdf));
        shot = dialog->grab().toImage();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    print->trigger();
    settle();
    rt::Interaction::install(nullptr);
    EXPECT_TRUE(shown);
    ASSERT_TRUE(std::filesystem::exists(pdf)) << "nothing was printed into " << pdf;
    EXPECT_TRUE(isPDF(pdf));
    ASSERT_FALSE(shot.isNull());
    const std::string written = (std::filesystem::temp_directory_path() / "print-dialog.png").string();
    EXPECT_TRUE(shot.save(QString::fromStdString(written))) << written;

    // Without the dialog: straight to the file.
    const std::string direct = folder() + "/direct.pdf";
    double aspect = 1;
    const std::shared_ptr<KWBitmap> image = document->renderedImage(&aspect);
    ASSERT_NE(image, nullptr) << "the canvas gives its image";
    rt::PrintPicture picture;
    const QImage canvas = shot; // any picture: the file is what is checked
    picture.png.clear();
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        canvas.save(&buffer, "PNG");
        picture.png.assign(bytes.begin(), bytes.end());
    }
    picture.width = canvas.width();
    picture.height = canvas.height();
    picture.showsPrintPanel = false;
    picture.outputFile = direct;
    EXPECT_TRUE(dialogs.runPrintOperation(picture));
    EXPECT_TRUE(isPDF(direct));
    std::filesystem::remove_all(folder());
}

} // namespace printwindow_test
