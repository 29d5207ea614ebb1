#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewControllerGroup.h>

#include <memory>
#include <vector>

class QVChanEnumRetimeController;
class QVEndConditionController;
class QVTimeRemapController;
class QVTimeReverseController;
class QVTimeScaleController;

/// The Timing section of an object's inspector: a heading and an indented
/// group of the object's retiming rows, for one object or several selected
/// objects (the first root is the controller's channel, the others are
/// associated). Rows built here: the speed (while every object can be
/// retimed simply) and the reverse switch (while every object can be
/// retimed fully); media get neither.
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
    /// Another selected object's root: its speed and reverse are edited
    /// with the first's.
    bool addAssociatedRoot(QVChannelBase* root);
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

private:
    QVViewController* _pHeading = nullptr;
    QVViewControllerGroup* _pTimingGroup = nullptr;
    QVTimeScaleController* _pScaleField = nullptr;
    QVTimeReverseController* _pReverseField = nullptr;
    QVTimeRemapController* _pTimeRemapField = nullptr;
    QVEndConditionController* _pEndConditionField = nullptr;
    QVChanEnumRetimeController* _pFrameBlendingField = nullptr;
    QVViewController* _pScaleRow = nullptr;
};
