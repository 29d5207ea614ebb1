#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVUIObject.h>

#include <kernwell/KWString.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QVChannelBase;
class QVViewCtlrDelegate;
class YNBuildContext;

namespace ui {
class DragSession;
class Menu;
class Responder;
class View;
struct Event;
struct Point;
}

/// An inspector controller: one channel (or none), the channels of the other
/// selected objects it edits at the same time (its associated channels), the
/// view it shows, and the controllers it holds (rows, decorations).
/// Controllers are plain objects; their views are the interface layer's, so
/// they are built and laid out without a window.
///
/// Edits run in a fixed order (see the edit protocol below): a controller
/// changes its own channel first, then every associated channel in list
/// order, and tells the tree's delegate before and after. A single change
/// opens its own capture, so it is one undo step; a drag (startSliderAction
/// … endSliderAction) opens one capture around all of its changes.
class PN_EXPORT QVViewController : public QVUIObject {
public:
    /// A controller of `channel` with an empty view.
    QVViewController(QVChannelBase* channel, YNBuildContext* context);
    ~QVViewController() override;

    QVChannelBase* channel() const { return pChan; }
    QVChannelBase* associatedChannel() const { return pChan; }
    /// The channels of the other selected objects, in the order they came.
    const std::vector<QVChannelBase*>& associatedChannelList() const { return pChanList; }
    /// The controller's channel, then every associated channel.
    std::vector<QVChannelBase*> allChannels() const;

    ui::View* view() const { return pView.get(); }
    const std::shared_ptr<ui::View>& sharedView() const { return pView; }
    /// Replaces the view (a nib's); the old one leaves its superview.
    void setView(std::shared_ptr<ui::View> view);
    QVViewController* parentController() const { return pParentController; }
    /// The top of the tree this controller belongs to.
    QVViewController* rootCtlr();
    /// The highest controller from this one up that edits the same channel
    /// (a folder for its heading): the one whose view stands for the channel.
    QVViewController* topChannelController();

    // --- The pointer over the view ---------------------------------------------------------

    /// With an owner, the view follows the pointer over its bounds (whatever
    /// they become) and tells the owner's mouseEntered and mouseExited; with
    /// null it stops. A new view (setView, encloseViewInBox) is followed
    /// from the next call.
    void enableViewTrackingArea(QVViewController* owner);
    bool isViewTrackingAreaEnabled() const { return _viewTrackingTag != 0; }
    /// The pointer entered or left the view (see enableViewTrackingArea);
    /// nothing by default.
    virtual void mouseEntered(const ui::Event& e);
    virtual void mouseExited(const ui::Event& e);
    const std::vector<std::unique_ptr<QVViewController>>& controllers() const { return _controllers; }

    // --- Delegate and context ---------------------------------------------------

    /// The tree's delegate: this controller's own, else its parent's.
    QVViewCtlrDelegate* delegate() const;
    void setDelegate(QVViewCtlrDelegate* delegate) { _delegate = delegate; }
    bool isHUD() const { return _isHUD; }
    /// Whether the controller is of the class `name` or one derived from it
    /// (classes that others ask for by name answer for themselves).
    virtual bool isKindOfClass(const std::string& name) const;

    // --- Association ----------------------------------------------------------------

    /// Makes `channel` (the counterpart of this controller's channel on
    /// another selected object) edited with it, and the counterparts below it
    /// edited with the controllers below. False (nothing added) when it is
    /// not of the kind of this controller's channel. Controllers that stand
    /// for several channels of their own pass the channel on.
    virtual bool addAssociatedChannel(QVChannelBase* channel);
    /// isAdd: appends channel (unless it is there already); otherwise the
    /// list becomes channel alone (empty for null). A channel of another
    /// kind is refused unless `force`. Answers whether it was taken.
    virtual bool addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force);
    /// The same, then for every controller below: its counterpart is the
    /// channel at the same identifier path ("./id/id…") below `channel` as
    /// the controller's own channel is below this one's; a controller without
    /// a counterpart is left as it is.
    bool addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force, bool recursive);
    /// Makes `channel` the controller's own channel (its associated list
    /// emptied), and with `recursive` the counterpart below `channel` the
    /// own channel of every controller below (by identifier path, as the
    /// recursive association finds them). Nothing for null.
    virtual void repointChannel(QVChannelBase* channel, bool recursive);
    /// Makes `channel` the controller's own channel with the associated list
    /// emptied; null detaches the controller and every one below it (they
    /// show and edit nothing until they are pointed at a channel again).
    void resetAssociatedChannel(QVChannelBase* channel);
    /// Whether every associated channel holds the value of the controller's
    /// channel at the current time (true without associated channels).
    virtual bool areAllChannelsEqual();

    // --- Association by object and channel path ---------------------------------------

    /// The objects (by the identifier the delegate's channelObjectRootForID
    /// takes) whose channels the controller stands for, for a controller
    /// that finds its channels again after they may have changed: isAdd
    /// appends id (once); otherwise the list becomes id alone.
    void addOrResetAssociatedID(std::uint32_t id, bool isAdd);
    const std::vector<std::uint32_t>& associatedSceneNodeIDs() const { return _associatedIDs; }
    /// The channel's path ("./id/…") below each object's root, or, with a
    /// folder path, below each child of that folder (a folder of like
    /// parts, all edited at once).
    void setAssociatedChanPath(const KWString& path) { _associatedChanPath = path; }
    const KWString& associatedChanPath() const { return _associatedChanPath; }
    /// The path below each object's root of the folder whose children hold
    /// the channel ("" for none: the channel path is below the root).
    void setAssociatedFolderChanPath(const KWString& path) { _associatedFolderChanPath = path; }
    const KWString& associatedFolderChanPath() const { return _associatedFolderChanPath; }
    /// Binds the controller again from the identifiers and paths: for each
    /// identifier in order, the channel path below the object's root, or
    /// below each child of the folder path in order. They are bound as
    /// rebindChannels binds them and appended to `channels`. False, and nothing changed, without a
    /// channel path, identifiers or a delegate, or when no channel is found.
    virtual bool reassociateChannels(std::vector<QVChannelBase*>& channels);
    /// Binds the controller to channels: its own channel stays its own when
    /// it is among them (the row goes on showing the channel it showed),
    /// otherwise the first becomes its own (the rows below follow it); the
    /// others are edited with it, and the channels of the last binding are
    /// dropped at every row below. False, and nothing changed, for none.
    bool rebindChannels(const std::vector<QVChannelBase*>& channels);

    // --- Refresh ----------------------------------------------------------------------

    /// Shows the model's state (marks the view for display; rows show their
    /// channel's value), then updates the controllers below.
    virtual void update();
    /// A notification pass: values or time changed (0x1 … 0x8) update the
    /// controller; every word goes on to the controllers below.
    virtual void notify(std::uint32_t flags);
    /// Whether the controller takes edits (a controller that shows another
    /// one's rows answers for them).
    virtual bool isEnabled() const { return _isEnabled; }
    virtual void enable();
    virtual void disable();
    /// Enables the controller unless its channel is locked; then the
    /// controllers below.
    virtual void updateEnableState();
    /// Whether updateEnableState leaves this controller's enabled state to
    /// its owner instead of following its channel's; with recursive the
    /// controllers below now take the setting too.
    void setIgnoresChannelEnableState(bool on, bool recursive);
    bool ignoresChannelEnableState() const { return _ignoresChannelEnable; }
    virtual void setIsLabelHidden(bool hidden);
    bool isLabelHidden() const { return _labelHidden; }

    /// A controller this one holds changed its height by `deltaY`: this
    /// view grows by as much and tells its own parent.
    virtual void resizedSubview(QVViewController* controller, double deltaY);
    /// Moves this view down by `deltaY` (up when negative) inside its
    /// parent's view; the group's stack keeps the shift when it lays its
    /// rows out again (the rows below do not move, the group grows to the
    /// lowest row).
    void offsetY(double deltaY);
    /// The shift offsetY gave the view from its place in the stack.
    double stackOffsetY() const { return _stackOffsetY; }
    /// Holds `controller` (this becomes its parent); with `appendSubview`
    /// its view goes below the views already there and this view grows to
    /// hold it.
    void addController(std::unique_ptr<QVViewController> controller, bool appendSubview);
    /// Takes `controller` out (its view leaves this view, which shrinks by
    /// its height when it was stacked) and gives it back; null when it is
    /// not held here.
    std::unique_ptr<QVViewController> removeController(QVViewController* controller);
    /// Holds `decoration` with its view `width` wide at the right end of
    /// this row (which was widened for it), as tall as the row.
    void addDecoration(std::unique_ptr<QVViewController> decoration, double width);
    /// The controller of channel at or below this one (depth first), or null.
    QVViewController* getControllerForChan(const QVChannelBase* channel);
    /// Appends the rows at or below this one whose channel is selected
    /// (kQVChannelFlagSelected), depth first: this row, then the rows it
    /// holds, each asked through this call (so a controller may answer for
    /// its own rows). A channel counts once: the parts of a row (its label,
    /// value and decorations share its channel) are not rows of their own.
    /// With `doShallowSearch` the rows below a selected row are not
    /// searched.
    virtual void getSelectedControllers(std::vector<QVViewController*>& selected, bool doShallowSearch);

    // --- Selection and dragging by the label ------------------------------------------------

    /// Whether a click on the row's label selects the row (rows that stand
    /// for an object the edit menu's commands and drags act on); no by
    /// default: such clicks go on like any other.
    virtual bool acceptsClickSelection() const { return false; }
    /// Whether the row's channel is selected (kQVChannelFlagSelected).
    bool isSelected() const;
    /// Selects (or deselects) the row's channel through the delegate, unless
    /// it is `exclude`; the row's flipped views (its own and those of the
    /// parts sharing its channel) show the channel's state.
    virtual void select(bool on, QVChannelBase* exclude);
    void select(bool on) { select(on, nullptr); }
    /// Shows the channel's selected state in the row's flipped views.
    void showSelectionState();
    /// A click on the label of this row's part: the row (topChannelController)
    /// that accepts click selection becomes the selection of its tree. A
    /// plain click deselects the tree's other click-selected rows (leaving
    /// this row's channel as it is, should they share it) and selects the
    /// row; with Shift or Command the row is added to the selection, or
    /// taken out when it was in. The document view of the tree takes the
    /// keyboard, so that the edit menu's commands and the Delete key reach
    /// the tree. False when no row of this one takes click selection.
    bool clickSelect(unsigned modifierFlags);
    /// The rows at or below this one that the click selection selected, in
    /// tree order (getSelectedControllers, a row's part standing for its
    /// row).
    std::vector<QVViewController*> clickSelectedControllers();
    /// What a drag from the row's label carries: the row appends its
    /// channels and their views. Here: the channels of the row (its own,
    /// then its associated ones) that the delegate lets be dragged, and the
    /// row's view; false (nothing dragged) when none may go or the row is
    /// not shown.
    virtual bool doDrag(std::vector<QVChannelBase*>& channels, std::vector<ui::View*>& views);
    /// A drag from the label of a row that takes no click selection begins:
    /// the row's channels are selected through the delegate (a drag carries
    /// the selection).
    void selectForDrag();
    /// The pointer dragged from the label `source` of this row: the channels
    /// doDrag gives are written to the drag pasteboard by the delegate and a
    /// drag session offers the delegate's operations for them; the delegate
    /// hears controllerFinishedDrag when it ends. False when nothing is
    /// dragged.
    bool beginDragFromLabel(ui::View& source, const ui::Event& e);
    /// The drag under way from this row's label, or null.
    ui::DragSession* dragSession() const { return _labelDrag.get(); }
    /// Whether a drop on this row's label goes before or after the row (a
    /// row of a list a drop reorders) rather than onto it; no by default.
    virtual bool dropsBesideRow() const { return false; }
    /// Where a drop on this row's label with the pointer at `inWindow` (the
    /// window's coordinates) lands, as the delegate's drop location: 1, onto
    /// the row; for a row that drops beside itself 2 (before it) while the
    /// pointer is over the upper half of the row's view and 3 (after it)
    /// over the lower half.
    std::uint32_t dropLocationAt(const ui::Point& inWindow) const;

    // --- The row's parameter menu and button ---------------------------------------------

    /// The row's own items of its parameter menu (after the kit's items);
    /// an item with a target sends its command there. The kit's rows add
    /// none.
    virtual void addCustomItemsToParameterPulldown(ui::Menu& menu);
    /// Puts an owner's button (a pull-down, an add button; its action is the
    /// owner's) at the row's right end, 4 points left of the row's
    /// decorations and centred in the row's height, placed again whenever
    /// the columns are laid out. A
    /// second button replaces the first; null takes it away. `display`
    /// redraws the row at once (otherwise at its next drawing). Folder
    /// headings keep it as their custom button.
    virtual void addButton(std::shared_ptr<ui::View> button, bool display);
    /// The button addButton put there, or null.
    ui::View* rowButton() const { return _rowButton.get(); }

    // --- Layout -----------------------------------------------------------------------

    /// Puts the view inside a box of the same frame (the box becomes the
    /// view); once only.
    void encloseViewInBox();
    bool isEnclosedInBox() const { return _boxed; }
    void setMinWidth(double width) { _minWidth = width; }
    double minWidth() const { return _minWidth; }
    /// The width the value part of this row needs.
    virtual double suggestedMinParamWidth();
    /// The label column this row and the rows below it need to show their
    /// labels whole (0 when none has a label).
    virtual double suggestedMinLabelWidth();
    /// Lays the row out for a label column L and a value column P wide: the
    /// view becomes L + P wide; then the controllers below.
    virtual void resizeColumnsLabelWidth(double labelWidth, double paramWidth);
    double viewHeight() const { return _viewHeight; }
    double viewOriginY() const { return _viewOriginY; }

    // --- The edit protocol, in its order ---------------------------------------------

    /// 1. Opens this edit's capture and tells the delegate (unless it
    ///    suppresses will/did) and stops nothing.
    virtual void aboutToChangeController();
    /// 1. The channel (null: the controller's own) is about to change.
    virtual void aboutToChangeChannel(QVChannelBase* channel = nullptr);
    /// 2.
    virtual void willSetChannelValue();
    /// 3 is the caller's: set the value on channel(), then on each
    /// associated channel in order. 4.
    virtual void didSetChannelValue();
    /// 2 and 4 when the edit changes the channel's flags (a switch
    /// enabling a folder) rather than its value.
    virtual void willSetChannelFlags();
    virtual void didSetChannelFlags();
    /// 5. Hands flags to the delegate (0x8 for a plain value change).
    virtual void postNotification(std::uint32_t flags);
    /// 6. The channel changed at time: the row shows it.
    virtual void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers);
    /// 7. Tells the delegate and closes this edit's capture.
    virtual void didChangeChannel();
    /// 7 for an edit whose step 1 named another channel than the
    /// controller's own: the delegate is told of `channel` (null: the own).
    void didChangeChannelOf(QVChannelBase* channel);
    /// The whole order around `set`, which is called for the controller's
    /// channel and then every associated channel, in order.
    void performEdit(const std::function<void(QVChannelBase* channel)>& set, std::uint32_t flags = 0x8);

    /// Drags: one capture named "Undo Description Text" with the channel's
    /// name from the start to the end; the end posts 0x8.
    virtual void startSliderAction(void* sender);
    virtual void endSliderAction(void* sender);
    virtual void startScrubberAction(void* sender);
    virtual void endScrubberAction(void* sender);
    bool isDragging() const { return _dragDepth > 0; }

    /// Links the controls of this controller's rows that take the keyboard
    /// into one key-view loop (Tab goes from field to field, top to bottom).
    void connectKeyViews();

    /// The current time for the controller's channel (the delegate's; zero
    /// without one).
    CMTime currentTime();
    /// Opens or closes what the controller folds (nothing here).
    virtual void twiddle() {}

    /// The edit menu's commands on the tree (a folder label acts on the
    /// object behind it; nothing here).
    virtual void cut() {}
    virtual void copyAction() {}
    virtual void paste() {}
    virtual void deleteThisHelper() {}
    virtual void selectAll() {}

    /// The delegate's abort and abortAndWait (nothing without one).
    void abort();
    void abortAndWait();
    /// Stops the renders under way (they read what is being changed) and
    /// marks the view for display.
    void abortAndDirty();

    /// The undo name of an edit of channel: the localised "Undo Description
    /// Text" filled with the channel's name.
    static KWString undoNameForChannel(const QVChannelBase* channel);

protected:
    QVChannelBase* pChan;
    std::vector<QVChannelBase*> pChanList;
    std::shared_ptr<ui::View> pView;
    QVViewController* pParentController = nullptr;
    bool _isEnabled = true;
    bool _isHUD = false;
    double _viewHeight = 0;
    double _viewOriginY = 0;

    /// Places the row's button (see addButton) for the view's width now.
    void layOutRowButton();

private:

    std::vector<std::unique_ptr<QVViewController>> _controllers;
    std::vector<std::uint32_t> _associatedIDs;
    KWString _associatedChanPath;
    KWString _associatedFolderChanPath;
    std::shared_ptr<ui::View> _rowButton;
    std::unique_ptr<ui::DragSession> _labelDrag;
    std::unique_ptr<ui::Responder> _viewTrackingOwner;
    std::weak_ptr<ui::View> _trackedView;
    int _viewTrackingTag = 0;
    double _decorationWidth = 0;
    QVViewCtlrDelegate* _delegate = nullptr;
    QVViewCtlrDelegate* _buildDelegate = nullptr;
    bool _boxed = false;
    bool _stacked = false;
    bool _labelHidden = false;
    bool _ignoresChannelEnable = false;
    double _minWidth = 0;
    double _stackOffsetY = 0;
    int _editDepth = 0;
    int _dragDepth = 0;
};
