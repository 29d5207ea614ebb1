#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVImageSequenceProgressController.h>

#include <kernwell/KWURL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// The footage viewer: a window that shows one media file by itself, sized
/// to the file's picture at its display aspect. One viewer per file.
///
/// This is the viewer's model: which viewers are open and how big each
/// window is. The window and its player come with the interface. Main
/// thread only.
class QV_EXPORT QVFootageViewerWindow {
public:
    struct Size {
        double width = 0, height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };

    /// Content width of a window for media without a picture size, and its
    /// height without a controller bar.
    static constexpr double kNoMediaWidth = 400, kNoControllerHeight = 150;
    /// The smallest picture shown, in display pixels.
    static constexpr double kMinimumWidth = 132, kMinimumHeight = 64;

    /// The viewer showing `url`: the open one, brought to the front, or a new
    /// one, which chooses its player. The interface's presenter (when one is
    /// set) shows a new viewer's window or brings the open one's to the
    /// front. Asked off the main thread, the main thread is asked to show it
    /// (without waiting) and the answer is null.
    static QVFootageViewerWindow* showViewer(const KWURL& url);
    /// The window that shows the progress of a sequence's reference movie;
    /// without one (the model alone) it is built without a window.
    using ProgressViewMaker = std::function<std::unique_ptr<QVImageSequenceProgressController::View>()>;
    static void setProgressViewMaker(ProgressViewMaker maker);
    /// The interface that shows the viewers' windows: called with the viewer
    /// and whether it is new. Empty: the viewers exist as models only.
    using Presenter = std::function<void(QVFootageViewerWindow& viewer, bool isNew)>;
    static void setPresenter(Presenter presenter);
    /// The open viewers, oldest first.
    static std::vector<QVFootageViewerWindow*> activeViewers();
    /// The window closes: the viewer is freed.
    void windowWillClose();

    const KWURL& getURL() const { return _url; }
    void setURL(const KWURL& url) { _url = url; }
    /// How often the viewer was brought to the front again.
    int timesBroughtToFront() const { return _broughtToFront; }

    /// The interface file of the viewer's window.
    static const char* windowNibName() { return "QVFootageViewer"; }

    /// The three players; exactly one shows. The movie player shows until
    /// updateMovie chooses.
    enum class Player { movie, avPlayer, image };
    Player player() const { return _player; }
    /// The item the AV player plays: its file and the picture size it
    /// reports (0 x 0 until it knows it).
    struct PlayerItem {
        KWURL url;
        Size presentationSize;
    };
    const std::shared_ptr<PlayerItem>& playerItem() const { return _playerItem; }
    void setPlayerItem(std::shared_ptr<PlayerItem> item) { _playerItem = std::move(item); }
    /// A new player item for the file.
    static std::shared_ptr<PlayerItem> playerItemWithAsset(const KWURL& url);
    /// Whether the AV player can play the file: the media library reads it
    /// as a movie.
    static bool isPlayable(const KWURL& url);
    /// Chooses the player for the URL and fills it: the AV player for a
    /// playable movie, the image view for a picture the media library
    /// reads, else the movie player; titles the window with the file name.
    void updateMovie();
    void updateAVAsset(const KWURL& url);
    /// The image view with a picture of that size.
    void updateImage(Size picture);
    /// The movie player: the file as a movie (a ".vemt" package's
    /// "render.mov" when the package itself does not open; an image
    /// sequence as a whole, else its reference movie of the frames that
    /// open); without one the views stay as they are.
    void updateQTMovie();
    /// The frame files of the reference movie shown (empty unless a
    /// sequence is shown through one).
    const std::vector<std::string>& referenceMovie() const { return _referenceMovie; }
    /// The player item reports a picture size: the window follows it when
    /// both sides are above 0.
    void presentationSizeDidChange(Size size);
    /// The movie player has a movie.
    bool hasMovie() const { return _hasMovie; }
    const std::string& title() const { return _title; }

    /// Height of the player's controller bar (0 when the movie player is
    /// hidden), and the bar's own height.
    double controllerHeight() const { return _player == Player::movie ? _controllerHeight : 0.0; }
    double controllerBarHeight() const { return _controllerHeight; }
    void setControllerHeight(double height) { _controllerHeight = height; }

    /// Sizes the window to media of `media` pixels: answers the content size.
    Size updateWindowSizeForMediaSize(Size media);
    /// The content size that keeps the picture's display aspect for a
    /// proposed window size.
    Size windowWillResize(Size proposed) const;
    Size contentSize() const { return _contentSize; }

    std::uint32_t movieWidth() const { return _movieWidth; }
    std::uint32_t movieHeight() const { return _movieHeight; }
    double moviePixelAspectRatio() const { return _pixelAspectRatio; }

    /// The pixel aspect ratio of the project preset matching a picture size,
    /// or 1.0 (the preset manager's by default; tests set their own).
    static void setPresetAspectLookup(std::function<double(double width, double height)> lookup);
    static double presetAspectFor(double width, double height);

    QVFootageViewerWindow();
    ~QVFootageViewerWindow();
    QVFootageViewerWindow(const QVFootageViewerWindow&) = delete;
    QVFootageViewerWindow& operator=(const QVFootageViewerWindow&) = delete;

private:
    KWURL _url;
    std::uint32_t _movieWidth = 0, _movieHeight = 0;
    double _pixelAspectRatio = 1.0;
    double _controllerHeight = 0;
    Size _contentSize;
    int _broughtToFront = 0;
    Player _player = Player::movie;
    std::shared_ptr<PlayerItem> _playerItem;
    bool _hasMovie = false;
    std::vector<std::string> _referenceMovie;
    std::string _title;
};
