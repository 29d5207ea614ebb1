#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVViewController.h>

/// A row part that shows nothing: an empty view one row high and one value
/// column wide, for a row whose owner has no control to put there.
class PN_EXPORT QVBlankController : public QVViewController {
public:
    QVBlankController(QVChannelBase* channel, YNBuildContext* context);
    void update() override {}
};
