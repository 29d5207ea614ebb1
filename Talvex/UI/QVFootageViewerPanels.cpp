#include <Talvex/UI/QVFootageViewerPanels.h>

#include <Talvex/CompositorObject/QVFootageViewerWindow.h>
#include <Talvex/UI/QVFootageViewerFilledView.h>
#include <Talvex/UI/QVImageSequenceProgressPanel.h>
#include <Talvex/UI/QVPreviewPlayer.h>

#include <footloom/FLClip.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>
#include <footloom/FLSequenceClip.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWURL.h>
#include <runtime/Log.h>
#include <ui/Application.h>
#include <ui/Painter.h>
#include <ui/Window.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

/// The backdrop with the viewer's picture drawn over it, scaled to fill
/// the view (the window already has the picture's display aspect).
class FootageViewerPictureView : public QVFootageViewerFilledView {
public:
    using QVFootageViewerFilledView::QVFootageViewerFilledView;

    void setPicture(ui::Image picture)
    {
        _picture = std::move(picture);
        setNeedsDisplay();
    }
    const ui::Image& picture() const { return _picture; }

    void draw(ui::Painter& painter, const ui::Rect& dirty) override
    {
        QVFootageViewerFilledView::draw(painter, dirty);
        if (!_picture.isNull())
            painter.drawImage(_picture, bounds());
    }

private:
    ui::Image _picture;
};

/// The first picture of a file, as 8-bit straight alpha in sRGB (a ".vemt"
/// package's "render.mov" when the package itself does not open).
ui::Image firstPicture(const KWURL& url)
{
    std::shared_ptr<FLClip> clip;
    FLMediaManager& media = FLMediaManager::getInstance();
    if (media.open(url, clip, nullptr, true) != 0 || !clip) {
        clip.reset();
        const std::string name = url.getFilename().toUTF8();
        if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".vemt") != 0 ||
            media.open(KWURL(KWString(url.getPath().toUTF8() + "/render.mov")), clip, nullptr, true) != 0 || !clip)
            return ui::Image();
    }
    std::shared_ptr<KWBitmap> frame;
    if (clip->getFrameAsBitmap(kCMTimeZero, FLFrameRequest(), frame) != 0 || !frame || frame->getWidth() <= 0 ||
        frame->getHeight() <= 0)
        return ui::Image();
    KWBitmap eight(frame->getWidth(), frame->getHeight(), KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    copyWithColorSpaceConversion(*frame, eight);
    ui::Image image(eight.getWidth(), eight.getHeight());
    const std::size_t rowBytes = static_cast<std::size_t>(eight.getWidth()) * 4;
    for (int y = 0; y < eight.getHeight(); ++y)
        std::memcpy(image.row(y), eight.getRowAddress(y), rowBytes);
    return image;
}

/// The movie view's controller bar: the part of the clip played so far over
/// a dark track; a click plays or pauses.
class FootageViewerControllerBar : public ui::View {
public:
    FootageViewerControllerBar(const ui::Rect& frame, std::shared_ptr<QVPreviewPlayer> player)
        : ui::View(frame), _player(std::move(player))
    {
    }
    bool isOpaque() const override { return true; }
    void mouseDown(const ui::Event&) override
    {
        if (_player->isPlaying())
            _player->pause();
        else
            _player->play();
        setNeedsDisplay();
    }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override
    {
        const ui::Rect all = bounds();
        painter.setFillColor(ui::Color::rgb(0.16, 0.16, 0.16));
        painter.fillRect(all);
        const double length = CMTimeGetSeconds(_player->duration());
        const double at = CMTimeGetSeconds(_player->currentTime());
        const double played = length > 0 && std::isfinite(at) ? std::clamp(at / length, 0.0, 1.0) : 0.0;
        painter.setFillColor(ui::Color::rgb(0.67, 0.67, 0.67));
        painter.fillRect(ui::Rect(all.minX(), all.minY() + 4, all.width() * played, all.height() - 8));
        ui::View::draw(painter, dirty);
    }

private:
    std::shared_ptr<QVPreviewPlayer> _player;
};

/// The backdrop with the player over it and, for the movie view, its
/// controller bar along the bottom; the two follow the window's size.
class FootageViewerPlayerView : public QVFootageViewerFilledView {
public:
    FootageViewerPlayerView(const ui::Rect& frame, std::shared_ptr<QVPreviewPlayer> player, double barHeight)
        : QVFootageViewerFilledView(frame), _player(std::move(player)), _barHeight(barHeight)
    {
        addSubview(_player);
        if (_barHeight > 0) {
            _bar = std::make_shared<FootageViewerControllerBar>(ui::Rect(), _player);
            addSubview(_bar);
            // The bar shows the time played.
            _player->setRateObserver([bar = _bar.get()](QVPreviewPlayer&) { bar->setNeedsDisplay(); });
            _player->setFrameObserver([bar = _bar.get()](QVPreviewPlayer&) { bar->setNeedsDisplay(); });
        }
        layout();
    }
    void frameDidChange(const ui::Rect&) override { layout(); }
    /// The player alone (the AV player, no bar): a click plays or pauses.
    void mouseDown(const ui::Event&) override
    {
        if (_bar)
            return;
        if (_player->isPlaying())
            _player->pause();
        else
            _player->play();
    }
    const std::shared_ptr<QVPreviewPlayer>& player() const { return _player; }
    const std::shared_ptr<FootageViewerControllerBar>& bar() const { return _bar; }

private:
    void layout()
    {
        const ui::Rect all = bounds();
        const double bar = std::min(_barHeight, all.height());
        _player->setFrame(ui::Rect(0, 0, all.width(), all.height() - bar));
        if (_bar)
            _bar->setFrame(ui::Rect(0, all.height() - bar, all.width(), bar));
    }

    std::shared_ptr<QVPreviewPlayer> _player;
    std::shared_ptr<FootageViewerControllerBar> _bar;
    double _barHeight;
};

/// A player for the viewer's file (a ".vemt" package's "render.mov" when the
/// package itself does not open, a sequence's reference movie when the
/// sequence does not open as a whole); null when none opens.
std::shared_ptr<QVPreviewPlayer> playerFor(const QVFootageViewerWindow& viewer)
{
    const KWURL& url = viewer.getURL();
    auto player = std::make_shared<QVPreviewPlayer>();
    if (player->setURL(url))
        return player;
    const std::string name = url.getFilename().toUTF8();
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vemt") == 0 &&
        player->setURL(KWURL(KWString(url.getPath().toUTF8() + "/render.mov"))))
        return player;
    if (!viewer.referenceMovie().empty()) {
        std::shared_ptr<FLSequenceClip> clip;
        std::string reason;
        if (FLSequenceClip::openFiles(url, viewer.referenceMovie(), FLMediaManager::getInstance().getLimits(), clip,
                                      &reason) == kFLNoErr &&
            player->setClip(clip))
            return player;
        rt::Log::error("Unable to play the reference movie - " + reason);
    }
    return nullptr;
}

struct ViewerWindow {
    std::unique_ptr<ui::Window> window;
    std::shared_ptr<FootageViewerPictureView> view;
    std::shared_ptr<FootageViewerPlayerView> playerView;
    bool resizing = false;
};

struct Panels {
    bool installed = false;
    std::map<const QVFootageViewerWindow*, ViewerWindow> open;
    /// Windows that closed, freed once their close has returned.
    std::vector<std::unique_ptr<ui::Window>> closed;
};

Panels& panels()
{
    static Panels shared;
    return shared;
}

/// A content size in whole pixels, at least one by one.
ui::Size wholeSize(QVFootageViewerWindow::Size size)
{
    const auto whole = [](double v) { return std::isfinite(v) && v >= 1 ? std::round(v) : 1.0; };
    return {whole(size.width), whole(size.height)};
}

void present(QVFootageViewerWindow& viewer, bool isNew)
{
    Panels& shared = panels();
    shared.closed.clear();
    if (!isNew) {
        const auto found = shared.open.find(&viewer);
        if (found != shared.open.end() && found->second.window)
            found->second.window->makeKeyAndOrderFront();
        return;
    }
    ui::Application* app = ui::Application::shared();
    if (!app) {
        rt::Log::error("Unable to load footage viewer window");
        return;
    }
    // Movies, sequences and sound play: the movie view under its controller
    // bar, the AV player by itself. Stills show their picture.
    using Player = QVFootageViewerWindow::Player;
    std::shared_ptr<QVPreviewPlayer> player;
    if (viewer.player() == Player::avPlayer || (viewer.player() == Player::movie && viewer.hasMovie()))
        player = playerFor(viewer);
    if (player && viewer.player() == Player::movie) {
        // Every movie the movie view opens loops.
        player->setLoops(true);
        viewer.setControllerHeight(QVFootageViewerWindowPanels::kControllerBarHeight);
        viewer.updateWindowSizeForMediaSize({static_cast<double>(viewer.movieWidth()),
                                             static_cast<double>(viewer.movieHeight())});
    }
    const ui::Size size = wholeSize(viewer.contentSize());
    // Each new viewer a little below and to the right of the one before.
    const double step = 24.0 * static_cast<double>(shared.open.size() % 8);
    ViewerWindow& entry = shared.open[&viewer];
    entry.window = std::make_unique<ui::Window>(*app, ui::Rect(160 + step, 120 + step, size.width, size.height),
                                                ui::kTitledWindowMask | ui::kClosableWindowMask |
                                                    ui::kMiniaturizableWindowMask | ui::kResizableWindowMask);
    entry.window->setTitle(viewer.title());
    entry.window->setBackgroundColor(ui::Color::rgb(0, 0, 0));
    if (player) {
        entry.playerView = std::make_shared<FootageViewerPlayerView>(ui::Rect(0, 0, size.width, size.height), player,
                                                                     viewer.controllerHeight());
        entry.window->setContentView(entry.playerView);
    } else {
        entry.view = std::make_shared<FootageViewerPictureView>(ui::Rect(0, 0, size.width, size.height));
        entry.view->setPicture(firstPicture(viewer.getURL()));
        entry.window->setContentView(entry.view);
    }
    QVFootageViewerWindow* model = &viewer;
    ui::Window* window = entry.window.get();
    window->didResize = [model, window](ui::Size proposed) {
        Panels& all = panels();
        const auto found = all.open.find(model);
        if (found == all.open.end() || found->second.resizing)
            return;
        // The picture keeps its display aspect.
        const ui::Size kept = wholeSize(model->windowWillResize({proposed.width, proposed.height}));
        if (std::fabs(kept.width - proposed.width) < 0.5 && std::fabs(kept.height - proposed.height) < 0.5)
            return;
        found->second.resizing = true;
        ui::Rect frame = window->frame();
        frame.size = kept;
        window->setFrame(frame);
        found->second.resizing = false;
    };
    window->willClose = [model] {
        Panels& all = panels();
        const auto found = all.open.find(model);
        if (found == all.open.end())
            return;
        // The player stops with its window.
        if (found->second.playerView)
            found->second.playerView->player()->pause();
        all.closed.push_back(std::move(found->second.window));
        all.open.erase(found);
        // The viewer goes with its window.
        model->windowWillClose();
    };
    window->makeKeyAndOrderFront();
    // The window has loaded: the movie view plays (the AV player waits).
    if (player && viewer.player() == Player::movie)
        player->play();
}

} // namespace

void QVFootageViewerWindowPanels::install(bool on)
{
    Panels& shared = panels();
    shared.installed = on;
    // A sequence's preview is built under its progress window.
    QVImageSequenceProgressPanel::install(on);
    if (on) {
        QVFootageViewerWindow::setPresenter(&present);
        return;
    }
    QVFootageViewerWindow::setPresenter({});
    std::vector<ui::Window*> windows;
    for (auto& [model, entry] : shared.open)
        if (entry.window)
            windows.push_back(entry.window.get());
    for (ui::Window* window : windows)
        window->close();
    shared.open.clear();
    shared.closed.clear();
}

bool QVFootageViewerWindowPanels::isInstalled() { return panels().installed; }

ui::Window* QVFootageViewerWindowPanels::windowOf(const QVFootageViewerWindow& viewer)
{
    const auto found = panels().open.find(&viewer);
    return found == panels().open.end() ? nullptr : found->second.window.get();
}

QVPreviewPlayer* QVFootageViewerWindowPanels::playerOf(const QVFootageViewerWindow& viewer)
{
    const auto found = panels().open.find(&viewer);
    if (found == panels().open.end() || !found->second.playerView)
        return nullptr;
    return found->second.playerView->player().get();
}

ui::View* QVFootageViewerWindowPanels::controllerBarOf(const QVFootageViewerWindow& viewer)
{
    const auto found = panels().open.find(&viewer);
    if (found == panels().open.end() || !found->second.playerView)
        return nullptr;
    return found->second.playerView->bar().get();
}

const ui::Image* QVFootageViewerWindowPanels::pictureOf(const QVFootageViewerWindow& viewer)
{
    const auto found = panels().open.find(&viewer);
    if (found == panels().open.end() || !found->second.view || found->second.view->picture().isNull())
        return nullptr;
    return &found->second.view->picture();
}
