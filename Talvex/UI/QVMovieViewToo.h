#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/UI/QVPreviewPlayer.h>

#include <ui/Event.h>
#include <ui/View.h>

#include <cstdint>
#include <memory>

namespace ui {
class Menu;
}

/// The direction of a trackpad swipe: 0 right (+1 across), 1 left, 2 up (+1
/// down the screen's y), 3 down; 0 also for any event that is not a swipe.
/// The library goes back for 0 and forward for 1.
QV_EXPORT std::int32_t getSwipeDirection(const ui::Event& event);
/// The event type number of a swipe.
inline constexpr int kQVSwipeEventType = 31;

/// The preview player's view, whose mouse and menu handling can be
/// switched off so that it only shows the movie: clicks then reach the views
/// behind it and it offers no context menu. The player's interface is the
/// movie's: setURL, setLoops, play, pause, setMuted, seekToStart, rate.
class QV_EXPORT QVMovieViewToo : public QVPreviewPlayer {
public:
    explicit QVMovieViewToo(const ui::Rect& frame = ui::Rect()) : QVPreviewPlayer(frame) {}

    bool isUserInteractionEnabled() const { return _isUserInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { _isUserInteractionEnabled = enabled; }

    bool acceptsFirstResponder() const override { return _isUserInteractionEnabled; }
    ui::View* hitTest(ui::Point p) override { return _isUserInteractionEnabled ? QVPreviewPlayer::hitTest(p) : nullptr; }
    /// The context menu (the one set, while interaction is on).
    virtual std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& event);
    void setMenu(std::shared_ptr<ui::Menu> menu) { _menu = std::move(menu); }

private:
    bool _isUserInteractionEnabled = true;
    std::shared_ptr<ui::Menu> _menu;
};
