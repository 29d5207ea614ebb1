// A plug-in filter on samples/hello's still whose custom parameter draws its
// own interface, in the inspector's filters tab of the real Qt window under
// an X server of the test's own: the plug-in's view shows in its row (a dark
// box with an orange bar as wide as the filter's "Amount" is of the box), a
// click in it and a drag across it, made with QTest, set the amount through
// the host's APIs as one action each, and the row draws the new amount.

#include "HelloWindowFixture.h"

#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/FxFilter/ui/QVExtendaCustomParameterController.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <extenda/ADNAddonry.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewControllerGroup.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>
#include <ui/Image.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QMenuBar>

#include <cmath>
#include <cstdlib>
#include <string>

namespace customparameterviewwindow_test {
namespace {

constexpr const char* kParameterFilterUUID = "3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10";
constexpr std::uint32_t kAmountID = 1;
constexpr std::uint32_t kCustomID = 10;

class CustomParameterViewWindowTest : public uitest::HelloWindowFixture {
protected:
    CustomParameterViewWindowTest() { windowSize = ui::Size{1280, 960}; }
    static void SetUpTestSuite() { startXvfb("1280x1100"); }

    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    }
    void afterShown() override
    {
        ADNAddonry::sharedAddonry().reset();
        ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
        app.setCurrentDoc(document->getDocument());
        still = dynamic_cast<QVElement*>(scene->getNode(10009));
        ASSERT_NE(still, nullptr);
        filter = dynamic_cast<QVFxFilter*>(
            QVFxFilter_Factory::_instance->createEffect(KWString(kParameterFilterUUID), 0, 0, false));
        ASSERT_NE(filter, nullptr);
        ASSERT_NE(filter->getPlugInObject(), nullptr) << "the test plug-in is found";
        ASSERT_TRUE(still->addEffect(filter, nullptr));
        filter->getRootChannel()->setTimeExtent(scene->getTimeRange(), true);
    }
    void beforeClosing() override { ADNAddonry::sharedAddonry().reset(); }

    /// The still's filters tab in the window's inspector.
    QVViewControllerGroup* openFiltersTab()
    {
        QVInspectorModule* inspector = controller->mainInspectorModule();
        if (!inspector)
            return nullptr;
        scene->selectObject(still, false, false);
        controller->showLibraryInspector();
        controller->mainLibraryInspectorContainerModule()->showInspectorModule();
        inspector->notify(0x20, true);
        inspector->showTab(QVInspectorModule::kEffectsTab, false, false);
        settle();
        return inspector->currentTabController();
    }
    /// A point of a view in the top-level widget's coordinates (under the
    /// menu bar).
    QPoint at(const ui::View& view, ui::Point p) const
    {
        const ui::Point w = view.convertToWindow(p);
        QMenuBar* bar = ui::qt::menuBarOf(*window);
        const int below = bar && bar->isVisible() ? bar->height() : 0;
        return QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + below);
    }
    void moveTo(QPoint p)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    ui::Image grab()
    {
        ui::qt::waitUntilDrawn(*window);
        settle();
        return ui::qt::grabWindow(*window);
    }
    /// The colour at a point of the holder's own coordinates (y down from its
    /// top) in the window's picture.
    static std::uint32_t colourAt(const ui::Image& picture, const ui::View& holder, ui::Point p, double scale)
    {
        const ui::Point w = holder.convertToWindow(p);
        return picture.pixel(static_cast<int>(w.x * scale), static_cast<int>(w.y * scale));
    }
    static bool isOrange(std::uint32_t rgba)
    {
        const int r = int(rgba >> 24), g = int((rgba >> 16) & 0xFF), b = int((rgba >> 8) & 0xFF);
        return r > 230 && g > 110 && g < 150 && b < 30;
    }
    static bool isDark(std::uint32_t rgba)
    {
        const int r = int(rgba >> 24), g = int((rgba >> 16) & 0xFF), b = int((rgba >> 8) & 0xFF);
        return r < 60 && g < 60 && b < 60 && std::abs(r - b) < 8;
    }
    double amount() const
    {
        double value = -1;
        filter->getParameterHandler().getFloatValue(&value, kAmountID, FxTime{0.0});
        return value;
    }
    void shot(const ui::Image& picture, const char* name)
    {
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(picture, std::string(dir) + "/" + name);
    }

    QVElement* still = nullptr;
    QVFxFilter* filter = nullptr;
};

TEST_F(CustomParameterViewWindowTest, ThePlugInsViewShowsTheAmountAndAClickOrADragSetsIt)
{
    QVViewControllerGroup* pane = openFiltersTab();
    ASSERT_NE(pane, nullptr);
    QVChannelBase* custom = filter->getParameterHandler().channelWithID(kCustomID);
    ASSERT_NE(custom, nullptr);
    auto* row = dynamic_cast<QVExtendaCustomParameterController*>(pane->getControllerForChan(custom));
    ASSERT_NE(row, nullptr) << "the filters tab has the custom parameter's row";
    ui::View* holder = row->customViewHolder();
    ASSERT_NE(holder, nullptr) << "the row holds the plug-in's view";
    ASSERT_EQ(holder->window(), window.get()) << "the view is in the project window";
    ASSERT_FALSE(holder->isHiddenOrHasHiddenAncestor());
    EXPECT_EQ(holder->bounds().width(), 200);
    EXPECT_EQ(holder->bounds().height(), 50);
    const ui::Rect shown = holder->convertRectToWindow(holder->bounds());
    ASSERT_GE(shown.minY(), 0);
    ASSERT_LE(shown.maxY(), windowSize.height) << "the row is inside the window";
    ASSERT_LE(shown.maxX(), windowSize.width);

    // Drawn with the amount's default, 0.5: orange up to x = 100, dark after.
    ui::Image picture = grab();
    const double scale = picture.pixelWidth() / windowSize.width;
    shot(picture, "custom-parameter-view-first.png");
    EXPECT_NEAR(amount(), 0.5, 1e-6);
    struct Probe {
        double x;
        bool orange;
    };
    auto expectBar = [&](const ui::Image& p, std::initializer_list<Probe> probes, int line) {
        SCOPED_TRACE(line);
        for (const Probe& probe : probes) {
            const std::uint32_t c = colourAt(p, *holder, ui::Point{probe.x, 25}, scale);
            if (probe.orange) {
                EXPECT_TRUE(isOrange(c)) << "x " << probe.x << std::hex << " colour " << c;
            } else {
                EXPECT_TRUE(isDark(c)) << "x " << probe.x << std::hex << " colour " << c;
            }
        }
    };
    expectBar(picture, {{10, true}, {90, true}, {110, false}, {190, false}}, __LINE__);

    // A click at x = 150 sets the amount to 0.75 as one action, and the row
    // draws the longer bar.
    const int before = filter->getParameterHandler().numWriteActions();
    EXPECT_EQ(before, 0);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at(*holder, ui::Point{150, 25}));
    settle();
    EXPECT_NEAR(amount(), 0.75, 1e-6);
    EXPECT_EQ(filter->getParameterHandler().numWriteActions(), 0) << "the action ended with the release";
    picture = grab();
    shot(picture, "custom-parameter-view-clicked.png");
    expectBar(picture, {{10, true}, {140, true}, {160, false}, {190, false}}, __LINE__);

    // A press at x = 180 dragged to x = 40: the amount follows the drag and
    // ends at 0.2.
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at(*holder, ui::Point{180, 25}));
    EXPECT_NEAR(amount(), 0.9, 1e-6);
    EXPECT_EQ(filter->getParameterHandler().numWriteActions(), 1) << "inside the action";
    moveTo(at(*holder, ui::Point{100, 30}));
    EXPECT_NEAR(amount(), 0.5, 1e-6);
    moveTo(at(*holder, ui::Point{40, 30}));
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at(*holder, ui::Point{40, 30}));
    settle();
    EXPECT_NEAR(amount(), 0.2, 1e-6);
    EXPECT_EQ(filter->getParameterHandler().numWriteActions(), 0);
    picture = grab();
    shot(picture, "custom-parameter-view-dragged.png");
    expectBar(picture, {{10, true}, {30, true}, {50, false}, {150, false}}, __LINE__);
}

} // namespace
} // namespace customparameterviewwindow_test
