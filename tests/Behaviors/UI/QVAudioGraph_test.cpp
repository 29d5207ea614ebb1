// The Audio behaviour's graph views, its graph row and its inspector page and
// HUD, on an Audio behaviour driving position X of a layer in a 30 fps
// document with notifications. The frequency axis is set to ten octaves
// (16 Hz to 16,384 Hz) so that every position is worked out by hand: a view
// 100 points wide has 10 points per octave. Band levels come from a fake
// band source that records what it is asked.

#include "ChooserRowFrames.h"
#include "../Parameter/ParameterTestKit.h"

#include <Behaviors/UI/QVAudioBHGraphController.h>
#include <Behaviors/UI/QVAudioBHGraphGutterH.h>
#include <Behaviors/UI/QVAudioBHGraphGutterV.h>
#include <Behaviors/UI/QVAudioBHGraphValueBar.h>
#include <Behaviors/UI/QVAudioBHGraphView.h>
#include <Behaviors/UI/QVAudioBehaviorController.h>
#include <Behaviors/UI/QVAudioBehaviorHUDController.h>

#include <Talvex/Application/Factories/QVAudioBehavior_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVUIComponentFamilies.h>

#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurve.h>

#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>

#include "support/GoldenImage.h"
#include "support/RecordingPainter.h"

#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>
#include <ui-offscreen/Offscreen.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace bhaudiographtest {
namespace {

using bhparamtest::frame;

const KWUUID kAudioPageID{0xD2DBEA70u, 0xFB924FB5u, 0x98A2155Eu, 0x94F0D781u};
const KWUUID kAudioHUDID{0x30D0DF89u, 0x8E45428Eu, 0xA93AAD9Bu, 0x8955728Au};

/// Band levels on demand: processGraphBand answers the band index + 1 (so a
/// value names its row) and records the centre, quality and time it was
/// given; stored energies answer band ÷ 10.
struct FakeBands : QVAudioBHGraphBandSource {
    bool audio = true;
    bool store = false;
    bool running = false;
    bool playing = false;
    double maximum = 0;
    std::vector<double> centres, qualities;
    std::vector<double> frames;
    int energyReads = 0;

    bool hasSourceAudio(QVAudioBehavior&) override { return true; }
    bool hasEnergyStore(QVAudioBehavior&) override { return store; }
    double getEnergyValue(QVAudioBehavior&, int band, bool, const CMTime&) override
    {
        ++energyReads;
        return band / 10.0;
    }
    std::shared_ptr<KWAudioBuffer> getAudioRef(QVAudioBehavior&, double frame) override
    {
        frames.push_back(frame);
        return audio ? std::make_shared<KWAudioBuffer>() : nullptr;
    }
    double getMaxFrequency(QVAudioBehavior&) override { return maximum; }
    double processGraphBand(QVAudioBehavior&, int band, const CMTime&, const KWAudioBuffer&, double centre,
                            double quality, double) override
    {
        centres.push_back(centre);
        qualities.push_back(quality);
        return band + 1.0;
    }
    bool isAnalysisRunning(QVAudioBehavior&) override { return running; }
    bool isProjectPlaying() override { return playing; }
};

class AudioGraphTest : public bhparamtest::ParameterFixture {
protected:
    AudioGraphTest()
    {
        rt::MainLoop::install(&_loop);
        _objc = std::make_unique<QVObjCDocument>(std::make_unique<QVDocument>(true));
        _noted = _objc->getDocument();
        _noted->getScene()->getSettings().setFrameRate(30, false);
        _app.setCurrentDoc(_noted);
        _layer = makeLayer("Target");
        _noted->getScene()->addRootNode(_layer);
        _b = addAudio();
    }
    ~AudioGraphTest() override
    {
        _loop.runUntilIdle();
        _app.setCurrentDoc(nullptr);
        _objc.reset();
        rt::MainLoop::install(nullptr);
    }
    QVAudioBehavior* addAudio()
    {
        EXPECT_NE(QVAudioBehavior_Factory::_instance, nullptr);
        auto* b = dynamic_cast<QVAudioBehavior*>(
            QVAudioBehavior_Factory::_instance->createBehavior(KWString("Audio"), 0));
        EXPECT_NE(b, nullptr);
        b->addToChannel(positionX(_layer));
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(100)), true);
        // Ten octaves: 16 Hz (2^4) to 16,384 Hz (2^14).
        b->getLowFrequencyChannel().setSliderMin(16);
        b->getLowFrequencyChannel().setSliderMax(2000);
        b->getHighFrequencyChannel().setSliderMin(20);
        b->getHighFrequencyChannel().setSliderMax(16384);
        b->getLowFrequencyChannel().setValue(kCMTimeZero, 64);
        b->getHighFrequencyChannel().setValue(kCMTimeZero, 1024);
        b->getFloorChannel().setValue(kCMTimeZero, 0.25);
        b->getCeilingChannel().setValue(kCMTimeZero, 0.75);
        return b;
    }
    template <class View>
    std::shared_ptr<View> accessory(double width, double height)
    {
        auto view = std::make_shared<View>(ui::Rect(0, 0, width, height));
        view->setBehaviorID(_b->getObjectID());
        view->setDocument(_noted);
        return view;
    }
    /// A mouse event at a point of the view's own (y up) coordinates.
    static ui::Event at(const ui::View& view, double x, double y)
    {
        ui::Event e;
        e.locationInWindow = view.convertToWindow(ui::Point{x, y});
        return e;
    }
    /// Pending notification passes delivered, then a fresh one opened with
    /// `channel` marked modified.
    void modified(QVChannelBase* channel)
    {
        QVNotificationManager* manager = _noted->getNotificationManager();
        // A pass delivered forgets the channels the last one modified.
        _noted->postNotification(0x8);
        for (int i = 0; i < 4 && _noted->isNotificationPending(0xFFFFFFFFu); ++i)
            manager->processNotifications();
        manager->clearLastModifiedChannels();
        if (channel)
            manager->willModifyChannel(channel, 1);
    }
    /// Whether a controller above `row` stands for `channel`.
    static bool inside(QVViewController* row, const QVChannelBase* channel)
    {
        for (QVViewController* up = row ? row->parentController() : nullptr; up; up = up->parentController())
            if (up->channel() == channel)
                return true;
        return false;
    }
    void setTime(double f) { _noted->getScene()->setCurrentTime(frame(f)); }
    static std::shared_ptr<KWBitmap> bitmapOf(const ui::Image& shown)
    {
        auto bitmap = std::make_shared<KWBitmap>(shown.pixelWidth(), shown.pixelHeight(), KWPixelFormat::kRGBA8,
                                                 KWColorSpaceCache::sRGB());
        for (int y = 0; y < shown.pixelHeight(); ++y)
            std::copy_n(shown.row(y), 4 * shown.pixelWidth(), bitmap->getRowAddress(y));
        return bitmap;
    }

    rt::ManualLoop _loop;
    std::unique_ptr<QVObjCDocument> _objc;
    QVDocument* _noted = nullptr;
    QVLayer* _layer = nullptr;
    QVAudioBehavior* _b = nullptr;
};

// The horizontal gutter, 100 points wide (10 per octave): the hit boxes at
// x(64) = 20 and x(1024) − 8 = 52; drags from the low handle pressed at 22
// (offset 20) give 2^(4 + (x − 22 + 20) ÷ 10), held to Low's slider range
// 16–2000; the whole drag is one undo step "Audio Graph Move".
TEST_F(AudioGraphTest, TheFrequencyGutterDragsAlongTheLogAxisWithinTheSlider)
{
    auto gutter = accessory<QVAudioBHGraphGutterH>(100, 8);
    const ui::Rect low = gutter->lowHandleBox();
    const ui::Rect high = gutter->highHandleBox();
    EXPECT_DOUBLE_EQ(low.minX(), 20);
    EXPECT_DOUBLE_EQ(high.minX(), 52);
    EXPECT_DOUBLE_EQ(low.width(), 8);
    EXPECT_DOUBLE_EQ(low.height(), 8);

    rt::UndoManager* undo = _noted->getUndoManager();
    undo->closeEventGroup();
    const std::size_t before = undo->undoCount();
    gutter->mouseDown(at(*gutter, 22, 4));
    ASSERT_EQ(gutter->selectedChannel(), &_b->getLowFrequencyChannel());
    struct Case {
        double x, want;
    };
    for (const Case& c : {Case{42, 256}, Case{-100, 16}, Case{32, 128}, Case{2000, 2000}, Case{52, 512}}) {
        gutter->mouseDragged(at(*gutter, c.x, 4));
        EXPECT_DOUBLE_EQ(_b->getLowFrequencyChannel().getValueAsDouble(kCMTimeZero), c.want) << "x " << c.x;
    }
    EXPECT_TRUE(_noted->isNotificationPending(4));
    gutter->mouseUp(at(*gutter, 52, 4));
    EXPECT_EQ(gutter->selectedChannel(), nullptr);
    undo->closeEventGroup();
    ASSERT_EQ(undo->undoCount(), before + 1) << "one undo step";
    EXPECT_EQ(undo->undoActionName(), "Audio Graph Move");
    undo->undo();
    EXPECT_DOUBLE_EQ(_b->getLowFrequencyChannel().getValueAsDouble(kCMTimeZero), 64) << "one step undoes the drag";

    // Low 512 (x 50) and High 1024 (x 60): the boxes [50, 58) and [52, 60)
    // share x 55, where the high handle wins.
    _b->getLowFrequencyChannel().setValue(kCMTimeZero, 512);
    gutter->mouseDown(at(*gutter, 55, 4));
    EXPECT_EQ(gutter->selectedChannel(), &_b->getHighFrequencyChannel());
    gutter->mouseDragged(at(*gutter, 5000, 4));
    EXPECT_DOUBLE_EQ(_b->getHighFrequencyChannel().getValueAsDouble(kCMTimeZero), 16384) << "High's slider maximum";
    gutter->mouseUp(at(*gutter, 5000, 4));
    gutter->mouseDown(at(*gutter, 90, 4));
    EXPECT_EQ(gutter->selectedChannel(), nullptr) << "outside both boxes";
}

// The vertical gutter, 80 points high: Floor 0.25 and Ceiling 0.75 put the
// boxes at y 20 and 60 − 8 = 52; a ceiling drag adds (y − 55) ÷ 80 to 0.75,
// held to 0–1; where both boxes hold the point the ceiling wins.
TEST_F(AudioGraphTest, TheValueGutterDragsFloorAndCeilingWithinZeroAndOne)
{
    auto gutter = accessory<QVAudioBHGraphGutterV>(8, 80);
    EXPECT_DOUBLE_EQ(gutter->floorHandleBox().minY(), 20);
    EXPECT_DOUBLE_EQ(gutter->ceilingHandleBox().minY(), 52);
    gutter->mouseDown(at(*gutter, 4, 55));
    ASSERT_EQ(gutter->selectedChannel(), &_b->getCeilingChannel());
    struct Case {
        double y, want;
    };
    for (const Case& c : {Case{47, 0.65}, Case{155, 1.0}, Case{-500, 0.0}, Case{63, 0.85}}) {
        gutter->mouseDragged(at(*gutter, 4, c.y));
        EXPECT_NEAR(_b->getCeilingChannel().getValueAsDouble(kCMTimeZero), c.want, 1e-12) << "y " << c.y;
    }
    gutter->mouseUp(at(*gutter, 4, 63));
    _b->getCeilingChannel().setValue(kCMTimeZero, 0.4); // boxes [20, 28) and [24, 32)
    gutter->mouseDown(at(*gutter, 4, 26));
    EXPECT_EQ(gutter->selectedChannel(), &_b->getCeilingChannel());
    gutter->mouseUp(at(*gutter, 4, 26));
    gutter->mouseDown(at(*gutter, 4, 21));
    EXPECT_EQ(gutter->selectedChannel(), &_b->getFloorChannel());
    gutter->mouseUp(at(*gutter, 4, 21));
}

// A press on a handle of an animated channel keys it only where a key is
// already at the current time; elsewhere the keys stay as they were.
TEST_F(AudioGraphTest, APressKeysTheHandleOnlyWhereAKeyIsAtTheCurrentTime)
{
    QVChannelDouble& floor = _b->getFloorChannel();
    floor.getCurve()->setKeyframe(frame(0), 0.25);
    floor.getCurve()->setKeyframe(frame(20), 0.25);
    auto gutter = accessory<QVAudioBHGraphGutterV>(8, 80);
    for (double f : {10.0, 20.0}) {
        setTime(f);
        gutter->mouseDown(at(*gutter, 4, 21));
        ASSERT_EQ(gutter->selectedChannel(), &floor) << "frame " << f;
        gutter->mouseUp(at(*gutter, 4, 21));
        EXPECT_EQ(floor.getCurve()->getKeyframes().size(), 2u) << "frame " << f;
        EXPECT_TRUE(floor.hasKeypointAt(frame(20)));
        EXPECT_FALSE(floor.hasKeypointAt(frame(10)));
    }
}

// A gutter collapsed to no width or height starts no drag, so no value
// worked out from a zero size reaches the channels.
TEST_F(AudioGraphTest, ACollapsedGutterStartsNoDrag)
{
    auto across = accessory<QVAudioBHGraphGutterH>(0, 8);
    across->mouseDown(at(*across, 0, 4));
    EXPECT_EQ(across->selectedChannel(), nullptr);
    across->mouseDragged(at(*across, 40, 4));
    auto up = accessory<QVAudioBHGraphGutterV>(8, 0);
    up->mouseDown(at(*up, 4, 0));
    EXPECT_EQ(up->selectedChannel(), nullptr);
    up->mouseDragged(at(*up, 4, 40));
    EXPECT_DOUBLE_EQ(_b->getLowFrequencyChannel().getValueAsDouble(kCMTimeZero), 64);
    EXPECT_DOUBLE_EQ(_b->getFloorChannel().getValueAsDouble(kCMTimeZero), 0.25);
    EXPECT_DOUBLE_EQ(_b->getCeilingChannel().getValueAsDouble(kCMTimeZero), 0.75);
}

// The lens of a 200 × 100 graph (20 points per octave) from the values at
// time zero: x(64) = 40 to x(1024) = 120, Floor 0.25 to Ceiling 0.75, also
// when Floor is animated and the current time elsewhere; an empty axis gives
// a lens of no width. The bars: w = (198 − 18) ÷ 11, x = 1 + i·w + (i + 1)·1.5
// + 0.5; a value of 0 draws none and the others keep their places.
TEST_F(AudioGraphTest, TheLensAndBarsHaveTheirGeometry)
{
    auto graph = std::make_shared<QVAudioBHGraphView>(ui::Rect(0, 0, 200, 100));
    graph->setBehaviorID(_b->getObjectID());
    graph->setDocument(_noted);
    _b->getFloorChannel().getCurve()->setKeyframe(frame(0), 0.25);
    _b->getFloorChannel().getCurve()->setKeyframe(frame(30), 0.5);
    setTime(30);
    const ui::Rect lens = graph->rectForLens(graph->bounds());
    EXPECT_DOUBLE_EQ(lens.minX(), 40);
    EXPECT_DOUBLE_EQ(lens.width(), 80);
    EXPECT_DOUBLE_EQ(lens.minY(), 25);
    EXPECT_DOUBLE_EQ(lens.height(), 50);

    const ui::Rect bar(1, 0, 198, 100);
    const double w = 180.0 / 11;
    EXPECT_DOUBLE_EQ(QVAudioBHGraphView::barRect(bar, 0, 0.5).minX(), 3);
    EXPECT_DOUBLE_EQ(QVAudioBHGraphView::barRect(bar, 10, 0.5).minX(), 1 + 10 * w + 16.5 + 0.5);
    EXPECT_DOUBLE_EQ(QVAudioBHGraphView::barRect(bar, 3, 0.5).width(), w);
    EXPECT_DOUBLE_EQ(QVAudioBHGraphView::barRect(bar, 3, 0.5).height(), 50);
    EXPECT_TRUE(QVAudioBHGraphView::barRect(bar, 3, 0).isEmpty());

    // Drawn: the values 0.0, 0.1, ..., 1.0 from the store give ten bars in
    // the bar colour (band 0 reads 0), then the fade over the whole view.
    auto bands = std::make_shared<FakeBands>();
    bands->store = true;
    graph->setBandSource(bands);
    plexa::test::RecordingPainter painter;
    graph->draw(painter, graph->bounds());
    const ui::Color barColor = ContextSpecificAdditions::qvAudioBHGraphViewBarInspectorColor();
    std::vector<ui::Rect> bars;
    for (const auto& mark : painter.marks)
        if (mark.kind == plexa::test::RecordingPainter::Mark::fill && mark.color == barColor)
            bars.push_back(mark.bounds);
    ASSERT_EQ(bars.size(), 10u);
    EXPECT_NEAR(bars[0].minX(), 1 + w + 3 + 0.5, 1e-9) << "band 1 keeps its place";
    EXPECT_NEAR(bars[9].height(), 100, 1e-9);
    ASSERT_FALSE(painter.marks.empty());
    EXPECT_EQ(painter.marks.back().color, ContextSpecificAdditions::qvAudioBHGraphViewFadeInspectorColor());

    _b->getHighFrequencyChannel().setSliderMax(16);
    EXPECT_DOUBLE_EQ(graph->rectForLens(graph->bounds()).width(), 0) << "an empty axis: no lens width";
}

// The bands by Graph Range: 1–3 take their group of third-octave rows (2:
// centres 160 Hz to 1.6 kHz, band indices 11–21), any other value the octave
// rows 16 Hz to 16 kHz; values are divided by the largest band energy only
// when it is above 0. Range 0 with stored energies reads the store instead.
// Without audio the graph stays empty; at 1 s the audio is asked for frame 30.
TEST_F(AudioGraphTest, TheBandsFollowGraphRangeAndTheLargestEnergy)
{
    struct Case {
        int range;
        double maximum;
        bool store;
        double firstCentre, lastCentre, firstValue, lastValue, firstQuality;
    };
    const Case cases[] = {
        {2, 0, false, 160, 1600, 12, 22, 160.0 / 37},
        {2, 4, false, 160, 1600, 3, 5.5, 160.0 / 37},
        {1, 0, false, 12.5, 125, 1, 11, 12.5 / 2.9},
        {3, 0, false, 2000, 20000, 23, 33, 2000.0 / 461},
        {0, 0, false, 16, 16000, 1, 11, 16.0 / 11},
        {0, 2, false, 16, 16000, 0.5, 5.5, 16.0 / 11},
        {5, 0, false, 16, 16000, 1, 11, 16.0 / 11},
        {0, 0, true, 0, 0, 0, 1.0, 0},
    };
    for (const Case& c : cases) {
        _b->getGraphRangeChannel().setValue(kCMTimeZero, c.range);
        auto graph = std::make_shared<QVAudioBHGraphView>(ui::Rect(0, 0, 200, 100));
        graph->setBehaviorID(_b->getObjectID());
        graph->setDocument(_noted);
        auto bands = std::make_shared<FakeBands>();
        bands->maximum = c.maximum;
        bands->store = c.store;
        graph->setBandSource(bands);
        graph->setCurrTime(CMTimeMake(1, 1));
        graph->updateGraph(ui::Size{});
        const std::vector<double>& v = graph->graphValues();
        ASSERT_EQ(v.size(), 11u) << "range " << c.range;
        EXPECT_NEAR(v.front(), c.firstValue, 1e-12) << "range " << c.range;
        EXPECT_NEAR(v.back(), c.lastValue, 1e-12) << "range " << c.range;
        EXPECT_FALSE(graph->isOutOfDate());
        if (c.store) {
            EXPECT_EQ(bands->energyReads, 11);
            EXPECT_TRUE(bands->centres.empty()) << "the store is read, no band measured";
            continue;
        }
        ASSERT_EQ(bands->centres.size(), 11u);
        EXPECT_DOUBLE_EQ(bands->centres.front(), c.firstCentre) << "range " << c.range;
        EXPECT_DOUBLE_EQ(bands->centres.back(), c.lastCentre) << "range " << c.range;
        EXPECT_NEAR(bands->qualities.front(), c.firstQuality, 1e-12) << "range " << c.range;
        ASSERT_EQ(bands->frames.size(), 1u);
        EXPECT_DOUBLE_EQ(bands->frames.front(), 30);
        // Up to date: a second update asks nothing.
        graph->updateGraph(ui::Size{});
        EXPECT_EQ(bands->centres.size(), 11u);
    }

    auto graph = std::make_shared<QVAudioBHGraphView>(ui::Rect(0, 0, 200, 100));
    graph->setBehaviorID(_b->getObjectID());
    graph->setDocument(_noted);
    auto bands = std::make_shared<FakeBands>();
    bands->audio = false;
    graph->setBandSource(bands);
    graph->updateGraph(ui::Size{});
    EXPECT_TRUE(graph->graphValues().empty());
    EXPECT_FALSE(graph->isOutOfDate());
}

// The band tables row by row: the octaves for Graph Range 0 (and any value
// past 3), the three groups of third octaves for 1 to 3, each band measured
// at its centre with the quality centre ÷ (upper − lower edge) under its own
// band index.
TEST_F(AudioGraphTest, TheBandTablesAreTheOctavesAndTheThirdOctaves)
{
    struct Band {
        double centre, lower, upper;
    };
    const std::vector<Band> octaves = {
        {16, 11, 22},         {31.5, 22, 44},       {63, 44, 88},       {125, 88, 177},
        {250, 177, 354},      {500, 354, 707},      {1000, 707, 1414},  {2000, 1414, 2828},
        {4000, 2828, 5656},   {8000, 5656, 11312},  {16000, 11312, 22050},
    };
    const std::vector<Band> thirds = {
        {12.5, 11.1, 14.0},   {16, 14.1, 17.8},     {20, 17.8, 22.4},     {25, 22.4, 28.2},
        {31.5, 28.2, 35.5},   {40, 35.5, 44.7},     {50, 44.7, 56.2},     {63, 56.2, 70.8},
        {80, 70.8, 89.1},     {100, 89.1, 112},     {125, 112, 141},      {160, 141, 178},
        {200, 178, 224},      {250, 224, 282},      {315, 282, 355},      {400, 355, 447},
        {500, 447, 562},      {630, 562, 708},      {800, 708, 891},      {1000, 891, 1122},
        {1250, 1122, 1413},   {1600, 1413, 1778},   {2000, 1778, 2239},   {2500, 2239, 2818},
        {3150, 2818, 3548},   {4000, 3548, 4467},   {5000, 4467, 5623},   {6300, 5623, 7079},
        {8000, 7079, 8913},   {10000, 8913, 11220}, {12500, 11220, 14130}, {16000, 14130, 17780},
        {20000, 17780, 22390},
    };
    for (int range : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(range);
        _b->getGraphRangeChannel().setValue(kCMTimeZero, range);
        auto graph = std::make_shared<QVAudioBHGraphView>(ui::Rect(0, 0, 200, 100));
        graph->setBehaviorID(_b->getObjectID());
        graph->setDocument(_noted);
        auto bands = std::make_shared<FakeBands>();
        graph->setBandSource(bands);
        graph->setCurrTime(CMTimeMake(1, 1));
        graph->updateGraph(ui::Size{});
        const bool third = range >= 1 && range <= 3;
        const std::size_t first = third ? std::size_t(range - 1) * 11 : 0;
        const std::vector<Band>& table = third ? thirds : octaves;
        ASSERT_EQ(bands->centres.size(), 11u);
        ASSERT_EQ(graph->graphValues().size(), 11u);
        for (std::size_t i = 0; i < 11; ++i) {
            const Band& row = table[first + i];
            EXPECT_DOUBLE_EQ(bands->centres[i], row.centre) << i;
            EXPECT_NEAR(bands->qualities[i], row.centre / (row.upper - row.lower), 1e-12) << i;
            // processGraphBand gives band index + 1.
            EXPECT_DOUBLE_EQ(graph->graphValues()[i], double(first + i + 1)) << i;
        }
    }
}

// Drawing works the bars out again only while neither the project plays nor
// the analysis runs; in between a redraw keeps the last values.
TEST_F(AudioGraphTest, NoBandsAreWorkedOutWhileTheProjectPlaysOrTheAnalysisRuns)
{
    _b->getGraphRangeChannel().setValue(kCMTimeZero, 0);
    auto graph = std::make_shared<QVAudioBHGraphView>(ui::Rect(0, 0, 200, 100));
    graph->setBehaviorID(_b->getObjectID());
    graph->setDocument(_noted);
    auto bands = std::make_shared<FakeBands>();
    graph->setBandSource(bands);
    plexa::test::RecordingPainter painter;
    graph->draw(painter, graph->bounds());
    EXPECT_EQ(bands->centres.size(), 11u);
    for (int k = 0; k < 2; ++k) {
        bands->running = k == 0;
        bands->playing = k == 1;
        graph->setCurrTime(frame(5));
        graph->draw(painter, graph->bounds());
        EXPECT_EQ(bands->centres.size(), 11u) << (k == 0 ? "analysing" : "playing");
        EXPECT_EQ(graph->graphValues().size(), 11u) << "the last values are drawn";
    }
    bands->playing = false;
    graph->draw(painter, graph->bounds());
    EXPECT_EQ(bands->centres.size(), 22u);
}

// The graph row's notification rules: Source, Graph Range, Channel or Peaks
// modified under 8 and the word 0x1000 put the graph out of date (Floor
// does not); 0x2000 shows the preview playing at its time, 0x4000 stopped
// at the scene's time; 1 and 2 move the graph to the scene's time; the
// progress word stops a spinner whose analysis has ended.
TEST_F(AudioGraphTest, TheGraphRowFollowsTheNotifications)
{
    QVChannelBase* folder = nullptr;
    for (QVChannelBase* child : dynamic_cast<QVChannelFolder*>(_b->getRootChannel())->getChildren())
        if (child->getID() == QVAudioBehavior::kGraphID)
            folder = child;
    ASSERT_NE(folder, nullptr);
    YNBuildContext context(false, KWString(QVTalvexBundleID()));
    QVAudioBHGraphController row(folder, &context);
    ASSERT_EQ(row.audioBehavior(), _b);
    ASSERT_NE(row._graphView, nullptr);
    EXPECT_GE(row.minWidth(), 150);
    EXPECT_TRUE(row._progressTF->isHidden());
    auto bands = std::make_shared<FakeBands>();
    row._graphView->setBandSource(bands);

    struct Case {
        QVChannelBase* modified;
        std::uint32_t flags;
        bool outOfDate;
    };
    const Case cases[] = {
        {&_b->getSourceChannel(), 0x8, true},       {&_b->getGraphRangeChannel(), 0x8, true},
        {&_b->getChannelChannel(), 0x8, true},      {&_b->getPeaksChannel(), 0x8, true},
        {&_b->getFloorChannel(), 0x8, false},       {&_b->getLowFrequencyChannel(), 0x8, false},
        {nullptr, 0x1000, true},                    {&_b->getPeaksChannel(), 0x4, false},
    };
    for (const Case& c : cases) {
        row._graphView->updateGraph(ui::Size{});
        ASSERT_FALSE(row._graphView->isOutOfDate());
        modified(c.modified);
        row.notify(c.flags);
        EXPECT_EQ(row._graphView->isOutOfDate(), c.outOfDate)
            << (c.modified ? c.modified->getName().toUTF8() : "none") << " under " << c.flags;
    }

    setTime(12);
    _b->setPlaybackTime(frame(40));
    row.notify(0x2000);
    EXPECT_TRUE(row.isPlaying());
    EXPECT_EQ(row._playButton->state(), WGButton::kOnState);
    EXPECT_EQ(row._graphView->currTime(), frame(40));
    row.notify(0x4000);
    EXPECT_FALSE(row.isPlaying());
    EXPECT_EQ(row._playButton->state(), WGButton::kOffState);
    EXPECT_EQ(row._graphView->currTime(), frame(12));
    for (std::uint32_t word : {0x1u, 0x2u}) {
        row._graphView->setCurrTime(frame(3));
        setTime(7);
        row.notify(word);
        EXPECT_EQ(row._graphView->currTime(), frame(7)) << word;
    }

    row.startProgress();
    EXPECT_FALSE(row._progressTF->isHidden());
    ASSERT_FALSE(_b->isAnalysisRunning());
    row.notify(0x2000000);
    EXPECT_FALSE(row.isSpinning());
    EXPECT_TRUE(row._progressTF->isHidden());
    EXPECT_EQ(QVAudioBHGraphController::progressText(42), "Analyzing audio: 42%");
    row.togglePlay();
    EXPECT_TRUE(row.isPlaying());
    row.togglePlay();
    EXPECT_FALSE(row.isPlaying());
}

// The page: the graph folder's row with the four band settings inside its
// folder, the other parameters in the main folder, "Object Applied To" last;
// the bundle registers it. The HUD: only for one object, and only the
// parameters marked for the HUD.
TEST_F(AudioGraphTest, ThePageAndTheHUDPlaceTheGraphAndItsSettings)
{
    std::unique_ptr<QVAudioBehaviorController> page = QVAudioBehaviorController::initWithBehaviors({_b});
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->graphController(), nullptr);
    QVChannelBase* folder = page->graphController()->channel();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->getID(), QVAudioBehavior::kGraphID);
    for (QVChannelBase* setting : std::initializer_list<QVChannelBase*>{
             &_b->getLowFrequencyChannel(), &_b->getHighFrequencyChannel(), &_b->getFloorChannel(),
             &_b->getCeilingChannel()}) {
        QVViewController* row = page->getControllerForChan(setting);
        if (setting->getFlags() & 0x2) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr) << setting->getName().toUTF8();
        EXPECT_TRUE(inside(row, folder)) << setting->getName().toUTF8() << " inside the graph folder";
    }
    QVViewController* property = page->getControllerForChan(&_b->getPropertyChannel());
    ASSERT_NE(property, nullptr);
    EXPECT_FALSE(inside(property, folder));
    EXPECT_TRUE(inside(property, _b->getRootChannel()));
    EXPECT_EQ(QVAudioBehaviorController::initWithBehaviors({}), nullptr);
    auto* component = QVUIComponents::getInstance().findByClassID<QVBehaviorInspectorComponent>(kAudioPageID);
    ASSERT_NE(component, nullptr);
    EXPECT_NE(dynamic_cast<QVAudioBehaviorController*>(component->create({_b}).get()), nullptr);

    auto* hudComponent = QVUIComponents::getInstance().findByClassID<QVHUDComponent>(kAudioHUDID);
    ASSERT_NE(hudComponent, nullptr);
    std::unique_ptr<QVUIObject> made = hudComponent->create({_b});
    auto* hud = dynamic_cast<QVAudioBehaviorHUDController*>(made.get());
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    EXPECT_EQ(hud->audioBH(), _b);
    QVViewCtlrRoot* rows = hud->viewController();
    ASSERT_NE(rows, nullptr);
    for (QVChannelBase* child : dynamic_cast<QVChannelFolder*>(_b->getRootChannel())->getChildren()) {
        const bool shown = !(child->getFlags() & 0x2) && (child->getFlags() & 0x10);
        if (child->getID() == QVAudioBehavior::kGraphID)
            EXPECT_EQ(hud->graphController() != nullptr, bool(shown));
        else
            EXPECT_EQ(rows->getControllerForChan(child) != nullptr, bool(shown)) << child->getName().toUTF8();
    }
    QVAudioBehavior* other = addAudio();
    std::unique_ptr<QVUIObject> two = hudComponent->create({_b, other});
    auto* none = dynamic_cast<QVAudioBehaviorHUDController*>(two.get());
    if (none) {
        (void)none->view();
        EXPECT_EQ(none->audioBH(), nullptr) << "two objects: nothing built";
    }
}

// At a narrow inspector the "Object Applied To" chooser stands beside its
// label, the target's path shortened in the middle inside its field.
TEST_F(AudioGraphTest, TheAppliedToChooserStandsBesideItsLabelAtANarrowWidth)
{
    std::unique_ptr<QVAudioBehaviorController> page = QVAudioBehaviorController::initWithBehaviors({_b});
    ASSERT_NE(page, nullptr);
    QVChooseChanController* chooser = bhchooserrow::firstChooserIn(*page);
    ASSERT_NE(chooser, nullptr);
    ASSERT_NE(chooser->pathField(), nullptr);
    const std::string path = chooser->pathField()->stringValue();
    ASSERT_GT(path.size(), 12u) << path;
    bhchooserrow::expectChooserBesideItsLabel(*page, *chooser, path, "the Object Applied To chooser");
}

// The graph row as the inspector and the HUD draw it, with bars from a fake
// band source (Graph Range 0, octave bands 1–11 divided by 11), in an
// offscreen window; goldens as tests/data/Behaviors/README.md says.
// Independently of the goldens: inside the lens, a point of the fifth bar
// (value 5/11 of the 72-point graph, x from 70.1 to 85.4) is greener than
// the point above the bar's top.
TEST_F(AudioGraphTest, TheGraphRowIsItsGoldenInTheInspectorAndTheHUD)
{
    ui::offscreen::Backend backend;
    ui::Application application(backend, _loop);
    QVChannelBase* folder = nullptr;
    for (QVChannelBase* child : dynamic_cast<QVChannelFolder*>(_b->getRootChannel())->getChildren())
        if (child->getID() == QVAudioBehavior::kGraphID)
            folder = child;
    ASSERT_NE(folder, nullptr);
    _b->getGraphRangeChannel().setValue(kCMTimeZero, 0);
    _b->getValueChannel().setValue(kCMTimeZero, 0.6);
    for (bool hud : {false, true}) {
        YNBuildContext context(hud, KWString(QVTalvexBundleID()));
        QVAudioBHGraphController row(folder, &context);
        auto bands = std::make_shared<FakeBands>();
        bands->maximum = 11;
        row._graphView->setBandSource(bands);
        std::shared_ptr<ui::View> content = row.sharedView();
        ASSERT_NE(content, nullptr);
        const double width = std::ceil(content->frame().width());
        const double height = std::ceil(content->frame().height());
        ui::Window window(application, ui::Rect(0, 0, width, height));
        window.setBackgroundColor(ui::Color::white(hud ? 0.1 : 0.18));
        content->setFrame(ui::Rect(0, 0, width, height));
        window.setContentView(content);
        const ui::Image shown = ui::offscreen::renderToImage(window);
        ASSERT_FALSE(shown.isNull());
        ASSERT_EQ(bands->centres.size(), 11u) << "the bars were worked out";
        const int scale = shown.pixelWidth() / static_cast<int>(width);
        auto green = [&](double x, double y) {
            const ui::Point p = row._graphView->convertToWindow(ui::Point{x, y});
            return int(shown.row(static_cast<int>(p.y) * scale)[4 * static_cast<int>(p.x) * scale + 1]);
        };
        EXPECT_GT(green(77, 25), green(77, 45) + 30) << (hud ? "HUD" : "inspector");
        plexa::test::expectGoldenImage(bitmapOf(shown),
                                       std::string(PLEXA_TEST_DATA_DIR) + "/Behaviors/" +
                                           (hud ? "audio-graph-hud.png" : "audio-graph-inspector.png"),
                                       hud ? "the Audio graph row in the HUD" : "the Audio graph row in the inspector");
    }
}

} // namespace
} // namespace bhaudiographtest
