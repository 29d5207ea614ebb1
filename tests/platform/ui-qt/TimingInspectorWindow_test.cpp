// The Timing section of a movie layer's properties tab in the real window:
// its retiming rows are shown, choosing optical flow from the frame-blending
// pop-up's menu analyses the movie (with a scripted estimator) and opens its
// cache file, and Ctrl+Z takes the choice back; a frame typed into the In
// field moves the layer's In when Tab goes on to the Out field, as one undo
// step.
// Screenshots with PLEXA_WINDOW_SHOTS=DIR.

#include "HelloWindowFixture.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/OpticalFlow/QVOpticalFlowAnalyzer.h>
#include <Talvex/OpticalFlow/QVOpticalFlowAnalyzerImpl.h>
#include <Talvex/OpticalFlow/QVOpticalFlowCacheFile.h>
#include <Talvex/OpticalFlow/QVOpticalFlowFrameSets.h>
#include <Talvex/OpticalFlow/QVOpticalFlowNaming.h>
#include <Talvex/UI/QVAutoInspectorController.h>
#include <Talvex/UI/QVChanEnumPopUpControllers.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVRetimingController.h>
#include <Talvex/UI/QVRetimingParamControllers.h>
#include <Talvex/UI/QVTimeTFController.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <ostrel/JGOpticalFlowAnalyzerInterface.h>
#include <paneline/QVProScrubber.h>
#include <paneline/QVUIComponents.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Menu.h>
#include <widgetry/WGPopUpButton.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>

namespace timinginspectorwindow_test {

/// How often the scripted estimator was asked for a field.
std::atomic<int>& timingWindowEstimates()
{
    // One counter for the whole process, shared by each estimator instance and never set back to
    // zero, so a test must compare against a reading taken beforehand. It is atomic because
    // estimates may be made on another thread than the one reading the count.
    static std::atomic<int> count{0};
    return count;
}

/// Every vector of a field is (1, 0).
class TimingWindowEstimator : public JGOpticalFlowAnalyzerInterface {
public:
    std::int32_t SetInputClipFrameRange(std::uint32_t, std::uint32_t) override { return 0; }
    // Keeps only the size and the field type. They are not used until GetOpticalFlowBufferInfo
    // works out the buffer length from them, so this has to be called first.
    std::int32_t SetInputBufferInfo(std::uint32_t w, std::uint32_t h, std::uint32_t, std::uint32_t fieldType,
                                    std::uint32_t, std::uint32_t) override
    {
        _w = w;
        _h = h;
        _fieldType = fieldType;
        return 0;
    }
    // The parameter's identifier is ignored and the last call wins: a value of 2 selects half
    // resolution, any other value goes back to full resolution.
    std::int32_t SetIntParameter(std::int32_t, std::int32_t value) override
    {
        _half = value == 2;
        return 0;
    }
    std::int32_t GetOpticalFlowBufferInfo(std::uint32_t* floats) override
    {
        // The length is counted in floats, not bytes or vectors. At 1920 x 1080 with half
        // resolution and a nonzero field type it is 960 * 540 * 4 = 2073600; with field type 0 it
        // is half that. Odd sizes round down.
        _floats = (_half ? _w / 2 : _w) * (_half ? _h / 2 : _h) * (_fieldType ? 4 : 2);
        *floats = _floats;
        // The length is also kept in _floats, which bounds the loop in EstimateMotion. Without
        // this call that loop would write nothing and still report success.
        return 0;
    }
    // Returns 0 on success and 1 when either frame is missing. The first output buffer is
    // required, the second may be null; each must have room for _floats floats.
    std::int32_t EstimateMotion(std::uint32_t, const void* f0, const void* f1, const void*, float* a,
                                float* b) override
    {
        if (!f0 || !f1)
            return 1;
        // Counted only after the frame check, so a refused call does not look like a finished
        // estimate.
        timingWindowEstimates().fetch_add(1);
        // Each step of two floats is one vector, x then y. With four floats per position the same
        // pair is simply written twice.
        for (std::uint32_t i = 0; i < _floats; i += 2) {
            a[i] = 1.0f;
            a[i + 1] = 0.0f;
            if (b) {
                b[i] = 1.0f;
                b[i + 1] = 0.0f;
            }
        }
        return 0;
    }

private:
    std::uint32_t _w = 0, _h = 0, _fieldType = 0, _floats = 0;
    bool _half = false;
};

/// The first controller of a class below (and with) c.
template <class T>
T* timingWindowFind(QVViewController* c)
{
    // A depth-first walk with its own stack instead of recursion. The controller passed in is
    // tested first and must not be null. Children are taken from the back, so with children A and
    // B, B and everything below it is searched before A; this matters only if several controllers
    // match.
    std::vector<QVViewController*> pending{c};
    while (!pending.empty()) {
        QVViewController* at = pending.back();
        pending.pop_back();
        if (auto* found = dynamic_cast<T*>(at))
            return found;
        for (const auto& child : at->controllers())
            pending.push_back(child.get());
    }
    return nullptr;
}

// Gives both tests the same surroundings: a tall window, a private folder for cache files and a
// scripted estimator in place of the real one, so that the analysis result is predictable. The
// hooks install these and take the estimator away again.
class TimingInspectorWindowTest : public uitest::HelloWindowFixture {
protected:
    TimingInspectorWindowTest() { windowSize = ui::Size{1280, 1000}; }
    void beforeReading() override
    {
        // The component registry is a singleton that outlives a single test, so it is filled only
        // when still empty; a later test in the same process finds it ready.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        // The cache files go to a folder of the test's own.
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa-timingwindow-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so the pattern is the real folder
        // name only after success. On failure the folder member stays empty, which tells the
        // destructor that there is nothing to remove.
        if (mkdtemp(pattern.data()))
            folder = pattern;
        QVPreferenceManager* prefs = QVPreferenceManager::Instance();
        prefs->setOpticalFlowCachePath(KWString(folder + "/Optical Flow"));
        prefs->setOpticalFlowCacheMode(QVPreferenceManager::kQVOpticalFlowCacheOnDisk);
        QVOpticalFlow::Private::AnalyzerImpl::setInstanceEstimatorFactory(
            [] { return std::make_unique<TimingWindowEstimator>(); });
    }
    void beforeClosing() override
    {
        // The analyzer is shut down while the factory is still installed; only then is the factory
        // replaced by an empty one, so that the scripted estimator does not carry over into other
        // tests.
        QVOpticalFlow::Analyzer::shutDownAnalyzer();
        QVOpticalFlow::Private::AnalyzerImpl::setInstanceEstimatorFactory({});
    }
    ~TimingInspectorWindowTest() override
    {
        // The overload taking an error code is used because an exception leaving a destructor
        // would end the process; a folder that can't be removed is ignored.
        std::error_code error;
        if (!folder.empty())
            std::filesystem::remove_all(folder, error);
    }
    // Does nothing unless the environment variable is set, so ordinary runs write no images.
    void shot(const char* name)
    {
        if (const char* dir = std::getenv("PLEXA_WINDOW_SHOTS"))
            ui::offscreen::writePNG(ui::qt::grabWindow(*window), std::string(dir) + "/" + name);
    }
    std::string folder;
};

// Drives the whole path through real input where it can: import, select, open the pop-up, choose,
// wait for the cache file, undo. The waits are loops with a fixed limit, so a stalled analysis
// ends in a failed expectation and not in a hang.
TEST_F(TimingInspectorWindowTest, OpticalFlowChosenInTheTimingSectionAnalysesTheMovieAndCtrlZTakesItBack)
{
    const std::string movie = std::string(PLEXA_UI_TEST_DATA_DIR "/../../../samples/media/count24.mov");
    document->getDocument()->import({movie}, nullptr, KWVector2<float>(0.0f, 0.0f), true,
                                    QVDocument::kImportVisualAndAudio | QVDocument::kImportNoSequenceSearch,
                                    kCMTimeZero, nullptr);
    loop.runUntilIdle();
    // The layer is found by its footage name because the scene may hold other image layers. The
    // loop does not stop at a match, so the last one with that name is used.
    QVImageElement* element = nullptr;
    for (std::uint32_t id : scene->getAllImageElements())
        if (auto* e = dynamic_cast<QVImageElement*>(scene->getObject(id)))
            if (e->getFootage() && e->getFootage()->getName().toUTF8() == "count24.mov")
                element = e;
    ASSERT_NE(element, nullptr) << "the movie's layer";
    const int modeBefore = element->getRetimeSamplingValue();
    // If the layer already used mode 3, choosing optical flow would change nothing and the undo
    // check at the end would prove nothing.
    ASSERT_NE(modeBefore, 3);

    // The layer's properties tab, its Timing section in view.
    QVInspectorModule* inspector = controller->mainInspectorModule();
    ASSERT_NE(inspector, nullptr);
    scene->selectObject(element, false, false);
    controller->showLibraryInspector();
    controller->mainLibraryInspectorContainerModule()->showInspectorModule();
    inspector->notify(0x20, true);
    inspector->showTab(QVInspectorModule::kPropertiesTab, false, false);
    settle();
    auto* pane = dynamic_cast<QVAutoInspectorController*>(inspector->currentTabController());
    ASSERT_NE(pane, nullptr);
    QVRetimingController* timing = timingWindowFind<QVRetimingController>(pane);
    ASSERT_NE(timing, nullptr) << "the properties tab has the Timing section";
    ASSERT_NE(timing->frameBlendingField(), nullptr);
    // The click further down is aimed at the pop-up's place in the window, so the row has to be
    // scrolled into view first.
    pane->scrollToChannel(timing->frameBlendingField()->channel());
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    shot("timing-section.png");

    // A movie layer is retimed fully: every row is there and in the window.
    ASSERT_TRUE(timing->timeRemapField() && timing->scaleField() && timing->retimeFrameField() &&
                timing->startField() && timing->endField() && timing->durationField() && timing->reverseField() &&
                timing->endConditionField() && timing->loopDurationField());
    WGPopUpButton* blending = timing->frameBlendingField()->popUp();
    ASSERT_NE(blending, nullptr);
    ASSERT_NE(blending->window(), nullptr) << "the frame-blending pop-up is in the window";
    ASSERT_NE(timing->startField()->scrubber()->window(), nullptr);
    EXPECT_FALSE(timing->scaleRow()->view()->isHidden()) << "no remap: the speed row shows";
    EXPECT_TRUE(timing->retimeFrameRow()->view()->isHidden()) << "no remap: no retime-frame row";
    EXPECT_FALSE(timing->loopDurationField()->isEnabled()) << "no end condition: no loop";

    rt::UndoManager& undo = *document->undoManager();
    // Closes the group left open by importing and selecting, so that the choice is recorded as a
    // step of its own and the count read next is a firm baseline.
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    const int estimatesBefore = timingWindowEstimates().load();

    // A click pops the modes up; the last one, optical flow, is chosen.
    const std::shared_ptr<ui::Menu> modes = blending->menu();
    ASSERT_NE(modes, nullptr);
    ASSERT_GE(modes->items().size(), 2u);
    // The title is read from the menu model and matched against the Qt menu, so the test does not
    // depend on the wording or the language of the modes.
    const QString last = QString::fromStdString(modes->items().back()->title());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*blending, blending->bounds()));
    QMenu* menu = nullptr;
    // The pop-up appears only once events are processed, so the active popup is polled for up to
    // 200 rounds, stopping as soon as a visible menu is found.
    for (int i = 0; i < 200 && !menu; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()); m && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr) << "the modes pop up";
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == last)
            chosen = a;
    ASSERT_NE(chosen, nullptr) << last.toStdString();
    // Triggering an action from code does not close its menu, so it is hidden explicitly; left
    // open, it would take the keyboard input sent later.
    chosen->trigger();
    menu->hide();
    settle();
    EXPECT_EQ(element->getRetimeSamplingValue(), 3) << "optical flow";

    // The analysis runs on the render queue and the main loop until the
    // movie's every field is in its cache file.
    const std::uint32_t totalFields = std::uint32_t(element->getFootage()->getFrames() - 1);
    // Opens the file afresh on each call to see the fields written since the last one. A file that
    // does not exist yet or can't be read counts as zero fields, so polling just goes on.
    const auto presentFields = [&]() -> std::uint64_t {
        QVOpticalFlow::CacheFile file;
        if (QVOpticalFlow::CacheFile::openForReading(QVOpticalFlow::GetMotionVectorFileForClip(*element->getFootage()),
                                                     file) != 0)
            return 0;
        Chronalg::IntervalSet<std::uint32_t> present;
        if (file.getVectorFieldSet(present) != 0)
            return 0;
        return QVOpticalFlow::count(present);
    };
    // Both loops are given time in each round: settle for the application's own work and
    // processEvents for Qt's.
    for (int i = 0; i < 2000 && presentFields() < totalFields; ++i) {
        settle();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(presentFields(), totalFields) << "every field analysed";
    // Shows that the fields were made during this test and not found in an older cache file.
    EXPECT_GT(timingWindowEstimates().load(), estimatesBefore) << "by the scripted estimator";
    // The layer may not get hold of the file at the first attempt, so opening is tried again, at
    // most 200 times.
    for (int i = 0; i < 200 && !element->getOpticalFlowCacheFile(); ++i) {
        element->openOpticalFlowCacheFile();
        settle();
    }
    EXPECT_TRUE(element->getOpticalFlowCacheFile()) << "the layer reads the vectors";
    settle();
    shot("timing-optical-flow.png");
    undo.closeEventGroup();
    // Exactly one more step also shows that the analysis and the opening of the cache file added
    // no undo steps of their own.
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";

    // Ctrl+Z reaches Edit ▸ Undo through the window's menu bar (set up
    // only now: it moves the window's content down).
    app.setCurrentDoc(document->getDocument());
    document->getDocument()->setUndoRegistered(true);
    application->setMainMenu(QVMakeMainMenu());
    ui::qt::processEvents();
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(undo.undoCount(), steps) << "Ctrl+Z undid the step";
    EXPECT_EQ(element->getRetimeSamplingValue(), modeBefore) << "Ctrl+Z takes optical flow back";
    shot("timing-undone.png");
}

// Covers the keyboard path: click to focus, type, Tab to enter. The edit must trim the layer's
// start and leave its end alone, and one undo must bring back the full range.
TEST_F(TimingInspectorWindowTest, AnInPointTypedIntoItsFieldIsEnteredWhenTabGoesToTheOutField)
{
    // The image layer inside the Title group.
    QVSceneNode* title = nullptr;
    for (auto it = scene->begin_all(); it != scene->end_all() && !title; ++it)
        if (auto* node = dynamic_cast<QVElement*>(static_cast<QVObjectManipulator*>(*it)))
            if (QVSceneNode* parent = node->getParent(); parent && parent->getName() == KWString("Title"))
                title = node;
    ASSERT_NE(title, nullptr);
    auto* root = dynamic_cast<QVChannelObjectRoot*>(title->getRootChannel());
    ASSERT_NE(root, nullptr);
    const CMTime fd = scene->getFrameDuration();
    // The whole range is kept, since the later checks need its start, its end and the two
    // together.
    const KWTimeRange before = root->getTimeExtent();

    QVInspectorModule* inspector = controller->mainInspectorModule();
    ASSERT_NE(inspector, nullptr);
    scene->selectObject(title, false, false);
    controller->showLibraryInspector();
    controller->mainLibraryInspectorContainerModule()->showInspectorModule();
    inspector->notify(0x20, true);
    inspector->showTab(QVInspectorModule::kPropertiesTab, false, false);
    settle();
    auto* pane = dynamic_cast<QVAutoInspectorController*>(inspector->currentTabController());
    ASSERT_NE(pane, nullptr);
    QVRetimingController* timing = timingWindowFind<QVRetimingController>(pane);
    ASSERT_NE(timing, nullptr);
    ASSERT_TRUE(timing->startField() && timing->endField());
    pane->scrollToChannel(timing->channel());
    settle();
    ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
    QVProScrubber* in = timing->startField()->scrubber();
    QVProScrubber* out = timing->endField()->scrubber();
    ASSERT_NE(in->window(), nullptr);
    // The key view order is checked by itself, so that a broken Tab order can be told apart from a
    // value that was not entered.
    EXPECT_EQ(in->nextKeyView(), out) << "Tab goes from In to Out";

    rt::UndoManager& undo = *document->undoManager();
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    // A click without a drag gives the field the keyboard and changes nothing.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*in, in->bounds()));
    settle();
    // Stops the test here if the field lacks the keyboard, because the typed characters would
    // otherwise go to some other view.
    ASSERT_EQ(window->firstResponder(), in);
    EXPECT_EQ(root->getTimeExtent(), before);
    // Turns the start time into a frame number and adds 12, so that the value surely differs. At
    // 30 frames a second a start of 2 s gives 60 and a target of 72. Rounding is needed because
    // the division in floating point may land just beside the whole number.
    const std::int64_t target = static_cast<std::int64_t>(std::llround(CMTimeGetSeconds(before.start) / CMTimeGetSeconds(fd))) + 12;
    // The field's own formatter makes the text, so what is typed is in the form the field
    // displays, whichever that is.
    QTest::keyClicks(widget, QString::fromStdString(in->formatter()->stringForValue(static_cast<double>(target))));
    settle();
    EXPECT_TRUE(in->isEditing());
    shot("timing-in-typed.png");
    // Tab does two things at once: it ends editing, which enters the value, and it moves the
    // keyboard on. The next checks look at each separately.
    QTest::keyClick(widget, Qt::Key_Tab);
    settle();
    EXPECT_EQ(window->firstResponder(), out) << "the Out field has the keyboard";
    EXPECT_FALSE(in->isEditing());
    // The expected time is built by multiplying the frame duration, not from seconds, so it is
    // exact: frame 72 at 1/30 s is 72/30.
    EXPECT_EQ(root->getTimeExtent().start, CMTimeMultiply(fd, static_cast<std::int32_t>(target)))
        << "the In moved to the typed frame";
    // With the end fixed and the start 12 frames later, the layer becomes 12 frames shorter; a
    // layer that slid along as a whole would fail here.
    EXPECT_EQ(root->getTimeExtent().getEnd(), before.getEnd()) << "the out point stays";
    shot("timing-in-entered.png");
    // The group must be closed before counting, so that the edit stands as a finished step.
    undo.closeEventGroup();
    ASSERT_EQ(undo.undoCount(), steps + 1) << "one step: the click alone left none";
    // The expected name goes through the same localization lookup, so the check does not depend on
    // the language in use.
    EXPECT_EQ(undo.undoActionName(), QVLocalizedString(KWString("Undo Timing In Point Change")).toUTF8());
    // Undo is called directly on the manager here; the keyboard shortcut is covered by the other
    // test.
    undo.undo();
    EXPECT_EQ(root->getTimeExtent(), before) << "undone";
}

} // namespace timinginspectorwindow_test
