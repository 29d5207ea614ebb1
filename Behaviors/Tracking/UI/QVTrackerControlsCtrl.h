#pragma once

// The analyse row of the tracking inspectors and HUDs: the Analyze button,
// which starts a tracking session on the behaviour's tracker, and the
// Reverse checkbox, which sets the analysis's direction.

#include <Behaviors/BehaviorsExport.h>

#include <paneline/QVViewController.h>

#include <memory>

class QVBehavior;
class QVObjectManipulator;
class QVTracker;
class WGButton;
class YNBuildContext;

class BH_EXPORT QVTrackerControlsCtrl : public QVViewController {
public:
    /// The interface files of the row (inspector and HUD).
    static constexpr const char* kNib = "QVTrackerAnalyzeButtonWithReverse";
    static constexpr const char* kHUDNib = "QVTrackerAnalyzeButtonWithReverseHUD";

    /// The tracker an analyse row acts on: a tracking behaviour's current
    /// one, Match Move Position's own; none for anything else.
    static QVTracker* getTrackerWithBehavior(QVObjectManipulator* behavior);
    /// The row, or none when the behaviour has no tracker or the interface
    /// file cannot be loaded.
    static std::unique_ptr<QVTrackerControlsCtrl> initWithTrackerBehavior(QVBehavior* behavior, bool showReverse,
                                                                         YNBuildContext* context);
    ~QVTrackerControlsCtrl() override;

    bool isQuenvar() const;
    void update() override;
    void enable() override;
    void disable() override;
    /// The tracker's enabled state never disables the row.
    void updateEnableState() override;
    void hide();
    void show();
    void setShowReverse(bool show);
    bool showsReverse() const { return _showReverse; }

    /// The Analyze button's action.
    void analyze();
    /// The Reverse checkbox's action.
    void setReverse();

    WGButton* analyzeButton() const { return _analyze.get(); }
    WGButton* reverseButton() const { return _reverse.get(); }
    QVBehavior* behavior() const { return _trackerBH; }
    /// Flags the row posted last (0 before any).
    std::uint32_t lastPosted() const { return _lastPosted; }
    void postNotification(std::uint32_t flags) override;

    // Filled by the interface file.
    std::shared_ptr<ui::View> _pNibView;
    std::shared_ptr<WGButton> _reverse;
    std::shared_ptr<WGButton> _analyze;

private:
    QVTrackerControlsCtrl(QVTracker* tracker, YNBuildContext* context);

    bool _showReverse = true;
    bool _ignoreChanEnableState = false;
    QVBehavior* _trackerBH = nullptr;
    std::uint32_t _lastPosted = 0;
};
