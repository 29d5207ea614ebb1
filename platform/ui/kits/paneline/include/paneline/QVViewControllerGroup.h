#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVViewController.h>

/// A controller of rows: one for each channel it is given, stacked.
class PN_EXPORT QVViewControllerGroup : public QVViewController {
public:
    using QVViewController::QVViewController;

    /// Adds the row of `channel`: the controller class the channel names,
    /// else the context's row (components, then the kit's row for the
    /// channel's kind). Hidden channels get their row too, hidden. Answers
    /// the row made (null when none could be).
    QVViewController* augmentUIWithChan(QVChannelBase* channel, YNBuildContext* context);
    /// Adds the rows of the channels in `folder`, in order: hidden channels
    /// (0x2) are left out, and in a HUD context so are those not offered in
    /// the HUD (0x10 clear); channels hidden for the moment (0x400000) get
    /// their row hidden. Answers the first row made (null when none).
    QVViewController* augmentUIWithFolder(QVChannelBase* folder, YNBuildContext* context);

    /// Hides the rows whose channel is hidden from the inspector (0x2 or
    /// 0x400000) and shows the others, stacking the shown rows again; the
    /// groups below do the same.
    virtual void updateHideShowState();
    /// Highlights the row of `channel` at or below this group (a tint
    /// behind its controls), taking the highlight off any other row here;
    /// answers whether the channel has a row.
    bool highlightChannel(const QVChannelBase* channel);
    /// Whether the row carries the highlight.
    static bool isRowHighlighted(const QVViewController& row);
    void update() override;
    void notify(std::uint32_t flags) override;
    /// Opens or closes every folder row of the group.
    void twiddle() override;
    /// A row changed its height: the rows below move and the group fits.
    void resizedSubview(QVViewController* controller, double deltaY) override;

    void indent() { _indented = true; }
    bool isIndented() const { return _indented; }
    void setIsLevelOneBrick(bool on) { _levelOneBrick = on; }
    bool isLevelOneBrick() const { return _levelOneBrick; }
    /// A group inside a folder row that lays out its own rows (no margins
    /// of a brick of its own).
    void setIsInnerGroup(bool on) { _innerGroup = on; }
    bool isInnerGroup() const { return _innerGroup; }
    /// A collapsed group stands for one row (a font row's two pop-ups): it
    /// never folds open, so opening every folder passes it by.
    void setIsCollapsed(bool on) { _collapsed = on; }
    bool isCollapsed() const { return _collapsed; }

    /// Stacks the shown rows from the top again and fits the view's height
    /// to them (telling the parent by how much it changed).
    void restack();

private:
    bool _indented = false;
    bool _levelOneBrick = false;
    bool _innerGroup = false;
    bool _collapsed = false;
};
