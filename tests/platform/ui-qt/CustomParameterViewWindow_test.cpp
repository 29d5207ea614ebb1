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
#include <Talvex/UI/QVHistogramEditor.h>
#include <Talvex/UI/QVHistogramView.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVUIComponentRegistration.h>

#include <extenda/ADNAddonry.h>
#include <paneline/QVAnimStatusCell.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVUIComponents.h>
#include <paneline/YNAnimController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelHistogram.h>
#include <widgetry/WGScrollView.h>
#include <widgetry/WGPopUpButton.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>
#include <ui/Image.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>

namespace customparameterviewwindow_test {
namespace {

constexpr const char* kParameterFilterUUID = "3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10";
constexpr std::uint32_t kAmountID = 1;
constexpr std::uint32_t kCustomID = 10;
constexpr std::uint32_t kHistogramID = 16;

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


// The same filter in colour-correction mode: its heading in the filters tab
// carries the animation control of the whole filter at its right end, drawn
// as an outline while nothing is keyed and filled once the amount has a key
// (some of the filter's channels keyed: the mixed state).
TEST_F(CustomParameterViewWindowTest, AColourCorrectionFiltersHeadingShowsTheFiltersAnimationControl)
{
    filter->getParameterHandler().setColorCorrection(true);
    QVViewControllerGroup* pane = openFiltersTab();
    ASSERT_NE(pane, nullptr);
    // The heading: the row of the filter's root folder that heads it.
    std::function<QVLabeledParamController*(QVViewController&)> findHeading =
        [&](QVViewController& c) -> QVLabeledParamController* {
        if (auto* row = dynamic_cast<QVLabeledParamController*>(&c);
            row && row->headingLabel() && row->channel() == filter->getRootChannel())
            return row;
        for (const auto& child : c.controllers())
            if (QVLabeledParamController* found = findHeading(*child))
                return found;
        return nullptr;
    };
    QVLabeledParamController* heading = findHeading(*pane);
    ASSERT_NE(heading, nullptr) << "the filters tab has the filter's heading";
    ASSERT_TRUE(heading->hasAnimControlInBrickHeading());
    YNAnimController* anim = nullptr;
    for (const auto& child : heading->controllers())
        if (auto* found = dynamic_cast<YNAnimController*>(child.get()))
            anim = found;
    ASSERT_NE(anim, nullptr) << "the heading has its animation control";
    ASSERT_NE(anim->view(), nullptr);
    ASSERT_EQ(anim->view()->window(), window.get());
    ASSERT_FALSE(anim->view()->isHiddenOrHasHiddenAncestor());
    const ui::Rect row = heading->view()->convertRectToWindow(heading->view()->bounds());
    const ui::Rect control = anim->view()->convertRectToWindow(anim->view()->bounds());
    EXPECT_EQ(control.width(), YNAnimController::defaultWidth());
    EXPECT_NEAR(control.maxX(), row.maxX(), 0.5) << "at the heading's right end";
    EXPECT_GE(control.minY(), row.minY());
    EXPECT_LE(control.maxY(), row.maxY());
    ASSERT_LE(control.maxX(), windowSize.width) << "inside the window";
    ASSERT_NE(heading->headingLabel()->view(), nullptr);
    EXPECT_LE(heading->headingLabel()->view()->convertRectToWindow(heading->headingLabel()->view()->bounds()).maxX(),
              control.minX() + 0.5)
        << "the heading's title stops short of it";

    ui::Image picture = grab();
    const double scale = picture.pixelWidth() / windowSize.width;
    shot(picture, "colour-correction-heading.png");
    const ui::Point middle{anim->view()->bounds().width() / 2, anim->view()->bounds().height() / 2};
    const std::uint32_t before = colourAt(picture, *anim->view(), middle, scale);
    ASSERT_NE(anim->cell(), nullptr);
    EXPECT_EQ(anim->cell()->animState(), 0) << "nothing keyed";

    // A key on the amount: the control, refreshed with its heading, shows
    // that some of the filter's channels are keyed and fills its mark.
    auto* amountChannel = dynamic_cast<QVChannel*>(filter->getParameterHandler().channelWithID(kAmountID));
    ASSERT_NE(amountChannel, nullptr);
    amountChannel->addKeypointAt(kCMTimeZero);
    heading->update();
    anim->view()->setNeedsDisplay();
    EXPECT_EQ(anim->cell()->animState(), 3) << "one channel of the folder keyed";
    picture = grab();
    shot(picture, "colour-correction-heading-keyed.png");
    const std::uint32_t after = colourAt(picture, *anim->view(), middle, scale);
    EXPECT_NE(before, after) << std::hex << before << " " << after;

    // A click on the heading's title leaves the control where it is.
    const ui::View& title = *heading->headingLabel()->view();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                      at(title, ui::Point{title.bounds().width() / 2, title.bounds().height() / 2}));
    settle();
    EXPECT_EQ(anim->view()->convertRectToWindow(anim->view()->bounds()), control);
}

// The plug-in's histogram parameter in the same filters tab: the row shows
// the histogram of the still under the filter, drawn as dark bars on the
// light background inside its frame, and choosing "Red" from the row's
// pop-up with QTest counts one sample per pixel where RGB counted three.
TEST_F(CustomParameterViewWindowTest, TheHistogramRowShowsTheStillsLevelsAndItsPopUpChoosesTheChannel)
{
    auto* histogram = dynamic_cast<QVChannelHistogram*>(filter->getParameterHandler().channelWithID(kHistogramID));
    ASSERT_NE(histogram, nullptr) << "the plug-in declared its histogram";
    histogram->channel(0, QVChannelHistogram::kBlackIn).setValue(kCMTimeZero, 0.5);
    QVViewControllerGroup* pane = openFiltersTab();
    ASSERT_NE(pane, nullptr);
    auto* row = dynamic_cast<QVChanHistogramController*>(pane->getControllerForChan(histogram));
    ASSERT_NE(row, nullptr) << "the filters tab has the histogram's row";
    QVHistogramEditor* editor = row->editor();
    ASSERT_NE(editor, nullptr);
    QVHistogramView* view = editor->histogramView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->window(), window.get()) << "the histogram is in the project window";
    ASSERT_FALSE(view->isHiddenOrHasHiddenAncestor());

    // Scroll the tab until the histogram is in view.
    WGClipView* clip = nullptr;
    for (ui::View* v = view->superview(); v && !clip; v = v->superview())
        clip = dynamic_cast<WGClipView*>(v);
    ASSERT_NE(clip, nullptr) << "the tab scrolls";
    ASSERT_NE(clip->documentView(), nullptr);
    const ui::Point inDocument = editor->convertTo(ui::Point{0, 0}, clip->documentView());
    clip->scrollPoint(clip->constrainScrollPoint(ui::Point{0, inDocument.y - 40}));
    // Drawing asks for the render; its answer is counted on the main loop,
    // and the view draws the bars at the next pass.
    grab();
    settle();
    ui::Image picture = grab();
    shot(picture, "histogram-row-rgb.png");
    const ui::Rect clipRect = clip->convertRectToWindow(clip->bounds());
    const ui::Rect shown = view->convertRectToWindow(view->bounds());
    ASSERT_TRUE(clipRect.contains(ui::Point{shown.minX() + 4, shown.minY() + 4}) &&
                clipRect.contains(ui::Point{shown.maxX() - 4, shown.maxY() - 4}))
        << "the histogram is in view";

    EXPECT_FALSE(view->isHistogramOutOfDate()) << "the still's render was counted";
    const QVHistogramView::Bins rgb = view->lastBins();
    const std::uint64_t rgbSamples = std::accumulate(rgb.begin(), rgb.end(), std::uint64_t{0});
    ASSERT_GT(rgbSamples, 0u);
    EXPECT_EQ(rgbSamples % 3, 0u) << "RGB counts three samples a pixel";
    // The bars in the window, the histogram area being the view inset by 2
    // with the 256 columns stretched over it: the bin with the largest count
    // fills its column but the top row; a column of an empty bin shows the
    // background down to the bottom; the black-in line (set to 0.5) stands
    // at x = 0.5 w + 2.5.
    const int rows = view->histogramImage().pixelHeight();
    ASSERT_GT(rows, 10);
    const int top = static_cast<int>(std::max_element(rgb.begin(), rgb.end()) - rgb.begin());
    const auto near = [](std::uint32_t c, int r0, int g0, int b0) {
        const int r = int(c >> 24), g = int((c >> 16) & 0xFF), b = int((c >> 8) & 0xFF);
        return std::abs(r - r0) <= 6 && std::abs(g - g0) <= 6 && std::abs(b - b0) <= 6;
    };
    const double scale = picture.pixelWidth() / windowSize.width;
    const ui::Rect area(shown.minX() + 2, shown.minY() + 2, shown.width() - 4, shown.height() - 4);
    const auto windowPixel = [&](double x, double fromBottom) {
        return picture.pixel(static_cast<int>(x * scale), static_cast<int>((area.maxY() - fromBottom) * scale));
    };
    const auto columnX = [&](int j) { return area.minX() + (j + 0.5) * area.width() / 256; };
    EXPECT_TRUE(near(windowPixel(columnX(top), 0.5), 25, 29, 38)) << "the largest bin's bar at the bottom";
    EXPECT_TRUE(near(windowPixel(columnX(top), rows / 2.0), 25, 29, 38)) << "and halfway up";
    EXPECT_TRUE(near(windowPixel(columnX(top), rows - 0.5), 181, 187, 200)) << "but not in the top row";
    const double w = shown.width() - 4;
    int empty = 0;
    for (int j = 2; j < 254; ++j) {
        const double x = columnX(j);
        if (rgb[j] != 0 || std::fabs(x - (shown.minX() + 0.5 * w + 2.5)) < 3)
            continue;
        ++empty;
        const std::uint32_t c = windowPixel(x, 0.5);
        EXPECT_TRUE(near(c, 181, 187, 200)) << "column " << j << std::hex << " colour " << c;
    }
    EXPECT_GT(empty, 100);
    const std::uint32_t line = windowPixel(shown.minX() + 0.5 * w + 2.5, rows / 2.0);
    EXPECT_LT(int((line >> 8) & 0xFF) + 40, int(line >> 24)) << "the yellow black-in line" << std::hex << " " << line;

    // The pop-up lists the colour channels; "Red" counts the red samples.
    WGPopUpButton* popUp = editor->popUp();
    ASSERT_NE(popUp, nullptr);
    ASSERT_FALSE(popUp->isHiddenOrHasHiddenAncestor());
    const ui::Rect p = popUp->convertRectToWindow(popUp->bounds());
    ASSERT_TRUE(clipRect.contains(ui::Point{p.minX() + p.width() / 2, p.minY() + p.height() / 2}))
        << "the pop-up is in view";
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                      at(*popUp, ui::Point{popUp->bounds().width() / 2, popUp->bounds().height() / 2}));
    QMenu* menu = nullptr;
    for (int i = 0; i < 200 && !menu; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr) << "the colour channels pop up";
    std::vector<std::string> titles;
    QAction* red = nullptr;
    for (QAction* a : menu->actions()) {
        titles.push_back(a->text().toStdString());
        if (a->text() == "Red")
            red = a;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"RGB", "Red", "Green", "Blue", "Alpha"}));
    ASSERT_NE(red, nullptr);
    red->trigger();
    menu->hide();
    settle();
    EXPECT_EQ(histogram->colorChannel().getValueAsInt(kCMTimeZero), 1) << "the red samples are chosen";
    EXPECT_EQ(editor->histogramColorChannel(), 1);
    grab();
    settle();
    picture = grab();
    shot(picture, "histogram-row-red.png");
    EXPECT_FALSE(view->isHistogramOutOfDate());
    const QVHistogramView::Bins reds = view->lastBins();
    const std::uint64_t redSamples = std::accumulate(reds.begin(), reds.end(), std::uint64_t{0});
    EXPECT_EQ(redSamples * 3, rgbSamples) << "one sample a pixel";
}

} // namespace
} // namespace customparameterviewwindow_test
