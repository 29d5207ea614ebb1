#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVViewController.h>

/// The animation control at the end of a row.
class PN_EXPORT YNAnimController : public QVViewController {
public:
    static double defaultWidth() { return 20.0; }
    YNAnimController(QVChannelBase* channel, YNBuildContext* context);
};

/// Adds an animation control (YNAnimController) for `channel` to
/// `controller`'s row, at its right end.
PN_EXPORT void addAnimControllerToController(QVViewController* controller, QVChannelBase* channel,
                                             YNBuildContext* context);
