#pragma once

// The heads-up display of Track Points: Source and Apply Mode, then the
// analyse row and the own tracker's offset, both shown only while the Source
// is a footage layer. A new Source chosen here is applied at once.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVHUDController.h>

#include <paneline/QVViewCtlrRoot.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVShapeTrackPointsBehavior;
class QVTrackerControlsCtrl;
class QVViewController;

class BH_EXPORT QVShapeTrackPointsHUDController : public QVAutoHUDController, public QVViewCtlrRoot::Supervisor {
public:
    explicit QVShapeTrackPointsHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~QVShapeTrackPointsHUDController() override;
    const char* moduleClassName() const override { return "QVShapeTrackPointsHUDController"; }

    QVChannelBase* getRootChan(QVObjectManipulator* object) override;
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    void buildTrackerUI(QVViewCtlrRoot& root, YNBuildContext& context);

    /// A row changed channel: a new Source is applied, the rows follow it
    /// and the document hears of the change (8).
    void channelChanged(QVChannelBase* channel, QVViewControllerGroup* group, const CMTime& time,
                        std::uint32_t qualifiers) override;
    void notify(std::uint32_t flags) override;
    /// Shows the analyse row, its controls and the offset for a footage
    /// Source and hides them otherwise, the panel's top edge kept.
    void hideAndShowChannels();
    /// After the view is made: the rows are shown or hidden and redrawn.
    void viewDidLoad();

    QVShapeTrackPointsBehavior* behavior() const { return _pBH; }
    QVViewController* analyzeRow() const { return _pAnalyze; }
    QVTrackerControlsCtrl* controls() const { return _pControls; }
    QVViewController* offsetRow() const { return _pOffset; }

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    /// The Source changed in this notification pass.
    bool sourceWasModified() const;
    /// Stops the scene's renders and applies the Source.
    void applySource();
    void redrawContent();

    QVShapeTrackPointsBehavior* _pBH = nullptr;
    QVViewController* _pAnalyze = nullptr;
    QVTrackerControlsCtrl* _pControls = nullptr;
    QVViewController* _pOffset = nullptr;
};
