/*
 * Ties channels to views. Each controller has a main channel, a list of associated channels edited
 * along with it, a view, and child controllers that it owns, which together form a tree. Requests
 * go up to the nearest delegate, while redraws, enabling, rebinding and column widths go down to
 * the children. performEdit brackets the setting of values with paired notices, and those pairs
 * must stay balanced for the delegate's captures to close. Stacked child views take their place
 * from the parent's height, so height changes are passed up the tree.
 */
#include <paneline/QVViewController.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVViewCtlrRoot.h>

#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelRef.h>

#include <runtime/MainLoop.h>
#include <runtime/Pasteboard.h>

#include <ui/Application.h>
#include <ui/DragSession.h>
#include <ui/Event.h>
#include <ui/Responder.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <algorithm>

namespace {

/// Words of a notification pass after which a row shows its channel again:
/// the current time changing or changed, values changing or changed.
constexpr std::uint32_t kRefreshFlags = 0x1 | 0x2 | 0x4 | 0x8;
/// Locked channels cannot be edited.
constexpr std::uint64_t kDisablingFlags = kQVChannelFlagLocked;

/// The same kind of channel: the same factory, or both value channels of one
/// class.
bool sameKind(const QVChannelBase* a, const QVChannelBase* b)
{
    if (!a || !b)
        return false;
    // Factories decide when both channels have one. Otherwise the exact run-time classes are
    // compared, so a derived class does not match its base.
    if (a->getFactory() && b->getFactory())
        return a->getFactory() == b->getFactory();
    return typeid(*a) == typeid(*b);
}

} // namespace

// The context may be null: the controller is then no HUD and has no delegate until it gets one of
// its own or from a parent.
QVViewController::QVViewController(QVChannelBase* channel, YNBuildContext* context)
    : pChan(channel), pView(std::make_shared<ui::View>()), _isHUD(context && context->isHUD()),
      _buildDelegate(context ? context->delegate() : nullptr)
{
}

/// Hands a followed view's pointer events to the controller that follows it.
class PnViewTrackingOwner final : public ui::Responder {
public:
    explicit PnViewTrackingOwner(QVViewController* owner) : _owner(owner) {}
    void mouseEntered(const ui::Event& e) override { _owner->mouseEntered(e); }
    void mouseExited(const ui::Event& e) override { _owner->mouseExited(e); }

private:
    // Borrowed, so the controller must outlive the tracking. enableViewTrackingArea(nullptr) ends
    // it.
    QVViewController* _owner;
};

QVViewController::~QVViewController()
{
    // The view can outlive the controller in a window's tree.
    enableViewTrackingArea(nullptr);
    // A drag still under way ends without telling a controller that is gone.
    if (_labelDrag)
        _labelDrag->ended = nullptr;
}

void QVViewController::enableViewTrackingArea(QVViewController* owner)
{
    // The area is removed from the view it was added to, which need not be pView any more if
    // setView has run since. This comes before the owner object is replaced, because the area was
    // given a plain pointer to that object.
    if (const std::shared_ptr<ui::View> tracked = _trackedView.lock(); tracked && _viewTrackingTag)
        tracked->removeTrackingArea(_viewTrackingTag);
    _viewTrackingTag = 0;
    _trackedView.reset();
    if (!owner || !pView) {
        _viewTrackingOwner.reset();
        return;
    }
    _viewTrackingOwner = std::make_unique<PnViewTrackingOwner>(owner);
    _viewTrackingTag = pView->addTrackingArea(pView->bounds(), ui::kTrackMouseEnteredAndExited | ui::kTrackInVisibleRect,
                                              _viewTrackingOwner.get());
    _trackedView = pView;
}

void QVViewController::mouseEntered(const ui::Event&) {}
void QVViewController::mouseExited(const ui::Event&) {}

QVViewController* QVViewController::topChannelController()
{
    QVViewController* top = this;
    // Climbs while the parent shows the same channel. From a label bound to channel A, inside a
    // row for A in a group for folder F, the result is the row. A null channel stops the climb at
    // once, so unbound controllers are not taken for parts of one row.
    while (top->pParentController && top->pParentController->pChan == pChan && pChan)
        top = top->pParentController;
    return top;
}

std::vector<QVChannelBase*> QVViewController::allChannels() const
{
    // The main channel comes first, then the associated ones in the order they were added. The
    // result is a copy, so callers may change the association while going through it.
    std::vector<QVChannelBase*> all;
    if (pChan)
        all.push_back(pChan);
    all.insert(all.end(), pChanList.begin(), pChanList.end());
    return all;
}

void QVViewController::setView(std::shared_ptr<ui::View> view)
{
    if (pView == view)
        return;
    // Noted before the old view leaves its tree, so that the new one can be added to the same
    // superview. The new view keeps its own frame, and the parent is not told of a different
    // height.
    ui::View* superview = pView ? pView->superview() : nullptr;
    if (pView)
        pView->removeFromSuperview();
    pView = std::move(view);
    if (superview && pView)
        superview->addSubview(pView);
    _viewHeight = pView ? pView->frame().height() : 0;
}

QVViewController* QVViewController::rootCtlr()
{
    QVViewController* top = this;
    while (top->pParentController)
        top = top->pParentController;
    return top;
}

bool QVViewController::isKindOfClass(const std::string&) const
{
    return false;
}

QVViewCtlrDelegate* QVViewController::delegate() const
{
    // The nearest delegate up the tree wins. The one from the build context serves only when no
    // controller on the way has its own, for instance while a row is being built and has no parent
    // yet.
    for (const QVViewController* c = this; c; c = c->pParentController)
        if (c->_delegate)
            return c->_delegate;
    return _buildDelegate;
}

bool QVViewController::addAssociatedChannel(QVChannelBase* channel)
{
    return addOrResetAssociatedChannel(channel, true, false, true);
}

bool QVViewController::addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force)
{
    // Without isAdd the list is emptied first, and a null channel then means "just clear", which
    // counts as success.
    if (!isAdd) {
        pChanList.clear();
        if (!channel)
            return true;
    }
    if (!channel || channel == pChan)
        return false;
    // Associated channels get the same edits as the main one, so a different kind is refused
    // unless the caller forces it.
    if (!force && pChan && !sameKind(pChan, channel))
        return false;
    // A channel already listed is not added twice, yet the call still returns true, so the
    // recursive form goes on to the children.
    if (std::find(pChanList.begin(), pChanList.end(), channel) == pChanList.end())
        pChanList.push_back(channel);
    return true;
}

bool QVViewController::addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force, bool recursive)
{
    const bool taken = addOrResetAssociatedChannel(channel, isAdd, force);
    if (!taken || !recursive || !channel)
        return taken;
    for (const auto& child : _controllers) {
        QVChannelBase* own = child->pChan;
        if (!own)
            continue;
        // Finds the channel that stands in the new one where the child's stands in pChan. If the
        // child shows Position/X below folder A and folder B is being added, the child gets B's
        // Position/X. A child without such a channel is skipped.
        QVChannelBase* counterpart = nullptr;
        if (own == pChan)
            counterpart = channel;
        else if (pChan && own->isDescendantOf(pChan))
            counterpart = QVChannelRef(own, pChan).getChannel(channel);
        if (counterpart)
            child->addOrResetAssociatedChannel(counterpart, isAdd, force, true);
    }
    return true;
}

void QVViewController::repointChannel(QVChannelBase* channel, bool recursive)
{
    if (!channel)
        return;
    // The children are matched by their place below the previous channel, which has to be kept
    // because pChan is overwritten next.
    QVChannelBase* old = pChan;
    pChan = channel;
    pChanList.clear();
    // Without a previous channel there is nothing to measure the children's paths from, so they
    // keep their channels.
    if (!recursive || !old || old == channel)
        return;
    for (const auto& child : _controllers) {
        QVChannelBase* own = child->pChan;
        if (!own)
            continue;
        QVChannelBase* counterpart = nullptr;
        if (own == old)
            counterpart = channel;
        else if (own->isDescendantOf(old))
            counterpart = QVChannelRef(own, old).getChannel(channel);
        if (counterpart)
            child->repointChannel(counterpart, true);
    }
}

void QVViewController::resetAssociatedChannel(QVChannelBase* channel)
{
    pChan = channel;
    pChanList.clear();
    // Only null is passed on, so that the whole subtree lets go of its channels. A real channel is
    // set on this controller alone; repointChannel is the call that carries the children along.
    if (!channel)
        for (const auto& child : _controllers)
            child->resetAssociatedChannel(nullptr);
}

void QVViewController::addOrResetAssociatedID(std::uint32_t id, bool isAdd)
{
    if (!isAdd)
        _associatedIDs.clear();
    if (std::find(_associatedIDs.begin(), _associatedIDs.end(), id) == _associatedIDs.end())
        _associatedIDs.push_back(id);
}

bool QVViewController::reassociateChannels(std::vector<QVChannelBase*>& channels)
{
    QVViewCtlrDelegate* d = delegate();
    if (_associatedChanPath.empty() || _associatedIDs.empty() || !d)
        return false;
    const QVChannelRef path(_associatedChanPath);
    const QVChannelRef folderPath(_associatedFolderChanPath);
    std::vector<QVChannelBase*> found;
    auto take = [&found](QVChannelBase* channel) {
        if (channel && std::find(found.begin(), found.end(), channel) == found.end())
            found.push_back(channel);
    };
    for (std::uint32_t id : _associatedIDs) {
        QVChannelBase* root = d->channelObjectRootForID(id);
        if (!root)
            continue;
        // Without a folder path an ID yields at most one channel. With one, the path is resolved
        // in each child of that folder, so two IDs whose folders have three children each can
        // yield up to six.
        if (_associatedFolderChanPath.empty()) {
            take(path.getChannel(root));
            continue;
        }
        auto* folder = dynamic_cast<QVChannelFolder*>(folderPath.getChannel(root));
        if (!folder)
            continue;
        for (QVChannelBase* child : folder->getChildren())
            take(path.getChannel(child));
    }
    // The caller's list is extended only after the rebinding has worked. If nothing was found,
    // both the list and the current binding stay as they were.
    if (!rebindChannels(found))
        return false;
    channels.insert(channels.end(), found.begin(), found.end());
    return true;
}

bool QVViewController::rebindChannels(const std::vector<QVChannelBase*>& channels)
{
    if (channels.empty() || !channels.front())
        return false;
    // The channels of the last binding go (at every row below too), then
    // the ones given come in.
    std::function<void(QVViewController&)> forget = [&forget](QVViewController& c) {
        c.pChanList.clear();
        for (const auto& child : c._controllers)
            forget(*child);
    };
    // Clearing the whole subtree is needed because repointChannel skips children without a
    // counterpart, and those would keep associated channels from the last binding.
    forget(*this);
    // The current main channel stays if it is still among those given. Bound to B and given A, B
    // and C, the controller keeps B as its main channel and takes A and C as associated ones.
    const bool keepsOwn = pChan && std::find(channels.begin(), channels.end(), pChan) != channels.end();
    QVChannelBase* own = keepsOwn ? pChan : channels.front();
    // Must come before the loop below, since repointChannel empties the list of associated
    // channels.
    repointChannel(own, true);
    for (QVChannelBase* channel : channels)
        if (channel && channel != own)
            addOrResetAssociatedChannel(channel, true, true, true);
    update();
    return true;
}

bool QVViewController::areAllChannelsEqual()
{
    const CMTime t = currentTime();
    auto* main = dynamic_cast<QVChannel*>(pChan);
    for (QVChannelBase* other : pChanList) {
        if (main) {
            auto* value = dynamic_cast<QVChannel*>(other);
            // Values are compared exactly, at the delegate's current time. An associated channel
            // that holds no value counts as different.
            if (!value || value->getValueAsDouble(t) != main->getValueAsDouble(t))
                return false;
        } else if (pChan && !pChan->compare(other)) {
            return false;
        }
    }
    return true;
}

void QVViewController::update()
{
    if (pView)
        pView->setNeedsDisplay();
    for (const auto& child : _controllers)
        child->update();
}

void QVViewController::notify(std::uint32_t flags)
{
    // A notification without any of these bits causes no redraw here but still goes down to the
    // children.
    if (flags & kRefreshFlags) {
        if (pView)
            pView->setNeedsDisplay();
    }
    for (const auto& child : _controllers)
        child->notify(flags);
}

void QVViewController::enable()
{
    _isEnabled = true;
}

void QVViewController::disable()
{
    _isEnabled = false;
}

void QVViewController::updateEnableState()
{
    // An ignoring controller keeps the state its owner gave it, but its children are still checked
    // against their own channels unless they ignore them too.
    if (_ignoresChannelEnable) {
        // The owner switches this controller.
    } else if (pChan && pChan->testFlag(kDisablingFlags))
        disable();
    else
        enable();
    for (const auto& child : _controllers)
        child->updateEnableState();
}

void QVViewController::setIgnoresChannelEnableState(bool on, bool recursive)
{
    _ignoresChannelEnable = on;
    if (recursive)
        for (const auto& child : _controllers)
            child->setIgnoresChannelEnableState(on, true);
}

void QVViewController::setIsLabelHidden(bool hidden)
{
    _labelHidden = hidden;
}

void QVViewController::resizedSubview(QVViewController*, double deltaY)
{
    // A delta of zero ends the chain here. Otherwise the same signed amount goes up from parent to
    // parent, so that the enclosing views grow or shrink with the child.
    if (!pView || deltaY == 0.0)
        return;
    const ui::Rect frame = pView->frame();
    pView->setFrame(ui::Rect(frame.minX(), frame.minY(), frame.width(), frame.height() + deltaY));
    _viewHeight = pView->frame().height();
    if (pParentController)
        pParentController->resizedSubview(this, deltaY);
}

void QVViewController::offsetY(double deltaY)
{
    if (deltaY == 0.0)
        return;
    // The total shift is recorded even when there is no view to move.
    _stackOffsetY += deltaY;
    if (pView) {
        const ui::Rect f = pView->frame();
        pView->setFrame(ui::Rect(f.minX(), f.minY() + deltaY, f.width(), f.height()));
    }
}

void QVViewController::addController(std::unique_ptr<QVViewController> controller, bool appendSubview)
{
    if (!controller)
        return;
    controller->pParentController = this;
    // The current height of this view is where the next child goes. If the view is 20 high, a
    // child 100 high is placed at y 20 and the view grows to 120. Without appendSubview the child
    // is only owned, and placing its view is left to the caller.
    if (appendSubview && pView && controller->pView) {
        const ui::Rect mine = pView->frame();
        const ui::Rect theirs = controller->pView->frame();
        controller->pView->setFrame(ui::Rect(0, mine.height(), theirs.width(), theirs.height()));
        controller->_viewOriginY = mine.height();
        // Lets removeController tell a stacked child, whose space must be closed up, from one
        // whose view was placed by hand.
        controller->_stacked = true;
        pView->addSubview(controller->pView);
        pView->setFrame(ui::Rect(mine.minX(), mine.minY(), std::max(mine.width(), theirs.width()),
                                 mine.height() + theirs.height()));
        _viewHeight = pView->frame().height();
    }
    _controllers.push_back(std::move(controller));
}

std::unique_ptr<QVViewController> QVViewController::removeController(QVViewController* controller)
{
    auto found = std::find_if(_controllers.begin(), _controllers.end(),
                              [controller](const auto& held) { return held.get() == controller; });
    if (found == _controllers.end())
        return nullptr;
    // Moved out before the slot is erased, so the controller survives. The caller now owns it, and
    // dropping the result destroys it.
    std::unique_ptr<QVViewController> taken = std::move(*found);
    _controllers.erase(found);
    taken->pParentController = nullptr;
    if (taken->pView && pView && taken->pView->superview() == pView.get()) {
        const ui::Rect gone = taken->pView->frame();
        const bool stacked = taken->_stacked;
        taken->_stacked = false;
        taken->pView->removeFromSuperview();
        // Only a stacked child leaves a gap. With three rows of height 20 at 0, 20 and 40,
        // removing the middle one moves the last to 20 and shrinks the view from 60 to 40.
        if (stacked && gone.height() > 0) {
            // The rows below move up into the place it leaves.
            for (const auto& view : pView->subviews())
                if (view->frame().minY() >= gone.maxY())
                    view->setFrame(ui::Rect(view->frame().minX(), view->frame().minY() - gone.height(),
                                            view->frame().width(), view->frame().height()));
            const ui::Rect mine = pView->frame();
            pView->setFrame(ui::Rect(mine.minX(), mine.minY(), mine.width(), std::max(0.0, mine.height() - gone.height())));
            _viewHeight = pView->frame().height();
        }
    }
    return taken;
}

void QVViewController::addDecoration(std::unique_ptr<QVViewController> decoration, double width)
{
    if (!decoration || !pView)
        return;
    const ui::Rect row = pView->frame();
    decoration->pView->setFrame(ui::Rect(row.width() - width, 0, width, row.height()));
    pView->addSubview(decoration->pView);
    // Not stacked, since the view has already been placed at the right end of the row.
    addController(std::move(decoration), false);
    // The row's button is kept clear of this width, so it is laid out again once the width has
    // grown.
    _decorationWidth += width;
    layOutRowButton();
}

QVViewController* QVViewController::getControllerForChan(const QVChannelBase* channel)
{
    if (!channel)
        return nullptr;
    // The controller itself is tested before its children, so for a channel shared by a row and
    // its label the search returns the row.
    if (pChan == channel)
        return this;
    for (const auto& child : _controllers)
        if (QVViewController* found = child->getControllerForChan(channel))
            return found;
    return nullptr;
}

void QVViewController::encloseViewInBox()
{
    if (_boxed || !pView)
        return;
    _boxed = true;
    const ui::Rect frame = pView->frame();
    auto box = std::make_shared<ui::View>(frame);
    ui::View* superview = pView->superview();
    std::shared_ptr<ui::View> inner = pView;
    if (superview)
        inner->removeFromSuperview();
    // The box has taken over the old frame, so the content moves to the box's origin; keeping the
    // old position would offset it twice.
    inner->setFrame(ui::Rect(0, 0, frame.width(), frame.height()));
    box->addSubview(inner);
    if (superview)
        superview->addSubview(box);
    // From here on pView is the box, and moving or resizing the controller's view acts on the box.
    // _boxed keeps a second call from adding another one.
    pView = std::move(box);
}

double QVViewController::suggestedMinParamWidth()
{
    return _minWidth;
}

double QVViewController::suggestedMinLabelWidth()
{
    double width = 0;
    for (const auto& child : _controllers)
        width = std::max(width, child->suggestedMinLabelWidth());
    return width;
}

void QVViewController::getSelectedControllers(std::vector<QVViewController*>& selected, bool doShallowSearch)
{
    // A child bound to its parent's channel is a part of the parent's row, and the parent already
    // answers for it.
    const bool partOfParentRow = pParentController && pParentController->pChan == pChan;
    // Two separate rows may show the same channel. Only the first one met is listed.
    const bool counted = std::any_of(selected.begin(), selected.end(),
                                     [this](const QVViewController* row) { return row->pChan == pChan; });
    if (pChan && !partOfParentRow && !counted && pChan->testFlag(kQVChannelFlagSelected)) {
        selected.push_back(this);
        // A shallow search stops at a selected controller, so a selected folder is listed without
        // the selected rows inside it.
        if (doShallowSearch)
            return;
    }
    for (const auto& child : _controllers)
        child->getSelectedControllers(selected, doShallowSearch);
}

// --- Selection and dragging by the label ------------------------------------------------------

bool QVViewController::isSelected() const { return pChan && pChan->testFlag(kQVChannelFlagSelected); }

void QVViewController::showSelectionState()
{
    const bool on = isSelected();
    if (auto* own = dynamic_cast<QVFlippedView*>(pView.get()))
        own->setIsSelected(on);
    // Only parts bound to the same channel follow. Rows for other channels inside a folder depend
    // on flags of their own.
    for (const auto& part : _controllers)
        if (part->pChan == pChan)
            part->showSelectionState();
}

void QVViewController::select(bool on, QVChannelBase* exclude)
{
    QVViewCtlrDelegate* d = delegate();
    // exclude names a channel that must stay selected. clickSelect uses it when it deselects the
    // other rows, so that a second row for the clicked channel does not clear that channel's
    // selection.
    if (d && pChan && pChan != exclude)
        d->select(on, pChan);
    // The look is read back from the channel's flag, so it shows what the delegate really did and
    // not what was asked for.
    showSelectionState();
}

std::vector<QVViewController*> QVViewController::clickSelectedControllers()
{
    std::vector<QVViewController*> selected;
    getSelectedControllers(selected, false);
    // A part of a row (a folder's heading) answers for its row.
    std::vector<QVViewController*> rows;
    for (QVViewController* found : selected) {
        QVViewController* row = found->topChannelController();
        if (row->acceptsClickSelection() && std::find(rows.begin(), rows.end(), row) == rows.end())
            rows.push_back(row);
    }
    return rows;
}

bool QVViewController::clickSelect(unsigned modifierFlags)
{
    QVViewController* row = topChannelController();
    if (!row->acceptsClickSelection())
        return false;
    // With Shift or Command the row is toggled and the others stay as they are. Without them it
    // becomes the only selected row, even if it was already one of several.
    const bool extend = (modifierFlags & (ui::kShiftKeyMask | ui::kCommandKeyMask)) != 0;
    if (extend) {
        row->select(!row->isSelected(), nullptr);
    } else {
        // The selected rows are collected into a separate list before the first one is deselected,
        // so the changing flags do not disturb the loop.
        for (QVViewController* other : rootCtlr()->clickSelectedControllers())
            if (other != row)
                other->select(false, row->pChan);
        row->select(true, nullptr);
    }
    // The tree's document view takes the keyboard: the edit menu's commands
    // and the Delete key go to the tree's root.
    for (ui::View* v = row->view(); v; v = v->superview())
        if (dynamic_cast<YNRootView*>(v)) {
            if (ui::Window* w = v->window())
                w->makeFirstResponder(v);
            break;
        }
    return true;
}

bool QVViewController::doDrag(std::vector<QVChannelBase*>& channels, std::vector<ui::View*>& views)
{
    // The row carries its channels, main one first; the delegate says which
    // may go (a selected channel; a folder without a selected part).
    QVViewCtlrDelegate* d = delegate();
    QVViewController* row = topChannelController();
    if (!d || !row->pChan || !row->view() || row->view()->isHiddenOrHasHiddenAncestor())
        return false;
    // Channels are appended to whatever the caller has already gathered. Comparing sizes tells
    // whether this row added any; if not, its view is not added either and the result is false.
    const std::size_t before = channels.size();
    for (QVChannelBase* channel : row->allChannels())
        if (std::find(channels.begin(), channels.end(), channel) == channels.end() &&
            d->controllerShouldDragChannel(this, channel))
            channels.push_back(channel);
    if (channels.size() == before)
        return false;
    views.push_back(row->view());
    return true;
}

void QVViewController::selectForDrag()
{
    QVViewCtlrDelegate* d = delegate();
    QVViewController* row = topChannelController();
    if (!d || !row->pChan)
        return;
    // Adds to the selection and deselects nothing. Channels already selected are passed over, so
    // the delegate is not called for them.
    for (QVChannelBase* channel : row->allChannels())
        if (!channel->testFlag(kQVChannelFlagSelected))
            d->select(true, channel);
    row->showSelectionState();
}

bool QVViewController::beginDragFromLabel(ui::View& source, const ui::Event& e)
{
    QVViewCtlrDelegate* d = delegate();
    // A controller runs one label drag at a time; a second is refused while the first session is
    // still held.
    if (!d || _labelDrag)
        return false;
    std::vector<QVChannelBase*> channels;
    std::vector<ui::View*> views;
    if (!doDrag(channels, views) || channels.empty())
        return false;
    rt::Pasteboard& board = rt::Pasteboard::drag();
    // The pasteboard is filled before the session begins, so that a drop target finds the channels
    // there from the first event.
    d->controllerWriteChannelsToPasteboard(this, channels, board.name());
    _labelDrag = std::make_unique<ui::DragSession>(board, &source,
                                                   d->controllerDraggingSourceOperationMask(this, pChan, true),
                                                   d->controllerDraggingSourceOperationMask(this, pChan, false));
    // This runs as a callback of the session itself. Destroying the session here would also
    // destroy the function being run, so its release is left to releaseAfterCallbacks. The
    // captured controller is the reason why the destructor clears ended.
    _labelDrag->ended = [this, d](ui::DragOperation) {
        d->controllerFinishedDrag(this);
        ui::DragSession::releaseAfterCallbacks(_labelDrag);
    };
    // Comes after ended is set, so that even a drag that finishes at once is reported to the
    // delegate.
    _labelDrag->begin(e.modifierFlags);
    return true;
}

std::uint32_t QVViewController::dropLocationAt(const ui::Point& inWindow) const
{
    constexpr std::uint32_t kOnto = 1, kBefore = 2, kAfter = 3;
    if (!dropsBesideRow() || !pView)
        return kOnto;
    const ui::Point p = pView->convertFromWindow(inWindow);
    const ui::Rect b = pView->bounds();
    // In a flipped view y grows downwards, so the upper half has the smaller values. In a row 20
    // high, y 5 means before when flipped and after when not. The exact middle, y 10, counts as
    // after when flipped and before otherwise.
    const bool upper = pView->isFlipped() ? p.y < b.minY() + b.height() / 2 : p.y >= b.minY() + b.height() / 2;
    return upper ? kBefore : kAfter;
}

void QVViewController::addCustomItemsToParameterPulldown(ui::Menu&) {}

namespace {

constexpr double kPnRowButtonRightMargin = 4.0;

} // namespace

void QVViewController::addButton(std::shared_ptr<ui::View> button, bool display)
{
    if (_rowButton == button)
        return;
    // The row has one button, and a new one displaces the old. Passing null just removes it.
    if (_rowButton)
        _rowButton->removeFromSuperview();
    _rowButton = std::move(button);
    if (_rowButton && pView) {
        pView->addSubview(_rowButton);
        layOutRowButton();
    }
    if (display && pView)
        pView->setNeedsDisplay();
}

void QVViewController::layOutRowButton()
{
    if (!_rowButton || !pView)
        return;
    const ui::Rect b = pView->bounds();
    const ui::Rect f = _rowButton->frame();
    // Placed from the right edge inwards and centred in height. In a row 300 wide and 24 high with
    // a decoration width of 20, a button of 16 by 16 goes to x 300 - 20 - 16 - 4 = 260 and y 4.
    const ui::Rect placed(b.maxX() - _decorationWidth - f.width() - kPnRowButtonRightMargin,
                          b.minY() + (b.height() - f.height()) / 2, f.width(), f.height());
    if (placed != f)
        _rowButton->setFrame(placed);
}

void QVViewController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    if (pView) {
        const ui::Rect frame = pView->frame();
        pView->setFrame(ui::Rect(frame.minX(), frame.minY(), labelWidth + paramWidth, frame.height()));
    }
    layOutRowButton();
    // The children get the two column widths and not this view's total, so that a row further down
    // can line up its own label and value.
    for (const auto& child : _controllers)
        child->resizeColumnsLabelWidth(labelWidth, paramWidth);
}

// --- The edit protocol ---------------------------------------------------------------

void QVViewController::aboutToChangeController()
{
    QVViewCtlrDelegate* d = delegate();
    // Counted even without a delegate, so that the matching end in didChangeChannelOf is
    // recognised as such.
    ++_editDepth;
    if (!d)
        return;
    // The capture opens before the will-change notice and closes after the did-change one.
    // Suppression silences only those two notices; the capture still runs.
    d->startCaptureModifiedChannels(undoNameForChannel(pChan));
    if (!d->shouldSuppressWillDidChange())
        d->controllerWillChangeChannel(this, pChan);
}

void QVViewController::aboutToChangeChannel(QVChannelBase* channel)
{
    QVChannelBase* changing = channel ? channel : pChan;
    if (QVViewCtlrDelegate* d = delegate())
        d->stopPlaybackForChannel(changing);
}

void QVViewController::willSetChannelValue()
{
    if (QVViewCtlrDelegate* d = delegate())
        d->controllerWillSetChannelValue(this, pChan);
}

void QVViewController::didSetChannelValue()
{
    if (QVViewCtlrDelegate* d = delegate())
        d->controllerDidSetChannelValue(this, pChan);
}

void QVViewController::willSetChannelFlags()
{
    if (QVViewCtlrDelegate* d = delegate())
        d->controllerWillSetChannelFlags(this, pChan);
}

void QVViewController::didSetChannelFlags()
{
    if (QVViewCtlrDelegate* d = delegate())
        d->controllerDidSetChannelFlags(this, pChan);
}

void QVViewController::postNotification(std::uint32_t flags)
{
    if (QVViewCtlrDelegate* d = delegate())
        d->controllerPostNotification(this, flags);
}

void QVViewController::channelChanged(QVChannelBase*, const CMTime&, std::uint32_t)
{
    update();
}

void QVViewController::didChangeChannel() { didChangeChannelOf(nullptr); }

void QVViewController::didChangeChannelOf(QVChannelBase* channel)
{
    QVViewCtlrDelegate* d = delegate();
    if (_editDepth == 0)
        return; // an end without its start: nothing to close
    // Lowered before the delegate is tested, just as the start raises it, so the count stays
    // balanced without a delegate.
    --_editDepth;
    if (!d)
        return;
    if (!d->shouldSuppressWillDidChange())
        d->controllerDidChangeChannel(this, channel ? channel : pChan);
    d->endCaptureModifiedChannels();
}

void QVViewController::performEdit(const std::function<void(QVChannelBase* channel)>& set, std::uint32_t flags)
{
    QVViewController* root = this;
    while (root->parentController())
        root = root->parentController();
    // Null when the top of the tree is no QVViewCtlrRoot, as with a row that stands alone; the
    // supervisor calls are then left out.
    auto* top = dynamic_cast<QVViewCtlrRoot*>(root);
    aboutToChangeController();
    aboutToChangeChannel();
    // The root's supervisor hears of it before anything is set.
    if (top && top->supervisor())
        top->supervisor()->aboutToChangeChannel(pChan, dynamic_cast<QVViewControllerGroup*>(parentController()));
    willSetChannelValue();
    // With main channel A and associated channel B, set runs for A and then for B between one pair
    // of notices, so a single capture covers both.
    for (QVChannelBase* channel : allChannels())
        set(channel);
    didSetChannelValue();
    if (flags)
        postNotification(flags);
    channelChanged(pChan, currentTime(), 0);
    // The root's supervisor hears of it, with the group the row is in.
    if (top && top->supervisor())
        top->supervisor()->channelChanged(pChan, dynamic_cast<QVViewControllerGroup*>(parentController()),
                                          currentTime(), 0);
    // Closes the capture and the edit count that aboutToChangeController opened. It comes last, so
    // that the notices above still fall inside the capture.
    didChangeChannel();
}

void QVViewController::startSliderAction(void*)
{
    // Counted apart from _editDepth, because one drag may span many edits. Each performEdit during
    // the drag opens and closes its own capture inside the one opened here.
    ++_dragDepth;
    if (QVViewCtlrDelegate* d = delegate())
        d->startCaptureModifiedChannels(undoNameForChannel(pChan));
}

void QVViewController::endSliderAction(void*)
{
    // An end without its start is ignored; otherwise it would close a capture that this controller
    // never opened.
    if (_dragDepth == 0)
        return;
    --_dragDepth;
    if (QVViewCtlrDelegate* d = delegate()) {
        // This bit is part of kRefreshFlags, so a controller whose notify receives it redraws. It
        // is posted while the capture is still open.
        d->controllerPostNotification(this, 0x8);
        d->endCaptureModifiedChannels();
    }
}

void QVViewController::startScrubberAction(void* sender)
{
    startSliderAction(sender);
}

void QVViewController::endScrubberAction(void* sender)
{
    endSliderAction(sender);
}

CMTime QVViewController::currentTime()
{
    if (QVViewCtlrDelegate* d = delegate())
        return d->currentTimeForChannel(pChan);
    // Without a delegate, values are read at time zero, which areAllChannelsEqual then uses for
    // its comparison.
    return kCMTimeZero;
}

void QVViewController::abort()
{
    if (QVViewCtlrDelegate* d = delegate())
        d->abort();
}

void QVViewController::abortAndWait()
{
    if (QVViewCtlrDelegate* d = delegate())
        d->abortAndWait();
}

void QVViewController::abortAndDirty()
{
    abort();
    if (pView)
        pView->setNeedsDisplay();
}

KWString QVViewController::undoNameForChannel(const QVChannelBase* channel)
{
    const std::string format = YNBuildContext::localizedString("Undo Description Text").toUTF8();
    const std::string name = channel ? channel->getName().toUTF8() : std::string();
    // Only the first placeholder is replaced: "Change %@" for a channel called Opacity gives
    // "Change Opacity". A null channel leaves the name empty, and a format without a placeholder
    // is returned as it is.
    const std::size_t at = format.find("%@");
    if (at == std::string::npos)
        return KWString(format);
    return KWString(format.substr(0, at) + name + format.substr(at + 2));
}

void QVViewController::connectKeyViews()
{
    if (ui::View* v = view())
        ui::connectKeyViewLoop(*v);
}
