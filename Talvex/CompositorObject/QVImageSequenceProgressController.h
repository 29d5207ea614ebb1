#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// The progress of building a preview of an image sequence frame by frame:
/// a window once building has taken more than a second, an estimate of the
/// time left from the sixth frame on, and a stop button.
///
/// The window is reached through a view, so that the rule can run without
/// one. Main thread only.
class QV_EXPORT QVImageSequenceProgressController {
public:
    /// Answered by stepModal while the window's modal run goes on.
    static constexpr int kModalContinue = -1002;
    /// Seconds of building after which the window shows.
    static constexpr double kWindowDelay = 1.0;
    /// Frames done before the time left is estimated.
    static constexpr std::uint32_t kFramesBeforeEstimate = 5;

    class QV_EXPORT View {
    public:
        virtual ~View();
        /// Loads and shows the window in a modal run of its own.
        virtual void beginModal() = 0;
        /// Steps the modal run once: kModalContinue, or the code it ended with.
        virtual int stepModal() = 0;
        /// Ends the modal run and closes the window.
        virtual void endModal() = 0;
        /// Makes the running modal run end with `code` at its next step.
        virtual void stopModal(int code) = 0;
        virtual void setFrameText(const KWString& text) = 0;
        virtual void setElapsed(double seconds) = 0;
        virtual void setRemaining(double seconds) = 0;
        virtual void setRemainingHidden(bool hidden) = 0;
        virtual void advanceProgress() = 0;
        /// The progress bar at `value` of `maximum` (the window's set-up).
        virtual void setProgressRange(double value, double maximum) { (void)value, (void)maximum; }
    };

    QVImageSequenceProgressController(View& view, std::uint32_t totalFrames);
    ~QVImageSequenceProgressController();

    /// Records frame `index` (from 0) as done after `duration` seconds;
    /// answers whether building goes on.
    bool updateProgressForCompletedFrame(std::uint32_t index, double duration);
    /// The window's set-up: the frame text, the time left hidden.
    void windowDidLoad();
    /// Building has ended: the modal run, when begun, ends.
    void finish();

    /// The preview movie of the file or image sequence at `url`: its frame
    /// files in order, each one that opens appended (one that does not is
    /// logged and left out). Every frame is reported with the time it took;
    /// the stop button ends building after the frame in progress, the movie
    /// then holding the frames appended so far. The window, when shown,
    /// is closed before this returns.
    std::vector<std::string> createReferenceMovieForURL(const KWURL& url);
    /// The stop button: the window's modal run ends with 0.
    void stop();
    /// The clock frames are timed with (seconds; a steady clock unless set).
    void setClock(std::function<double()> clock) { _clock = std::move(clock); }

    /// Builds the movie of `url`: each frame's file opened and appended, or
    /// logged as "<logName> - <reason>". `report`, when given, hears of each
    /// frame (index from 0, seconds) and ends building by answering false.
    static std::vector<std::string> buildReferenceMovie(const KWURL& url, const char* logName,
                                                        const std::function<bool(std::uint32_t, double)>& report,
                                                        const std::function<double()>& clock = {});

    std::uint32_t currentFrame() const { return _currentFrame; }
    std::uint32_t totalFrames() const { return _totalFrames; }
    double elapsed() const { return _elapsed; }
    bool isShowing() const { return _modal; }

private:
    KWString frameText() const;

    View& _view;
    std::uint32_t _currentFrame = 0;
    std::uint32_t _totalFrames = 1;
    double _elapsed = 0.0;
    bool _modal = false;
    bool _remainingShown = false;
    std::function<double()> _clock;
};
