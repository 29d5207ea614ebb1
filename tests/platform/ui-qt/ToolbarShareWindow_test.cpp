// The toolbar's Share button in the real Qt window of samples/hello, under
// an X server of the test's own: a click pops the share destinations up
// (movie, current frame, selected object, then the "Share To" submenu of
// the other destinations), each item validated along the responder chain,
// and a choice reaches the share manager, which shows that destination's
// export panel.

#include "HelloWindowFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/Transcode/QVShareManager.h>
#include <Talvex/UI/QVToolbarModule.h>
#include <Talvex/UI/QVToolbarSegmentedControl.h>

#include <runtime/Interaction.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Image.h>
#include <ui/Menu.h>
#include <widgetry/WGSegmentedControl.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>
#include <QtTest/QTest>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace toolbarsharewindow_test {

/// A destination's panel that answers Cancel at once.
struct CancellingPanel : QVSharePanel {
    // The completion handler runs inside this call, before it returns, so a test never has to wait
    // for a sheet to close. Calling an empty std::function throws, hence the check before the
    // answer 0 is given.
    void beginSheetModalForWindow(const void*, std::function<void(int)> done) override
    {
        if (done)
            done(0);
    }
    QVShareBatch batch() const override { return {}; }
};

/// Alerts are answered, never shown.
class QuietInteraction : public rt::Interaction {
public:
    // Returns at once, so an unexpected alert cannot block the test. The joined text is kept so
    // that a failing expectation can print what the alert said.
    int runAlert(const rt::Alert& alert) override
    {
        alerts.push_back(alert.message + " / " + alert.informativeText);
        return 0;
    }
    std::vector<std::string> alerts;
};

class ToolbarShareWindowTest : public uitest::HelloWindowFixture {
protected:
    void afterShown() override
    {
        rt::Interaction::install(&interaction);
        toolbar = controller->mainToolbarModule();
        ASSERT_NE(toolbar, nullptr);
        // The factory notes the kind before it hands out the panel, so shownKinds follows the
        // order in which panels were asked for. The lambda holds this fixture's pointer, which
        // ties its lifetime to the test.
        QVShareManager::setPanelFactory([this](QVSharePanelKind kind, const QVShareSource&, std::string*) {
            shownKinds.push_back(kind);
            return std::make_unique<CancellingPanel>();
        });
    }
    // Both hooks reach into this fixture, one through the address of its interaction member and
    // the other through the captured pointer. They are taken out here because they are installed
    // through static calls and would otherwise outlast the object they point to.
    void beforeClosing() override
    {
        QVShareManager::setPanelFactory({});
        rt::Interaction::install(nullptr);
    }
    /// Clicks the Share button and answers the menu that goes up.
    QMenu* openShareMenu()
    {
        WGSegmentedControl* share = toolbar->shareControl();
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*share, share->bounds()));
        QMenu* popup = nullptr;
        // The popup goes up while events are processed, so the loop pumps them until a QMenu is
        // the active popup. It gives up after 200 passes and the result is then null, which
        // callers must check before using it.
        for (int i = 0; i < 200 && !popup; ++i) {
            QCoreApplication::processEvents();
            popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        }
        return popup;
    }
    // Separators become "-", so one vector comparison checks the titles, their order and the
    // grouping together.
    static std::vector<std::string> titlesOf(const QMenu& menu)
    {
        std::vector<std::string> out;
        for (QAction* a : menu.actions())
            out.push_back(a->isSeparator() ? std::string("-") : a->text().toStdString());
        return out;
    }
    // Takes a localization key, not the visible title, and compares the whole localized text. The
    // first match wins, and null means that this menu has none; submenus are not searched.
    static QAction* actionTitled(const QMenu& menu, const std::string& key)
    {
        for (QAction* a : menu.actions())
            if (a->text().toStdString() == QVLocalizedUTF8(key.c_str()))
                return a;
        return nullptr;
    }

    QuietInteraction interaction;
    QVToolbarModule* toolbar = nullptr;
    std::vector<QVSharePanelKind> shownKinds;
};

TEST_F(ToolbarShareWindowTest, TheShareButtonListsTheDestinationsAndAChoiceShowsItsPanel)
{
    WGSegmentedControl* share = toolbar->shareControl();
    ASSERT_NE(share, nullptr) << "the toolbar has a Share button";
    ASSERT_NE(share->window(), nullptr) << "the Share button is in the window";
    // Each control's bounds are in its own coordinates, so all three are converted to the window's
    // before their edges are compared.
    const ui::Rect shareFrame = share->convertRectToWindow(share->bounds());
    const ui::Rect timelineFrame = toolbar->timelineControls()->convertRectToWindow(toolbar->timelineControls()->bounds());
    const ui::Rect displayFrame =
        toolbar->timeDisplaySwitch()->convertRectToWindow(toolbar->timeDisplaySwitch()->bounds());
    EXPECT_LT(shareFrame.maxX(), timelineFrame.minX()) << "left of the timeline buttons";
    EXPECT_GT(shareFrame.minX(), displayFrame.maxX()) << "right of the time display";
    EXPECT_EQ(share->segment(0).label, QVLocalizedUTF8("Toolbar Share"));
    EXPECT_EQ(share->segment(0).toolTip, QVLocalizedUTF8("Toolbar Share tooltip"));

    // The toolbar as the screen shows it, beside the test's output for a look.
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    {
        const ui::Image shown = ui::qt::grabWindow(*window);
        const ui::View* strip = share->superview();
        const ui::Rect bar = strip->convertRectToWindow(strip->bounds());
        ui::Image picture(static_cast<int>(bar.width()), static_cast<int>(bar.height()));
        // Cuts the strip out of the window's picture row by row, at 4 bytes a pixel. With a strip
        // starting at x = 10, y = 30, row 0 of the picture is copied from row 30 of the window,
        // beginning at byte 40.
        for (int y = 0; y < picture.pixelHeight(); ++y)
            std::memcpy(picture.row(y),
                        shown.row(y + static_cast<int>(bar.minY())) + 4 * static_cast<int>(bar.minX()),
                        static_cast<std::size_t>(picture.pixelWidth()) * 4);
        const std::filesystem::path out = std::filesystem::temp_directory_path() / "plexa-toolbar-share.png";
        EXPECT_TRUE(ui::offscreen::writePNG(picture, out.string()));
    }

    QMenu* popup = openShareMenu();
    ASSERT_NE(popup, nullptr) << "the Share button's menu is up";
    const std::vector<std::string> top = titlesOf(*popup);
    const std::vector<std::string> expectedTop = {
        QVLocalizedUTF8("Window Toolbar Share Movie"), QVLocalizedUTF8("Window Toolbar Share Frame"),
        QVLocalizedUTF8("Window Toolbar Share Group"), "-",
        QVLocalizedUTF8("Window Toolbar Share Destination Submenu")};
    EXPECT_EQ(top, expectedTop);
    QAction* destinations = actionTitled(*popup, "Window Toolbar Share Destination Submenu");
    ASSERT_NE(destinations, nullptr);
    ASSERT_NE(destinations->menu(), nullptr) << "the other destinations are a submenu";
    const std::vector<std::string> expectedSub = {
        QVLocalizedUTF8("Window Toolbar Share Orvane Devices"),
        QVLocalizedUTF8("Window Toolbar Share DVD"),
        QVLocalizedUTF8("Window Toolbar Share Blu-ray"),
        "-",
        QVLocalizedUTF8("Window Toolbar Share Email"),
        "-",
        QVLocalizedUTF8("Window Toolbar Share YouTube"),
        QVLocalizedUTF8("Window Toolbar Share Vimeo"),
        "-",
        QVLocalizedUTF8("Window Toolbar Share Image Sequence"),
        QVLocalizedUTF8("Window Toolbar Share Audio"),
        QVLocalizedUTF8("Window Toolbar Share HTTP Live Streaming"),
        "-",
        QVLocalizedUTF8("Window Toolbar Share Encodra"),
        QVLocalizedUTF8("Window Toolbar Share Encodra With Settings")};
    EXPECT_EQ(titlesOf(*destinations->menu()), expectedSub);
    for (QAction* a : popup->actions())
        EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString() << " has no key equivalent";

    // Each item is enabled exactly as its command validates along the
    // window's responder chain.
    ui::Menu* menu = toolbar->shareMenu();
    ASSERT_NE(menu, nullptr);
    // The expected state is asked of the application rather than written down, so this holds
    // whichever of the commands the sample document allows. It reads the ui::Menu behind the
    // popup, not the Qt actions.
    for (const char* command : {"exportMovie:", "exportCurrentFrame:", "exportSelectionMovie:", "exportImageSequence:",
                                "exportAudio:", "burnDVD:", "openInEncodra:"}) {
        ui::MenuItem* item = menu->itemWithCommand(command);
        ASSERT_NE(item, nullptr) << command;
        EXPECT_EQ(item->isEnabled(), application->validateAction(command, nullptr, item)) << command;
    }

    // Current Frame goes to the share manager, which shows the still-frame
    // panel (answered Cancel) and leaves the document out of its export.
    QAction* frame = actionTitled(*popup, "Window Toolbar Share Frame");
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->isEnabled()) << "the current frame can be shared from the window";
    // The menu is a window of its own and actionGeometry answers in its coordinates, so the click
    // is sent to the popup and not to the main widget.
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(frame).center());
    settle();
    // This has to stop the test on failure, since the next line reads element 0.
    ASSERT_EQ(shownKinds.size(), 1u) << "one panel was shown";
    EXPECT_EQ(shownKinds[0], QVSharePanelKind::stillFrame);
    // The streamed text is evaluated only when the expectation fails, which means there is an
    // alert and front() is valid.
    EXPECT_TRUE(interaction.alerts.empty()) << interaction.alerts.front();
    EXPECT_FALSE(QVDocument::isModalExportRunning()) << "the cancelled share ended its export";
    EXPECT_FALSE(share->isSelectedForSegment(0)) << "the button does not stay pressed";

    // Again, through the submenu: Image Sequence shows its own panel.
    popup = openShareMenu();
    ASSERT_NE(popup, nullptr);
    destinations = actionTitled(*popup, "Window Toolbar Share Destination Submenu");
    ASSERT_NE(destinations, nullptr);
    QAction* sequence = actionTitled(*destinations->menu(), "Window Toolbar Share Image Sequence");
    ASSERT_NE(sequence, nullptr);
    ASSERT_TRUE(sequence->isEnabled());
    // Triggering the action directly runs it without opening the submenu. Unlike a click, that
    // leaves the top menu up, so it is closed by hand.
    sequence->trigger();
    popup->close();
    settle();
    ASSERT_EQ(shownKinds.size(), 2u);
    EXPECT_EQ(shownKinds[1], QVSharePanelKind::imageSequence);
}

TEST_F(ToolbarShareWindowTest, TheShareItemsAreDisabledWithoutTheKitAndTheGroupNeedsOneSelectedElement)
{
    ASSERT_NE(scene, nullptr);
    QVSceneNode* element = nullptr;
    for (auto it = scene->begin(); it != scene->end() && !element; ++it)
        if (dynamic_cast<QVElement*>(*it))
            element = *it;
    ASSERT_NE(element, nullptr) << "the sample holds an element";
    // The last case differs from the first only in the kit and from the second only in the
    // selection. The first keeps the element selected, so a disabled Group item there is down to
    // the kit alone.
    struct Case {
        const char* what;
        bool kit;
        bool selected;
        bool movie, frame, group;
    } cases[] = {
        {"without the kit", false, true, false, false, false},
        {"with the kit, nothing selected", true, false, true, true, false},
        {"with the kit, one element selected", true, true, true, true, true},
    };
    for (const Case& c : cases) {
        // The kit and the selection are both set before the menu is opened, and the old selection
        // is cleared first so that nothing carries over from the previous case.
        QVShareManager::setEncodraKitLoadedOverride(c.kit);
        scene->clearSelection();
        if (c.selected)
            scene->selectObject(element, false, false);
        settle();
        QMenu* popup = openShareMenu();
        ASSERT_NE(popup, nullptr) << c.what;
        QAction* movie = actionTitled(*popup, "Window Toolbar Share Movie");
        QAction* frame = actionTitled(*popup, "Window Toolbar Share Frame");
        QAction* group = actionTitled(*popup, "Window Toolbar Share Group");
        ASSERT_TRUE(movie && frame && group) << c.what;
        EXPECT_EQ(movie->isEnabled(), c.movie) << c.what;
        EXPECT_EQ(frame->isEnabled(), c.frame) << c.what;
        EXPECT_EQ(group->isEnabled(), c.group) << c.what;
        if (!c.kit) {
            // The menu as it is shown, for a look.
            const std::filesystem::path out = std::filesystem::temp_directory_path() / "plexa-share-without-kit.png";
            EXPECT_TRUE(popup->grab().save(QString::fromStdString(out.string())));
        }
        // openShareMenu answers whichever QMenu is the active popup, so one left open could be
        // mistaken for the next case's menu.
        popup->close();
        settle();
    }
    // The override is set through a static call and would otherwise still hold after this test.
    QVShareManager::setEncodraKitLoadedOverride(std::nullopt);
    scene->clearSelection();
    // GoogleTest builds a new fixture for each test, so the list started empty and panels from the
    // other test cannot appear in it.
    EXPECT_TRUE(shownKinds.empty()) << "looking at the menu shares nothing";
}

} // namespace toolbarsharewindow_test
