#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewControllerGroup.h>

#include <memory>
#include <vector>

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

    QVViewController* heading() const { return _pHeading; }
    QVViewControllerGroup* timingGroup() const { return _pTimingGroup; }
    QVTimeScaleController* scaleField() const { return _pScaleField; }
    QVTimeReverseController* reverseField() const { return _pReverseField; }

private:
    QVViewController* _pHeading = nullptr;
    QVViewControllerGroup* _pTimingGroup = nullptr;
    QVTimeScaleController* _pScaleField = nullptr;
    QVTimeReverseController* _pReverseField = nullptr;
};
