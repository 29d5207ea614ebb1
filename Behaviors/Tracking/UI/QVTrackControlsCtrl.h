#pragma once

// The add-track row of the tracking inspectors: the Add Track and Delete
// Track buttons of a point tracker.

#include <Behaviors/BehaviorsExport.h>

#include <paneline/QVViewController.h>

#include <memory>

class QVClassicTracker;
class QVTrackerBehavior;
class WGButton;

class BH_EXPORT QVTrackControlsCtrl : public QVViewController {
public:
    static constexpr const char* kNib = "QVTrackButtons";

    /// The row, or none when the interface file cannot be loaded.
    static std::unique_ptr<QVTrackControlsCtrl> initWithTracker(QVClassicTracker* tracker, QVTrackerBehavior* behavior);
    ~QVTrackControlsCtrl() override;

    QVClassicTracker* tracker() const { return _tracker; }
    void setTracker(QVClassicTracker* tracker) { _tracker = tracker; }

    void update() override;
    void enable() override;
    void disable() override;
    void addTrack();
    void deleteTrack();
    void postNotification(std::uint32_t flags) override;
    std::uint32_t lastPosted() const { return _lastPosted; }
    WGButton* addTrackButton() const { return _add.get(); }
    WGButton* deleteTrackButton() const { return _delete.get(); }

    // Filled by the interface file.
    std::shared_ptr<ui::View> _pNibView;
    std::shared_ptr<WGButton> _add;
    std::shared_ptr<WGButton> _delete;
    std::shared_ptr<ui::View> _name;

private:
    QVTrackControlsCtrl(QVClassicTracker* tracker, QVTrackerBehavior* behavior);
    void change(bool add);

    QVClassicTracker* _tracker = nullptr;
    QVTrackerBehavior* _behavior = nullptr;
    std::uint32_t _lastPosted = 0;
};
