// The share manager without its panels: temporary projects, sources, solo,
// destinations, the movie road, batches on the background queue and the
// notices, the preview and the exports without a panel.

#include "ShareTestSupport.h"
#include "support/FlatCardSource.h"
#include "support/GoldenImage.h"

#include <Talvex/Transcode/QVShareController.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVNodeCamera.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/UI/state/QVCanvasState.h>
#include <Talvex/UI/state/QVColorSpaceKeys.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <reelbase/RBShareStatus.h>

#include <gtest/gtest.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxRenderingTechnology.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWURL.h>
#include <reelbase/RBRenderFormat.h>

#include <runtime/Workspace.h>
#include <ui/Menu.h>

#include <array>
#include <atomic>
#include <csignal>
#include <fstream>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace qvsharemanager_test {
using namespace sharetest;

namespace {

// Returns the permission bits together with the setuid, setgid and sticky bits, with the file type
// masked off. A path that cannot be read gives 0, so a missing folder can never pass a comparison
// with 0700.
mode_t modeOf(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

/// Makes writes past `bytes` into any file fail while it lives.
class FileSizeLimit {
public:
    // Lowers a limit of the whole process, so writes from other threads fail as well while an
    // object lives. Keep its scope down to the one call that is meant to fail.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write that
        // passes the limit returns an error instead, which the code under test can report. It has
        // to be ignored before the limit drops.
        _previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &_previous);
        rlimit limit = _previous;
        // Only the soft limit is lowered. The hard limit keeps its old value, because an ordinary
        // process may raise its soft limit again only as far as the hard one, and the destructor
        // relies on that.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse: the old limit comes back while the signal is still
    // ignored, and only then the old handler, so no write can meet the low limit with the default
    // action in force.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &_previous);
        std::signal(SIGXFSZ, _previousHandler);
    }

private:
    rlimit _previous{};
    void (*_previousHandler)(int) = SIG_DFL;
};

/// A panel that keeps its completion for the test to answer.
struct HeldPanel : QVSharePanel {
    QVShareBatch answerBatch;
    // Points at a function object outside the panel and is not owned. It must be set before the
    // panel is shown, since the sheet call writes through it without a check; `shown` may stay
    // null.
    std::function<void(int)>* completion = nullptr;
    /// The panel shown last (alive until the manager is done with it).
    QVSharePanel** shown = nullptr;
    // Stores the callback instead of calling it, so the sheet counts as open until the test
    // answers. The answers used below are 1 to go ahead, 0 to cancel and 1000 for a batch that the
    // panel has handed over itself.
    void beginSheetModalForWindow(const void*, std::function<void(int)> done) override
    {
        *completion = std::move(done);
        if (shown)
            *shown = this;
    }
    QVShareBatch batch() const override { return answerBatch; }
};

// Base of the tests that need a manager. It records what the panel factory was asked for and holds
// the callback of the open panel, so a test can look at the state while the sheet is up and then
// choose the answer by calling `completion`.
class QVShareManagerTest : public ShareTest {
protected:
    /// Installs a panel factory whose panels answer batch; the completion
    /// of the panel shown is kept in `completion`.
    void panelsAnswer(QVShareBatch batch)
    {
        // The factory is installed through a static function and captures the fixture by pointer,
        // so it must not be called once the fixture is gone. The batch is captured by value, and
        // every panel made later gets its own copy of it.
        QVShareManager::setPanelFactory(
            [this, batch](QVSharePanelKind kind, const QVShareSource& source, std::string*) {
                shownKinds.push_back(kind);
                shownSources.push_back(source);
                auto panel = std::make_unique<HeldPanel>();
                panel->answerBatch = batch;
                // The callback lives in the fixture and not in the panel, so calling it does not
                // depend on storage inside a panel that the manager may let go of meanwhile.
                panel->completion = &completion;
                panel->shown = &shownPanel;
                return std::unique_ptr<QVSharePanel>(std::move(panel));
            });
    }
    // Builds a batch of one job with one target, covering frames 10 to 19 at 30 frames a second.
    // Both ends are included, so that is ten frames, and the exporters are expected to be asked
    // for start 10 and end 19.
    QVShareBatch movieBatch(const QVShareSetting& setting, const std::string& destination)
    {
        QVShareBatch batch;
        batch.name = "movie";
        QVShareJob job;
        job.source.inPoint = QVShareTimecode::withTime(CMTimeMake(10, 30), CMTimeMake(1, 30), true);
        job.source.outPoint = QVShareTimecode::withTime(CMTimeMake(19, 30), CMTimeMake(1, 30), true);
        QVShareTarget target;
        target.setting = setting;
        // The destination carries no extension. The movie tests expect ".mov" to be added on the
        // way, so "out" here becomes "out.mov" in the exporter's request.
        target.explicitDestinationURL = destination;
        target.userInfo[QVColorSpaceKey] = rt::PropertyList(2u);
        job.targets.push_back(target);
        batch.jobs.push_back(job);
        return batch;
    }

    // One entry for each call of the factory, in order. An empty list proves that the command
    // stopped before it asked for a panel.
    std::vector<QVSharePanelKind> shownKinds;
    std::vector<QVShareSource> shownSources;
    std::function<void(int)> completion;
    // Not owned, and not cleared when the panel goes. Read it only between showing the panel and
    // answering it.
    QVSharePanel* shownPanel = nullptr;
    // Stands in for a window: just its address is passed, as a handle that is not null. The value
    // is never used.
    const int sheet = 0; // the window the sheets go on
};

// The two functions number differently. The name form puts the number before the extension,
// counting up from 1 until a name is free: with "p.plxn" and "p 1.plxn" present it gives "p
// 2.plxn". The path form puts the number after the extension.
TEST_F(QVShareManagerTest, UniqueNamesNumberTheBaseNameOrTheWholeName)
{
    const std::string dir = folder + "/names";
    std::filesystem::create_directories(dir);
    EXPECT_EQ(QVShareManager::createUniqueName(dir + "/p.plxn"), dir + "/p.plxn");
    std::ofstream(dir + "/p.plxn") << "x";
    EXPECT_EQ(QVShareManager::createUniqueName(dir + "/p.plxn"), dir + "/p 1.plxn");
    std::ofstream(dir + "/p 1.plxn") << "x";
    EXPECT_EQ(QVShareManager::createUniqueName(dir + "/p.plxn"), dir + "/p 2.plxn");
    // A dangling link counts as taken (it would redirect the write).
    std::filesystem::create_symlink(dir + "/nowhere", dir + "/p 2.plxn");
    EXPECT_EQ(QVShareManager::createUniqueName(dir + "/p.plxn"), dir + "/p 3.plxn");
    // The path form appends to the whole name.
    EXPECT_EQ(QVShareManager::createUniquePath(dir, "p.plxn"), dir + "/p.plxn 1");
    // No "q.plxn" exists in the folder, so the name comes back as it was, without a number.
    EXPECT_EQ(QVShareManager::createUniquePath(dir, "q.plxn"), dir + "/q.plxn");
}

// Each call of selection() writes another temporary project, but both land in one folder that
// belongs to this manager. The export removes that folder as a whole, so the unexported first and
// second files go with it.
TEST_F(QVShareManagerTest, TemporaryProjectsGoIntoAPrivateFolderThatTheExportRemoves)
{
    makeManager();
    const std::vector<std::string> first = manager->selection();
    const std::vector<std::string> second = manager->selection();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    const std::filesystem::path a(first.front()), b(second.front());
    // An unsaved project is named after its display name, with "plxn"; the
    // second share finds that file taken.
    EXPECT_EQ(a.filename().string(), window->displayName() + ".plxn");
    EXPECT_EQ(b.filename().string(), window->displayName() + " 1.plxn");
    const std::string privateFolder = a.parent_path().string();
    EXPECT_EQ(b.parent_path().string(), privateFolder);
    // Open to the owner alone: other users can neither list the folder nor read the projects in
    // it.
    EXPECT_EQ(modeOf(privateFolder), 0700u);
    EXPECT_TRUE(std::filesystem::is_regular_file(a));
    EXPECT_EQ(std::filesystem::path(privateFolder).parent_path().string(), folder + "/run/plexa");

    // An export that runs to its end takes the folder with it.
    ASSERT_TRUE(manager->exportMovie(folder + "/out", movieSetting("ProRes 4444", "ap4h"),
                                     KWTimeRange(kCMTimeZero, CMTimeMake(30, 30))));
    // The export runs in the background. The request and the removal of the folder may be checked
    // only after this wait, since before it the exporter may still need the project.
    waitForNotices();
    ASSERT_EQ(movies.requests.size(), 1u);
    // The exporter reads a project from the same private folder, which shows that the export wrote
    // its own copy there and did not open a new folder.
    EXPECT_EQ(std::filesystem::path(movies.requests[0].asset.path()).parent_path().string(), privateFolder);
    EXPECT_FALSE(std::filesystem::exists(privateFolder));
}

// The fingerprint must be repeatable for an unchanged project and must differ once an export
// setting differs; otherwise two different renders could pass for the same source.
TEST_F(QVShareManagerTest, FingerprintFollowsTheProjectAndItsExportSettings)
{
    makeManager();
    const std::optional<QVShareSource> first = manager->ckSource();
    const std::optional<QVShareSource> again = manager->ckSource();
    ASSERT_TRUE(first && again);
    EXPECT_EQ(first->fingerPrint, again->fingerPrint);
    EXPECT_EQ(first->fingerPrint.front(), '-'); // no file: an empty address before the hash
    scene->getExportSettingsRef().setResolutionMode(1);
    const std::optional<QVShareSource> changed = manager->ckSource();
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->fingerPrint, first->fingerPrint);
    // Going back to mode 3 must give the first fingerprint again. The hash therefore depends on
    // the values of the settings and not on how often they were changed.
    scene->getExportSettingsRef().setResolutionMode(3);
    EXPECT_EQ(manager->ckSource()->fingerPrint, first->fingerPrint);
}

// Walks through one round: layer 1 is soloed and stored, layer 2 is soloed alone, and the restore
// brings layer 1 back. The stored list is emptied by the restore, which marks that nothing is
// pending any more.
TEST_F(QVShareManagerTest, SoloIsStoredAndRestored)
{
    makeManager();
    layers[1]->setSolo(true);
    scene->updateSoloFlag();
    manager->storeSoloState();
    EXPECT_EQ(manager->soloedNodeIDs(), std::vector<std::uint32_t>{layers[1]->getInstanceID()});
    manager->exclusivelySoloNode(layers[2]);
    EXPECT_FALSE(layers[1]->getSolo());
    EXPECT_TRUE(layers[2]->getSolo());
    manager->restoreSoloState();
    EXPECT_FALSE(layers[0]->getSolo());
    EXPECT_TRUE(layers[1]->getSolo());
    EXPECT_FALSE(layers[2]->getSolo());
    EXPECT_TRUE(manager->soloedNodeIDs().empty());
    // Nothing to restore a second time.
    layers[0]->setSolo(true);
    // With an empty list the restore must leave the layers alone. If it cleared every solo flag
    // first, the solo that was just set on layer 0 would be lost.
    manager->restoreSoloState();
    EXPECT_TRUE(layers[0]->getSolo());
}

// The out point is the last frame inside the play range, not the first one after it. A range that
// starts at frame 30 and lasts 30 frames ends at frame 59, which reads 00:00:01:29 at 30 frames a
// second.
TEST_F(QVShareManagerTest, SourceCarriesCurrentFrameInAndOutPoints)
{
    makeManager();
    struct Case {
        double rate;
        bool ntsc;
        std::int64_t start, duration; // frames of the play range
        const char* in;
        const char* out;
    };
    // In drop-frame counting, labels are skipped at the start of each minute except every tenth.
    // Frame 1800 at 29.97 therefore reads 00:01:00;02. At 59.94 four labels go in nine of the ten
    // minutes, so ten minutes hold 36000 - 36 = 35964 frames and the last one, 35963, reads
    // 00:09:59;59.
    const Case cases[] = {
        {30.0, false, 30, 30, "00:00:01:00", "00:00:01:29"},
        {25.0, false, 0, 50, "00:00:00:00", "00:00:01:24"},
        // 29.97 counts drop-frame: the out point is frame 1799 + 1 = 1800.
        {30.0, true, 1799, 2, "00:00:59;29", "00:01:00;02"},
        {60.0, true, 0, 35964, "00:00:00;00", "00:09:59;59"}, // ten minutes of 59.94 drop-frame
        {30.0, false, 5, 0, nullptr, nullptr}, // a play range of zero duration: no points
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in ? c.in : "none");
        scene->getSettings().setFrameRate(c.rate, c.ntsc);
        // Read after the rate has been set, because all times below are multiples of this duration
        // and would fall between frames if it came from the previous case.
        const CMTime frame = scene->getFrameDuration();
        // The project is made 40000 frames long so that the longest play range of the table, 35964
        // frames, fits inside it at every rate.
        scene->getSettings().duration = 40000;
        scene->setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMultiply(frame, 40000)));
        scene->setPlayRange(KWTimeRange(CMTimeMultiply(frame, int32_t(c.start)), CMTimeMultiply(frame, int32_t(c.duration))));
        // Frame 3 lies outside the play range in several cases, for example the one that starts at
        // frame 30. The current frame is still 3: it is counted from the start of the project and
        // is not moved into the range.
        scene->setCurrentTime(CMTimeMultiply(frame, 3));
        const std::optional<QVShareSource> source = manager->ckSource();
        ASSERT_TRUE(source);
        ASSERT_TRUE(source->currentFrame);
        EXPECT_EQ(source->currentFrame->signedVideoFrames(), 3);
        // An empty play range leaves out both points, yet the current frame above is still
        // reported.
        if (!c.in) {
            EXPECT_FALSE(source->inPoint);
            EXPECT_FALSE(source->outPoint);
            continue;
        }
        ASSERT_TRUE(source->inPoint && source->outPoint);
        EXPECT_EQ(source->inPoint->text(), c.in);
        EXPECT_EQ(source->outPoint->text(), c.out);
        // The difference is one less than the duration since both ends are included. It also holds
        // for drop-frame cases, as skipped labels do not skip frames.
        EXPECT_EQ(source->outPoint->signedVideoFrames() - source->inPoint->signedVideoFrames(), c.duration - 1);
    }
}

// Three markers lie at frames 4, 12 and 20. The one at 4 is passed over because it is a standard
// marker, and the one at 20 because the poster marker at 12 comes before it. Without a marker set
// there is no poster frame at all.
TEST_F(QVShareManagerTest, PosterFrameIsTheFirstPosterMarker)
{
    makeManager();
    EXPECT_FALSE(manager->ckSource()->posterFrame); // no markers
    auto* markers = new QVTimeMarkerSet;
    const CMTime frame = scene->getFrameDuration();
    markers->insert(QVTimeMarker(KWTimeRange(CMTimeMultiply(frame, 4), kCMTimeZero), KWString("a"), KWString(), 0,
                                 kQVMarkerStandard));
    markers->insert(QVTimeMarker(KWTimeRange(CMTimeMultiply(frame, 12), kCMTimeZero), KWString("poster"), KWString(),
                                 0, kQVMarkerPosterFrame));
    markers->insert(QVTimeMarker(KWTimeRange(CMTimeMultiply(frame, 20), kCMTimeZero), KWString("later"), KWString(),
                                 0, kQVMarkerPosterFrame));
    // The set is handed to the root channel and is not deleted here.
    scene->getRootChannel()->setTimeMarkers(markers);
    const std::optional<QVShareSource> source = manager->ckSource();
    ASSERT_TRUE(source && source->posterFrame);
    EXPECT_EQ(source->posterFrame->signedVideoFrames(), 12);
}

// The mode depends on the rate and the flag together: 30 gives 7 without the flag and 6 with it,
// while 29.97 without the flag gives 5. At 25 the flag changes nothing. Rates without a mode of
// their own, such as 12 and 48, share 16.
TEST_F(QVShareManagerTest, TimecodeModesFollowTheRateAndTheNTSCFlag)
{
    struct Case {
        double rate;
        bool ntsc;
        int mode;
    };
    // The last two cases fix how close to 30 a rate has to be. A difference of 0.00000001 still
    // counts as 30 and gives 7, but a difference of 0.0001 does not and gives 5.
    const Case cases[] = {
        {29.97, false, 5}, {30.0, true, 6},  {25.0, false, 3},  {12.0, false, 16}, {59.94, false, 10},
        {60.0, false, 12}, {24.0, true, 1},  {23.976, false, 1}, {24.0, false, 2},  {30.0, false, 7},
        {50.0, false, 8},  {60.0, true, 11}, {25.0, true, 3},   {48.0, false, 16}, {29.99999999, false, 7}, {29.9999, false, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVShareManager::getTimecodeMode(c.rate, c.ntsc), c.mode) << c.rate << (c.ntsc ? " NTSC" : "");
}

// The movie panel follows the project: it starts in the home folder while the project has no file
// and in the project's own folder afterwards. The destinations for tunevault and email are checked
// with an unsaved project only.
TEST_F(QVShareManagerTest, DestinationsOfThePanels)
{
    makeManager();
    EXPECT_EQ(manager->destinationURL(QVSharePanelKind::movie), folder + "/home"); // unsaved: home
    EXPECT_EQ(manager->destinationURL(QVSharePanelKind::tunevault), folder + "/home/Desktop");
    EXPECT_EQ(manager->destinationURL(QVSharePanelKind::email), folder + "/run/plexa");
    window->setFileURL(folder + "/projects/p.plxn");
    EXPECT_EQ(manager->destinationURL(QVSharePanelKind::movie), folder + "/projects");
}

TEST_F(QVShareManagerTest, ADestinationFolderThatCannotBeMadeIsLoggedAndShowsNoPanel)
{
    makeManager();
    // A working factory is installed so that the empty list of panels below can be blamed on the
    // folder and not on a missing factory.
    panelsAnswer(QVShareBatch());
    // The project's folder lies inside a folder that does not exist.
    window->setFileURL(folder + "/missing/projects/p.plxn");
    rt::LogCapture log;
    manager->exportMovieModalForWindow(&sheet);
    EXPECT_TRUE(shownKinds.empty());
    EXPECT_FALSE(inModalExport());
    const std::vector<std::string> messages = log.messages();
    ASSERT_FALSE(messages.empty());
    // rfind with position 0 can match only at the very start, so this tests for a prefix. The text
    // after it is the system's error message, which is left open.
    EXPECT_EQ(messages.back().rfind("-[QVShareManager exportUsingPanelClass:window:addRenderTab:]: failed with error: ", 0),
              0u)
        << messages.back();
}

// The movie panel is the one whose batch is exported in the call that answers it. The test first
// checks how the panel was prepared while it is open, then answers with 1 and compares the
// exporter's request with the target of the batch.
TEST_F(QVShareManagerTest, MoviePanelExportsInProcessWithTheTargetsSettings)
{
    makeManager();
    panelsAnswer(movieBatch(movieSetting("ProRes 422 HQ", "apch", false), folder + "/out"));
    manager->exportMovieModalForWindow(&sheet);
    ASSERT_EQ(shownKinds, std::vector<QVSharePanelKind>{QVSharePanelKind::movie});
    EXPECT_TRUE(inModalExport());
    // Checked while the sheet is up: the movie road sets location mode 2, whereas the image
    // sequence panel further down expects 0.
    EXPECT_EQ(scene->getExportSettingsRef().getLocationMode(), 2u);
    ASSERT_NE(shownPanel, nullptr);
    EXPECT_EQ(shownPanel->exportMode(), 1);
    EXPECT_EQ(shownPanel->destinationURL(), manager->destinationURL(QVSharePanelKind::movie));
    EXPECT_TRUE(shownPanel->allowsExportSelection());
    EXPECT_FALSE(shownPanel->showsAdvancedOptions());
    EXPECT_EQ(shownPanel->entireSequenceLabel(), QVLocalizedUTF8("Share Entire Project Label"));
    EXPECT_EQ(shownPanel->inOutPointsLabel(), QVLocalizedUTF8("Share Use Play Range Label"));
    EXPECT_EQ(shownPanel->delegate(), manager.get());
    ASSERT_NE(shownPanel->accessoryController(), nullptr);
    // The tab follows the panel's summary and setting.
    EXPECT_EQ(shownPanel->accessoryController()->baseExportPanel(), shownPanel);
    EXPECT_EQ(shownPanel->observationCount(), 2u);
    ASSERT_TRUE(completion);
    // There is no wait between the answer and the checks, since the export has already run when
    // this call returns. Moving the movie road to the background queue would break the lines that
    // follow.
    completion(1);
    ASSERT_EQ(movies.requests.size(), 1u);
    const RBQTMovieExporter::Request& request = movies.requests.front();
    EXPECT_EQ(request.format->name(), RBRenderFormatProRes422HQ);
    EXPECT_EQ(request.flags, RBQTMovieExporter::kFlagNoSound);
    EXPECT_EQ(request.outputPath, folder + "/out.mov");
    EXPECT_EQ(request.startFrame, 10);
    EXPECT_EQ(request.endFrame, 19);
    // The colour space that was put into the target's user info as 2 has to reach the exporter
    // unchanged.
    EXPECT_EQ(request.customData.at(QVColorSpaceKey).integerValue(), 2);
    // The window document ended the modal export on the finished notice.
    EXPECT_FALSE(inModalExport());
}

// The movie road writes one temporary project to show the panel and another when it is answered.
// Here the first succeeds and the second fails, so the export must stop before the exporter is
// called, raise an alert and still end the modal export.
TEST_F(QVShareManagerTest, MovieRoadWithoutASecondTemporaryProjectEndsWithTheErrorAlert)
{
    makeManager();
    panelsAnswer(movieBatch(movieSetting("ProRes 4444", "ap4h"), folder + "/out"));
    manager->exportMovieModalForWindow(&sheet);
    ASSERT_TRUE(completion);
    EXPECT_TRUE(inModalExport());
    const std::size_t alertsBefore = interaction.alerts().size();
    {
        // The block ends the limit right after the answer, so the checks and the test's own output
        // are written under normal conditions.
        const FileSizeLimit limit(16); // the second temporary project cannot be written
        completion(1);
    }
    EXPECT_TRUE(movies.requests.empty());
    EXPECT_FALSE(inModalExport());
    ASSERT_GE(interaction.alerts().size(), alertsBefore + 1);
    EXPECT_EQ(interaction.alerts().back().style, rt::Alert::Style::critical);
}

// Panels other than the movie panel do not export in the call. The answer queues the batch, ends
// the modal export and lets go of the document, and the frames are written by the background queue
// afterwards.
TEST_F(QVShareManagerTest, OtherPanelsQueueTheirBatchAndEndTheModalExport)
{
    makeManager();
    QVShareBatch batch = movieBatch(sequenceSetting(), folder + "/frames");
    panelsAnswer(batch);
    manager->exportImageSequenceModalForWindow(&sheet);
    ASSERT_TRUE(completion);
    EXPECT_EQ(scene->getExportSettingsRef().getLocationMode(), 0u);
    completion(1);
    EXPECT_FALSE(inModalExport());
    // The manager has already dropped the document although the queued export may still be
    // running. It cannot start another command in this state, which is why the second half makes a
    // new manager.
    EXPECT_EQ(manager->document(), nullptr);
    waitForNotices();
    ASSERT_EQ(sequences.requests.size(), 1u);
    EXPECT_EQ(sequences.requests[0].startFrame, 10);
    EXPECT_EQ(sequences.requests[0].endFrame, 19);
    EXPECT_TRUE(movies.requests.empty());

    // Handed to the encoding application by the panel: nothing runs here.
    makeManager();
    // Cleared so that the assertion below proves that the second command showed a panel of its own
    // and does not find the callback of the first.
    completion = nullptr;
    manager->publishYouTubeModalForWindow(&sheet);
    ASSERT_TRUE(completion);
    EXPECT_FALSE(shownPanel->accessoryController()->allowsWideGamut());
    // The factory still answers with the same full batch, so the code 1000 alone is what keeps it
    // from being queued. The number of sequence requests stays at 1.
    completion(1000);
    EXPECT_FALSE(inModalExport());
    waitForNotices();
    EXPECT_EQ(sequences.requests.size(), 1u);
}

TEST_F(QVShareManagerTest, CancellingThePanelRestoresTheSettings)
{
    scene->getExportSettingsRef().setColorSpace(0);
    makeManager();
    panelsAnswer({});
    manager->exportCurrentFrameModalForWindow(&sheet);
    ASSERT_TRUE(completion);
    // Changes the document while the sheet is open. Cancelling must put back the value 0 from
    // before the panel, not just leave out the export.
    scene->getExportSettingsRef().setColorSpace(2); // the render-settings tab changed it
    completion(0);
    EXPECT_EQ(scene->getExportSettingsRef().getColorSpace(), 0u);
    EXPECT_EQ(scene->getExportSettingsRef().getLocationMode(), 0u);
    EXPECT_FALSE(inModalExport());
    EXPECT_EQ(manager->document(), nullptr);
}

// A panel that cannot be made must not leave the modal export open, or the document would stay
// locked in an export with no sheet to end it. A null window is turned away earlier still, without
// an alert.
TEST_F(QVShareManagerTest, WithoutAPanelTheCommandStopsWithAnAlert)
{
    makeManager();
    manager->exportMovieModalForWindow(&sheet); // no panel factory installed
    EXPECT_FALSE(inModalExport());
    ASSERT_FALSE(interaction.alerts().empty());
    EXPECT_EQ(interaction.alerts().back().style, rt::Alert::Style::critical);
    // And without a window nothing happens at all.
    const std::size_t alerts = interaction.alerts().size();
    manager->exportMovieModalForWindow(nullptr);
    EXPECT_EQ(interaction.alerts().size(), alerts);
}

TEST_F(QVShareManagerTest, SelectionExportWithNothingExportableShowsNoPanel)
{
    makeManager();
    panelsAnswer({});
    // The factory is installed and the window is valid, so the missing selection is the reason
    // that no panel appears.
    manager->exportSelectionMovieModalForWindow(&sheet); // nothing selected
    EXPECT_TRUE(shownKinds.empty());
    EXPECT_FALSE(inModalExport());
    scene->selectObject(layers[1], false, true);
    manager->exportSelectionMovieModalForWindow(&sheet);
    // The list was empty before, so a count of 1 means that the first attempt added nothing and
    // the second showed one panel.
    EXPECT_EQ(shownKinds.size(), 1u);
    EXPECT_TRUE(manager->isRenderingSelected());
    // Cancelled, the panel ends the modal export it began.
    ASSERT_TRUE(completion);
    completion(0);
    EXPECT_FALSE(inModalExport());
}

// Two batches in one call give two exports in the order of the list and one notice for each. When
// the notices are in, the background task has been let go.
TEST_F(QVShareManagerTest, BatchesRunOneAfterAnother)
{
    makeManager();
    QVShareBatch first = movieBatch(movieSetting("ProRes 4444", "ap4h"), folder + "/first");
    first.name = "first";
    QVShareBatch second = movieBatch(movieSetting("H.264", "avc1"), folder + "/second");
    second.name = "second";
    manager->queueShareOperationsForBatches({first, second});
    const std::vector<QVShareNotice> notices = waitForNotices();
    ASSERT_EQ(movies.requests.size(), 2u);
    EXPECT_EQ(movies.requests[0].outputPath, folder + "/first.mov");
    EXPECT_EQ(movies.requests[1].outputPath, folder + "/second.mov");
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(manager->backgroundTask(), nullptr);
}

// The three outcomes run through one manager, and the list of notices keeps growing: one after the
// success, two after the failure, and still two after the cancelled export. That is why the
// failure is looked up at index 1.
TEST_F(QVShareManagerTest, NoticesTellFailureAndSuccessAndNothingOnCancel)
{
    makeManager();
    const std::string history = QVShareManager::shareHistoryDirectoryPath();
    EXPECT_EQ(history, folder + "/cache/com.orvane.plexaapp");

    // Success: the operation records the file, the notice offers to show it.
    manager->queueShareOperationsForBatches({movieBatch(movieSetting("ProRes 4444", "ap4h"), folder + "/ok")});
    std::vector<QVShareNotice> notices = waitForNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].actionButtonTitle, "Show");
    EXPECT_EQ(notices[0].userInfo.at(QVShareManager::kDestinationFilePathKey).string(), folder + "/ok.mov");
    // The quoted word is the name of the batch, "movie", and not the name of the file, which is
    // ok.mov here.
    EXPECT_EQ(notices[0].informativeText, "\"movie\" has been exported.");

    // Failure: the details button and the error's text.
    movies.answer = RBQTMovieExporter::Outcome::failed("the disk is full");
    manager->queueShareOperationsForBatches({movieBatch(movieSetting("ProRes 4444", "ap4h"), folder + "/bad")});
    notices = waitForNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].title, "Share failed");
    EXPECT_EQ(notices[1].actionButtonTitle, "Details");
    EXPECT_TRUE(notices[1].hasActionButton);
    // Searches for the exporter's message inside the stored text instead of comparing the whole,
    // so the manager may put words of its own around it.
    EXPECT_NE(notices[1].userInfo.at(QVShareManager::kTranscodingErrorKey).string().find("the disk is full"),
              std::string::npos);

    // Cancelled: nothing.
    movies.answer = RBQTMovieExporter::Outcome::cancelled();
    manager->queueShareOperationsForBatches({movieBatch(movieSetting("ProRes 4444", "ap4h"), folder + "/gone")});
    EXPECT_EQ(waitForNotices().size(), 2u);
}

// Without an error, the notice is worded by the last entry of the history: a file path offers
// "Show", a web address offers "Visit", and an empty history gives a success notice with no button
// and no destination.
TEST_F(QVShareManagerTest, SuccessNoticeDependsOnTheShareHistory)
{
    const std::string history = folder + "/history";
    struct Case {
        const char* last; // null: no history
        const char* button;
    };
    const Case cases[] = {
        {"/videos/a.mov", "Show"}, {"https://video.example/a", "Visit"}, {nullptr, ""}};
    for (const Case& c : cases) {
        // The history lies on disk and would carry over from one case to the next. Without this
        // the last case would still find the web address of the one before it.
        std::filesystem::remove_all(history);
        if (c.last)
            RBShareStatus(history).recordVideoPath(c.last);
        const std::optional<QVShareNotice> notice = QVShareManager::noticeFor(std::nullopt, false, history);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->title, "Share succeeded");
        EXPECT_EQ(notice->actionButtonTitle, c.button);
        EXPECT_EQ(notice->hasActionButton, c.last != nullptr);
        EXPECT_EQ(notice->userInfo.count(QVShareManager::kDestinationFilePathKey), c.last ? 1u : 0u);
    }
    // The second argument marks a cancelled share and wins over the error text, so no notice is
    // made even though a reason is given.
    EXPECT_FALSE(QVShareManager::noticeFor(std::string("stopped"), true, history));
}

TEST_F(QVShareManagerTest, ProgressFromTheOperationShowsOnTheTask)
{
    makeManager();
    std::optional<float> seen;
    // Runs inside the export, the one moment when the background task surely exists. The value is
    // read back right after it is set, so progress has to reach the task within the same call. The
    // locals captured by reference stay valid because the test waits below.
    movies.body = [&](const RBQTMovieExporter::Request&, RBQTMovieExporter::Progress& progress) {
        progress.setFraction(0.5);
        seen = manager->backgroundTask()->progress();
        return RBQTMovieExporter::Outcome::finished();
    };
    manager->queueShareOperationsForBatches({movieBatch(movieSetting("ProRes 4444", "ap4h"), folder + "/p")});
    waitForNotices();
    ASSERT_TRUE(seen);
    EXPECT_FLOAT_EQ(*seen, 0.5f);
}

TEST_F(QVShareManagerTest, RangeFrameAndSequenceExports)
{
    makeManager();
    // This is an image sequence setting, and it is used for every export below, exportMovie
    // included. The requests arrive at the sequence exporter, so the setting decides the exporter
    // and not the method's name.
    const QVShareSetting setting = sequenceSetting();
    struct Case {
        double rate;
        const char* what;
        std::function<bool()> run;
        std::int64_t first, last;
    };
    // The ends are worked out in frames. At 25 frames a second the second 1 is frame 25, alone.
    // From 1 s to 2 s at 30 gives 30 to 60, 31 frames, since exportSequence includes its end. A
    // range with start 3 and duration 4 gives 3 to 6. An empty range falls back to all 90 frames,
    // 0 to 89.
    const Case cases[] = {
        {25.0, "a frame at 1 s lasts 0.04 s", [&] { return manager->exportImage(folder + "/f", setting, CMTimeMake(1, 1)); },
         25, 25},
        {30.0, "1 s to 2 s, both included",
         [&] { return manager->exportSequence(folder + "/s", setting, CMTimeMake(1, 1), CMTimeMake(2, 1)); }, 30, 60},
        {30.0, "a range", [&] {
             return manager->exportMovie(folder + "/r", setting, KWTimeRange(CMTimeMake(3, 30), CMTimeMake(4, 30)));
         },
         3, 6},
        {30.0, "an empty range exports the whole project",
         [&] { return manager->exportMovie(folder + "/e", setting, KWTimeRange(kCMTimeZero, kCMTimeZero)); }, 0, 89},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene->getSettings().setFrameRate(c.rate, false);
        // Cleared for each case so that exactly one request can be expected and index 0 is the one
        // of this case.
        sequences.requests.clear();
        ASSERT_TRUE(c.run());
        waitForNotices();
        ASSERT_EQ(sequences.requests.size(), 1u);
        EXPECT_EQ(sequences.requests[0].startFrame, c.first);
        EXPECT_EQ(sequences.requests[0].endFrame, c.last);
    }
    // The target carries the output and working colour keys.
    const std::optional<QVShareBatch> batch =
        manager->newExportBatch(folder + "/k", setting, KWTimeRange(kCMTimeZero, CMTimeMake(1, 30)));
    ASSERT_TRUE(batch);
    rt::PropertyList::Dictionary expected;
    QVAddOutputColorSpaceKeys(expected, scene->getSanitizedViewGamut());
    QVAddWorkingColorSpaceKeys(expected, scene->getWorkingGamut());
    // The whole dictionary is compared, so a key that is missing and a key too many both fail. The
    // expected one is built from the scene's view gamut and working gamut.
    EXPECT_EQ(batch->jobs.at(0).targets.at(0).userInfo, expected);
    EXPECT_EQ(batch->jobs.at(0).targets.at(0).explicitDestinationURL, folder + "/k");
}

// Every export begins by writing a temporary project. A manager without a document cannot do that,
// so each call has to return false and leave the queue untouched, and there is no background work
// to wait for.
TEST_F(QVShareManagerTest, WithoutATemporaryProjectThereIsNoBatchAndNothingIsQueued)
{
    manager = std::make_shared<QVShareManager>(); // no document: no temporary project
    EXPECT_FALSE(manager->newExportBatch(folder + "/x", sequenceSetting(), KWTimeRange()));
    EXPECT_FALSE(manager->exportMovie(folder + "/x", sequenceSetting(), KWTimeRange()));
    EXPECT_FALSE(manager->exportSequence(folder + "/x", sequenceSetting(), kCMTimeZero, CMTimeMake(1, 1)));
    EXPECT_EQ(manager->backgroundTask(), nullptr);
    EXPECT_TRUE(sequences.requests.empty());
}

TEST_F(QVShareManagerTest, TemplatePreviewRendersWithFixedSettingsAndPutsThemBack)
{
    scene->getExportSettingsRef().setColorSpace(0);
    scene->getExportSettingsRef().setRenderQuality(2);
    // A copy and not a reference, because the export changes the scene's settings in place before
    // it puts them back.
    const QVExportSettings before = scene->getExportSettingsRef();
    makeManager();
    // The exporter keeps a copy of the project it was given (the export's
    // folder goes when it ends).
    const std::string kept = folder + "/kept.plxn";
    movies.body = [&](const RBQTMovieExporter::Request& request, RBQTMovieExporter::Progress&) {
        std::filesystem::copy_file(request.asset.path(), kept);
        return RBQTMovieExporter::Outcome::finished();
    };
    ASSERT_TRUE(QVShareManager::TemplatePreviewSetting());
    ASSERT_TRUE(manager->exportPreview(folder + "/preview"));
    // Checked before the wait: the settings must be back when exportPreview returns, even if the
    // export is still running. That works because the exporter reads the written project and not
    // the open document.
    EXPECT_TRUE(scene->getExportSettingsRef() == before);
    EXPECT_FALSE(inModalExport());
    waitForNotices();
    ASSERT_EQ(movies.requests.size(), 1u);
    EXPECT_EQ(movies.requests[0].outputPath, folder + "/preview.mov");
    EXPECT_EQ(movies.requests[0].flags, RBQTMovieExporter::kFlagNoSound);

    // Opens the saved copy to read the settings that the renderer would have seen. They cannot be
    // read from the scene, which has its old values again by now.
    QVDocument written(false);
    ASSERT_TRUE(written.open(KWURL(KWString(kept))));
    QVExportSettings used;
    written.getScene()->getExportSettings(used);
    EXPECT_EQ(used.getColorSpace(), 3u); // the view gamut's: every system counts as recent
    EXPECT_EQ(used.getRenderQuality(), 6);
    EXPECT_EQ(used.getResolutionMode(), 0u);
    EXPECT_EQ(used.getFieldRenderingMode(), 1u);
    EXPECT_EQ(used.getMotionBlurMode(), 1u);
    EXPECT_EQ(used.getFrameBlendingMode(), 0u);
    EXPECT_EQ(used.getDepthOfFieldMode(), 1u);
    EXPECT_EQ(used.getLocationMode(), 2u);
}

// With no encoding application to open, an alert asks what to do. The first button opens the store
// page, and the second ends the command with nothing opened. Both return false.
TEST_F(QVShareManagerTest, OpenInEncodraTakesTheNotInstalledRoad)
{
    rt::RecordingWorkspace workspace;
    rt::WorkspaceScope scope(workspace);
    struct Case {
        const char* what;
        int answer;
        std::size_t storePages;
    };
    const Case cases[] = {{"the store asked for", rt::kAlertFirstButton, 1}, {"cancelled", rt::kAlertSecondButton, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        workspace.calls.clear();
        const std::size_t before = interaction.alerts().size();
        makeManager();
        // The alert is answered from this queue while openInEncodra runs, so the answer has to be
        // in place before the call.
        interaction.queueAnswer(c.answer);
        EXPECT_FALSE(manager->openInEncodra());
        ASSERT_EQ(interaction.alerts().size(), before + 1);
        EXPECT_EQ(interaction.alerts().back().message, QVLocalizedString("Encodra Required Alert Message").toUTF8());
        ASSERT_EQ(workspace.calls.size(), c.storePages);
        if (c.storePages) {
            EXPECT_EQ(workspace.calls[0].paths, std::vector<std::string>{QVShareWorkspace::kEncodraStorePage});
        }
        // Either the folder was never made or nothing is left in it. A command that gives up must
        // not leave temporary projects behind.
        EXPECT_FALSE(std::filesystem::exists(folder + "/run/plexa") &&
                     !std::filesystem::is_empty(folder + "/run/plexa"));
    }
}

TEST_F(QVShareManagerTest, OpenInEncodraHandsTheProjectOverWithFixedSettingsAndPutsThemBack)
{
    // The values set here differ from the ones the hand-off is to use, so the test can tell the
    // fixed settings from the document's own, both during the hand-off and after it.
    QVExportSettings& settings = scene->getExportSettingsRef();
    settings.setResolutionMode(1);
    settings.setColorSpace(2);
    settings.setRenderQuality(0);
    settings.setCamera(5);
    const QVExportSettings before = settings;
    std::vector<QVShareBatch> handed;
    std::optional<QVExportSettings> inForce;
    bool projectWritten = false;
    // Called in the middle of openInEncodra, while the fixed settings are in force. It copies them
    // and checks the project file at that moment, since the settings have been put back once the
    // call returns.
    QVShareWorkspace::sharedWorkspace().setHandoff([&](const QVShareBatch& batch) {
        handed.push_back(batch);
        inForce = scene->getExportSettingsRef();
        projectWritten = !batch.jobs.empty() && std::filesystem::exists(batch.jobs[0].source.url);
        return true;
    });
    makeManager();
    EXPECT_TRUE(manager->openInEncodra());
    // The workspace is shared and outlives the test, and the callback refers to locals. It has to
    // be taken out before they go.
    QVShareWorkspace::sharedWorkspace().setHandoff({});
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_EQ(handed[0].jobs.size(), 1u);
    // The hand-off carries the source alone. The targets are left for the receiving application to
    // choose.
    EXPECT_TRUE(handed[0].jobs[0].targets.empty());
    EXPECT_TRUE(projectWritten) << "the temporary project is there for the application to read";
    EXPECT_FALSE(inModalExport()) << "a hand-off carries no export token";
    ASSERT_TRUE(inForce);
    EXPECT_EQ(inForce->getResolutionMode(), 0u);
    EXPECT_EQ(inForce->getColorMode(), 2u);
    // The one value that is not constant: a view gamut of 3 gives colour space 1, and other gamuts
    // give 0.
    EXPECT_EQ(inForce->getColorSpace(), scene->getSanitizedViewGamut() == 3 ? 1u : 0u);
    EXPECT_EQ(inForce->getRenderQuality(), kQVExportQualityBest);
    EXPECT_EQ(inForce->getTextRenderQuality(), 6);
    EXPECT_TRUE(inForce->getUse3DIntersectionAntialiasing());
    EXPECT_EQ(inForce->getCamera(), 0u);
    EXPECT_EQ(inForce->getFieldRenderingMode(), 2u);
    EXPECT_EQ(inForce->getDepthOfFieldMode(), 2u);
    EXPECT_EQ(scene->getExportSettingsRef(), before) << "the document's own settings come back";
    EXPECT_TRUE(interaction.alerts().empty());
}

TEST_F(QVShareManagerTest, TheToolbarShareMenuListsTheCommandsAndTheDestinations)
{
    ui::Menu menu;
    QVShareManager::initializeShareSubmenuInToolbarOverflowMenu(menu);
    // Turns a menu into a list of command names, with "-" for a separator. The entry that opens
    // the submenu has no command and gives an empty string. Along the way it checks that no item
    // has a keyboard shortcut.
    auto commands = [](const ui::Menu& m) {
        std::vector<std::string> out;
        for (const auto& item : m.items()) {
            out.push_back(item->isSeparator() ? "-" : item->command());
            EXPECT_TRUE(item->keyEquivalent().empty()) << item->title();
        }
        return out;
    };
    EXPECT_EQ(commands(menu), (std::vector<std::string>{"exportMovie:", "exportCurrentFrame:", "exportSelectionMovie:",
                                                        "-", ""}));
    EXPECT_EQ(menu.items()[0]->imageName(), "M_LayersList_ObjectIconGrey-Movie");
    EXPECT_EQ(menu.items()[2]->imageName(), "M_LayersList_ObjectIconGrey-2DGroup");
    EXPECT_EQ(menu.items()[0]->title(), QVLocalizedUTF8("Window Toolbar Share Movie"));
    ASSERT_NE(menu.items()[4]->submenu(), nullptr);
    EXPECT_EQ(menu.items()[4]->title(), QVLocalizedUTF8("Window Toolbar Share Destination Submenu"));
    EXPECT_EQ(commands(*menu.items()[4]->submenu()),
              (std::vector<std::string>{"exportTunevault:", "burnDVD:", "burnBluray:", "-", "sendEmail:", "-",
                                        "publishYouTube:", "publishVimeo:", "-", "exportImageSequence:",
                                        "exportAudio:", "exportHTTPLiveStreaming:", "-", "openInEncodra:",
                                        "exportUsingEncodraSettings:"}));
}

// The test writes no project file under this path. The source is described from the open document,
// and asking for it also registers the renderer, which must not be marked as a standalone one.
TEST_F(QVShareManagerTest, TheMediaServerSourceRegistersTheRendererOnce)
{
    makeManager();
    const std::optional<QVShareSource> source = manager->currentAppProjectMediaServerSourceWithURL(folder + "/p.plxn");
    ASSERT_TRUE(source);
    EXPECT_TRUE(ZavrinMediaServer::isRendererRegistered());
    EXPECT_FALSE(ZavrinMediaServer::isStandaloneRenderer());
    EXPECT_EQ(source->mediaServerAttributes.at("item").string(), "CURRENT_PLEXA_DOC");
}

TEST_F(QVShareManagerTest, TheMediaServerSourceDescribesTheProjectsPictureAndSound)
{
    struct Case {
        const char* what;
        double rate;
        double pixelAspectRatio;
        int fieldMode;
        std::uint32_t channels;
        double displayRate;
        const char* fieldOrder;
        std::int64_t layout;
    };
    const Case cases[] = {
        {"NTSC stereo, upper field", 29.97, 0.9, 1, 2, 29.97, "top", 6619138},
        {"PAL mono, lower field", 25.0, 1.0, 2, 1, 25.0, "bottom", 6553601},
        {"5.1, progressive, wide pixels", 24.0, 2.0, 0, 6, 24.0, "progressive", 7929862},
    };
    makeManager();
    // One manager serves all cases, so the source has to read the scene's settings anew on each
    // call and may not keep those of an earlier one.
    for (const Case& c : cases) {
        QVSceneSettings& settings = scene->getSettings();
        settings.width = 1280;
        settings.height = 720;
        settings.setFrameRate(c.rate, false);
        // A number of frames, not seconds, so the frame-duration attribute is 150 at every rate of
        // the table.
        settings.duration = 150;
        settings.pixelAspectRatio = c.pixelAspectRatio;
        settings.setFieldRenderingMode(c.fieldMode);
        settings.audioChannels = c.channels;
        settings.audioSampleRate = 44100.0;
        const std::optional<QVShareSource> source =
            manager->currentAppProjectMediaServerSourceWithURL(folder + "/Promo Cut.plxn");
        ASSERT_TRUE(source) << c.what;
        const rt::PropertyList::Dictionary& a = source->mediaServerAttributes;
        EXPECT_EQ(a.at("path").string(), folder + "/Promo Cut.plxn") << c.what;
        EXPECT_EQ(a.at("display-name").string(), "Promo Cut") << c.what;
        EXPECT_EQ(a.at("width").integerValue(), 1280) << c.what;
        EXPECT_EQ(a.at("height").integerValue(), 720) << c.what;
        EXPECT_NEAR(a.at("frame-rate").realValue(), c.displayRate, 1e-9) << c.what;
        EXPECT_EQ(a.at("frame-duration").integerValue(), 150) << c.what;
        // The media server is given the reciprocal of the project's ratio: 2.0 becomes 0.5 and 0.9
        // becomes about 1.11.
        EXPECT_DOUBLE_EQ(a.at("pixel-aspect").realValue(), 1.0 / c.pixelAspectRatio) << c.what;
        EXPECT_EQ(a.at("field-order").string(), c.fieldOrder) << c.what;
        EXPECT_EQ(a.at("codec-type").string(), "reelbase") << c.what;
        EXPECT_EQ(a.at("codec-mfr").string(), "orvn") << c.what;
        EXPECT_EQ(a.at("audio-sample-rate").realValue(), 44100.0) << c.what;
        EXPECT_EQ(a.at("audio-channel-layout").integerValue(), c.layout) << c.what;
    }
}

TEST(QVShareConditionLockTest, ATakerWaitsForItsConditionAndAGiverWakesIt)
{
    QVShareConditionLock lock(0);
    std::atomic<bool> taken{false};
    // The lock starts at condition 0 and this thread wants 1, so it blocks whether it runs before
    // or after the lines below. No sleep is needed to get the order right.
    std::thread waiter([&] {
        lock.lockWhenCondition(1);
        taken = true;
        lock.unlockWithCondition(0);
    });
    // The giver takes it at 0 (the waiter cannot hold it before that) and
    // gives it back at 1: only then can the waiter go on.
    lock.lockWhenCondition(0);
    // Read while this thread holds the lock at 0. The other thread cannot have set the flag yet,
    // so the check does not depend on timing.
    EXPECT_FALSE(taken);
    lock.unlockWithCondition(1);
    waiter.join();
    EXPECT_TRUE(taken);
    // The waiter gave the lock back at 0, which shows that the condition is the one left by the
    // last holder.
    EXPECT_EQ(lock.condition(), 0);
}

// The position runs from 0 to 1 over the 90 frames of the project and is cut down to a whole
// frame: 0.5 gives 45, and 0.999 gives 89.91 and so 89. Position 1 would be frame 90, one past the
// end. Modes 0, 1 and 2 halve the size step by step, and mode 3 without a viewer is full size.
TEST_F(QVShareManagerTest, PreviewTimesAndResolutions)
{
    struct Case {
        double t;
        std::uint32_t resolutionMode;
        std::int64_t frame;
        std::int32_t width, height;
    };
    const Case cases[] = {
        {0.0, 0, 0, 1920, 1080}, {0.5, 1, 45, 960, 540}, {0.999, 2, 89, 480, 270},
        {1.0, 3, 89, 1920, 1080}, // held to the last frame
    };
    for (const Case& c : cases) {
        scene->getExportSettingsRef().setResolutionMode(c.resolutionMode);
        const QVSharePreviewRequest r = QVShareManager::previewRequest(*scene, c.t);
        EXPECT_EQ(r.time, CMTimeMultiply(scene->getFrameDuration(), int32_t(c.frame))) << c.t;
        EXPECT_EQ(r.width, c.width) << c.t;
        EXPECT_EQ(r.height, c.height) << c.t;
        // The image size stays that of the project in all modes; the resolution reduces just the
        // pixels rendered.
        EXPECT_EQ(r.imageWidth, 1920) << c.t;
        EXPECT_EQ(r.imageHeight, 1080) << c.t;
    }
    // A colour space setting without an entry of its own, such as 7, falls back to Rec. 709.
    const std::pair<std::uint32_t, KWColorSpaceCache::ID> spaces[] = {
        {0, KWColorSpaceCache::kRec709}, {1, KWColorSpaceCache::kRec2020}, {2, KWColorSpaceCache::kSRGB},
        {7, KWColorSpaceCache::kRec709}};
    for (const auto& [space, id] : spaces) {
        scene->getExportSettingsRef().setColorSpace(space);
        EXPECT_EQ(QVShareManager::previewRequest(*scene, 0.0).outputColorSpace, id) << space;
    }
    // Setting 3 takes the colour space from the scene's view gamut, so the gamut has to be set as
    // well. A gamut of 3 leads to Rec. 2020.
    scene->setViewGamut(3);
    scene->getExportSettingsRef().setColorSpace(3);
    EXPECT_EQ(QVShareManager::previewRequest(*scene, 0.0).outputColorSpace, KWColorSpaceCache::kRec2020);

    // Motion blur only at quality 6; shadows never.
    QVExportSettings& s = scene->getExportSettingsRef();
    s.setMotionBlurMode(0);
    s.setShadowsMode(0);
    s.setRenderQuality(2);
    EXPECT_FALSE(QVShareManager::previewRequest(*scene, 0.0).motionBlur);
    s.setRenderQuality(6);
    const QVSharePreviewRequest best = QVShareManager::previewRequest(*scene, 0.0);
    EXPECT_TRUE(best.motionBlur);
    EXPECT_FALSE(best.shadows);
    // Quality 6 is turned into render quality 2 in the request. What sets it apart from a plain 2
    // is the motion blur that it allows.
    EXPECT_EQ(best.renderQuality, 2);
}

TEST_F(QVShareManagerTest, PreviewSettingsLeftToTheViewerComeFromTheActiveViewer)
{
    // The modes set to 2 here, and resolution mode 3, leave the choice to the viewer. The viewer's
    // values are a mix of on and off, so a setting that is read from the wrong place shows up in
    // the comparison.
    QVExportSettings& s = scene->getExportSettingsRef();
    s.setResolutionMode(3);
    s.setRenderQuality(kQVExportQualityBest);
    s.setFieldRenderingMode(2);
    s.setMotionBlurMode(2);
    s.setFrameBlendingMode(2);
    s.setLightingMode(2);
    s.setReflectionsMode(2);
    QVViewerState viewer;
    viewer.setResolutionMode(2);
    viewer.setTextRenderQuality(2);
    viewer.setHighQualityResampling(false);
    viewer.setShapeAntialiasing(true);
    viewer.set3DIntersectionAntialiasing(false);
    viewer.setRenderFields(true);
    viewer.setShowMotionBlur(true);
    viewer.setShowFrameBlending(false);
    viewer.setShowLighting(false);
    viewer.setShowReflection(true);
    struct Case {
        const char* name;
        const QVViewerState* viewer;
        double resolution;
        std::int32_t textQuality;
        bool highQualityResampling, shapeAntialiasing, intersectionAntialiasing;
        bool fields, lighting, reflections;
    };
    // The same settings are tried with and without a viewer. Without one, fixed values step in:
    // full resolution, text quality 6, resampling and both kinds of antialiasing on, and fields,
    // lighting and reflections off.
    for (const Case& c : {Case{"the active viewer's", &viewer, 0.25, 2, false, true, false, true, false, true},
                          Case{"without a viewer", nullptr, 1.0, 6, true, true, true, false, false, false}}) {
        const QVSharePreviewRequest r = QVShareManager::previewRequest(*scene, 0.0, c.viewer);
        EXPECT_EQ(r.resolution, c.resolution) << c.name;
        EXPECT_EQ(r.width, static_cast<std::int32_t>(1920 * c.resolution)) << c.name;
        EXPECT_EQ(r.textQuality, c.textQuality) << c.name;
        EXPECT_EQ(r.highQualityResampling, c.highQualityResampling) << c.name;
        EXPECT_EQ(r.shapeAntialiasing, c.shapeAntialiasing) << c.name;
        EXPECT_EQ(r.intersectionAntialiasing, c.intersectionAntialiasing) << c.name;
        EXPECT_EQ(r.fields, c.fields) << c.name;
        EXPECT_EQ(r.lighting, c.lighting) << c.name;
        EXPECT_EQ(r.reflections, c.reflections) << c.name;
        // Motion blur and frame blending follow the viewer only at quality 6.
        EXPECT_FALSE(r.motionBlur) << c.name;
    }
    // The viewer shows motion blur but no frame blending. At quality 6 both are taken over, so the
    // first turns on and the second stays off.
    s.setRenderQuality(6);
    const QVSharePreviewRequest best = QVShareManager::previewRequest(*scene, 0.0, &viewer);
    EXPECT_TRUE(best.motionBlur);
    EXPECT_FALSE(best.frameBlending);
}

// setPreviewTime returns true when it has drawn something new. The same position a second time
// returns false without calling the renderer, until redrawPreview makes the manager forget what it
// has drawn.
TEST_F(QVShareManagerTest, PreviewRendersOncePerPositionUntilRedrawn)
{
    scene->getSettings().pixelAspectRatio = 2.0;
    makeManager();
    int renders = 0;
    QVShareManager::setPreviewRenderer([&](QVDocument&, const QVSharePreviewRequest& r, std::string*) {
        ++renders;
        return std::make_shared<KWBitmap>(r.width, r.height, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
    });
    // The layer is wider than the frame by the pixel aspect ratio: 1920 x 2.0 = 3840.
    EXPECT_DOUBLE_EQ(manager->previewLayer().width, 3840.0);
    EXPECT_TRUE(manager->setPreviewTime(0.25));
    EXPECT_FALSE(manager->setPreviewTime(0.25));
    EXPECT_EQ(renders, 1);
    manager->redrawPreview();
    EXPECT_TRUE(manager->setPreviewTime(0.25));
    EXPECT_EQ(renders, 2);
    ASSERT_NE(manager->previewLayer().contents, nullptr);

    // A renderer that fails leaves the placeholder of the preview's size and
    // says so.
    std::vector<std::string> errors;
    // Gathers error messages only, in a local list. The sink is replaced by an empty one after the
    // call, before the list goes out of scope.
    rt::Log::setSink([&](rt::LogLevel level, const std::string& message) {
        if (level == rt::LogLevel::Error)
            errors.push_back(message);
    });
    QVShareManager::setPreviewRenderer([](QVDocument&, const QVSharePreviewRequest&, std::string* why) {
        *why = "no frame";
        return std::shared_ptr<KWBitmap>();
    });
    scene->getExportSettingsRef().setResolutionMode(2);
    // A failed render still counts as drawn and returns true, because the placeholder is new
    // content for the layer. Mode 2 makes it a quarter of 1920 x 1080, that is 480 x 270.
    EXPECT_TRUE(manager->setPreviewTime(0.5));
    rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    const std::shared_ptr<KWBitmap> placeholder = manager->previewLayer().contents;
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->getWidth(), 480);
    EXPECT_EQ(placeholder->getHeight(), 270);
    EXPECT_EQ(errors, std::vector<std::string>{"Export panel delegate: failed to render a frame!"});
}

TEST_F(QVShareManagerTest, PreviewIsClampedToAlphaUnlessTheLayerIsOpaque)
{
    makeManager();
    // Colours above their alpha, as a renderer may hand them back.
    QVShareManager::setPreviewRenderer([](QVDocument&, const QVSharePreviewRequest& r, std::string*) {
        auto bitmap = std::make_shared<KWBitmap>(r.width, r.height, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(),
                                                 true);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                unsigned char* p = bitmap->getRowAddress(y) + 4 * x;
                p[0] = 200, p[1] = 40, p[2] = 90, p[3] = 80;
            }
        return bitmap;
    });
    scene->getExportSettingsRef().setResolutionMode(2);
    struct Case {
        bool opaque;
        std::array<int, 4> pixel;
    };
    // In a premultiplied picture no colour may exceed its alpha. With alpha 80 the pixel (200, 40,
    // 90) is cut to (80, 40, 80): green is below the alpha and stays. An opaque layer ignores
    // alpha, so there the pixel is passed on unchanged.
    for (const Case& c : {Case{false, {80, 40, 80, 80}}, Case{true, {200, 40, 90, 80}}}) {
        manager->previewLayer().opaque = c.opaque;
        // Both cases use position 0. Without this the second call would find the position already
        // drawn and keep the picture of the first case.
        manager->redrawPreview();
        ASSERT_TRUE(manager->setPreviewTime(0.0));
        const std::shared_ptr<KWBitmap> image = manager->previewLayer().contents;
        ASSERT_NE(image, nullptr);
        // The first and the last pixel of the 480 x 270 picture, to show that the clamping covers
        // all rows and columns.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{479, 269}}) {
            const unsigned char* p = image->getRowAddress(y) + 4 * x;
            EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), c.pixel) << "opaque " << c.opaque;
        }
    }
}

/// A layer of one opaque colour: a 32 x 12 card in the plane of the layer,
/// its lower-left corner at (-24, 4), in the upper left of a 64 x 36 frame
/// centred on the origin.
class SolidCardElement : public QVElement {
public:
    static constexpr int kLeft = -24, kBottom = 4, kWidth = 32, kHeight = 12;

    SolidCardElement() : QVElement(nullptr, KWString("card"), 0) {}
    SolidCardElement(const SolidCardElement& other, std::uint32_t flags) : QVElement(other, flags) {}
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override
    {
        // Must agree with the rectangle drawn by buildRenderGraph, since the two are given
        // separately.
        rect = KWRect<double>(kLeft, kBottom, kWidth, kHeight);
    }
    void buildRenderGraph(const QVRenderParams&, VxGraphBuilder& builder, QVRenderGraphState&) override
    {
        // The card source starts at (0, 0), and the transform then moves it to its place in the
        // layer. Only the two translation entries are set, so the rest relies on the matrix
        // starting out as the identity.
        KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(
            new plexa::test::FlatCardSource(KWRect<double>(0, 0, kWidth, kHeight), NBVec4f{1, 0, 0, 1}))));
        KWMatrix44Tmpl<double> m;
        m[0][3] = kLeft;
        m[1][3] = kBottom;
        geode->transform = m;
        builder.add2d(KWPtr<VxSceneObject>(geode));
    }
};

// Sets up a scene small enough to name single pixels: a 64 x 36 frame with a plain background and
// one red card that lasts for the 90 frames of the project. Its tests compare real renders and the
// parameters given to the renderer.
class QVSharePreviewRenderTest : public QVShareManagerTest {
protected:
    QVSharePreviewRenderTest()
    {
        QVSceneSettings& settings = scene->getSettings();
        settings.width = 64;
        settings.height = 36;
        settings.backgroundMode = 1;
        settings.backgroundColor = KWColor(0.2f, 0.4f, 0.6f, KWColorSpaceCache::sRGB());
        scene->getExportSettingsRef().setColorSpace(2); // sRGB
        auto* card = new SolidCardElement();
        scene->addRootNode(card);
        card->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(90, 30)));
        makeManager();
    }

    /// The preview at t, rendered by the scene renderer on the processor or
    /// with GL, as 8-bit RGBA rows from the top.
    std::shared_ptr<KWBitmap> preview(bool cpu, double t = 0.0)
    {
        if (cpu) {
            VxRenderingTechnology technology;
            technology.setIsCPU(true);
            QVShareManager::setPreviewRenderer(QVShareManager::scenePreviewRenderer(technology));
        } else {
            QVShareManager::setPreviewRenderer({}); // the manager's own, on the GPU
        }
        // The tests ask for the same position again after changing settings or the renderer.
        // Without this, setPreviewTime would return false and the old picture would be compared.
        manager->redrawPreview();
        EXPECT_TRUE(manager->setPreviewTime(t));
        const std::shared_ptr<KWBitmap> image = manager->previewLayer().contents;
        if (!image)
            return nullptr;
        // Keeps the size, the colour space and the premultiplied state, so just the pixel format
        // changes. The tests can then read four bytes per pixel whichever format a renderer
        // delivers.
        auto rgba = std::make_shared<KWBitmap>(image->getWidth(), image->getHeight(), KWPixelFormat::kRGBA8,
                                               image->getColorSpace(), image->isPremultiplied());
        copyWithColorSpaceConversion(*image, *rgba);
        return rgba;
    }

    // Expects the RGBA8 bitmap made by preview(). The position is not checked against the size, so
    // callers must stay inside the picture.
    static std::array<int, 4> pixel(const KWBitmap& bitmap, int x, int y)
    {
        const unsigned char* p = bitmap.getRowAddress(y) + 4 * x;
        return {p[0], p[1], p[2], p[3]};
    }
    static void expectNear(const std::array<int, 4>& got, const std::array<int, 4>& want, int tolerance,
                           const std::string& what)
    {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
    }
};

TEST_F(QVSharePreviewRenderTest, TheSceneRendererDrawsTheFrameOnTheProcessorAndWithGL)
{
    // The card's colour and the sRGB background (0.2, 0.4, 0.6) come out in
    // the sRGB of the export settings, within 2/255.
    const std::array<int, 4> red{255, 0, 0, 255}, background{51, 102, 153, 255};
    struct Case {
        bool cpu;
        std::uint32_t resolutionMode;
        int width, height;
    };
    for (const Case& c : {Case{true, 0, 64, 36}, Case{false, 0, 64, 36}, Case{true, 1, 32, 18},
                          Case{false, 1, 32, 18}}) {
        const std::string what = std::string(c.cpu ? "cpu" : "gl") + " resolution mode " +
                                 std::to_string(c.resolutionMode);
        scene->getExportSettingsRef().setResolutionMode(c.resolutionMode);
        const std::shared_ptr<KWBitmap> image = preview(c.cpu);
        ASSERT_NE(image, nullptr) << what;
        ASSERT_EQ(image->getWidth(), c.width) << what;
        ASSERT_EQ(image->getHeight(), c.height) << what;
        // The card spans x 8..40 and rows 2..14 from the top of the full
        // frame: its centre, and points left, right, above and below it.
        const double s = c.width / 64.0;
        // Test points are given in the full frame and scaled to the rendered size. At half
        // resolution the point (24, 8) is read at (12, 4), so one set of points serves both sizes.
        auto at = [&](int x, int y) { return pixel(*image, int(x * s), int(y * s)); };
        expectNear(at(24, 8), red, 2, what + " card centre");
        expectNear(at(10, 4), red, 2, what + " card near its top left");
        expectNear(at(48, 8), background, 2, what + " right of the card");
        expectNear(at(24, 26), background, 2, what + " below the card");
        expectNear(at(4, 32), background, 2, what + " lower left");
        expectNear(at(60, 0), background, 2, what + " top right");
        // The stored picture has the full size, so the comparison is left out at half resolution.
        // Both renderers are held to the same picture.
        if (c.resolutionMode == 0)
            plexa::test::expectGoldenImage(image, PLEXA_TEST_DATA_DIR "/Talvex/Transcode/share-preview.png", what);
    }
}

TEST_F(QVSharePreviewRenderTest, ARenderThroughTheViewersCameraShowsWhatItLooksAt)
{
    // The viewer's camera is the project's own, moved 16 to the right: the
    // card, at columns 8 to 40 through the project's camera, moves 16
    // columns left.
    QVDocument& document = *window->getDocument();
    // Picks the viewer state of the active view, or view 0 if there is no canvas state. It has to
    // be the one the manager's preview consults, or the camera set below would have no effect.
    const QVCanvasState* canvas = document.getCanvasState();
    QVViewerState* viewer = document.getViewerState(canvas ? canvas->getActiveView() : 0);
    ASSERT_NE(viewer, nullptr);
    // Starting from the project's active camera keeps its lens and distance, so the sideways move
    // is the one difference between the two views.
    const KWPtr<VxCamera> camera = scene->makeActiveCamera(kCMTimeZero);
    ASSERT_TRUE(camera);
    KWVector3<double> at;
    camera->getTranslation(&at);
    at.x += 16;
    camera->setTranslation(at);
    viewer->setCurrentCamera(camera);
    const std::array<int, 4> red{255, 0, 0, 255}, background{51, 102, 153, 255};
    struct Case {
        std::uint32_t camera;
        bool cpu;
        int left, right; // the card's columns
    };
    // Camera value 20 renders through the viewer's camera and 0 through the project's. Moving the
    // camera by 16 shifts the card from columns 8 to 40 to columns -8 to 24, of which 0 to 24 are
    // inside the frame.
    for (const Case& c : {Case{20, true, 0, 24}, Case{20, false, 0, 24}, Case{0, true, 8, 40}, Case{0, false, 8, 40}}) {
        const std::string what = std::string(c.cpu ? "cpu" : "gl") + " camera " + std::to_string(c.camera);
        scene->getExportSettingsRef().setCamera(c.camera);
        const std::shared_ptr<KWBitmap> image = preview(c.cpu);
        ASSERT_NE(image, nullptr) << what;
        ASSERT_EQ(image->getWidth(), 64) << what;
        // The samples lie 2 pixels inside the card's edges and 4 outside, so antialiasing at the
        // edges cannot disturb them.
        expectNear(pixel(*image, c.left + 2, 8), red, 2, what + " the card's left");
        expectNear(pixel(*image, c.right - 2, 8), red, 2, what + " the card's right");
        expectNear(pixel(*image, c.right + 4, 8), background, 2, what + " right of the card");
    }
}

TEST_F(QVSharePreviewRenderTest, RenderParamsCarryTheRequest)
{
    QVExportSettings& s = scene->getExportSettingsRef();
    // Sharp scaling is turned on in the project to show that the preview leaves it off all the
    // same.
    scene->getSettings().sharpScaling = true;
    scene->getSettings().fieldRenderingMode = 2;
    s.setShadowsMode(0);
    // The export settings say 0 here while the project says 2. The parameters are expected to
    // render fields in mode 2, so the order of the fields comes from the project.
    s.setFieldRenderingMode(0);
    s.setMotionBlurMode(0);
    s.setResolutionMode(2);
    VxRenderingTechnology technology;
    technology.setIsCPU(false);
    struct Case {
        QVExportQuality quality;
        int renderQuality;
        bool motionBlur;
        int samples;
    };
    // Quality 6 is passed on as render quality 2 with motion blur and 8 samples. The other two
    // keep their own quality, have no motion blur and report 6 samples, although the motion blur
    // mode is the same in all three.
    for (const Case& c : {Case{2, 2, false, 6}, Case{6, 2, true, 8}, Case{0, 0, false, 6}}) {
        s.setRenderQuality(c.quality);
        const QVSharePreviewRequest request = QVShareManager::previewRequest(*scene, 0.5);
        QVRenderParams params;
        ASSERT_TRUE(QVShareManager::previewRenderParams(*window->getDocument(), request, technology, params));
        EXPECT_EQ(params.getRenderQuality(), c.renderQuality) << c.quality;
        EXPECT_EQ(params.getMotionBlur(), c.motionBlur) << c.quality;
        EXPECT_EQ(params.getMotionBlurSamples(), c.samples) << c.quality;
        EXPECT_FALSE(params.getShowShadows()) << c.quality;
        EXPECT_FALSE(params.getSharpScaling()) << c.quality;
        EXPECT_TRUE(params.getFlipVertically()) << c.quality;
        EXPECT_FALSE(params.getDisplay3DGrid()) << c.quality;
        EXPECT_TRUE(params.getRenderFields()) << c.quality;
        EXPECT_EQ(params.getFieldRenderingMode(), 2u) << c.quality;
        EXPECT_FALSE(params.getRenderingTechnology().getIsCPU()) << c.quality;
        // The width and height stay those of the whole frame. The reduced size shows in the region
        // of interest, 64 x 0.25 = 16 by 36 x 0.25 = 9, and in the resolution.
        EXPECT_EQ(params.getWidth(), 64) << c.quality;
        EXPECT_EQ(params.getHeight(), 36) << c.quality;
        EXPECT_EQ(params.getImageType(), KWImageAttributes::kImageTypeBitmap) << c.quality;
        EXPECT_EQ(params.getROI().width, 16) << c.quality; // 64 x 0.25
        EXPECT_EQ(params.getROI().height, 9) << c.quality;
        EXPECT_EQ(params.getResolution().x, 0.25) << c.quality;
        EXPECT_EQ(CMTimeCompare(params.getTime(), request.time), 0) << c.quality;
        EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(params.getOutputColorSpaceField()), KWColorSpaceCache::kSRGB)
            << c.quality;
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(params.getWorkingColorSpace(), scene->getWorkingColorSpace()))
            << c.quality;
        EXPECT_FLOAT_EQ(params.getBlendingGamma(), static_cast<float>(scene->getBlendingGamma())) << c.quality;
    }
}

// Fixes which rule wins. A selection comes first and takes the project's active camera, even in a
// 360 project. Next comes the 360 mode, which takes the viewer's camera. Only then does the camera
// setting count: 0 and 9 mean the active camera, 20 the viewer's, and another value is the ID of a
// node.
TEST_F(QVSharePreviewRenderTest, TheCameraFollowsTheSettingTheSelectionAndThe360Mode)
{
    // Camera A is active at the start; camera B only from 2 s.
    auto addCamera = [&](const char* name, const KWTimeRange& extent) {
        auto* camera = dynamic_cast<QVCamera*>(
            theApp->createSceneNode(qvChanRefClassID::kCamera, KWString(name), 0));
        EXPECT_NE(camera, nullptr);
        scene->addRootNodeBefore(camera, nullptr);
        camera->setTimeExtent(extent, true);
        return camera;
    };
    QVCamera* a = addCamera("A", KWTimeRange(kCMTimeZero, CMTimeMake(90, 30)));
    // At time 0, where all cases render, this camera is not active. It can be returned only when
    // the setting names it, which tells a choice by ID from a choice by time.
    QVCamera* b = addCamera("B", KWTimeRange(CMTimeMake(60, 30), CMTimeMake(30, 30)));
    ASSERT_TRUE(a && b);
    QVDocument& document = *window->getDocument();
    const QVCanvasState* canvas = document.getCanvasState();
    QVViewerState* viewer = document.getViewerState(canvas ? canvas->getActiveView() : 0);
    ASSERT_NE(viewer, nullptr);
    // A separate object that belongs to no node, so the comparison of pointers below proves that
    // the viewer's own camera was handed on.
    const KWPtr<VxCamera> viewerCamera(new VxSimpleCamera());
    viewer->setCurrentCamera(viewerCamera);

    enum class Want { sceneCameraA, sceneCameraB, nodeCamera, viewer, none };
    struct Case {
        const char* name;
        std::uint32_t camera;
        bool selection, project360, viewerHasCamera;
        Want want;
    };
    // The ID of a layer that is not a camera. It leads to a QVNodeCamera for that layer, where the
    // ID of a camera node leads to a QVSceneCamera.
    const std::uint32_t layer = layers[0]->getInstanceID();
    const Case cases[] = {
        {"active camera", 0, false, false, true, Want::sceneCameraA},
        {"the 360 camera value", 9, false, false, true, Want::sceneCameraA},
        {"the viewer's camera", 20, false, false, true, Want::viewer},
        {"the viewer without a camera", 20, false, false, false, Want::none},
        {"a camera node", b->getInstanceID(), false, false, true, Want::sceneCameraB},
        {"a layer", layer, false, false, true, Want::nodeCamera},
        {"a selection", 20, true, false, true, Want::sceneCameraA},
        {"a selection in a 360 project", b->getInstanceID(), true, true, true, Want::sceneCameraA},
        {"a 360 project", b->getInstanceID(), false, true, true, Want::viewer},
    };
    VxRenderingTechnology technology;
    for (const Case& c : cases) {
        scene->getExportSettingsRef().setCamera(c.camera);
        scene->getSettings().project360Mode = c.project360 ? 1 : 0;
        viewer->setCurrentCamera(c.viewerHasCamera ? viewerCamera : KWPtr<VxCamera>());
        QVSharePreviewRequest request = QVShareManager::previewRequest(*scene, 0.0, viewer);
        // previewRequest is given no selection here, so the flag is set on its result by hand
        // before the parameters are made.
        request.selection = c.selection;
        QVRenderParams params;
        ASSERT_TRUE(QVShareManager::previewRenderParams(document, request, technology, params)) << c.name;
        // Follows the project's 360 mode alone, so it is also set in the case where a selection
        // takes the active camera.
        EXPECT_EQ(params.state.fullViewRender, c.project360) << c.name;
        const VxCamera* got = params.getCamera().get();
        const auto* sceneCamera = dynamic_cast<const QVSceneCamera*>(got);
        switch (c.want) {
        case Want::sceneCameraA:
            ASSERT_NE(sceneCamera, nullptr) << c.name;
            EXPECT_EQ(sceneCamera->getNodeID(), a->getInstanceID()) << c.name;
            break;
        case Want::sceneCameraB:
            ASSERT_NE(sceneCamera, nullptr) << c.name;
            EXPECT_EQ(sceneCamera->getNodeID(), b->getInstanceID()) << c.name;
            break;
        case Want::nodeCamera: {
            const auto* nodeCamera = dynamic_cast<const QVNodeCamera*>(got);
            ASSERT_NE(nodeCamera, nullptr) << c.name;
            EXPECT_EQ(nodeCamera->getNodeID(), layer) << c.name;
            break;
        }
        case Want::viewer: EXPECT_EQ(got, viewerCamera.get()) << c.name; break;
        // A viewer without a camera is no failure: the parameters are still made, with a null
        // camera, so users of them have to expect one.
        case Want::none: EXPECT_EQ(got, nullptr) << c.name; break;
        }
    }
}

} // namespace

} // namespace qvsharemanager_test
