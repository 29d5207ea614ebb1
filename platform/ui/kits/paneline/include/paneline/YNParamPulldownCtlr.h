#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVViewController.h>

/// The reset pull-down at the end of a row.
class PN_EXPORT YNParamPulldownCtlr : public QVViewController {
public:
    static double defaultWidth() { return 16.0; }
    YNParamPulldownCtlr(QVChannelBase* channel, YNBuildContext* context);
};

/// Adds a reset pull-down (YNParamPulldownCtlr) for `channel` to
/// `controller`'s row, at its right end.
PN_EXPORT void addPulldownControllerToController(QVViewController* controller, QVChannelBase* channel,
                                                 YNBuildContext* context);
