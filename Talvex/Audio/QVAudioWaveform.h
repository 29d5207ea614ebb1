#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVAudioPeakFold.h>
#include <Talvex/RenderEngine/QVNBUserJob.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QVAudioMixer;
class QVAudioTrack;
class QVScene;

/// What the view around a waveform answers: the curve editor's (or audio
/// editor's) document, tracks and time line, its size, a clock, and the
/// main thread. Asked on the main thread, except `now` and
/// `postToMainThread`, which the job chain calls on the render queue's
/// thread.
class QV_EXPORT QVAudioWaveformView {
public:
    virtual ~QVAudioWaveformView();
    /// The scene of the curve editor's document; null without one (or
    /// without a render manager).
    virtual QVScene* getScene() = 0;
    virtual std::uint32_t getMasterTrackID() = 0;
    /// The track shown in the audio editor; null when none.
    virtual QVAudioTrack* getCurrTrack() = 0;
    /// Whether the audio delegate has an audio node to show.
    virtual bool hasCurrAudioNode() = 0;
    /// The timing coordinator's display range and current time.
    virtual KWTimeRange getDisplayRange() = 0;
    virtual CMTime getCurrentTime() = 0;
    virtual double getPixelsPerSecond() = 0;
    /// The view's bounds and its window's backing scale.
    virtual double getBoundsWidth() = 0;
    virtual double getBackingScale() = 0;
    /// Seconds of a steady clock (redisplay pacing).
    virtual double now() = 0;
    /// Runs `work` on the main thread later.
    virtual void postToMainThread(std::function<void()> work) = 0;
    /// Marks the view for display (main thread).
    virtual void redisplay() = 0;
};

/// The waveform drawn behind the curves: the master track's mix in the
/// curve editor, or one track in its own time in the audio editor. It never
/// reads samples itself: it posts audio jobs (peaks through its own offline
/// mixer) on the render queue's audio queue, one block of 4096 samples at a
/// time, each finished job posting the next, and folds each block's peaks
/// into one minimum and maximum per channel and pixel column. Of more than
/// two channels the first two are shown.
///
/// Threads: the fold runs on the render queue's thread into the build's own
/// buffer; what is drawn is an immutable copy handed to the main thread
/// (`getWaveBuffer`), swapped in there every 0.3 seconds while blocks arrive
/// and when the chain ends. A rebuild starts a new build; jobs of an old one
/// fold into their own buffer, which is never shown.
class QV_EXPORT QVAudioWaveform : public QVNBUserJobClient, public std::enable_shared_from_this<QVAudioWaveform> {
public:
    static constexpr std::uint32_t kBlockSamples = 4096;
    /// Seconds between redisplays while blocks arrive.
    static constexpr double kRedisplayInterval = 0.3;

    static std::shared_ptr<QVAudioWaveform> create(QVAudioWaveformView* view);
    /// The same, keeping `view` alive as long as the waveform: a job still
    /// running when the window's view has gone asks it the time and posts
    /// to the main thread through it.
    static std::shared_ptr<QVAudioWaveform> create(std::shared_ptr<QVAudioWaveformView> view);
    ~QVAudioWaveform() override;

    /// On (the default): the master track's mix in the curve editor's time;
    /// off: the current track in its own time.
    void setShowInCurveEditor(bool on) { _showInCurveEditor = on; }
    bool getShowInCurveEditor() const { return _showInCurveEditor; }

    /// The display range of the audio editor (the coordinator's), and the
    /// curve editor's range and time: in the audio editor shifted by the
    /// current track's time offset.
    KWTimeRange getAudioEditorDisplayRange();
    KWTimeRange getCurveEditorDisplayRange();
    CMTime getCurveEditorCurrentTime();

    /// The range changed: cancels the audio jobs, sets the mixer's tracks
    /// again and marks a rebuild due.
    void timeDisplayRangeModified();
    /// Cancels the jobs and stops the build, keeping what is drawn.
    void timeDisplayRangeModifiedKeepWaveform();
    bool isRebuildDue() const { return _buildWaveform; }
    bool drawingAborted() const { return _drawingAborted.load(); }

    /// Starts a build of the display range (main thread): a fresh buffer of
    /// the view's columns at 128, and the first block's job.
    void rebuildWaveform();
    /// Posts the audio job of the block from sample `from` (main thread or
    /// the render queue's thread).
    void postRenderInstruction(std::uint64_t from, std::uint64_t to);

    /// Marks the view for display (main thread).
    void postRedisplay();

    void userJobFinished(QVNBUserJob* job) override;
    void userJobCanceled(QVNBUserJob* job) override;

    /// The waveform to draw; null before the first build reports.
    std::shared_ptr<const QVAudioWaveformData> getWaveBuffer() const { return _waveBuffer; }
    std::uint32_t getNumChannels() const { return _numChannels; }
    /// The build's fold (its state at the last block), for tests: only
    /// stable once the chain has ended.
    const QVAudioPeakFold* currentFold() const;

    /// One vertical line of the picture: x in view units, y in the 0 … 256
    /// space of the picture.
    struct Line {
        double x;
        int y1;
        int y2;
    };
    /// The lines of the shown channels over a rectangle `width` wide: the
    /// first channel in the upper band of a stereo waveform, from the
    /// column time zero falls on when the range starts before it.
    std::vector<Line> waveformLines(double width);
    /// The lines of one shown channel (0 or 1): its band starts at 128 for
    /// the first channel of a stereo waveform, else at 0; none for a
    /// channel the waveform does not show.
    std::vector<Line> channelLines(double width, std::uint32_t channel);
    /// The time of each distinct extent's start and last frame (start +
    /// duration − one frame), in seconds, in order.
    static std::vector<double> endpointPositions(const std::vector<KWTimeRange>& extents, const CMTime& frameDuration);

    /// A marker of the scene as a vertical line at its time in seconds, drawn
    /// in the light variant of its colour: the marker's colour index mod 9.
    struct MarkerLine {
        double x;
        int colorIndex;
    };
    static std::vector<MarkerLine> markerLines(const QVScene* scene);
    /// A band of the picture, over its full height, from x `from` to `to`.
    struct Span {
        double from;
        double to;
    };
    /// What lies outside the scene's play range between the view's left and
    /// right edges (seconds): from the left edge to the range's start and
    /// from its end to the right edge; a band of no width is left out.
    static std::vector<Span> outsidePlayRange(const QVScene* scene, double left, double right);

    QVAudioMixer* getAudioMixer() const { return _audioMixer.get(); }
    void initAudioMixer();
    void resetAudioMixer();
    /// Cancels the audio jobs and makes the mixer's tracks again.
    void resetSelection();

private:
    struct Build;
    explicit QVAudioWaveform(QVAudioWaveformView* view);
    /// From the job chain: a copy of the build's columns swapped in on the
    /// main thread, which then redisplays (unless a newer build started).
    void postRedisplay2(const std::shared_ptr<Build>& build);
    static void cancelAudioJobs();

    QVAudioWaveformView* _view;
    std::shared_ptr<QVAudioWaveformView> _ownedView;
    bool _showInCurveEditor = true;
    std::unique_ptr<QVAudioMixer> _audioMixer;
    std::shared_ptr<const QVAudioWaveformData> _waveBuffer;
    std::uint32_t _numChannels = 2;
    bool _buildWaveform = false;
    std::atomic<bool> _drawingAborted{false};
    /// The running build; set on the main thread, read by the chain.
    std::shared_ptr<Build> _build;
    std::atomic<std::uint64_t> _generation{0};
};
