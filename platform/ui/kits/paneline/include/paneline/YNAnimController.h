#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVViewController.h>

#include <functional>
#include <memory>

class QVAnimIndicator;
class QVAnimStatusCell;

/// The animation control at the end of a row: an indicator with the row's
/// keyframe status cell.
class PN_EXPORT YNAnimController : public QVViewController {
public:
    static double defaultWidth() { return 20.0; }
    YNAnimController(QVChannelBase* channel, YNBuildContext* context);
    ~YNAnimController() override;

    QVAnimIndicator* indicator() const { return _indicator; }
    QVAnimStatusCell* cell() const;
    /// The row controller whose channels the cell shows.
    void setRowController(QVViewController* row);
    void update() override;

    /// Makes the indicators of new animation controls (the application
    /// installs one whose cells are its own kind).
    using IndicatorMaker = std::function<std::shared_ptr<QVAnimIndicator>()>;
    static void setIndicatorMaker(IndicatorMaker maker);

private:
    QVAnimIndicator* _indicator = nullptr;
    QVViewController* _row = nullptr;
};

/// Adds an animation control (YNAnimController) for `channel` to
/// `controller`'s row, at its right end.
PN_EXPORT void addAnimControllerToController(QVViewController* controller, QVChannelBase* channel,
                                             YNBuildContext* context);
