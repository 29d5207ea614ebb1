#pragma once

// The heads-up display of Match Move Position: Source Behavior and Apply
// Mode, the track-index pop-up while the Source is a tracking behaviour that
// follows points (or another Match Move Position), else the analyse row and
// the own tracker's offset.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVHUDController.h>

#include <paneline/QVViewCtlrRoot.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVDocument;
class QVMatchMovePositionBehavior;
class QVTrackerControlsCtrl;
class QVViewController;

class BH_EXPORT QVMatchMovePositionHUDController : public QVAutoHUDController, public QVViewCtlrRoot::Supervisor {
public:
    explicit QVMatchMovePositionHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~QVMatchMovePositionHUDController() override;
    const char* moduleClassName() const override { return "QVMatchMovePositionHUDController"; }

    QVChannelBase* getRootChan(QVObjectManipulator* object) override;
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    void channelChanged(QVChannelBase* channel, QVViewControllerGroup* group, const CMTime& time,
                        std::uint32_t qualifiers) override;
    void notify(std::uint32_t flags) override;
    void hideAndShowChannels();
    void viewDidLoad();
    /// The rows this HUD shows or hides by its Source are set again after
    /// the HUD manager has laid them out by their channels' flags.
    void updateViewFinalFrame() override;

    QVMatchMovePositionBehavior* behavior() const { return _pBH; }
    QVViewController* analyzeRow() const { return _pAnalyze; }
    QVTrackerControlsCtrl* controls() const { return _pControls; }
    QVViewController* offsetRow() const { return _pOffset; }
    QVViewController* trackIndexRow() const { return _pTrackIndexController; }

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    QVDocument* behaviorDocument() const;
    bool sourceWasModified() const;
    /// The track-index pop-up's items made again for the Source's tracks.
    void updateTrackIndexMenu();
    void redrawContent();

    QVMatchMovePositionBehavior* _pBH = nullptr;
    QVViewController* _pAnalyze = nullptr;
    QVTrackerControlsCtrl* _pControls = nullptr;
    QVViewController* _pTrackIndexController = nullptr;
    QVViewController* _pTrackIndexGroupController = nullptr;
    QVViewController* _pOffset = nullptr;
};
