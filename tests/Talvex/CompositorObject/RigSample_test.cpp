// The rig sample, samples/render/rig.plxn: the layers2d world with a rig of
// a slider (keyed from 0 at frame 0 to 1 at frame 10) moving the red layer
// from x 50 to x -50, a pop-up setting the blue layer's opacity (1, 0.5, 0),
// a checkbox setting the green layer's (0.5, 1), and the project's
// aspect-ratio widget setting the white stencil layer's (0.75 at 4:3, 0.25
// at 16:9). PLEXA_UPDATE_SAMPLES=1 writes it from samples/render/layers2d.plxn;
// otherwise the committed file is read back and checked against what the
// builder put in. Frames of it render on the render queue while the main
// thread switches the widgets' snapshots.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBRef.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWString.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace rigsample_test {

// The layers of layers2d.plxn.
constexpr std::uint32_t kRed = 10013;
constexpr std::uint32_t kGreen = 10011;
constexpr std::uint32_t kBlue = 10009;
constexpr std::uint32_t kStencil = 10015;

// lexically_normal folds the ".." steps by text alone. The disk is not touched, so the folder need
// not exist and symbolic links are not followed.
std::string samplesDir()
{
    return std::filesystem::path(std::string(PLEXA_TEST_DATA_DIR "/../../samples/render")).lexically_normal().string();
}

// Opened as binary so that the bytes come through unchanged on every platform. A file that cannot
// be opened gives an empty string rather than an error.
std::string readText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Brackets each test with the library's start and shutdown, and offers null-tolerant lookups into
// the scene: a missing node or channel comes back as null, so a test can assert on it.
class RigSampleTest : public ::testing::Test {
protected:
    RigSampleTest()
    {
        // Log output is dropped during the test. The sink that setSink hands back is kept, so that
        // the destructor can put it in place again.
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        // Installed before QVXInitialize so that anything asked during start-up already goes to
        // the scripted interaction.
        rt::Interaction::install(&_interaction);
        EXPECT_EQ(QVXInitialize(), QVX_SUCCESS);
    }
    // Undoes the constructor in reverse order. The interaction is a member and dies after this
    // body, so the global pointer to it has to be cleared here, and only once the library has been
    // shut down.
    ~RigSampleTest() override
    {
        QVXCleanup();
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
    }
    // dynamic_cast of null is null, so an id that getNode answers with null and a node that is no
    // element both give null.
    static QVElement* element(QVScene& scene, std::uint32_t id) { return dynamic_cast<QVElement*>(scene.getNode(id)); }
    static QVChannel* opacity(QVScene& scene, std::uint32_t id)
    {
        // Descends by channel id, 1 then 200 then 202. Each step is guarded, so a layer that lacks
        // one of the folders yields null instead of a crash.
        QVElement* e = element(scene, id);
        // Properties / Blending / Opacity.
        auto* properties = e ? dynamic_cast<QVChannelFolder*>(e->getRootChannel()->getChildWithID(1)) : nullptr;
        auto* blending = properties ? dynamic_cast<QVChannelFolder*>(properties->getChildWithID(200)) : nullptr;
        return blending ? dynamic_cast<QVChannel*>(blending->getChildWithID(202)) : nullptr;
    }
    static QVChannel* redX(QVScene& scene)
    {
        // Child 0 of the position channel is its x component.
        QVElement* e = element(scene, kRed);
        return e ? dynamic_cast<QVChannel*>(e->getPositionChannel().getChild(0)) : nullptr;
    }

    /// Adds the rig to the loaded layers2d world.
    static void build(QVXDocumentRef& doc)
    {
        // The ASSERT macros return from the enclosing function without a value, which is why build
        // has to be void.
        QVScene& scene = *doc.document->getScene();
        QVRig* rig = QVRig::AddNewRigToDocument(doc.document);
        ASSERT_NE(rig, nullptr);
        // The creation order matters: the test reads the widgets back by index as slider 0, pop-up
        // 1, checkbox 2, the reverse of the order here. Another widget, or another order, shifts
        // those indices.
        QVRigWidget* checkbox = rig->createWidget(QVRigWidget::kCheckbox);
        QVRigWidget* popup = rig->createWidget(QVRigWidget::kPopUp);
        QVRigWidget* slider = rig->createWidget(QVRigWidget::kSlider);
        ASSERT_TRUE(checkbox && popup && slider);
        checkbox->setName(KWString("Green"));
        popup->setName(KWString("Blue"));
        slider->setName(KWString("Move"));

        // The position channel is added as a whole, which makes a single rig behavior for the
        // slider, although only x gets a different value per snapshot.
        ASSERT_NE(slider->addChannel(&element(scene, kRed)->getPositionChannel(), nullptr), nullptr);
        // A value set on a rigged channel lands in the snapshot that is active at the time, so
        // snapshot 2 is chosen before x becomes -50. Snapshot 1 is not written: it keeps the 50
        // the layer was loaded with.
        slider->setActiveSnapshot(2, true);
        redX(scene)->setValue(kCMTimeZero, -50);
        slider->setActiveSnapshot(1, true);
        // The key at frame 0 has to exist before the value at frame 10 is set. The channel is then
        // animated and 1.0 becomes a second key; the test relies on both, expecting x 50 at frame
        // 0 and -50 at frame 10.
        slider->getValueChannel()->setValue(scene.getTimeForFrame(0), 0.0);
        slider->getValueChannel()->addKeypointAt(scene.getTimeForFrame(0));
        slider->getValueChannel()->setValue(scene.getTimeForFrame(10), 1.0);

        ASSERT_NE(popup->addChannel(opacity(scene, kBlue), nullptr), nullptr);
        const double blue[] = {1.0, 0.5, 0.0};
        // Snapshot ids count from 1 and the array from 0, so id 3 takes blue[2], which is 0.0.
        // Running downwards leaves snapshot 1 active at the end, and with it the opacity of 1.0
        // that the test reads first.
        for (std::uint32_t id = 3; id >= 1; --id) {
            popup->setActiveSnapshot(id, true);
            opacity(scene, kBlue)->setValue(kCMTimeZero, blue[id - 1]);
        }
        // Only snapshot 2 is written. Snapshot 1 keeps the opacity the green layer had when its
        // channel was added, the 0.5 the test expects, and is made active last so that the file is
        // saved in that state.
        ASSERT_NE(checkbox->addChannel(opacity(scene, kGreen), nullptr), nullptr);
        checkbox->setActiveSnapshot(2, true);
        opacity(scene, kGreen)->setValue(kCMTimeZero, 1.0);
        checkbox->setActiveSnapshot(1, true);

        QVRigWidgetAspectRatio* ratio = nullptr;
        for (QVSceneNode* node : scene.getRootNodes())
            if (auto* project = dynamic_cast<QVProjectNode*>(node))
                ratio = project->getAspectRatioWidget();
        ASSERT_NE(ratio, nullptr);
        // Both snapshots are made before the stencil's opacity is added, so the channel has a
        // state in each. Choosing a target ratio then plays the part that setActiveSnapshot plays
        // for the other widgets.
        QVRigSnapshot* standard = ratio->createSnapshotWithValue(4.0 / 3.0, kCMTimeZero);
        QVRigSnapshot* wide = ratio->createSnapshotWithValue(16.0 / 9.0, kCMTimeZero);
        ASSERT_TRUE(standard && wide);
        ratio->addChannel(opacity(scene, kStencil), nullptr);
        // With 16:9 as the target, 0.25 goes into the wide snapshot. Going back to 4:3 makes the
        // stencil read 0.75 again, a value that comes from the loaded layer and is not set here.
        ratio->setTargetDisplayAspectRatio(16.0 / 9.0, true);
        opacity(scene, kStencil)->setValue(kCMTimeZero, 0.25);
        ratio->setTargetDisplayAspectRatio(4.0 / 3.0, true);
    }

    rt::ScriptedInteraction _interaction;
    rt::Log::Sink _sink;
};

TEST_F(RigSampleTest, TheCommittedSampleHoldsTheRigTheBuilderMakes)
{
    const std::string committed = samplesDir() + "/rig.plxn";
    // Update mode falls through to the checks below, so a newly written file has to pass them as
    // well.
    if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
        QVXDocumentRef* doc = nullptr;
        ASSERT_EQ(QVXLoadDocument((samplesDir() + "/layers2d.plxn").c_str(), &doc, nullptr, 0, 0), QVX_SUCCESS);
        build(*doc);
        ASSERT_EQ(QVXSaveDocument(doc, committed.c_str()), QVX_SUCCESS);
        QVXFreeDocument(doc, 1, 1);
        // Stills are named by file name alone, found beside the project.
        const std::string bare = std::regex_replace(readText(committed), std::regex("<pathURL>[^<]*/([^/<]*)</pathURL>"),
                                                    "<pathURL>$1</pathURL>");
        std::ofstream(committed, std::ios::binary | std::ios::trunc) << bare;
    }
    QVXDocumentRef* doc = nullptr;
    ASSERT_EQ(QVXLoadDocument(committed.c_str(), &doc, nullptr, 0, 0), QVX_SUCCESS) << "make it with PLEXA_UPDATE_SAMPLES=1";
    QVScene& scene = *doc->document->getScene();
    // The loop assigns the result of every cast, so after a root node of another kind the pointer
    // is null again. It is non-null below only if the loop stopped at a rig.
    QVRig* rig = nullptr;
    for (QVSceneNode* node : scene.getRootNodes())
        if ((rig = dynamic_cast<QVRig*>(node)))
            break;
    ASSERT_NE(rig, nullptr);
    ASSERT_EQ(rig->numberOfDescendants(), 3u);
    auto* slider = dynamic_cast<QVRigWidget*>(rig->getDescendantAtIndex(0));
    auto* popup = dynamic_cast<QVRigWidget*>(rig->getDescendantAtIndex(1));
    auto* checkbox = dynamic_cast<QVRigWidget*>(rig->getDescendantAtIndex(2));
    ASSERT_TRUE(slider && popup && checkbox);
    EXPECT_EQ(slider->getName().toUTF8(), "Move");
    // One behavior stands for each addChannel call in build, so a second one would mean that a
    // channel was rigged twice.
    EXPECT_EQ(slider->getRigBehaviors().size(), 1u);
    EXPECT_EQ(popup->getRigBehaviors().size(), 1u);
    EXPECT_EQ(checkbox->getRigBehaviors().size(), 1u);

    // The slider's keys blend the red layer from 50 to -50.
    const double expected[][2] = {{0, 50}, {5, 0}, {10, -50}};
    // Halfway between the keys the slider stands at 0.5, which gives 50 + 0.5 * (-50 - 50) = 0 at
    // frame 5.
    for (const auto& row : expected)
        EXPECT_NEAR(redX(scene)->getValueAsDouble(scene.getTimeForFrame(row[0])), row[1], 1e-9) << row[0];
    EXPECT_EQ(opacity(scene, kBlue)->getValueAsDouble(kCMTimeZero), 1.0);
    // The value channel holds positions, not ids. The pop-up's positions count from 0, so 2.0 is
    // its third snapshot, whose opacity is 0.0. The change stays in memory, as the document is not
    // saved again.
    popup->getValueChannel()->setValue(kCMTimeZero, 2.0);
    EXPECT_EQ(opacity(scene, kBlue)->getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_EQ(opacity(scene, kGreen)->getValueAsDouble(kCMTimeZero), 0.5);
    EXPECT_NEAR(opacity(scene, kStencil)->getValueAsDouble(kCMTimeZero), 0.75, 1e-12);
    QVXFreeDocument(doc, 1, 1);
}

/// Keeps every answer of the render queue by request number.
class FrameAnswers : public QVRenderClient {
public:
    // The request number travels through the job as its userData pointer and is turned back into
    // an integer here. An image that is no KWBitmap is kept as null but still counts as an answer.
    void renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result) override
    {
        answer(reinterpret_cast<std::uintptr_t>((*result)->userData),
               std::dynamic_pointer_cast<KWBitmap>((*result)->image));
    }
    // A cancelled render is an answer too, with a null picture. If it were not counted, waitFor
    // would wait forever for a request that a snapshot change had stopped.
    void renderNodeCancelled(const CMTime*, void* userData) override
    {
        answer(reinterpret_cast<std::uintptr_t>(userData), nullptr);
    }
    void answer(std::uintptr_t request, std::shared_ptr<KWBitmap> picture)
    {
        std::lock_guard lock(mutex);
        // Answers may arrive out of order, so the vectors grow to whatever number comes in. If
        // request 3 is the first to be answered they get four entries, and 0 to 2 stay at count 0
        // until their own answers come.
        if (request >= counts.size()) {
            counts.resize(request + 1, 0);
            pictures.resize(request + 1);
        }
        // A repeated answer raises the count to 2 and replaces the picture. The test finds
        // duplicates through this count.
        ++counts[request];
        pictures[request] = std::move(picture);
        ++answered;
        changed.notify_all();
    }
    /// Waits until `n` answers have come in.
    void waitFor(std::size_t n)
    {
        // This counts answers and does not look at which requests they belong to. Waiting for n
        // therefore means that requests 0 to n - 1 are done only as long as each is answered
        // exactly once. The predicate is tested before sleeping, so answers that came in earlier
        // are not missed.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return answered >= n; });
    }

    // Guards answered, counts and pictures, which the render queue's threads write and the test
    // reads. The two vectors have the same length and are indexed by request number.
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t answered = 0;
    std::vector<int> counts;
    std::vector<std::shared_ptr<KWBitmap>> pictures;
};

// Run under the thread sanitizer (scripts/test-sanitizer thread RigSample):
// the render queue's threads build and draw frames of the sample while the
// main thread changes the snapshots of the pop-up and the checkbox a hundred
// times. Every request is answered once, and once the changes are over the
// frames are the pictures of the snapshots they ended on.
TEST_F(RigSampleTest, FramesRenderWhileTheMainThreadSwitchesSnapshots)
{
    QVXDocumentRef* doc = nullptr;
    ASSERT_EQ(QVXLoadDocument((samplesDir() + "/rig.plxn").c_str(), &doc, nullptr, 0, 0), QVX_SUCCESS);
    QVXOpenDocumentMedia(doc);
    QVDocument& document = *doc->document;
    QVScene& scene = *document.getScene();
    // The tag given to every job is read from the render manager, so the scene needs one before
    // the first request.
    if (!scene.getRenderManager())
        scene.setRenderManager(new QVRenderManager(&scene));
    QVRig* rig = nullptr;
    for (QVSceneNode* node : scene.getRootNodes())
        if ((rig = dynamic_cast<QVRig*>(node)))
            break;
    ASSERT_NE(rig, nullptr);
    auto* popup = dynamic_cast<QVRigWidget*>(rig->getDescendantAtIndex(1));
    auto* checkbox = dynamic_cast<QVRigWidget*>(rig->getDescendantAtIndex(2));
    ASSERT_TRUE(popup && checkbox);

    // The raw pointer reaches the counts and pictures, which the QVRenderClient type does not
    // show. The client pointer has to stay in scope for as long as answersOf is used and jobs can
    // still report back.
    auto* answersOf = new FrameAnswers();
    const KWPtr<QVRenderClient> client(answersOf);
    NBRenderQueue* queue = RSNBRenderQueue::getQueue();
    const std::uint32_t tag = scene.getRenderManager()->getJobTag();
    std::uintptr_t requests = 0;
    VxRenderingTechnology technology;
    technology.setIsCPU(true);
    // Each request under a key of its own: nothing is stored in or read from
    // the image cache.
    auto request = [&](int frame) {
        // Only the main thread makes requests, so a plain counter is enough. The number serves as
        // the index of the answer, as the userData and as part of the cache key.
        const std::uintptr_t n = requests++;
        const CMTime time = scene.getTimeForFrame(frame);
        QVRenderParams params;
        QVFillExportRenderParams(document, time, 1, false, 0.5f, 0.5f, 8, KWColorSpaceCache::sRGB(),
                                 scene.getWorkingColorSpace(), KWImageAttributes::kImageTypeBitmap, technology, 0,
                                 params);
        // The last part of the key is n + 1: request 0 gets 1, request 1 gets 2, so no two jobs of
        // this test share a key.
        NBRef<QVNBBuilderJob> job(new QVNBBuilderJob(params, &scene, time, QVNBBuilderJob::kDontCare, tag,
                                                     KWHash128(0x5249, tag, 0, static_cast<std::uint32_t>(n) + 1),
                                                     false, client));
        job->userData = reinterpret_cast<void*>(n);
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns nothing and this
        // lambda returns the request number.
        EXPECT_EQ(queue->EnqueueRenderJob(job.get()), 0);
        return n;
    };
    const int frames[] = {0, 5, 10};
    auto renderAll = [&] {
        std::vector<std::shared_ptr<KWBitmap>> out;
        for (int frame : frames) {
            // Frames are rendered one at a time. Numbers start at 0, so request n is complete once
            // n + 1 answers are in. The lock is taken only after the wait and is released at the
            // end of each pass: waitFor locks the same mutex, which is not recursive.
            const std::uintptr_t n = request(frame);
            answersOf->waitFor(n + 1);
            std::lock_guard lock(answersOf->mutex);
            out.push_back(answersOf->pictures[n]);
        }
        return out;
    };

    // The pictures of the snapshots the switching starts and ends on: the
    // blue layer's opacity sets them apart.
    const std::vector<std::shared_ptr<KWBitmap>> start = renderAll();
    // The start pictures were taken in the state the file was loaded in, with the pop-up on its
    // first snapshot. These are taken on snapshot 3, where the blue layer's opacity is 0; the
    // checkbox is not touched between them.
    popup->setActiveSnapshot(3, true);
    const std::vector<std::shared_ptr<KWBitmap>> expected = renderAll();
    // Back to the first snapshot, so that the switching starts away from the state it has to end
    // on.
    popup->setActiveSnapshot(1, true);
    // Were the two sets equal, the final comparison would also pass with a pop-up that never
    // moved. The pictures therefore have to differ at each of the frames first.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(start[i] && expected[i]) << frames[i];
        ASSERT_EQ(start[i]->getSize(), expected[i]->getSize());
        EXPECT_NE(std::memcmp(start[i]->getData(), expected[i]->getData(), expected[i]->getSize()), 0) << frames[i];
    }

    // A hundred changes, each after the request before it was answered, so
    // that a frame is being built or drawn while the snapshots change: in
    // turn another snapshot of the pop-up and of the checkbox made active
    // (which stops the renders under way) and either widget's value moved
    // onto another snapshot's position (which stops the waiting ones). The
    // last ones leave the pop-up on snapshot 3 and the checkbox on snapshot 1.
    const std::uint32_t popupIDs[] = {2, 3, 1};
    const std::uint32_t checkboxIDs[] = {2, 1};
    // The value channels take a snapshot's position, which is not its id, so the id is looked up
    // through the widget.
    auto positionOf = [](QVRigWidget* widget, std::uint32_t id) {
        return widget->getSnapshotWithID(id)->getPosition();
    };
    // Two calls of renderAll have used numbers 0 to 5, so first is 6 and the loop brings the total
    // to 106.
    const std::uintptr_t first = requests;
    for (int i = 0; i < 100; ++i) {
        // The new request is queued before the wait for the older ones. For request 7 the wait
        // ends when answers 0 to 6 are in, which leaves 7 itself still open for the change below.
        // Waiting for n + 1 instead would leave no render for the change to meet.
        const std::uintptr_t n = request(i % 11);
        if (n > first)
            answersOf->waitFor(n);
        // Four passes share one k, which runs from 0 to 24. In the last round k is 24: the
        // pop-up's active snapshot becomes popupIDs[0] = 2 and the checkbox's checkboxIDs[0] = 2,
        // then the values move to popupIDs[1] = 3 and checkboxIDs[1] = 1. Changing the number of
        // passes or either table changes this end state and the checks that follow.
        const int k = i / 4;
        switch (i % 4) {
        case 0: popup->setActiveSnapshot(popupIDs[k % 3], true); break;
        case 1: checkbox->setActiveSnapshot(checkboxIDs[k % 2], true); break;
        case 2: popup->getValueChannel()->setValue(kCMTimeZero, positionOf(popup, popupIDs[(k + 1) % 3])); break;
        default:
            checkbox->getValueChannel()->setValue(kCMTimeZero, positionOf(checkbox, checkboxIDs[(k + 1) % 2]));
            break;
        }
    }
    // The loop does not wait for its last request, so the queue has to run dry before the answers
    // are counted.
    queue->WaitUntilIdle();
    // Moving a value does not change which snapshot is active. Both ids stay at the 2 set in the
    // last round, while the pictures follow the values, on snapshots 3 and 1.
    EXPECT_EQ(popup->getActiveSnapshotID(), 2u);
    EXPECT_EQ(checkbox->getActiveSnapshotID(), 2u);
    {
        std::lock_guard lock(answersOf->mutex);
        // The vectors grow only as far as the highest number answered, so equal sizes show that
        // the last request was answered. Pictures are not checked here, as a stopped request
        // rightly has none.
        ASSERT_EQ(answersOf->counts.size(), requests);
        for (std::uintptr_t n = 0; n < requests; ++n)
            EXPECT_EQ(answersOf->counts[n], 1) << "request " << n << " answered once";
    }

    // Nothing changes the widgets any more, so these renders have to complete, and their pixels
    // have to match the ones taken earlier with the pop-up on snapshot 3, byte for byte.
    const std::vector<std::shared_ptr<KWBitmap>> after = renderAll();
    for (std::size_t i = 0; i < after.size(); ++i) {
        ASSERT_NE(after[i], nullptr) << frames[i];
        ASSERT_EQ(after[i]->getSize(), expected[i]->getSize()) << frames[i];
        EXPECT_EQ(std::memcmp(after[i]->getData(), expected[i]->getData(), expected[i]->getSize()), 0)
            << "frame " << frames[i] << " shows the snapshots the switching ended on";
    }
    // Each job was given a pointer to the scene, so the queue has to be idle before the document
    // that owns the scene is freed.
    queue->WaitUntilIdle();
    QVXFreeDocument(doc, 1, 1);
}

} // namespace rigsample_test

namespace rigsample_test {

// samples/rigs/rig.plxn: a 1920 × 1080 project of square pixels with the
// still samples/rigs/card.png (an orange card with a white edge, written by a
// few lines of Python) as "Card" in a group over dark grey, a rig "Rig" whose
// slider "Slider" has three snapshots (0, 0.5, 1) driving the card's opacity
// (1, 0.5, 0.25) and position x (0, 200, 400), a checkbox and a pop-up, and
// the project's aspect-ratio widget with 16:9 (current) and 4:3.
// PLEXA_UPDATE_SAMPLES=1 imports the card with `plexa import` and adds the
// rest; otherwise the committed file is read back and checked.
class RigInterfaceSampleTest : public RigSampleTest {
protected:
    static std::string file()
    {
        return std::filesystem::path(std::string(PLEXA_TEST_DATA_DIR "/../../samples/rigs/rig.plxn"))
            .lexically_normal()
            .string();
    }
    static KWUUID factoryNamed(const char* name)
    {
        for (const QVFactoryRow& row : QVBuiltInFactoryRows())
            if (std::string(row.factoryName) == name)
                return row.classID;
        return KWUUID();
    }
    static QVChannel* opacityOf(QVSceneNode* node)
    {
        // The same channel ids as in opacity, but starting from a node: the imported card is found
        // by name and has no id known beforehand.
        auto* properties = node ? dynamic_cast<QVChannelFolder*>(node->getRootChannel()->getChildWithID(1)) : nullptr;
        auto* blending = properties ? dynamic_cast<QVChannelFolder*>(properties->getChildWithID(200)) : nullptr;
        return blending ? dynamic_cast<QVChannel*>(blending->getChildWithID(202)) : nullptr;
    }
    static QVChannel* xOf(QVSceneNode* node)
    {
        // Only transform nodes have a position channel here; null or a node of another kind gives
        // null.
        auto* transform = dynamic_cast<QVTransformNode*>(node);
        return transform ? dynamic_cast<QVChannel*>(transform->getPositionChannel().getChild(0)) : nullptr;
    }
    static QVRigWidgetAspectRatio* ratioWidget(QVScene& scene)
    {
        // The first project node among the root nodes decides. Without one the result is null,
        // which the callers assert on.
        for (QVSceneNode* node : scene.getRootNodes())
            if (auto* project = dynamic_cast<QVProjectNode*>(node))
                return project->getAspectRatioWidget();
        return nullptr;
    }

    static void build(QVXDocumentRef& doc)
    {
        // This build hides the static one of the base fixture, so the unqualified call in the test
        // below reaches this version.
        QVScene& scene = *doc.document->getScene();
        scene.getSettings().width = 1920;
        scene.getSettings().height = 1080;
        scene.getSettings().pixelAspectRatio = 1.0;
        ASSERT_NE(ratioWidget(scene), nullptr) << "a new document has its project node";
        // The imported card: a still in a group.
        QVSceneNode* card = nullptr;
        // The import names the still after its file, so it is looked up as "card.png" and renamed
        // afterwards. The cast to QVElement passes over other nodes of that name; with several
        // matches the last one would be taken.
        for (QVSceneNode* top : scene.getRootNodes())
            for (std::size_t i = 0; i < top->numberOfDescendants(); ++i)
                if (auto* node = dynamic_cast<QVSceneNode*>(top->getDescendantAtIndex(i));
                    dynamic_cast<QVElement*>(node) && node->getName().toUTF8() == "card.png")
                    card = node;
        ASSERT_TRUE(card && dynamic_cast<QVTransformNode*>(card));
        card->setName(KWString("Card"));
        ASSERT_NE(opacityOf(card), nullptr);
        // Over dark grey, so that the card's opacity shows.
        scene.getSettings().setBGColor(KWColor(0.15f, 0.15f, 0.15f, 1.0f, KWColorSpaceCache::sRGB()));
        scene.getSettings().backgroundMode = 1;

        QVRig* rig = QVRig::AddNewRigToDocument(doc.document);
        ASSERT_NE(rig, nullptr);
        rig->setName(KWString("Rig"));
        QVRigWidget* slider = rig->createWidget(QVRigWidget::kSlider);
        QVRigWidget* checkbox = rig->createWidget(QVRigWidget::kCheckbox);
        QVRigWidget* popup = rig->createWidget(QVRigWidget::kPopUp);
        ASSERT_TRUE(slider && checkbox && popup);
        slider->setName(KWString("Slider"));
        checkbox->setName(KWString("Checkbox"));
        popup->setName(KWString("Pop-Up"));
        // A slider comes with two snapshots, at 0 and 1, and this adds the third. Sorting puts
        // them in order of position, so that indices 0, 1 and 2 below mean 0, 0.5 and 1 whatever
        // the order of creation.
        ASSERT_NE(slider->createSnapshotWithValue(0.5, kCMTimeZero), nullptr);
        slider->sortSnapshots(false);
        ASSERT_NE(slider->addChannel(opacityOf(card), nullptr), nullptr);
        ASSERT_NE(slider->addChannel(&dynamic_cast<QVTransformNode*>(card)->getPositionChannel(), nullptr), nullptr);
        const double states[][2] = {{1.0, 0}, {0.5, 200}, {0.25, 400}};
        // Index 2, at position 1, is filled first with opacity 0.25 and x 400, and index 0 last.
        // The id is read from the snapshot because a place in the sorted list says nothing about
        // it. The index is signed, since an unsigned one would never fall below 0 and end the
        // loop.
        for (int i = 2; i >= 0; --i) {
            slider->setActiveSnapshot(slider->getSnapshots()[static_cast<std::size_t>(i)]->getID(), true);
            opacityOf(card)->setValue(kCMTimeZero, states[i][0]);
            xOf(card)->setValue(kCMTimeZero, states[i][1]);
        }
        slider->setActiveSnapshot(slider->getSnapshots()[1]->getID(), true);
        // Ending on the snapshot at position 0 saves the card at opacity 1 and x 0.
        slider->setActiveSnapshot(slider->getSnapshots()[0]->getID(), true);

        QVRigWidgetAspectRatio* ratio = ratioWidget(scene);
        ASSERT_NE(ratio, nullptr);
        ASSERT_NE(ratio->createSnapshotWithValue(16.0 / 9.0, kCMTimeZero), nullptr);
        ASSERT_NE(ratio->createSnapshotWithValue(4.0 / 3.0, kCMTimeZero), nullptr);
        // The ratio set last is the current one in the saved file, so 16:9 has to come after 4:3.
        ratio->setTargetDisplayAspectRatio(4.0 / 3.0, true);
        ratio->setTargetDisplayAspectRatio(16.0 / 9.0, true);
    }
};

TEST_F(RigInterfaceSampleTest, TheRigInterfaceSampleHoldsTheSliderTheWidgetsAndTheRatios)
{
    if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
        const std::string card = std::filesystem::path(file()).parent_path().string() + "/card.png";
        const std::string imported = ::testing::TempDir() + "/rig-interface-import.plxn";
        // The paths stand in single quotes so that the shell keeps spaces in them together. Only
        // standard output is discarded, so error messages of the import still show, and any result
        // other than 0 ends the test before a document is loaded.
        ASSERT_EQ(std::system((std::string("'" PLEXA_HOST_TEST_PLEXA "' import '") + card + "' -o '" + imported +
                               "' --overwrite >/dev/null")
                                  .c_str()),
                  0);
        QVXDocumentRef* doc = nullptr;
        ASSERT_EQ(QVXLoadDocument(imported.c_str(), &doc, nullptr, 0, 0), QVX_SUCCESS);
        build(*doc);
        ASSERT_EQ(QVXSaveDocument(doc, file().c_str()), QVX_SUCCESS);
        QVXFreeDocument(doc, 1, 1);
        // The still is named by file name alone, found beside the project.
        const std::string bare = std::regex_replace(readText(file()), std::regex("<pathURL>[^<]*/([^/<]*)</pathURL>"),
                                                    "<pathURL>$1</pathURL>");
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << bare;
    }
    QVXDocumentRef* doc = nullptr;
    ASSERT_EQ(QVXLoadDocument(file().c_str(), &doc, nullptr, 0, 0), QVX_SUCCESS) << "make it with PLEXA_UPDATE_SAMPLES=1";
    QVScene& scene = *doc->document->getScene();
    EXPECT_EQ(scene.getSettings().width, 1920);
    EXPECT_EQ(scene.getSettings().height, 1080);
    EXPECT_EQ(scene.getSettings().pixelAspectRatio, 1.0);
    QVRig* rig = nullptr;
    for (QVSceneNode* node : scene.getRootNodes())
        if ((rig = dynamic_cast<QVRig*>(node)))
            break;
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->getName().toUTF8(), "Rig");
    std::vector<std::pair<std::string, std::uint32_t>> widgets;
    QVRigWidget* slider = nullptr;
    for (std::size_t i = 0; i < rig->numberOfDescendants(); ++i)
        if (auto* w = dynamic_cast<QVRigWidget*>(rig->getDescendantAtIndex(i))) {
            widgets.emplace_back(w->getName().toUTF8(), w->getWidgetType());
            if (w->getWidgetType() == QVRigWidget::kSlider)
                slider = w;
        }
    // Sorted by name, so the check does not depend on the order in which the rig lists its
    // widgets.
    std::sort(widgets.begin(), widgets.end());
    EXPECT_EQ(widgets, (std::vector<std::pair<std::string, std::uint32_t>>{
                           {"Checkbox", QVRigWidget::kCheckbox}, {"Pop-Up", QVRigWidget::kPopUp},
                           {"Slider", QVRigWidget::kSlider}}));
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(slider->getSnapshots().size(), 3u);
    // One behavior for the opacity and one for the position, as build adds two channels.
    ASSERT_EQ(slider->getRigBehaviors().size(), 2u);
    // The card is reached through the slider's behaviors and not by searching the scene, so this
    // also shows that the loaded rig is tied to it. A behavior without an affected object leaves
    // the node found so far.
    QVSceneNode* card = nullptr;
    for (QVRigBehavior* b : slider->getRigBehaviors())
        card = b->getAffectedObject() ? b->getAffectedObject()->getSceneNode() : card;
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->getName().toUTF8(), "Card");
    const double expected[][3] = {{0, 1.0, 0}, {0.5, 0.5, 200}, {1, 0.25, 400}};
    // Each row lies exactly on a snapshot, so the channels have to return the stored state and not
    // a blend: at 0.5 that is opacity 0.5 and x 200. The value is moved first, and the snapshot
    // found at that value is then made active.
    for (const auto& row : expected) {
        SCOPED_TRACE(row[0]);
        slider->getValueChannel()->setValue(kCMTimeZero, row[0]);
        slider->setActiveSnapshot(slider->getSnapshotForValue(row[0], 1e-7)->getID(), false);
        EXPECT_NEAR(opacityOf(card)->getValueAsDouble(kCMTimeZero), row[1], 1e-9);
        EXPECT_NEAR(xOf(card)->getValueAsDouble(kCMTimeZero), row[2], 1e-9);
    }
    QVRigWidgetAspectRatio* ratio = ratioWidget(scene);
    ASSERT_NE(ratio, nullptr);
    ASSERT_EQ(ratio->getSnapshots().size(), 2u);
    QVRigSnapshot* current = ratio->getCurrentSnapshot();
    ASSERT_NE(current, nullptr);
    // 16:9 is about 1.778 and 4:3 about 1.333, so a tolerance of 0.01 still tells the two
    // snapshots apart.
    EXPECT_NEAR(current->getPosition(), 16.0 / 9.0, 0.01);
    QVXFreeDocument(doc, 1, 1);
}

} // namespace rigsample_test
