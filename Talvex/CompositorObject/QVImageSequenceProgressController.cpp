#include <Talvex/CompositorObject/QVImageSequenceProgressController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVProgressTimeFormatter.h>

#include <cstdio>

QVImageSequenceProgressController::View::~View() = default;

QVImageSequenceProgressController::QVImageSequenceProgressController(View& view, std::uint32_t totalFrames)
    : _view(view), _totalFrames(totalFrames)
{
}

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
}

bool QVImageSequenceProgressController::updateProgressForCompletedFrame(std::uint32_t index, double duration)
{
    _currentFrame = index + 1;
    _elapsed += duration;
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
        _modal = false;
    }
}
