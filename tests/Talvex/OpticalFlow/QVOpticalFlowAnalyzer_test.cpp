// The optical-flow analyzer on the real render queue with a fake motion
// estimator: the loop's order of renders and estimation steps, the job
// table (pause, resume, cancel, reorder, states), two elements on one clip,
// errors and their alerts, and a cancel in the middle of an analysis.

#include "../CompositorObject/ElementTestSupport.h"
#include <support/FreshProcess.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Channels/QVChannelEnumRetime.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/OpticalFlow/QVOpticalFlowAnalyzerImpl.h>
#include <Talvex/OpticalFlow/QVOpticalFlowCacheFile.h>
#include <Talvex/OpticalFlow/QVOpticalFlowFrameSets.h>
#include <Talvex/OpticalFlow/QVOpticalFlowNaming.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLTestClip.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <reelbase/RBPMR.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace qvopticalflowanalyzertest {

using QVOpticalFlow::CacheFile;
using QVOpticalFlow::JobID;
using QVOpticalFlow::Private::AnalyzerImpl;
using QVOpticalFlow::Private::JobImpl;
using UIntSet = Chronalg::IntervalSet<std::uint32_t>;

// Small but even in both directions, so half-resolution vector fields come out as 8 × 4 without
// rounding.
constexpr std::uint32_t kClipWidth = 16, kClipHeight = 8;

/// What the fake estimator was asked, shared with the test.
struct EstimatorLog {
    // Guards the three members below. The estimator uses them on the queue's thread while the test
    // sets and reads them on its own.
    std::mutex mutex;
    // One entry per estimation: "three 10" for a call with three frames that starts at frame 10,
    // "two 12" for one with only two.
    std::vector<std::string> calls;
    // Returned by each estimation when it is not 0, to stand for a failing estimator.
    std::int32_t status = 0;
    /// Run at the start of every estimation, on the queue's thread (the
    /// job lock is not held there).
    std::function<void()> onEstimate;

    void add(std::string call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(call));
    }
    // Hands out the calls and leaves the list empty, so each check sees only what happened since
    // the last one.
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

/// Every vector of a field is (start, 1).
class LoggingEstimator : public JGOpticalFlowAnalyzerInterface {
public:
    // The analyzer makes estimators through a factory, so the log is shared by pointer and
    // outlives any single estimator.
    explicit LoggingEstimator(std::shared_ptr<EstimatorLog> log) : _log(std::move(log)) {}
    std::int32_t SetInputClipFrameRange(std::uint32_t, std::uint32_t) override { return 0; }
    std::int32_t SetInputBufferInfo(std::uint32_t w, std::uint32_t h, std::uint32_t, std::uint32_t fieldType,
                                    std::uint32_t, std::uint32_t) override
    {
        _w = w;
        _h = h;
        _fieldType = fieldType;
        return 0;
    }
    // Ignores which parameter is set: the value 2 means half resolution, and any other value
    // switches back to full.
    std::int32_t SetIntParameter(std::int32_t, std::int32_t value) override
    {
        _half = value == 2;
        return 0;
    }
    // The number of floats in one field, which the caller needs to size its buffers. For 16 × 8 at
    // half resolution that is 8 × 4 vectors of two floats, 64 in all; a field type other than 0
    // doubles it. The buffer info and the parameter must have been set before.
    std::int32_t GetOpticalFlowBufferInfo(std::uint32_t* floats) override
    {
        _floats = (_half ? _w / 2 : _w) * (_half ? _h / 2 : _h) * (_fieldType ? 4 : 2);
        *floats = _floats;
        return 0;
    }
    std::int32_t EstimateMotion(std::uint32_t start, const void* f0, const void* f1, const void* f2, float* a,
                                float* b) override
    {
        _log->add(std::string(f2 ? "three " : "two ") + std::to_string(start));
        std::function<void()> hook;
        {
            // The hook is copied under the mutex and run outside it. A hook may call into the
            // analyzer, which takes other locks, and holding this one meanwhile could deadlock.
            std::lock_guard<std::mutex> lock(_log->mutex);
            hook = _log->onEstimate;
        }
        if (hook)
            hook();
        // Read after the hook has run, so a hook can still decide how this very estimation ends.
        std::int32_t status;
        {
            std::lock_guard<std::mutex> lock(_log->mutex);
            status = _log->status;
        }
        // A failure returns before anything is written, so the output buffers keep whatever they
        // held.
        if (status != 0)
            return status;
        if (!f0 || !f1)
            return kNoFrame;
        // The first buffer belongs to the field that starts at this frame and the second to the
        // one after it. A three-frame call that starts at 10 therefore writes 10 into field 10 and
        // 11 into field 11, and a test can tell by the value where a field came from.
        for (std::uint32_t i = 0; i < _floats; i += 2) {
            a[i] = float(start);
            a[i + 1] = 1.0f;
            // A call for a single field passes no second buffer.
            if (b) {
                b[i] = float(start + 1);
                b[i + 1] = 1.0f;
            }
        }
        return kOK;
    }

private:
    std::shared_ptr<EstimatorLog> _log;
    std::uint32_t _w = 0, _h = 0, _fieldType = 0, _floats = 0;
    bool _half = false;
};

/// Frame n is grey n × 10.
class GreyClip : public FLTestClip {
public:
    GreyClip(const std::string& path, std::uint64_t frames) : FLTestClip(KWURL(KWString(path)))
    {
        setVideo(kClipWidth, kClipHeight, frames, CMTimeMake(1, 30));
    }
    std::int32_t getFrameAsBitmap(CMTime time, const FLFrameRequest&, std::shared_ptr<KWBitmap>& bitmap) override
    {
        // Dividing the time by a frame's length can fall just short of a whole number, and the
        // floor would then give the frame before. The small addition turns 2.9999999999 into 3.
        const long n = std::lround(std::floor(KW_CMTimeDivideToFloat64(time, CMTimeMake(1, 30)) + 1e-9));
        auto frame =
            std::make_shared<KWBitmap>(kClipWidth, kClipHeight, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
        for (std::uint32_t y = 0; y < kClipHeight; ++y)
            for (std::uint32_t x = 0; x < kClipWidth; ++x) {
                unsigned char* p = frame->getRowAddress(int(y)) + 4 * x;
                // Fits a byte up to frame 25. The longest clip of this kind here has 14 frames, so
                // its brightest grey is 130.
                p[0] = p[1] = p[2] = static_cast<unsigned char>(n * 10);
                p[3] = 255;
            }
        bitmap = frame;
        return 0;
    }
};

class QVOpticalFlowAnalyzerTest : public elementtest::ElementFixture {
protected:
    // The order counts: the preferences name the cache folder before any analyzer or element can
    // open a file in it.
    QVOpticalFlowAnalyzerTest() : estimatorLog(std::make_shared<EstimatorLog>())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa-flowjobs-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            folder = pattern;
        // The preferences are shared by the whole process, so the cache path is pointed into this
        // test's own folder to keep its files apart.
        QVPreferenceManager* prefs = QVPreferenceManager::Instance();
        prefs->setOpticalFlowCachePath(KWString(folder + "/Optical Flow"));
        prefs->setOpticalFlowCacheMode(QVPreferenceManager::kQVOpticalFlowCacheOnDisk);
        setUpScene(scene());
        // The factory captures a copy of the pointer and not the fixture, so it stays valid
        // however long the analyzer keeps it.
        std::shared_ptr<EstimatorLog> log = estimatorLog;
        analyzer = std::make_unique<AnalyzerImpl>([log] { return std::make_unique<LoggingEstimator>(log); });
        // Without tracing, takeTrace() would have no steps to compare.
        analyzer->setTracing(true);
    }
    ~QVOpticalFlowAnalyzerTest() override
    {
        // The analyzer goes first, while the main loop and the cache folder still exist. The loop
        // is then uninstalled before the member that owns it is destroyed, since the installed
        // pointer does not own it.
        analyzer.reset();
        rt::MainLoop::install(nullptr);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    /// The clips' size and rate, and 300 frames of scene.
    static void setUpScene(QVScene& where)
    {
        // Matches the size and rate of the grey clips, so a frame of the scene is a frame of the
        // clip.
        QVSceneSettings& settings = where.getSettings();
        settings.width = int(kClipWidth);
        settings.height = int(kClipHeight);
        settings.frameRate = 30.0;
        settings.ntsc = false;
        where.setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    }

    /// An optical-flow element showing the whole of a new clip of `frames`
    /// frames (a clip of its own per name), in the fixture's scene or in
    /// `where`.
    QVImageElement* addElement(const std::string& clipName, std::uint64_t frames, std::uint32_t id,
                               QVFootage* shared = nullptr, QVScene* where = nullptr)
    {
        QVScene& into = where ? *where : scene();
        // With a shared footage given, no clip is made and two elements show the same media.
        // Otherwise the footage gets the element's number plus 1000, which keeps the two apart
        // within a scene.
        QVFootage* footage = shared;
        if (!footage) {
            footage = new QVFootage(nullptr, KWString(clipName), id + 1000);
            into.addRootNodeBefore(footage, nullptr);
            // The name goes into the media path, so alerts speak of "broken.mov" for the clip
            // "broken". Elements whose clips must not share a cache file need different names.
            footage->setClip(std::make_shared<GreyClip>("/media/" + clipName + ".mov", frames));
        }
        auto* element = new QVImageElement(nullptr, KWString(clipName), id);
        into.addRootNodeBefore(element, nullptr);
        element->setFootage(footage, false, 0);
        auto* root = dynamic_cast<QVChannelObjectRoot*>(element->getRootChannel());
        // Starting at zero and lasting frames / 30 seconds, the element shows each frame of its
        // clip once.
        root->setTimeOffset(kCMTimeZero, true);
        root->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(std::int64_t(frames), 30)), true);
        QVRetimingUtil::SetDefaultRetimingState(root);
        // As a project read gives it (the reader sets the channel): the
        // test's own analyzer runs the analysis, not the one a user's change
        // would start.
        element->getRetimeSampling()->setValue(kCMTimeZero, 3);
        // Optical flow makes sense only for an element that can be fully retimed, so a wrong setup
        // is reported here and not as a puzzling analysis later.
        EXPECT_TRUE(QVRetimingUtil::CanRetimeFull(element));
        return element;
    }

    /// Writes `fields` into the clip's cache file, as an earlier analysis
    /// would have.
    void prewrite(QVFootage& footage, std::uint32_t fields)
    {
        QVOpticalFlow::CacheFileInfo info;
        info.sourceWidth = kClipWidth;
        info.sourceHeight = kClipHeight;
        // A field lies between two neighbouring frames, so there is one fewer than frames: 14
        // frames have 13 fields.
        info.totalFields = std::uint32_t(footage.getFrames() - 1);
        CacheFile file;
        ASSERT_EQ(CacheFile::openForWriting(QVOpticalFlow::GetMotionVectorFileForClip(footage), info, file), 0);
        // The size of the vectors is asked of the new file instead of being worked out here,
        // because the file chooses its resolution.
        QVOpticalFlow::CacheFileInfo made;
        file.getInfo(made);
        QVOpticalFlow::VectorField field(made.vectorsWidth, made.vectorsHeight);
        for (std::uint32_t i = 0; i < fields; ++i)
            ASSERT_EQ(file.writeField(i, field), 0);
        // Flushed so that the analyzer, which opens the file through a handle of its own, finds
        // the fields.
        ASSERT_EQ(file.flush(), 0);
    }

    /// The fields the clip's cache file holds.
    UIntSet presentFields(QVFootage& footage)
    {
        CacheFile file;
        UIntSet set;
        if (CacheFile::openForReading(QVOpticalFlow::GetMotionVectorFileForClip(footage), file) == 0)
            file.getVectorFieldSet(set);
        return set;
    }

    /// Runs the queue (and the main loop, when one is installed) until the
    /// analysis rests.
    void drive()
    {
        NBRenderQueue* queue = RSNBRenderQueue::getQueue();
        // The bound turns an analysis that does not come to rest into a failure instead of a test
        // that hangs.
        for (int i = 0; i < 1000; ++i) {
            queue->WaitUntilIdle();
            if (loop) {
                loop->runUntilIdle();
                // Moves the loop's own clock on, so work that was posted with a delay comes due
                // without real waiting.
                loop->advance(0.6);
            }
            // What the main loop just ran may have queued new renders, so the queue is waited for
            // a second time before looking at the state.
            queue->WaitUntilIdle();
            // Without a main loop, a stopped analysis is enough. With one, a stopped analysis may
            // still be waiting to be restarted from the loop, so no job may be active either;
            // paused jobs and jobs in error do not keep it going.
            if (!analyzer->isAnalyzing() && (!loop || analyzer->getJobOrder().empty() || !anyActive()))
                return;
        }
        ADD_FAILURE() << "the analysis did not come to rest";
    }

    // Goes by the internal states, in which cancelled jobs still appear, unlike in statusStates().
    bool anyActive()
    {
        for (std::uint32_t state : analyzer->getJobStates())
            if (state == JobImpl::kActive)
                return true;
        return false;
    }

    // The end is not included: interval(0, 13) holds the fields 0 to 12.
    static UIntSet interval(std::uint32_t first, std::uint32_t end)
    {
        UIntSet set;
        set.insert(UIntSet::Interval{first, end});
        return set;
    }

    // The states as a progress display gets them. They use numbers of their own: 0 for an active
    // job that waits its turn, 1 for the active one that is worked on, 2 for a paused job and 3
    // for one in error. Cancelled jobs are left out.
    std::vector<std::int32_t> statusStates()
    {
        std::vector<QVOpticalFlow::Job> jobs;
        analyzer->getJobStatus(jobs);
        std::vector<std::int32_t> states;
        for (const QVOpticalFlow::Job& job : jobs)
            states.push_back(job.getState());
        return states;
    }

    std::string folder;
    std::shared_ptr<EstimatorLog> estimatorLog;
    std::unique_ptr<AnalyzerImpl> analyzer;
    std::unique_ptr<rt::ManualLoop> loop;
};

TEST_F(QVOpticalFlowAnalyzerTest, RendersAndEstimationStepsInterleaveOverTheMissingFields)
{
    // 14 frames, fields 0 .. 12; fields 0 .. 9 are there, so frames
    // [10, 14) are rendered.
    QVImageElement* element = addElement("interleave", 14, 7201);
    // Fields 0 to 9 are there, so the first missing one, field 10, needs frame 10 as its first
    // frame.
    prewrite(*element->getFootage(), 10);
    analyzer->analyze(element);
    drive();
    // A step with nothing after "estimate" did not have enough frames yet. With frames 10, 11 and
    // 12 there, fields 10 and 11 are made in one call. Frame 13 alone completes no new triple, so
    // the last field, 12, comes from the flush at the end, out of frames 12 and 13.
    const std::vector<std::string> expected = {
        "render 10", "estimate",    "render 11",           "estimate",
        "render 12", "estimate 10 11", "render 13",        "estimate",
        "flushed estimate 12",
    };
    EXPECT_EQ(analyzer->takeTrace(), expected);
    EXPECT_EQ(estimatorLog->take(), (std::vector<std::string>{"three 10", "two 12"}));
    EXPECT_EQ(presentFields(*element->getFootage()), interval(0, 13));
    EXPECT_TRUE(analyzer->getJobOrder().empty()) << "a finished job is erased";

    // The element reads the vectors through its own handle on the file.
    const std::shared_ptr<CacheFile> file = element->getOpticalFlowCacheFile();
    ASSERT_TRUE(file);
    QVOpticalFlow::CacheFileInfo info;
    ASSERT_EQ(file->getInfo(info), 0);
    EXPECT_EQ(info.resolution, 1u) << "new files hold half-resolution vectors";
    QVOpticalFlow::VectorField field(info.vectorsWidth, info.vectorsHeight);
    ASSERT_EQ(file->readField(11, field), 0);
    // Row 3 is the last of the four rows. The value 11 shows that the second output of the call
    // that started at frame 10 was stored as field 11, and not the first one twice.
    EXPECT_EQ(field.getRow(3)[0], 11.0f);
    EXPECT_EQ(field.getRow(3)[1], 1.0f);
}

TEST_F(QVOpticalFlowAnalyzerTest, AJobWithEveryFieldPresentIsCancelledAtOnce)
{
    QVImageElement* element = addElement("complete", 6, 7211);
    // Six frames have five fields, so nothing is missing and no frame has to be rendered.
    prewrite(*element->getFootage(), 5);
    analyzer->analyze(element);
    drive();
    EXPECT_TRUE(analyzer->takeTrace().empty());
    EXPECT_TRUE(statusStates().empty());
    EXPECT_TRUE(analyzer->getJobOrder().empty());
}

TEST_F(QVOpticalFlowAnalyzerTest, ReorderingAndStatesFollowTheTables)
{
    QVImageElement* a = addElement("a", 6, 7221);
    QVImageElement* b = addElement("b", 6, 7222);
    QVImageElement* c = addElement("c", 6, 7223);
    QVImageElement* x = addElement("x", 6, 7224);
    {
        // Held, the loop's first step cannot finish: the jobs stay as made.
        std::lock_guard<std::recursive_mutex> lock(analyzer->getJobLock());
        analyzer->analyze(a);
        analyzer->analyze(b);
        analyzer->analyze(c);
        ASSERT_TRUE(analyzer->isAnalyzing());
        const std::vector<JobID> made = analyzer->getJobOrder();
        ASSERT_EQ(made.size(), 3u);
        const JobID A = made[0], B = made[1], C = made[2];
        struct Row {
            std::uint32_t row;
            std::vector<JobID> order;
        };
        // Rows are counted in the list as it is before the move. Moving A from row 0 to row 2 puts
        // it in front of C, which gives B, A, C; row 0 leaves it where it is, and a row past the
        // end puts it last.
        for (const Row& r : {Row{2, {B, A, C}}, Row{0, {A, B, C}}, Row{7, {B, C, A}}}) {
            SCOPED_TRACE(r.row);
            analyzer->reorderJob(A, r.row);
            EXPECT_EQ(analyzer->getJobOrder(), r.order);
            // Puts A back in front, so each row of the table starts from the same order.
            analyzer->reorderJob(A, 0);
            ASSERT_EQ(analyzer->getJobOrder(), (std::vector<JobID>{A, B, C}));
        }
        analyzer->reorderJob(JobID(0xfffffff0u), 0);
        EXPECT_EQ(analyzer->getJobOrder(), (std::vector<JobID>{A, B, C})) << "an unknown job changes nothing";
        // [A, B, X, C] with X cancelled (kept while the loop runs).
        analyzer->analyze(x);
        // A new job is added at the end, which is how its number is found here.
        const JobID X = analyzer->getJobOrder().back();
        analyzer->reorderJob(X, 2);
        ASSERT_EQ(analyzer->getJobOrder(), (std::vector<JobID>{A, B, X, C}));
        analyzer->cancel(X);
        // The state is read by position: X stands at index 2 after the move and keeps its place
        // when it is cancelled.
        EXPECT_EQ(analyzer->getJobStates()[2], JobImpl::kCancelled);
        // A moves down past B and stands in front of the cancelled job, so an entry that is no
        // longer shown must not upset the order of the others.
        analyzer->reorderJob(A, 2);
        EXPECT_EQ(analyzer->getJobOrder(), (std::vector<JobID>{B, A, X, C}));
        EXPECT_EQ(x->getRetimeSamplingValue(), 1) << "a cancelled job's elements blend frames";

        // A paused first job and two active ones: 2, 1, 0.
        analyzer->pause(B);
        // Three states for four jobs, because the cancelled X is not reported. B is paused, A is
        // the first active job and so the running one, and C waits.
        EXPECT_EQ(statusStates(), (std::vector<std::int32_t>{2, 1, 0}));
        analyzer->pause(A);
        analyzer->pause(C);
    }
    // Every job paused: the loop stops and the finished render is unused.
    drive();
    EXPECT_FALSE(analyzer->isAnalyzing());
    EXPECT_EQ(statusStates(), (std::vector<std::int32_t>{2, 2, 2}));
    EXPECT_EQ(analyzer->getJobOrder().size(), 3u) << "the cancelled job is erased after the step";
    // No estimation was asked for, so the frame that was being rendered for A was not used.
    EXPECT_TRUE(estimatorLog->take().empty());
}

TEST_F(QVOpticalFlowAnalyzerTest, PausingTheRunningJobDuringItsRenderMovesOnAndResumeFinishesIt)
{
    QVImageElement* a = addElement("first", 5, 7231);
    QVImageElement* b = addElement("second", 5, 7232);
    // Filled in under the lock below; the number is needed later, outside that block, to resume
    // the job.
    JobID A(0);
    {
        // While the lock is held, the render that was started cannot be taken in, so the pause
        // surely falls between a frame's request and its use.
        std::lock_guard<std::recursive_mutex> lock(analyzer->getJobLock());
        analyzer->analyze(a);
        analyzer->analyze(b);
        A = analyzer->getJobOrder().front();
        // The first job's frame 0 is rendering (asked again when adding the
        // second clip to the analyzer's scene aborted it).
        const std::vector<std::string> steps = analyzer->takeTrace();
        ASSERT_FALSE(steps.empty());
        for (const std::string& step : steps)
            EXPECT_EQ(step, "render 0");
        analyzer->pause(A);
    }
    drive();
    // The paused job got no field at all, while the second job ran to its end, so a pause at the
    // head of the list does not block those behind it.
    EXPECT_TRUE(presentFields(*a->getFootage()).isEmpty());
    EXPECT_EQ(presentFields(*b->getFootage()), interval(0, 4));
    // Only the paused job is left, since a finished one is erased.
    EXPECT_EQ(statusStates(), std::vector<std::int32_t>{2});

    analyzer->resume(A);
    drive();
    // After the resume, all four fields of the five frames are made, including those of the frame
    // whose render went unused.
    EXPECT_EQ(presentFields(*a->getFootage()), interval(0, 4));
    EXPECT_TRUE(statusStates().empty());
}

TEST_F(QVOpticalFlowAnalyzerTest, TwoElementsOnOneClipShareTheFileAndTheSecondComputesNothingTwice)
{
    QVImageElement* first = addElement("shared", 8, 7241);
    // Gets the first element's footage, so both jobs name the same clip and with it the same cache
    // file.
    QVImageElement* second = addElement("shared", 8, 7242, first->getFootage());
    {
        std::lock_guard<std::recursive_mutex> lock(analyzer->getJobLock());
        // Both requests are made under the lock, so the second job exists before the first has
        // written a field. It can find out only later that nothing is left to do.
        analyzer->analyze(first);
        analyzer->analyze(second);
        EXPECT_EQ(analyzer->getJobOrder().size(), 2u) << "one job per element";
    }
    drive();
    EXPECT_EQ(presentFields(*first->getFootage()), interval(0, 7));
    // Fields 0 .. 6 once each: triples 0, 2, 4 and the last pair 6.
    EXPECT_EQ(estimatorLog->take(), (std::vector<std::string>{"three 0", "three 2", "three 4", "two 6"}));
    EXPECT_TRUE(analyzer->getJobOrder().empty());
}

TEST_F(QVOpticalFlowAnalyzerTest, AnElementWithoutMediaLeavesItsJob)
{
    QVImageElement* element = addElement("gone", 6, 7251);
    {
        std::lock_guard<std::recursive_mutex> lock(analyzer->getJobLock());
        analyzer->analyze(element);
        // The number 0 means that no job contains the element.
        ASSERT_NE(analyzer->findJobContainingImageElement(element).toInt(), 0u);
        element->getFootage()->setClip(nullptr);
        // Asking again for an element whose clip is gone takes it out of its job. That job then
        // has no element left and is cancelled, but it stays in the table until the loop has done
        // its step.
        analyzer->analyze(element);
        EXPECT_EQ(analyzer->findJobContainingImageElement(element).toInt(), 0u);
        EXPECT_EQ(analyzer->getJobStates(), std::vector<std::uint32_t>{JobImpl::kCancelled});
    }
    drive();
    EXPECT_TRUE(analyzer->getJobOrder().empty());
}

TEST_F(QVOpticalFlowAnalyzerTest, AFailingEstimationPutsTheJobInErrorAndShowsOneAlert)
{
    QVImageElement* element = addElement("broken", 5, 7261);
    {
        std::lock_guard<std::mutex> lock(estimatorLog->mutex);
        // Any value other than 0 makes the estimator fail; it is set before the analysis starts,
        // so the first estimation already does.
        estimatorLog->status = -3;
    }
    // The analyzer looks through the listed documents for elements that show the failed clip, so
    // the fixture's own document is given.
    analyzer->setDocumentLister([this] { return std::vector<QVDocument*>{document.get()}; });
    analyzer->analyze(element);
    drive();
    // A job in error is kept in the table, unlike a finished or cancelled one.
    EXPECT_EQ(statusStates(), std::vector<std::int32_t>{3});
    EXPECT_EQ(analyzer->getRecordedError(element->getFootage()), QVOpticalFlow::kErrorEstimation);
    // A later error of the same clip is not recorded over the first.
    analyzer->addOpticalFlowError(element->getFootage(), QVOpticalFlow::kErrorIO);
    EXPECT_EQ(analyzer->getRecordedError(element->getFootage()), QVOpticalFlow::kErrorEstimation);

    analyzer->presentErrorsMainThread();
    ASSERT_EQ(interaction.alerts().size(), 1u);
    EXPECT_EQ(interaction.alerts()[0].message, "The motion of “broken.mov” could not be estimated.");
    // With no choice to offer, the alert lists no buttons, and the fallback to frame blending is
    // made without asking.
    EXPECT_TRUE(interaction.alerts()[0].buttons.empty());
    EXPECT_EQ(element->getRetimeSamplingValue(), 1) << "the element falls back to frame blending";
    // Presenting an error also clears it, so it is not shown again.
    EXPECT_EQ(analyzer->getRecordedError(element->getFootage()), QVOpticalFlow::kErrorNone);
}

TEST_F(QVOpticalFlowAnalyzerTest, AJobCancelledWhileItsStepRunsKeepsNothingOfTheStep)
{
    // The clip's first estimation (of fields 0 and 1) is under way when its
    // element stops using optical flow, which cancels the job: whether the
    // step succeeds or fails, its fields are not written, no error is
    // recorded, and the job goes.
    struct Case {
        const char* what;
        std::int32_t status;
    };
    for (const Case& c : {Case{"a step that succeeds", 0}, Case{"a step that fails", -3}}) {
        SCOPED_TRACE(c.what);
        // The status makes the names and numbers differ: "cancelled0" with 7271 and "cancelled3"
        // with 7301. Each case gets a clip of its own and an empty cache file.
        QVImageElement* element = addElement(std::string("cancelled") + std::to_string(-c.status), 6,
                                             std::uint32_t(7271 + 10 * -c.status));
        {
            std::lock_guard<std::mutex> lock(estimatorLog->mutex);
            estimatorLog->status = c.status;
            // Runs on the queue's thread in the middle of the step, where the job lock is not
            // held, so the cancel can take it.
            estimatorLog->onEstimate = [this, element] { analyzer->cancel(element); };
        }
        analyzer->analyze(element);
        drive();
        // When the estimation succeeds, the trace names fields 0 and 1, though neither reaches the
        // file, as the check of the stored fields shows. A failed estimation names none.
        EXPECT_EQ(analyzer->takeTrace(), (std::vector<std::string>{"render 0", "estimate", "render 1", "estimate",
                                                                  "render 2", c.status ? "estimate" : "estimate 0 1"}));
        {
            std::lock_guard<std::mutex> lock(estimatorLog->mutex);
            // The hook refers to this round's element, so it is cleared before the next one is
            // added.
            estimatorLog->onEstimate = nullptr;
            estimatorLog->status = 0;
        }
        EXPECT_EQ(estimatorLog->take(), std::vector<std::string>{"three 0"}) << "one step, then no more";
        EXPECT_TRUE(presentFields(*element->getFootage()).isEmpty());
        EXPECT_EQ(analyzer->getRecordedError(element->getFootage()), QVOpticalFlow::kErrorNone);
        EXPECT_TRUE(analyzer->getJobOrder().empty());
        EXPECT_TRUE(statusStates().empty());
        // A cancel from within a step must also let the loop come to rest; otherwise the next
        // round would start on a loop that is still running.
        EXPECT_FALSE(analyzer->isAnalyzing());
    }
}

TEST_F(QVOpticalFlowAnalyzerTest, AFieldThatCannotBeWrittenPutsTheJobInErrorAndKeepsTheFieldsBefore)
{
    // Fields 0 and 1 are in the file; once the first estimation begins the
    // file may not grow (the process's file-size limit), so the step's
    // fields 2 and 3 cannot be written: an input or output error of the
    // clip, the job in error, the loop at rest, the earlier fields kept.
    QVImageElement* element = addElement("unwritable", 6, 7291);
    // Creates the file at a known size with two fields in it, which the limit is then set to.
    prewrite(*element->getFootage(), 2);
    const std::string file = QVOpticalFlow::GetMotionVectorFileForClip(*element->getFootage()).getPath().toUTF8();
    rlimit before{};
    // Asserted, because the saved limit is put back at the end and must be a real one.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Past the limit a write fails (EFBIG) instead of ending the process.
    void (*signalBefore)(int) = std::signal(SIGXFSZ, SIG_IGN);
    std::atomic<bool> limited{false};
    {
        std::lock_guard<std::mutex> lock(estimatorLog->mutex);
        estimatorLog->onEstimate = [&] {
            // Only the first estimation sets the limit. The exchange answers the old value, so a
            // later call returns at once and the size taken at the start stands.
            if (limited.exchange(true))
                return;
            rlimit capped = before;
            // Capped at the file's present size, so a write that would make it longer fails while
            // existing bytes can still be read. Only the soft limit is lowered, which is what
            // allows the process to raise it again afterwards.
            capped.rlim_cur = rlim_t(std::filesystem::file_size(file));
            setrlimit(RLIMIT_FSIZE, &capped);
        };
    }
    analyzer->analyze(element);
    drive();
    // The limit and the signal handling apply to the whole process. They are restored before the
    // first check, so a failing check cannot leave them changed and its output can still be
    // written.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signalBefore);
    {
        std::lock_guard<std::mutex> lock(estimatorLog->mutex);
        // The hook refers to local variables of this test by reference and must not run after they
        // are gone.
        estimatorLog->onEstimate = nullptr;
    }
    // Shows that the limit was in force, so the error below comes from the write and not from
    // something earlier.
    EXPECT_TRUE(limited.load());
    // Rendering starts at frame 2, the first frame of the first missing field. Fields 2 and 3 were
    // estimated, so the failure lies in storing them.
    EXPECT_EQ(analyzer->takeTrace(), (std::vector<std::string>{"render 2", "estimate", "render 3", "estimate",
                                                              "render 4", "estimate 2 3"}));
    EXPECT_EQ(statusStates(), std::vector<std::int32_t>{3}) << "the job in error";
    EXPECT_EQ(analyzer->getRecordedError(element->getFootage()), QVOpticalFlow::kErrorIO);
    EXPECT_FALSE(analyzer->isAnalyzing());
    // Fields 2 and 3 must not be listed as present after the failed write, while 0 and 1 stay
    // readable.
    EXPECT_EQ(presentFields(*element->getFootage()), interval(0, 2));
}

TEST_F(QVOpticalFlowAnalyzerTest, MissingAndOutdatedFilesOfARunningJobAreNotErrors)
{
    QVImageElement* element = addElement("writing", 5, 7271);
    // Held to the end of the test, so the job stays at its first step and counts as running during
    // all the checks.
    std::lock_guard<std::recursive_mutex> lock(analyzer->getJobLock());
    analyzer->analyze(element);
    // While a job is writing the clip's file, a reader can find it missing or out of date. That is
    // expected, so neither is recorded and the job goes on.
    analyzer->addOpticalFlowError(element->getFootage(), QVOpticalFlow::kErrorMissing);
    analyzer->addOpticalFlowError(element->getFootage(), QVOpticalFlow::kErrorOutdated);
    EXPECT_EQ(analyzer->getRecordedError(element->getFootage()), QVOpticalFlow::kErrorNone);
    EXPECT_EQ(statusStates(), std::vector<std::int32_t>{1});
    // Disk full, then an input or output error: only the first is kept.
    analyzer->addOpticalFlowError(element->getFootage(), QVOpticalFlow::kErrorDiskFull);
    analyzer->addOpticalFlowError(element->getFootage(), QVOpticalFlow::kErrorIO);
    EXPECT_EQ(analyzer->getRecordedError(element->getFootage()), QVOpticalFlow::kErrorDiskFull);
    // Unlike a missing file, a full disk stops the running job: its state goes from 1 to 3.
    EXPECT_EQ(statusStates(), std::vector<std::int32_t>{3});
}

TEST_F(QVOpticalFlowAnalyzerTest, TwoMissingClipsGiveOnePluralAlertAndReanalysing)
{
    QVImageElement* a = addElement("one", 5, 7281);
    QVImageElement* b = addElement("two", 5, 7282);
    analyzer->setDocumentLister([this] { return std::vector<QVDocument*>{document.get()}; });
    analyzer->addOpticalFlowError(a->getFootage(), QVOpticalFlow::kErrorMissing);
    analyzer->addOpticalFlowError(b->getFootage(), QVOpticalFlow::kErrorMissing);
    // The answer has to be queued before the alert is shown. The second button is "Analyse Again".
    interaction.queueAnswer(rt::kAlertSecondButton);
    analyzer->presentErrorsMainThread();
    // Both clips failed in the same way, so they share one alert whose text is in the plural and
    // names neither.
    ASSERT_EQ(interaction.alerts().size(), 1u);
    EXPECT_EQ(interaction.alerts()[0].message, "The optical-flow analyses of several clips are missing.");
    EXPECT_EQ(interaction.alerts()[0].buttons, (std::vector<std::string>{"Use Frame Blending", "Analyse Again"}));
    drive();
    EXPECT_EQ(presentFields(*a->getFootage()), interval(0, 4));
    EXPECT_EQ(presentFields(*b->getFootage()), interval(0, 4));
    // Choosing the new analysis leaves the elements on optical flow, where the other button would
    // have switched them to frame blending.
    EXPECT_EQ(a->getRetimeSamplingValue(), 3);
}

TEST_F(QVOpticalFlowAnalyzerTest, AnErrorOfAClipNoLongerUsedShowsNothing)
{
    QVImageElement* element = addElement("deleted", 5, 7291);
    // No document is listed, so no element can be found that shows the clip, although the element
    // itself still exists.
    analyzer->setDocumentLister([] { return std::vector<QVDocument*>{}; });
    analyzer->addOpticalFlowError(element->getFootage(), QVOpticalFlow::kErrorDiskFull);
    analyzer->presentErrorsMainThread();
    EXPECT_TRUE(interaction.alerts().empty());
}

TEST_F(QVOpticalFlowAnalyzerTest, ACancelInTheMiddleRestartsTheLoopFromTheMainLoop)
{
    loop = std::make_unique<rt::ManualLoop>();
    // Installed before the analysis starts, because a cancelled step may leave its restart to the
    // main loop.
    rt::MainLoop::install(loop.get());
    QVImageElement* element = addElement("interrupted", 12, 7301);
    analyzer->analyze(element);
    {
        // A step in flight is cancelled, as scrubbing cancels user jobs.
        std::lock_guard<std::recursive_mutex> lock(analyzer->getJobLock());
        // Both kinds of work are cancelled, the analyzer's own steps and the renders of its
        // private scene, so whichever is under way is hit. Holding the job lock keeps the loop
        // from moving between the two calls.
        RSNBRenderQueue::CancelUserJobs(RSNBRenderQueue::_opticalFlowQueueID, true);
        RSNBRenderQueue::CancelRenderJobsWithTag(analyzer->getPrivateScene()->getRenderManager()->getJobTag(), true);
    }
    drive();
    EXPECT_FALSE(analyzer->isAnalyzing());
    // The restarted loop looks for the fields that are still missing, so the file is complete in
    // spite of the break.
    EXPECT_EQ(presentFields(*element->getFootage()), interval(0, 11));
    EXPECT_TRUE(analyzer->getJobOrder().empty());
    // An upper bound and not an exact count, since it depends on timing which work the cancel
    // hits.
    EXPECT_LE(analyzer->getRestartCount(), 2);
}

TEST_F(QVOpticalFlowAnalyzerTest, ASecondCancelRestartsTheLoopFromTheMainLoop)
{
    // The first cancel follows the analyzer's own change of its scene (the
    // clip it added) and restarts the loop at once; a second one, with no
    // change of the analyzer's own, leaves the restart to the main loop.
    loop = std::make_unique<rt::ManualLoop>();
    rt::MainLoop::install(loop.get());
    QVImageElement* element = addElement("twice", 12, 7341);
    // Counted on the queue's thread and read by the test, hence atomic.
    std::atomic<int> estimates{0};
    {
        std::lock_guard<std::mutex> lock(estimatorLog->mutex);
        estimatorLog->onEstimate = [&estimates] {
            const int n = ++estimates;
            // The first and the third estimation are cut short while the second is left alone, so
            // the loop makes some progress between the two cancels.
            if (n == 1 || n == 3)
                RSNBRenderQueue::CancelUserJobs(RSNBRenderQueue::_opticalFlowQueueID, true);
        };
    }
    analyzer->analyze(element);
    drive();
    {
        std::lock_guard<std::mutex> lock(estimatorLog->mutex);
        // The hook refers to the local counter and has to go before the counter does.
        estimatorLog->onEstimate = nullptr;
    }
    // Fewer than three estimations would mean that the second cancel did not take place and that
    // the checks below say nothing about it.
    EXPECT_GE(estimates.load(), 3);
    EXPECT_FALSE(analyzer->isAnalyzing());
    EXPECT_EQ(presentFields(*element->getFootage()), interval(0, 11));
    EXPECT_TRUE(analyzer->getJobOrder().empty());
    EXPECT_EQ(analyzer->getRestartCount(), 1) << "one restart from the main loop";
}

TEST_F(QVOpticalFlowAnalyzerTest, ARecordedErrorIsShownFromTheMainLoopAndItsClipBlendsFrames)
{
    loop = std::make_unique<rt::ManualLoop>();
    rt::MainLoop::install(loop.get());
    // The default lister finds the fixture's document.
    QVImageElement* element = addElement("full", 5, 7311);
    // Recording an error does not show it, since errors can come from the queue's thread; the
    // alert is posted to the main loop.
    analyzer->addOpticalFlowError(element->getFootage(), QVOpticalFlow::kErrorDiskFull);
    EXPECT_TRUE(interaction.alerts().empty()) << "shown on the main thread, later";
    // Runs what was posted, with no direct call to present the errors as in the tests without a
    // loop.
    loop->runUntilIdle();
    ASSERT_EQ(interaction.alerts().size(), 1u);
    EXPECT_EQ(interaction.alerts()[0].message,
              "The optical-flow analysis of “full.mov” could not be saved: the disk is full.");
    EXPECT_EQ(element->getRetimeSamplingValue(), 1);
}

TEST_F(QVOpticalFlowAnalyzerTest, ChoosingOpticalFlowOpensTheCacheFileAndAnalysesButAReadProjectDoesNot)
{
    // The element of a project being read (the scene's reading flag, as the
    // reader sets it) gets optical flow without an analysis or a file.
    AnalyzerImpl& shared = AnalyzerImpl::instance();
    QVImageElement* element = addElement("chosen", 6, 7291);
    ASSERT_TRUE(element->isUsingOpticalFlow());
    {
        std::lock_guard<std::recursive_mutex> lock(shared.getJobLock());
        EXPECT_EQ(shared.findJobContainingImageElement(element).toInt(), 0u) << "a read starts no analysis";
    }
    EXPECT_FALSE(element->getOpticalFlowCacheFile());
    EXPECT_FALSE(shared.isObserving(element));
    // The user's change: the setter opens the file, which asks for the
    // analysis of the missing fields; leaving optical flow lets both go.
    element->setRetimeSamplingValue(1);
    {
        // Held, the analysis cannot finish the job before it is looked at.
        std::lock_guard<std::recursive_mutex> lock(shared.getJobLock());
        element->setRetimeSamplingValue(3);
        // The number is not 0, so the setter itself asked for the analysis, without a call to
        // analyze() from the test.
        EXPECT_NE(shared.findJobContainingImageElement(element).toInt(), 0u);
        element->setRetimeSamplingValue(1);
        QVOpticalFlow::Analyzer::cancel(element);
        EXPECT_EQ(shared.findJobContainingImageElement(element).toInt(), 0u);
        // Leaving optical flow gives up the element's handle on the file as well as its place in
        // the job.
        EXPECT_FALSE(element->getOpticalFlowCacheFile());
    }
    // The shared analyzer outlives the test, so it is shut down here before the fixture takes away
    // the elements and the cache folder.
    QVOpticalFlow::Analyzer::shutDownAnalyzer();
}

TEST_F(QVOpticalFlowAnalyzerTest, AnAnswerToAnAlertCountsAsAnEditOfTheWindowDocument)
{
    // A window document with a project of its own beside the fixture's. Only such a window keeps
    // the change count that is checked here.
    auto window = std::make_unique<QVObjCDocument>(std::make_unique<QVDocument>(false));
    QVScene& other = *window->getDocument()->getScene();
    setUpScene(other);
    // Added to the window's scene and not the fixture's, which the last argument selects.
    QVImageElement* full = addElement("fuller", 5, 7321, nullptr, &other);
    QVImageElement* missing = addElement("absent", 5, 7322, nullptr, &other);
    analyzer->setDocumentLister([&window] { return std::vector<QVDocument*>{window->getDocument()}; });
    // The setup must not have counted as an edit, or the exact counts below would be off.
    ASSERT_EQ(window->changeCount(), 0);

    // Disk full: the clip falls back to frame blending, and the window's
    // project has one change.
    analyzer->addOpticalFlowError(full->getFootage(), QVOpticalFlow::kErrorDiskFull);
    analyzer->presentErrorsMainThread();
    ASSERT_EQ(interaction.alerts().size(), 1u);
    EXPECT_EQ(full->getRetimeSamplingValue(), 1);
    EXPECT_EQ(window->changeCount(), 1);

    // Missing, analysed again: the element reads the file again (the one the
    // new job writes), and that is one more change.
    analyzer->addOpticalFlowError(missing->getFootage(), QVOpticalFlow::kErrorMissing);
    // Answers the second alert only; the first one asked no question.
    interaction.queueAnswer(rt::kAlertSecondButton);
    analyzer->presentErrorsMainThread();
    ASSERT_EQ(interaction.alerts().size(), 2u);
    EXPECT_EQ(window->changeCount(), 2);
    EXPECT_TRUE(missing->getOpticalFlowCacheFile());
    drive();
    EXPECT_EQ(presentFields(*missing->getFootage()), interval(0, 4));
    EXPECT_EQ(missing->getRetimeSamplingValue(), 3);

    // An alert whose clips no element of the document shows changes nothing.
    QVImageElement* elsewhere = addElement("elsewhere", 5, 7323);
    analyzer->addOpticalFlowError(elsewhere->getFootage(), QVOpticalFlow::kErrorIO);
    analyzer->setDocumentLister([&window, this] {
        return std::vector<QVDocument*>{window->getDocument(), document.get()};
    });
    analyzer->presentErrorsMainThread();
    EXPECT_EQ(window->changeCount(), 2);
    EXPECT_EQ(elsewhere->getRetimeSamplingValue(), 1);
    analyzer.reset(); // before the window's elements go
}

TEST_F(QVOpticalFlowAnalyzerTest, AFinishedJobReportsItsFrameRateWhileMeasuring)
{
    // Measuring is a switch for the whole process, so its former state is kept and put back.
    const bool wasMeasuring = RBPMR::isEnabled();
    RBPMR::setEnabled(true);
    std::vector<std::string> reports;
    {
        // The capture ends with this block; the matching messages are copied out of it first.
        rt::LogCapture log;
        QVImageElement* element = addElement("measured", 5, 7331);
        analyzer->analyze(element);
        drive();
        EXPECT_EQ(presentFields(*element->getFootage()), interval(0, 4));
        for (const std::string& message : log.messages())
            if (message.find("Optical Flow: Estimate Motion") != std::string::npos)
                reports.push_back(message);
    }
    // Restored before the assertion, which would leave the test and skip this line if it failed.
    RBPMR::setEnabled(wasMeasuring);
    // Five frames have four fields made in several steps, yet there is a single report, so it
    // covers the job as a whole.
    ASSERT_EQ(reports.size(), 1u) << "one report, when the job has no field left";
    EXPECT_TRUE(std::regex_match(
        reports[0], std::regex(R"(PMR \[General\] Optical Flow: Estimate Motion: [0-9]+\.[0-9]{3} FPS \([0-9]+\.[0-9]{3} seconds\))")))
        << reports[0];
}

// --- The render of a source frame ----------------------------------------------------------------

constexpr std::uint32_t kPatternWidth = 24, kPatternHeight = 8;

/// Black with a white 2 × 2 square whose corner is at (2 + 3n, 1 + n) in
/// frame n, at a given pixel aspect ratio and component depth.
class MovingSquareClip : public FLTestClip {
public:
    // The pixel aspect ratio and the depth can be chosen apart from the picture, so a test can
    // vary one while the content stays the same.
    MovingSquareClip(const std::string& path, std::uint64_t frames, double aspect, std::uint32_t depth)
        : FLTestClip(KWURL(KWString(path))), _depth(depth)
    {
        setVideo(kPatternWidth, kPatternHeight, frames, CMTimeMake(1, 30));
        setPixelAspectRatio(aspect);
    }
    // Only the reported depth changes; the bitmaps handed out below have 8 bits per component in
    // every case.
    std::uint32_t getComponentDepth() const override { return _depth; }
    std::int32_t getFrameAsBitmap(CMTime time, const FLFrameRequest&, std::shared_ptr<KWBitmap>& bitmap) override
    {
        const long n = std::lround(std::floor(KW_CMTimeDivideToFloat64(time, CMTimeMake(1, 30)) + 1e-9));
        auto frame = std::make_shared<KWBitmap>(kPatternWidth, kPatternHeight, KWPixelFormat::kRGBA8,
                                                KWColorSpaceCache::sRGB(), true);
        for (std::uint32_t y = 0; y < kPatternHeight; ++y)
            for (std::uint32_t x = 0; x < kPatternWidth; ++x) {
                // In frame 1 the square covers columns 5 and 6 and rows 2 and 3. In frame 5, the
                // last of the longest clip here, it covers columns 17 and 18 and rows 6 and 7, so
                // it stays wholly inside the 24 × 8 picture.
                const bool lit = long(x) >= 2 + 3 * n && long(x) < 4 + 3 * n && long(y) >= 1 + n && long(y) < 3 + n;
                unsigned char* p = frame->getRowAddress(int(y)) + 4 * x;
                p[0] = p[1] = p[2] = lit ? 255 : 0;
                p[3] = 255;
            }
        bitmap = frame;
        return 0;
    }

private:
    std::uint32_t _depth;
};

/// Every vector of a field is the move of the frame's bright pixels' centre
/// between its two frames, in pixels of the frames it is given.
class CentroidEstimator : public JGOpticalFlowAnalyzerInterface {
public:
    std::int32_t SetInputClipFrameRange(std::uint32_t, std::uint32_t) override { return 0; }
    std::int32_t SetInputBufferInfo(std::uint32_t w, std::uint32_t h, std::uint32_t, std::uint32_t, std::uint32_t,
                                    std::uint32_t) override
    {
        _w = w;
        _h = h;
        return 0;
    }
    // As in the logging estimator, the value 2 selects half resolution whichever parameter it is
    // given for.
    std::int32_t SetIntParameter(std::int32_t, std::int32_t value) override
    {
        _half = value == 2;
        return 0;
    }
    std::int32_t GetOpticalFlowBufferInfo(std::uint32_t* floats) override
    {
        // For 24 × 8 frames at half resolution, 12 × 4 vectors of two floats make 96.
        _floats = (_half ? _w / 2 : _w) * (_half ? _h / 2 : _h) * 2;
        *floats = _floats;
        return 0;
    }
    // Measures the motion from the pixels it is given, so a frame rendered at the wrong scale or
    // place shows up as wrong vectors.
    std::int32_t EstimateMotion(std::uint32_t, const void* f0, const void* f1, const void* f2, float* a,
                                float* b) override
    {
        if (!f0 || !f1)
            return kNoFrame;
        fill(a, f0, f1);
        // The second field lies between the second and the third frame and is filled only when
        // both that frame and its buffer are given.
        if (f2 && b)
            fill(b, f1, f2);
        return kOK;
    }

private:
    // The mean position of the pixels, weighted by their brightness. For frame 0 of the moving
    // square it is (2.5, 1.5) and for frame 1 it is (5.5, 2.5). It reads the first byte of each
    // four-byte pixel and takes the rows to follow each other without a gap.
    void centre(const void* frame, double& cx, double& cy) const
    {
        const auto* p = static_cast<const unsigned char*>(frame);
        double sx = 0, sy = 0, n = 0;
        for (std::uint32_t y = 0; y < _h; ++y)
            for (std::uint32_t x = 0; x < _w; ++x) {
                const double v = p[4 * (std::size_t(y) * _w + x)] / 255.0;
                sx += v * x;
                sy += v * y;
                n += v;
            }
        // A wholly black frame has no weight, so its centre is set to 0 instead of dividing by
        // zero.
        cx = n > 0 ? sx / n : 0;
        cy = n > 0 ? sy / n : 0;
    }
    // Writes the same vector everywhere. With the two centres above, it is (3, 1).
    void fill(float* out, const void* from, const void* to) const
    {
        double x0, y0, x1, y1;
        centre(from, x0, y0);
        centre(to, x1, y1);
        for (std::uint32_t i = 0; i < _floats; i += 2) {
            out[i] = float(x1 - x0);
            out[i + 1] = float(y1 - y0);
        }
    }

    std::uint32_t _w = 0, _h = 0, _floats = 0;
    bool _half = false;
};

struct RenderRequestCase {
    const char* name;
    double aspect;
    std::uint32_t depth;
    // The pixel transform's horizontal scale and offset (the vertical ones
    // are 1 and 4 for every case: the clip is 8 pixels high).
    double scaleX, offsetX;
};

TEST_F(QVOpticalFlowAnalyzerTest, ASourceFrameRendersAtTheClipsDepthWithItsWidenedBoundsFillingTheFrame)
{
    // The horizontal scale is one over the pixel aspect ratio. The offset is 12 in each case, half
    // the clip's width of 24, because the clip is centred on the origin and the frame starts at 0.
    const RenderRequestCase cases[] = {
        {"square8", 1.0, 8, 1.0, 12.0},
        {"narrow8", 0.9, 8, 1.0 / 0.9, 12.0},
        {"wide16", 2.0, 16, 0.5, 12.0},
        {"float32", 1.0, 32, 1.0, 12.0},
    };
    std::uint32_t id = 7401;
    for (const RenderRequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* footage = new QVFootage(nullptr, KWString(c.name), id++);
        scene().addRootNodeBefore(footage, nullptr);
        footage->setClip(std::make_shared<MovingSquareClip>(std::string("/media/") + c.name + ".mov", 6, c.aspect,
                                                            c.depth));
        ASSERT_DOUBLE_EQ(footage->getPixelAspectRatio(), c.aspect);

        QVRenderParams params;
        // Asks for frame 3 of a clip at 30 frames a second, hence the time of 3/30 checked below.
        AnalyzerImpl::fillRenderRequestParams(*footage, 3, params);
        EXPECT_EQ(params.getImageType(), KWImageAttributes::kImageTypeBitmap);
        EXPECT_EQ(params.getWidth(), int(kPatternWidth));
        EXPECT_EQ(params.getHeight(), int(kPatternHeight));
        EXPECT_EQ(params.getDepth(), int(c.depth));
        EXPECT_EQ(params.getNumChannels(), 4);
        // The pixel format is the same for all cases, also for the clips of 16 and 32 bits; only
        // the depth follows the clip.
        EXPECT_EQ(params.getImagePixelFormat(), KWPixelFormat::kARGB8);
        EXPECT_EQ(CMTimeCompare(params.state.time, CMTimeMake(3, 30)), 0);
        EXPECT_DOUBLE_EQ(params.state.getPixelAspectRatio(), c.aspect);
        EXPECT_FALSE(params.state.useNodeBounds);
        // Compares the colour spaces themselves, as the two handles need not be the same object.
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(params.getOutputColorSpace(), KWColorSpaceCache::rec709()));
        const KWRect<int> roi = params.getROI();
        EXPECT_EQ(roi.x, 0);
        EXPECT_EQ(roi.y, 0);
        EXPECT_EQ(roi.width, int(kPatternWidth));
        EXPECT_EQ(roi.height, int(kPatternHeight));
        ASSERT_TRUE(params.hasPixelTransform());
        const KWMatrix44Tmpl<double> m = params.getPixelTransform();
        EXPECT_NEAR(m(0, 0), c.scaleX, 1e-12);
        EXPECT_NEAR(m(0, 3), c.offsetX, 1e-12);
        EXPECT_NEAR(m(1, 1), 1.0, 1e-12);
        EXPECT_NEAR(m(1, 3), 4.0, 1e-12);
        EXPECT_EQ(m(0, 1), 0.0);
        EXPECT_EQ(m(1, 0), 0.0);
        // The widened bounds' corners land on the frame's.
        const double left = -12.0 * c.aspect, right = 12.0 * c.aspect;
        EXPECT_NEAR(m(0, 0) * left + m(0, 3), 0.0, 1e-9);
        EXPECT_NEAR(m(0, 0) * right + m(0, 3), double(kPatternWidth), 1e-9);
    }
}

TEST_F(QVOpticalFlowAnalyzerTest, ANonSquarePixelClipsVectorsAreItsMovesInClipPixels)
{
    // The square moves 3 pixels right and 1 down a frame; rendered at the
    // clip's own size whatever its pixel shape, every field says (3, 1).
    analyzer.reset();
    analyzer = std::make_unique<AnalyzerImpl>([] { return std::make_unique<CentroidEstimator>(); });
    const struct {
        const char* name;
        double aspect;
        std::uint32_t depth;
    } clips[] = {{"moving-wide", 2.0, 8}, {"moving-narrow16", 0.9, 16}};
    std::uint32_t id = 7421;
    for (const auto& c : clips) {
        SCOPED_TRACE(c.name);
        // The footage is made here because addElement would give it a grey clip. It takes the
        // number plus 1000 before the counter moves on, which leaves the plain number to the
        // element.
        auto* footage = new QVFootage(nullptr, KWString(c.name), id + 1000);
        scene().addRootNodeBefore(footage, nullptr);
        footage->setClip(
            std::make_shared<MovingSquareClip>(std::string("/media/") + c.name + ".mov", 4, c.aspect, c.depth));
        QVImageElement* element = addElement(c.name, 4, id++, footage);
        analyzer->analyze(element);
        drive();
        // Asserted, because reading a field that was not written would fail below with a less
        // clear message.
        ASSERT_EQ(presentFields(*footage), interval(0, 3));
        CacheFile file;
        ASSERT_EQ(CacheFile::openForReading(QVOpticalFlow::GetMotionVectorFileForClip(*footage), file), 0);
        QVOpticalFlow::CacheFileInfo info;
        ASSERT_EQ(file.getInfo(info), 0);
        QVOpticalFlow::VectorField field(info.vectorsWidth, info.vectorsHeight);
        for (std::uint32_t i = 0; i < 3; ++i) {
            ASSERT_EQ(file.readField(i, field), 0);
            // Row 1 stands for the whole field, since the estimator writes one vector throughout.
            // The tolerance covers rounding in the render and the estimate, and is far smaller
            // than the error a wrong scale would give: with an aspect of 2, a doubled width would
            // show 6 instead of 3.
            EXPECT_NEAR(field.getRow(1)[0], 3.0f, 1e-3) << "field " << i;
            EXPECT_NEAR(field.getRow(1)[1], 1.0f, 1e-3) << "field " << i;
        }
    }
}

// The window hook runs where the process's analyser is made or first given
// its window: under the analyser's lock either way. Once the window's
// progress controller is installed (a window test of the same program does
// it) the process's analyser has its window for good, so the check runs in
// a process of its own.
int processAnalyzerIsMadeUnderItsLock()
{
    using QVOpticalFlow::Private::AnalyzerLock;
    // The attempt is made from a second thread, because on the holder's own thread the answer
    // would say nothing if the lock may be taken again by its holder. The thread is joined before
    // its result is read, and it releases the lock itself if it got it.
    const auto anotherThreadGetsTheLock = [] {
        bool got = false;
        std::thread([&] {
            got = AnalyzerLock::object().tryLock();
            if (got)
                AnalyzerLock::object().unlock();
        }).join();
        return got;
    };
    int made = 0;
    bool heldEveryTime = true;
    QVOpticalFlow::ProgressControllerHooks hooks;
    hooks.make = [&](AnalyzerImpl&) {
        // Counts the calls and keeps the flag false after the first call that found the lock free.
        // It hands back no controller, so the analyser is still without its window when the hooks
        // are set again.
        ++made;
        heldEveryTime = heldEveryTime && !anotherThreadGetsTheLock();
        return std::shared_ptr<QVOpticalFlowProgressController>();
    };
    int failures = 0;
    // The checks print and count without stopping, so one run reports each failure and the count
    // becomes the result.
    const auto check = [&](bool holds, const char* what) {
        if (!holds) {
            std::printf("failed: %s\n", what);
            ++failures;
        }
    };
    // Has to come first, as the first call of instance() makes the analyser for good.
    check(!AnalyzerImpl::hasInstance(), "no analyser before the first call");
    // The hooks are set before the analyser exists and once more after it does, which covers both
    // ways the hook can be reached.
    AnalyzerImpl::setProgressControllerHooks(hooks);
    AnalyzerImpl::instance();
    AnalyzerImpl::setProgressControllerHooks(hooks);
    // Takes the hooks out again, because they refer to local variables of this function that end
    // with it.
    AnalyzerImpl::setProgressControllerHooks({});
    check(made >= 1, "the window hook ran");
    check(heldEveryTime, "under the analyser's lock every time");
    check(AnalyzerImpl::hasInstance(), "the process's analyser is made");
    check(anotherThreadGetsTheLock(), "the lock free again after every call");
    check(AnalyzerLock::instance() != nullptr, "the lock singleton exists");
    // The check before only records a missing lock and does not stop, so the pointer is tested
    // again before it is used.
    if (AnalyzerLock::instance()) {
        check(AnalyzerLock::instance()->order() == 100000u, "the lock's order is 100000");
        check(AnalyzerLock::instance()->isRegistered(), "the lock is registered");
    }
    QVOpticalFlow::Analyzer::shutDownAnalyzer();
    return failures;
}
// Initialised before main runs, which makes the function known by its name in each process of this
// program, including the new one that is asked to run it.
const bool processAnalyzerCheckRegistered =
    plexa::test::registerFreshProcessCheck("OpticalFlow.ProcessAnalyzerUnderItsLock", processAnalyzerIsMadeUnderItsLock);

TEST(QVOpticalFlowProcessAnalyzer, IsMadeUnderTheLockSingletonNumberOneHundredThousand)
{
    // The name must be spelled as in the registration above, since it is the only link between the
    // two.
    const plexa::test::FreshProcessRun run = plexa::test::runFreshProcess("OpticalFlow.ProcessAnalyzerUnderItsLock");
    // The output of the other process is shown on a failure, because the lines that say which
    // check failed are printed there.
    EXPECT_EQ(run.status, 0) << run.output;
}

} // namespace qvopticalflowanalyzertest
