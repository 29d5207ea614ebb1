/*
 * Keeps the open viewers in one process-wide list and works out which player each uses and how
 * large its content area is. showViewer finds or creates a viewer by URL; when a presenter is set,
 * updateMovie then picks a player from what the media library reports, and the picture size found
 * goes to updateWindowSizeForMediaSize. That call stores the movie size and pixel aspect ratio
 * which windowWillResize later relies on. The list, the presenter, the progress view maker and the
 * aspect lookup are shared by all viewers without a lock.
 */
#include <Talvex/CompositorObject/QVFootageViewerWindow.h>

#include <Talvex/UI/state/QVProjectPreset.h>
#include <Talvex/UI/state/QVProjectPresetManager.h>

#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLReader.h>
#include <runtime/MainLoop.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace footageViewer {

std::vector<std::unique_ptr<QVFootageViewerWindow>>& viewers()
{
    // Allocated once and never deleted, so the list and any viewers still open are not destroyed
    // during static teardown at exit.
    static auto* active = new std::vector<std::unique_ptr<QVFootageViewerWindow>>();
    return *active;
}

std::function<double(double, double)>& lookup()
{
    static std::function<double(double, double)> function;
    return function;
}

QVFootageViewerWindow::Presenter& presenter()
{
    static QVFootageViewerWindow::Presenter shown;
    return shown;
}

QVFootageViewerWindow::ProgressViewMaker& progressViewMaker()
{
    static QVFootageViewerWindow::ProgressViewMaker maker;
    return maker;
}

/// Building without a window: nothing shown, never stopped.
class SilentProgressView : public QVImageSequenceProgressController::View {
public:
    void beginModal() override {}
    int stepModal() override { return QVImageSequenceProgressController::kModalContinue; }
    void endModal() override {}
    void stopModal(int) override {}
    void setFrameText(const KWString&) override {}
    void setElapsed(double) override {}
    void setRemaining(double) override {}
    void setRemainingHidden(bool) override {}
    void advanceProgress() override {}
};

} // namespace footageViewer

QVFootageViewerWindow::QVFootageViewerWindow() = default;
QVFootageViewerWindow::~QVFootageViewerWindow() = default;

QVFootageViewerWindow* QVFootageViewerWindow::showViewer(const KWURL& url)
{
    // Windows are made on the main thread only.
    if (!rt::MainLoop::isMainThread()) {
        // The lambda captures the URL by value because it may run after the caller's reference has
        // gone.
        rt::MainLoop::postToMain([url] { showViewer(url); });
        return nullptr;
    }
    for (const auto& viewer : footageViewer::viewers())
        if (viewer->getURL() == url) {
            ++viewer->_broughtToFront;
            if (footageViewer::presenter())
                footageViewer::presenter()(*viewer, false);
            return viewer.get();
        }
    // The list holds pointers, so growing it moves only those; a viewer's address stays valid
    // until windowWillClose erases it.
    footageViewer::viewers().push_back(std::make_unique<QVFootageViewerWindow>());
    QVFootageViewerWindow& viewer = *footageViewer::viewers().back();
    viewer.setURL(url);
    // Loading comes before presenting so that the presenter already finds a player and content
    // size. Without a presenter no file is opened, and the viewer keeps its default movie player
    // and 0 x 0 content size.
    if (footageViewer::presenter()) {
        // The window loads: the player is chosen and sizes it.
        viewer.updateMovie();
        footageViewer::presenter()(viewer, true);
    }
    return &viewer;
}

void QVFootageViewerWindow::setPresenter(Presenter presenter) { footageViewer::presenter() = std::move(presenter); }

void QVFootageViewerWindow::setProgressViewMaker(ProgressViewMaker maker)
{
    footageViewer::progressViewMaker() = std::move(maker);
}

std::vector<QVFootageViewerWindow*> QVFootageViewerWindow::activeViewers()
{
    // A snapshot of non-owning pointers: callers may close viewers while walking it, but each
    // pointer dangles once its own viewer has closed.
    std::vector<QVFootageViewerWindow*> list;
    for (const auto& viewer : footageViewer::viewers())
        list.push_back(viewer.get());
    return list;
}

void QVFootageViewerWindow::windowWillClose()
{
    // Erasing the entry destroys this object, so no member may be touched afterwards, here or in
    // the caller. A viewer that is not in the list is left alone.
    auto& list = footageViewer::viewers();
    const auto found = std::find_if(list.begin(), list.end(), [this](const auto& v) { return v.get() == this; });
    if (found != list.end())
        list.erase(found); // frees this viewer
}

void QVFootageViewerWindow::setPresetAspectLookup(std::function<double(double, double)> lookup)
{
    footageViewer::lookup() = std::move(lookup);
}

double QVFootageViewerWindow::presetAspectFor(double width, double height)
{
    if (footageViewer::lookup())
        return footageViewer::lookup()(width, height);
    // No matching preset, or a ratio that is zero, negative or not finite, gives square pixels,
    // since callers multiply and divide by the result.
    const auto preset = QVProjectPresetManager::sharedInstance().presetMatchingSize(width, height);
    const double ratio = preset ? preset->pixelAspectRatio() : 1.0;
    return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
}

QVFootageViewerWindow::Size QVFootageViewerWindow::updateWindowSizeForMediaSize(Size media)
{
    // Fractions are cut off, so 0.5 becomes 0 and counts as no picture. NaN, infinity and
    // negatives also give 0, and large values are capped because converting an out-of-range double
    // to an integer is undefined.
    auto whole = [](double v) { return std::isfinite(v) && v > 0 ? static_cast<std::uint32_t>(std::fmin(v, 4294967295.0)) : 0u; };
    _movieWidth = whole(media.width);
    _movieHeight = whole(media.height);
    _pixelAspectRatio = 1.0;
    if (_movieWidth && _movieHeight)
        _pixelAspectRatio = presetAspectFor(_movieWidth, _movieHeight);
    const double c = controllerHeight();
    if (_movieWidth == 0 || _movieHeight == 0) {
        _contentSize = {kNoMediaWidth, c > 0 ? c : kNoControllerHeight};
        return _contentSize;
    }
    double w = _movieWidth, h = _movieHeight;
    // The larger of the two scales is taken so that both minimums are met. With square pixels, 100
    // x 50 gives max(64/50, 132/100) = 1.32, hence 132 x 66.
    if (_movieWidth < kMinimumWidth || _movieHeight < kMinimumHeight) {
        double s = std::max(kMinimumHeight / h, kMinimumWidth / (_pixelAspectRatio * w));
        if (s == 0)
            s = 1;
        w *= s;
        h *= s;
    }
    // Only the width carries the pixel aspect: 720 x 480 at a ratio of 0.9 is shown 648 wide and
    // 480 high, plus the controller bar.
    _contentSize = {w * _pixelAspectRatio, c + h};
    return _contentSize;
}

QVFootageViewerWindow::Size QVFootageViewerWindow::windowWillResize(Size proposed) const
{
    const double c = controllerHeight();
    if (_movieWidth && _movieHeight) {
        // The bar's height is fixed, so it is taken off before scaling and added back after. The
        // smaller scale keeps the picture inside the proposal: 1920 x 1080 with square pixels and
        // a 20 high bar, offered 960 x 800, scales by min(780/1080, 0.5) = 0.5 and answers 960 x
        // 560.
        double s = std::min((proposed.height - c) / _movieHeight, proposed.width / (_pixelAspectRatio * _movieWidth));
        if (s == 0 || !std::isfinite(s))
            s = 1;
        return {_movieWidth * s * _pixelAspectRatio, s * _movieHeight + c};
    }
    // Without a picture there is no aspect to keep, so the width follows the proposal and the
    // height stays fixed.
    return {proposed.width, c > 0 ? c : kNoControllerHeight};
}

// --- Players ---------------------------------------------------------------------------------------------

namespace footageViewer {

/// The picture size of a file the media library opens (none when it does not).
std::optional<QVFootageViewerWindow::Size> openedSize(const KWURL& url)
{
    std::shared_ptr<FLClip> clip;
    if (FLMediaManager::getInstance().open(url, clip, nullptr, true) != 0 || !clip)
        return std::nullopt;
    // Only the size is kept; this function's hold on the clip ends on return.
    return QVFootageViewerWindow::Size{static_cast<double>(clip->getWidth()), static_cast<double>(clip->getHeight())};
}

} // namespace footageViewer

std::shared_ptr<QVFootageViewerWindow::PlayerItem> QVFootageViewerWindow::playerItemWithAsset(const KWURL& url)
{
    auto item = std::make_shared<PlayerItem>();
    item->url = url;
    return item;
}

bool QVFootageViewerWindow::isPlayable(const KWURL& url)
{
    const std::optional<FLReader> reader = FLMediaManager::getInstance().findReader(url, true);
    return reader && reader->isMovie();
}

void QVFootageViewerWindow::updateMovie()
{
    // Cleared first, so hasMovie is true afterwards only if updateQTMovie found a movie. An empty
    // URL stops here, leaving player, size and title unchanged.
    _hasMovie = false;
    if (_url.isEmpty())
        return;
    // Sequences skip the reader search and therefore always reach updateQTMovie, which has the
    // fallback for them.
    const std::optional<FLReader> reader =
        _url.isSequence() ? std::nullopt : FLMediaManager::getInstance().findReader(_url, true);
    if (reader && reader->isMovie()) {
        updateAVAsset(_url);
    } else if (const std::optional<Size> picture = reader ? footageViewer::openedSize(_url) : std::nullopt) {
        updateImage(*picture);
    } else {
        updateQTMovie();
    }
    _title = _url.getFilename().toUTF8();
}

void QVFootageViewerWindow::updateAVAsset(const KWURL& url)
{
    // The item must be in place before the size is reported, because presentationSizeDidChange
    // writes into it.
    setPlayerItem(playerItemWithAsset(url));
    // Set before sizing, so controllerHeight answers 0 and no bar is added to the window.
    _player = Player::avPlayer;
    // The item reports its picture size once it has opened the file.
    if (const std::optional<Size> picture = footageViewer::openedSize(url))
        presentationSizeDidChange(*picture);
}

void QVFootageViewerWindow::presentationSizeDidChange(Size size)
{
    if (_playerItem)
        _playerItem->presentationSize = size;
    if (size.width > 0 && size.height > 0)
        updateWindowSizeForMediaSize(size);
}

void QVFootageViewerWindow::updateImage(Size picture)
{
    _player = Player::image;
    updateWindowSizeForMediaSize(picture);
}

void QVFootageViewerWindow::updateQTMovie()
{
    std::optional<Size> movie;
    if (!_url.isEmpty()) {
        movie = footageViewer::openedSize(_url);
        // A package whose picture is the movie inside it.
        const std::string name = _url.getFilename().toUTF8();
        // The length test keeps size() - 5 from wrapping round and rules out a name that is
        // nothing but the extension. The match is case-sensitive.
        if (!movie && name.size() > 5 && name.compare(name.size() - 5, 5, ".vemt") == 0)
            movie = footageViewer::openedSize(KWURL(KWString(_url.getPath().toUTF8() + "/render.mov")));
        // A sequence that does not open as a whole plays the frames that do.
        _referenceMovie.clear();
        if (!movie && _url.isSequence()) {
            std::unique_ptr<QVImageSequenceProgressController::View> view;
            if (footageViewer::progressViewMaker())
                view = footageViewer::progressViewMaker()();
            if (!view)
                view = std::make_unique<footageViewer::SilentProgressView>();
            // A negative sequence length is raised to 0, since the unsigned conversion would turn
            // it into a huge frame count. The view is declared before the controller, so it is
            // destroyed after it.
            QVImageSequenceProgressController progress(
                *view, static_cast<std::uint32_t>(std::max(0L, _url.getSequenceLength())));
            // The first frame file in the result stands for the whole sequence when the window is
            // sized.
            _referenceMovie = progress.createReferenceMovieForURL(_url);
            if (!_referenceMovie.empty())
                movie = footageViewer::openedSize(KWURL(KWString(_referenceMovie.front())));
        }
        if (!movie)
            return; // nothing to show: the views stay as they are
    }
    // False only when this is called with an empty URL, which still selects the movie player but
    // leaves the window size as it was.
    _hasMovie = movie.has_value();
    if (movie)
        updateWindowSizeForMediaSize(*movie);
    _player = Player::movie;
}
