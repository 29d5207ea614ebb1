#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVFolderGroupController.h>

#include <memory>

class QVFolderLabelController;
class WGButton;

/// The rows of a channel folder: its heading (a folder label with the
/// disclosure triangle) and, below, the group of its channels, shown while
/// the folder is open. The fold state is the delegate's for the channels it
/// keeps (the properties tab's), else the folder's collapsed fold flag.
class PN_EXPORT QVChanFolderController : public QVFolderGroupController {
public:
    QVChanFolderController(QVChannelBase* folder, YNBuildContext* context);
    /// A folder row with a heading of the caller's (a compound row).
    QVChanFolderController(QVChannelBase* folder, YNBuildContext* context, std::unique_ptr<QVViewController> heading);
    /// A folder row with a group of the caller's (rows of its choosing);
    /// with a null group the rows wait until createEnclosedGroupFromSubChannels.
    QVChanFolderController(QVChannelBase* folder, std::unique_ptr<QVViewControllerGroup> group,
                           YNBuildContext* context);
    /// A folder row with a heading and a group of the caller's (a pane's
    /// brick of chosen rows).
    QVChanFolderController(QVChannelBase* folder, std::unique_ptr<QVViewController> heading,
                           std::unique_ptr<QVViewControllerGroup> group, YNBuildContext* context);
    /// The kit's heading of a folder: its label with the disclosure triangle.
    static std::unique_ptr<QVViewController> makeHeading(QVChannelBase* folder, YNBuildContext* context);
    /// The kit's group of a folder: indented, a row for each shown child.
    static std::unique_ptr<QVViewControllerGroup> makeEnclosedGroup(QVChannelBase* folder, YNBuildContext* context);
    /// Builds the rows of a folder made without them (the kit's group);
    /// nothing when they are there.
    void createEnclosedGroupFromSubChannels();
    ~QVChanFolderController() override;

    bool isCollapsed() const { return _collapsed; }
    /// Opens a closed folder and closes an open one.
    void twiddle() override;
    /// Closes (or opens) the folder: the group is hidden (shown) and the
    /// rows below move; the state is remembered through the delegate.
    void collapse(bool collapsed);
    /// Reads the remembered state again (after the delegate was set).
    void restoreFoldState();
    /// Whether the heading shows its disclosure triangle: the heading is
    /// asked (setIsDisclosureButtonHidden of a folder label; other headings
    /// have none). A folder whose triangle is hidden still folds from code.
    void setIsDisclosureButtonHidden(bool hidden);
    /// Gives a folder row's reset button the kit's look: borderless, the
    /// reset arrow, and the tool tip naming what it does. The row places the
    /// button and sets its action.
    static void initResetButton(WGButton& button);
    void update() override;
    void resizedSubview(QVViewController* controller, double deltaY) override;

private:
    void layOut();
    bool _collapsed = false;
    /// A copy of the build context of a folder whose rows wait (the
    /// builder's own is gone by the time the folder opens).
    std::shared_ptr<YNBuildContext> _deferredContext;
};
