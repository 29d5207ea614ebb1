#pragma once

// The heads-up display of a tracking behaviour that has none of its own
// (Analyze Motion): with the point-tracking method the analyse row and the
// tracker's offset, nothing with the dominant motion. Match Move and
// Stabilize build their own rows on it.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVHUDController.h>

#include <paneline/QVViewCtlrRoot.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVClassicTracker;
class QVDocument;
class QVTrackerBehavior;
class QVTrackerControlsCtrl;
class QVViewController;

class BH_EXPORT QVTrackerHUDController : public QVAutoHUDController, public QVViewCtlrRoot::Supervisor {
public:
    explicit QVTrackerHUDController(const std::vector<QVObjectManipulator*>& objects);
    ~QVTrackerHUDController() override;
    const char* moduleClassName() const override { return "QVTrackerHUDController"; }

    QVChannelBase* getRootChan(QVObjectManipulator* object) override;
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    /// Rows of this HUD drive nothing else.
    void channelChanged(QVChannelBase* channel, QVViewControllerGroup* group, const CMTime& time,
                        std::uint32_t qualifiers) override;
    /// Shows and hides rows as the behaviour's channels say (nothing here),
    /// between the HUD's hide/show brackets.
    virtual void hideAndShowChannels();
    /// The HUD manager lays the rows out by their channels' flags once the
    /// panel is framed; the rows this HUD shows or hides by its own rules
    /// (the offset, Reverse) are set again after it.
    void updateViewFinalFrame() override;

    QVTrackerBehavior* behavior() const { return _pBH; }
    QVViewController* analyzeRow() const { return _pAnalyze; }
    QVTrackerControlsCtrl* controls() const { return _pControls; }
    QVViewController* offsetRow() const { return _pOffset; }

protected:
    /// Adds the analyse row (a label beside the tracker controls) to root
    /// and keeps it in _pAnalyze and _pControls.
    void addAnalyseRow(QVViewCtlrRoot& root, YNBuildContext& context, bool showReverse);
    /// Adds tracker's "Tracker Module Offset" row, kept in _pOffset.
    void addOffsetRow(QVViewCtlrRoot& root, YNBuildContext& context, QVClassicTracker* tracker);
    QVDocument* behaviorDocument() const;
    /// channel is in this notification pass's modified list.
    bool wasModified(const QVChannelBase* channel) const;
    void postToDocument(std::uint32_t flags);
    void redrawContent();
    /// hideAndShowChannels, the rows updated, the content redrawn.
    void refresh();

    QVTrackerBehavior* _pBH = nullptr;
    QVViewController* _pAnalyze = nullptr;
    QVTrackerControlsCtrl* _pControls = nullptr;
    QVViewController* _pOffset = nullptr;
};
