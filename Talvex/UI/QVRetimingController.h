#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewControllerGroup.h>

#include <memory>
#include <vector>

class QVChanEnumRetimeController;
class QVChannelObjectRoot;
class QVEndConditionController;
class QVLoopDurationController;
class QVRetimeFrameController;
class QVTimeRemapController;
class QVTimeReverseController;
class QVTimeScaleController;
class QVTimeTFController;
class PrivateFolderChannel;
class PrivateLabeledParamController;

/// The Timing section of an object's inspector: a heading and an indented
/// group of the object's retiming rows, for one object or several selected
/// objects (the first root is the controller's channel, the others are
/// associated). Full retiming gives the remap, retime-frame, reverse and
/// frame-blending rows, simple retiming the speed, end-condition and
/// loop-duration rows; every object gets start, end and duration.
class QV_EXPORT QVRetimingController : public QVViewControllerGroup {
public:
    /// Null for an empty list or a first channel that is no object root.
    static std::unique_ptr<QVRetimingController> make(const std::vector<QVChannelBase*>& roots, YNBuildContext* context,
                                                      bool isMedia);
    QVRetimingController(QVChannelBase* root, YNBuildContext* context);
    ~QVRetimingController() override;

    /// The heading and the rows for root; simple and full say which rows
    /// may be offered.
    void buildUIForChannel(QVChannelBase* root, YNBuildContext* context, bool withSimpleRetiming, bool withFullRetiming,
                           bool isMedia);
    /// Another selected object's root: its times, speed, reverse, loop
    /// duration and retime frame are edited with the first's.
    bool addAssociatedChannel(QVChannelBase* root) override;
    /// Selection does not reach the group.
    void select(bool, QVChannelBase*) override {}
    void select(bool) {}
    bool isSelected() const { return false; }
    /// The start, end and duration fields show the extent again.
    void updateTimeExtentChannels();

    // The rows, in the order they are built.
    void createTimingGroupWithChan(QVChannelBase* root, YNBuildContext* context);
    void addTimeRemapWithChan(QVChannelObjectRoot* root, YNBuildContext* context);
    void addScaleWithChan(QVChannelObjectRoot* root, YNBuildContext* context);
    void addRetimeFrameWithChan(QVChannelObjectRoot* root, YNBuildContext* context);
    void addStartEndDurationWithChan(QVChannelObjectRoot* root, YNBuildContext* context, bool isMedia);
    void addReverseWithChan(QVChannelObjectRoot* root, YNBuildContext* context);
    void addFrameBlendingWithChan(QVChannelObjectRoot* root, YNBuildContext* context);
    void addEndConditionWithChan(QVChannelObjectRoot* root, YNBuildContext* context);
    void addLoopDurationWithChan(QVChannelObjectRoot* root, YNBuildContext* context);
    /// Appends the group, collapsed as the inspector remembers it.
    void addTimingGroup();

    void notify(std::uint32_t flags) override;
    void update() override;
    /// Rows by the remap: the speed hidden while remapping, reverse and the
    /// end condition enabled only without it.
    void updateWidgetStates();
    /// A remap switched on or off: the retiming follows, the rows change,
    /// the retime-frame curve is shown or hidden and 0x1810 is posted.
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;

    QVViewController* heading() const { return _pHeading; }
    QVViewControllerGroup* timingGroup() const { return _pTimingGroup; }
    QVTimeScaleController* scaleField() const { return _pScaleField; }
    QVTimeReverseController* reverseField() const { return _pReverseField; }
    QVTimeRemapController* timeRemapField() const { return _pTimeRemapField; }
    QVEndConditionController* endConditionField() const { return _pEndConditionField; }
    QVChanEnumRetimeController* frameBlendingField() const { return _pFrameBlendingField; }
    QVViewController* scaleRow() const { return _pScaleRow; }
    PrivateLabeledParamController* headingRow() const { return _pHeadingRow; }
    PrivateFolderChannel* retimingFolder() const { return _pRetimingFolder; }
    QVRetimeFrameController* retimeFrameField() const { return _pRetimeFrameField; }
    QVViewController* retimeFrameRow() const { return _pRetimeFrameGroup; }
    QVTimeTFController* startField() const { return _pStartField; }
    QVTimeTFController* endField() const { return _pEndField; }
    QVTimeTFController* durationField() const { return _pDurationField; }
    QVViewController* startLabel() const { return _pStartLabel; }
    QVViewController* endLabel() const { return _pEndLabel; }
    QVViewController* durationLabel() const { return _pDurationLabel; }
    QVLoopDurationController* loopDurationField() const { return _pLoopDurationField; }
    QVViewController* loopDurationLabel() const { return _pLoopDurationLabel; }
    QVViewController* endConditionLabel() const { return _pEndConditionLabel; }
    QVViewController* reverseLabel() const { return _pReverseLabel; }

private:
    /// Appends a row (label of text, field) to the timing group; answers
    /// the label.
    QVViewController* appendRow(QVChannelBase* root, const std::string& text,
                                std::unique_ptr<QVViewController> field, YNBuildContext* context);
    void setRowEnabled(QVViewController* label, QVViewController* field, bool on);

    PrivateLabeledParamController* _pHeadingRow = nullptr;
    PrivateFolderChannel* _pRetimingFolder = nullptr;
    std::unique_ptr<QVViewControllerGroup> _pPendingGroup;
    QVViewController* _pScaleLabel = nullptr;
    QVViewController* _pRetimeFrameLabel = nullptr;
    QVRetimeFrameController* _pRetimeFrameField = nullptr;
    QVViewController* _pRetimeFrameGroup = nullptr;
    QVViewController* _pStartLabel = nullptr;
    QVTimeTFController* _pStartField = nullptr;
    QVViewController* _pEndLabel = nullptr;
    QVTimeTFController* _pEndField = nullptr;
    QVViewController* _pDurationLabel = nullptr;
    QVTimeTFController* _pDurationField = nullptr;
    QVViewController* _pReverseLabel = nullptr;
    QVViewController* _pEndConditionLabel = nullptr;
    QVViewController* _pLoopDurationLabel = nullptr;
    QVLoopDurationController* _pLoopDurationField = nullptr;

    QVViewController* _pHeading = nullptr;
    QVViewControllerGroup* _pTimingGroup = nullptr;
    QVTimeScaleController* _pScaleField = nullptr;
    QVTimeReverseController* _pReverseField = nullptr;
    QVTimeRemapController* _pTimeRemapField = nullptr;
    QVEndConditionController* _pEndConditionField = nullptr;
    QVChanEnumRetimeController* _pFrameBlendingField = nullptr;
    QVViewController* _pScaleRow = nullptr;
};
