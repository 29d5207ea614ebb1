#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVViewController.h>

/// A controller of rows: one for each channel it is given.
class PN_EXPORT QVViewControllerGroup : public QVViewController {
public:
    using QVViewController::QVViewController;
    /// Adds the row of `channel` (the context's row maker decides its kind).
    void augmentUIWithChan(QVChannelBase* channel, YNBuildContext* context);
    /// Adds the rows of the channels in `folder` not hidden from the
    /// inspector (channel flags 0x2 and 0x400000).
    void augmentUIWithFolder(QVChannelBase* folder, YNBuildContext* context);
    void indent() { _indented = true; }
    bool isIndented() const { return _indented; }
    void setIsLevelOneBrick(bool on) { _levelOneBrick = on; }
    bool isLevelOneBrick() const { return _levelOneBrick; }

private:
    bool _indented = false;
    bool _levelOneBrick = false;
};
