// Adding a camera or a light to samples/hello, whose group is 2D, with its
// camera taken out, in the real
// Qt window under an X server of the test's own: the Object menu's item puts
// the convert-to-3D question as a modal dialog over the project window, with
// the question, its explanation and three buttons, and the button pressed
// (by a QTest click, or Escape) decides what the command does.

#include "HelloWindowFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/UI/QVMainMenu.h>

#include <runtime/Interaction.h>
#include <widgetry/WGColor.h>
#include <ui-qt/QtBackend.h>
#include <ui-qt/QtInteraction.h>

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QColor>
#include <QtGui/QPalette>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace convertto3dquestionwindow_test {
namespace {

class ConvertTo3DQuestionWindowTest : public uitest::HelloWindowFixture {
protected:
    /// The project's cameras go: the first camera added is the one that
    /// converts the groups.
    void afterShown() override
    {
        std::vector<QVSceneNode*> cameras;
        for (auto it = scene->begin(); it != scene->end(); ++it)
            if (dynamic_cast<QVCamera*>(*it))
                cameras.push_back(*it);
        for (QVSceneNode* camera : cameras) {
            scene->removeRootNode(camera);
            removed.emplace_back(camera);
        }
    }
    void beforeClosing() override { removed.clear(); }
    std::vector<std::unique_ptr<QVSceneNode>> removed;
    QAction* objectMenuItem(const QString& title)
    {
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        if (!bar)
            return nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == "Object" && a->menu()) {
                emit a->menu()->aboutToShow();
                for (QAction* item : a->menu()->actions())
                    if (item->text().section('\t', 0, 0) == title)
                        return item;
            }
        return nullptr;
    }
    template <class T>
    int rootsOf()
    {
        int n = 0;
        for (auto it = scene->begin(); it != scene->end(); ++it)
            if (dynamic_cast<T*>(*it))
                ++n;
        return n;
    }
    int groupDimension()
    {
        for (auto it = scene->begin(); it != scene->end(); ++it)
            if (auto* group = dynamic_cast<QVGroup*>(*it))
                return group->getDimensionType();
        return -1;
    }

    /// What the dialog showed when it came up.
    struct Shown {
        bool shown = false;
        QString question, message;
        QStringList buttons;
        QImage picture;
        QColor background;
        bool fillsBackground = false;
    };
    /// The question window is painted in the widget kit's window
    /// background, in its palette and in the picture of it: the pixel at
    /// (2, 2) lies on the window, outside the texts and buttons.
    static void expectKitBackground(const Shown& seen)
    {
        const ui::Color kit = WGColor::windowBackgroundColor();
        const QColor want = QColor::fromRgbF(static_cast<float>(kit.red), static_cast<float>(kit.green),
                                             static_cast<float>(kit.blue), static_cast<float>(kit.alpha));
        EXPECT_EQ(seen.background.name().toStdString(), want.name().toStdString());
        EXPECT_TRUE(seen.fillsBackground);
        ASSERT_FALSE(seen.picture.isNull());
        EXPECT_EQ(QColor(seen.picture.pixel(2, 2)).name().toStdString(), want.name().toStdString());
    }
    /// Triggers the menu item; once the question shows, reads it and
    /// presses the button named (or Escape when none).
    Shown chooseAndAnswer(QAction& item, const char* button)
    {
        Shown seen;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog->objectName() != "modalQuestion")
                return;
            poll.stop();
            seen.shown = true;
            if (auto* q = dialog->findChild<QLabel*>("question"))
                seen.question = q->text();
            if (auto* m = dialog->findChild<QLabel*>("message"))
                seen.message = m->text();
            for (const char* name : {"cancel", "secondChoice", "thirdChoice"})
                if (auto* b = dialog->findChild<QPushButton*>(name))
                    seen.buttons << b->text();
            seen.background = dialog->palette().color(QPalette::Window);
            seen.fillsBackground = dialog->autoFillBackground();
            seen.picture = dialog->grab().toImage();
            if (button) {
                auto* b = dialog->findChild<QPushButton*>(button);
                if (b)
                    QTest::mouseClick(b, Qt::LeftButton);
            } else {
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
            if (dialog->isVisible())
                dialog->reject();
        });
        poll.start();
        item.trigger();
        poll.stop();
        settle();
        return seen;
    }
};

TEST_F(ConvertTo3DQuestionWindowTest, AddCameraAsksOverTheWindowAndTheButtonPressedDecides)
{
    application->setMainMenu(QVMakeMainMenu());
    ui::qt::QtInteraction dialogs;
    rt::Interaction::install(&dialogs);
    ASSERT_EQ(groupDimension(), 0) << "the project's groups are 2D";
    ASSERT_EQ(rootsOf<QVCamera>(), 0);
    const int cameras = 0;

    struct Case {
        const char* name;
        const char* button; // null: Escape
        int cameras;
        int dimension;
    };
    // Only the first camera added converts the groups.
    const Case cases[] = {
        {"Cancel adds nothing", "cancel", 0, 0},
        {"Escape adds nothing", nullptr, 0, 0},
        {"Switch to 3D adds the camera and makes the group 3D", "thirdChoice", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAction* item = objectMenuItem("Add Camera");
        ASSERT_NE(item, nullptr) << "the Object menu has no Add Camera";
        ASSERT_TRUE(item->isEnabled());
        const Shown seen = chooseAndAnswer(*item, c.button);
        ASSERT_TRUE(seen.shown) << "no question over the window";
        EXPECT_EQ(seen.question.toStdString(), QVLocalizedString("Convert To 3D Panel For Camera Question").toUTF8());
        EXPECT_EQ(seen.message.toStdString(), QVLocalizedString("Convert To 3D Panel For Camera Message").toUTF8());
        EXPECT_EQ(seen.buttons, (QStringList{"Cancel", "Keep 2D", "Switch to 3D"}));
        expectKitBackground(seen);
        EXPECT_EQ(rootsOf<QVCamera>() - cameras, c.cameras);
        EXPECT_EQ(groupDimension(), c.dimension);
        if (const char* keep = std::getenv("PLEXA_KEEP_PICTURES"))
            seen.picture.save(QString::fromStdString(std::string(keep) + "/convert-to-3d-question.png"));
    }

    // Once the group is 3D, adding another camera asks nothing.
    QAction* item = objectMenuItem("Add Camera");
    ASSERT_NE(item, nullptr);
    const Shown again = chooseAndAnswer(*item, "cancel");
    EXPECT_FALSE(again.shown);
    EXPECT_EQ(rootsOf<QVCamera>() - cameras, 2);
    rt::Interaction::install(nullptr);
}

TEST_F(ConvertTo3DQuestionWindowTest, AddLightShowsTheLightTextsAndKeep2DAddsTheLightAlone)
{
    application->setMainMenu(QVMakeMainMenu());
    ui::qt::QtInteraction dialogs;
    rt::Interaction::install(&dialogs);
    const int before = rootsOf<QVLight>();
    const struct {
        const char* name;
        const char* button;
        int lights;
    } cases[] = {{"Cancel adds nothing", "cancel", 0}, {"Keep 2D adds the light, the group stays 2D", "secondChoice", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QAction* item = objectMenuItem("Add Light");
        ASSERT_NE(item, nullptr) << "the Object menu has no Add Light";
        const Shown seen = chooseAndAnswer(*item, c.button);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.question.toStdString(), QVLocalizedString("Convert To 3D Panel For Light Question").toUTF8());
        EXPECT_EQ(seen.message.toStdString(), QVLocalizedString("Convert To 3D Panel For Light Message").toUTF8());
        expectKitBackground(seen);
        EXPECT_EQ(rootsOf<QVLight>() - before, c.lights);
        EXPECT_EQ(groupDimension(), 0);
    }
    rt::Interaction::install(nullptr);
}

} // namespace
} // namespace convertto3dquestionwindow_test
