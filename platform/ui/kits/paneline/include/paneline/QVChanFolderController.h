#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVFolderGroupController.h>

class QVFolderLabelController;

/// The rows of a channel folder: its heading (a folder label with the
/// disclosure triangle) and, below, the group of its channels, shown while
/// the folder is open. The fold state is the delegate's for the channels it
/// keeps (the properties tab's), else the folder's collapsed fold flag.
class PN_EXPORT QVChanFolderController : public QVFolderGroupController {
public:
    QVChanFolderController(QVChannelBase* folder, YNBuildContext* context);
    /// A folder row with a heading of the caller's (a compound row).
    QVChanFolderController(QVChannelBase* folder, YNBuildContext* context, std::unique_ptr<QVViewController> heading);
    ~QVChanFolderController() override;

    bool isCollapsed() const { return _collapsed; }
    /// Opens a closed folder and closes an open one.
    void twiddle() override;
    /// Closes (or opens) the folder: the group is hidden (shown) and the
    /// rows below move; the state is remembered through the delegate.
    void collapse(bool collapsed);
    /// Reads the remembered state again (after the delegate was set).
    void restoreFoldState();
    void update() override;
    void resizedSubview(QVViewController* controller, double deltaY) override;

private:
    void layOut();
    bool _collapsed = false;
};
