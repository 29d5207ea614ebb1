/*
 * Builds a movie from the files behind a URL and shows a modal progress window when that takes
 * long. createReferenceMovieForURL resets the counters and passes buildReferenceMovie a callback
 * into updateProgressForCompletedFrame, whose answer decides whether the loop goes on. _modal
 * records that the window is open, so finish() and stop() leave the view alone until then.
 */
#include <Talvex/CompositorObject/QVImageSequenceProgressController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVProgressTimeFormatter.h>

#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>
#include <runtime/Log.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <memory>

QVImageSequenceProgressController::View::~View() = default;

QVImageSequenceProgressController::QVImageSequenceProgressController(View& view, std::uint32_t totalFrames)
    : _view(view), _totalFrames(totalFrames)
{
}

// Closes a window still open; the view is held by reference and has to outlive this object.
QVImageSequenceProgressController::~QVImageSequenceProgressController() { finish(); }

KWString QVImageSequenceProgressController::frameText() const
{
    auto number = [](std::uint32_t n) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(static_cast<float>(n)));
        return std::string(text);
    };
    return KWString(QVProgressTimeFormatter::fill(QVLocalizedString(KWString("Export Progress Frame")).toUTF8(),
                                                  {number(_currentFrame), number(_totalFrames)}));
}

void QVImageSequenceProgressController::windowDidLoad()
{
    _view.setFrameText(frameText());
    _view.setRemainingHidden(true);
    _remainingShown = false;
    _view.setProgressRange(_currentFrame, _totalFrames);
}

bool QVImageSequenceProgressController::updateProgressForCompletedFrame(std::uint32_t index, double duration)
{
    _currentFrame = index + 1;
    _elapsed += duration;
    // Strictly greater: two frames of 0.5 s make 1.0 and show nothing, the next one opens the
    // window.
    if (_elapsed > kWindowDelay && !_modal) {
        _modal = true;
        _view.beginModal();
        windowDidLoad();
        _view.stepModal();
    }
    if (_modal) {
        _view.setFrameText(frameText());
        _view.setElapsed(_elapsed);
        _view.advanceProgress();
        // With 6 of 20 frames done in 3 s, the estimate is 20 × 0.5 − 3 = 7 s.
        if (index >= kFramesBeforeEstimate) {
            // The time per frame from every frame done so far.
            _view.setRemaining(double(_totalFrames) * (_elapsed / double(_currentFrame)) - _elapsed);
            if (!_remainingShown) {
                _view.setRemainingHidden(false);
                _remainingShown = true;
            }
        }
        return _view.stepModal() == kModalContinue;
    }
    return true;
}

void QVImageSequenceProgressController::finish()
{
    if (_modal) {
        _view.endModal();
        // Cleared so that the destructor's call after an explicit finish() does not end the run
        // twice.
        _modal = false;
    }
}

void QVImageSequenceProgressController::stop()
{
    // Only asks for the end: building stops when the next stepModal no longer answers
    // kModalContinue, and finish() closes the window.
    if (_modal)
        _view.stopModal(0);
}

std::vector<std::string> QVImageSequenceProgressController::buildReferenceMovie(
    const KWURL& url, const char* logName, const std::function<bool(std::uint32_t, double)>& report,
    const std::function<double()>& clock)
{
    std::vector<std::string> movie;
    std::vector<std::string> files;
    if (url.isSequence()) {
        for (long i = 0; i < url.getSequenceLength(); ++i)
            files.push_back(url.getURLforIndex(i).getPath().toUTF8());
    } else {
        files.push_back(url.getPath().toUTF8());
    }
    const auto now = [&clock] {
        if (clock)
            return clock();
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    FLMediaManager& media = FLMediaManager::getInstance();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const double started = report ? now() : 0.0;
        std::shared_ptr<FLClip> clip;
        std::string reason;
        // A file that fails is still reported below, so the frame count keeps in step with the
        // files. Without a reason from the media manager the log gets the path.
        if (media.open(KWURL(KWString(files[i])), clip, nullptr, true, &reason) == kFLNoErr && clip)
            movie.push_back(files[i]);
        else
            rt::Log::error(std::string(logName) + " - " + (reason.empty() ? files[i] : reason));
        // A single file's answer does not matter: there is nothing after it.
        if (report && !report(static_cast<std::uint32_t>(i), now() - started) && files.size() > 1)
            break;
    }
    return movie;
}

std::vector<std::string> QVImageSequenceProgressController::createReferenceMovieForURL(const KWURL& url)
{
    // Counted afresh, so one controller can build several movies in turn.
    _currentFrame = 0;
    _elapsed = 0.0;
    // A negative length becomes 0 before the cast; −1 would otherwise turn into 4294967295 frames.
    _totalFrames = url.isSequence() ? static_cast<std::uint32_t>(std::max(0L, url.getSequenceLength())) : 1u;
    std::vector<std::string> movie = buildReferenceMovie(
        url, "createReferenceMovieForURL",
        [this](std::uint32_t index, double seconds) { return updateProgressForCompletedFrame(index, seconds); },
        _clock);
    finish();
    return movie;
}
