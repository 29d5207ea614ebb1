/*
 * Keeps undo and redo history as groups of callbacks, one group to a step. A registered action
 * joins the innermost open group; closing a nested group pours its entries into its parent, and
 * closing the outermost one pushes it onto a stack. With grouping by event on, a registration
 * outside any group opens an event group, which a run loop observer closes at the end of a pass.
 * Undo and redo pop a group, run its actions backwards and collect what those actions register as
 * the opposite step.
 */
#include <runtime/UndoManager.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <algorithm>
#include <utility>

namespace rt {

UndoManager::UndoManager() = default;

UndoManager::~UndoManager()
{
    // The closer's callback captures this object, so it must be invalidated before the object
    // goes.
    if (_closer)
        _closer->invalidate();
}

void UndoManager::notify(Event event)
{
    for (const Listener& listener : _listeners)
        listener(event);
}

void UndoManager::addListener(Listener listener)
{
    if (listener)
        _listeners.push_back(std::move(listener));
}

void UndoManager::scheduleEventGroupClose()
{
    MainLoop* loop = MainLoop::main();
    if (!loop)
        return;
    if (_closer)
        _closer->invalidate();
    // The closer stays until the event group has closed: a pass that ends
    // inside an explicit group (a drag from press to release) leaves the
    // event group for a later pass to close; a one-shot closer would leave
    // it open for good, gathering every later edit into one step.
    _closer = RunLoopObserver::create(kActivityBeforeWaiting | kActivityExit, true, 0,
                                      [this](RunLoopObserver&, RunLoopActivities) { closeEventGroup(); });
    loop->addObserver(_closer, kCommonModes);
}

void UndoManager::openGroup(bool eventGroup)
{
    // Only the outermost group can be the event group, so the flag changes only when nothing is
    // open. closeEventGroup relies on this: the flag with a depth of 1 means that the event group
    // alone is open.
    if (_open.empty()) {
        _eventGroupOpen = eventGroup;
        if (eventGroup)
            scheduleEventGroupClose();
    }
    _open.push_back(Group{});
    if (_open.size() == 1)
        notify(Event::didOpenGroup);
}

void UndoManager::beginUndoGrouping()
{
    // The explicit group nests inside an event group, so two begin/end pairs in one pass take the
    // depth through 2, 1, 2, 1 and still end as one step.
    if (_open.empty() && _groupsByEvent && !_undoing && !_redoing)
        openGroup(true);
    openGroup(false);
}

void UndoManager::closeTopGroup()
{
    Group group = std::move(_open.back());
    _open.pop_back();
    if (!_open.empty()) {
        Group& parent = _open.back();
        // A nested group's name moves up only when the parent has none, so the first name given to
        // a step wins here.
        if (parent.name.empty())
            parent.name = group.name;
        for (Entry& entry : group.entries)
            parent.entries.push_back(std::move(entry));
        return;
    }
    if (_eventGroupOpen && _closer)
        _closer->invalidate();
    _eventGroupOpen = false;
    _lastCloseKept = !group.entries.empty() && !_undoing && !_redoing;
    if (!group.entries.empty())
        pushClosed(std::move(group));
    notify(Event::didCloseGroup);
}

void UndoManager::pushClosed(Group&& group)
{
    if (_undoing) {
        _redoStack.push_back(std::move(group));
        return;
    }
    _undoStack.push_back(std::move(group));
    // Zero levels means no limit. With 3 levels and 5 groups, the oldest 5 - 3 = 2 are erased from
    // the front.
    if (_levels && _undoStack.size() > _levels)
        _undoStack.erase(_undoStack.begin(), _undoStack.begin() + std::ptrdiff_t(_undoStack.size() - _levels));
}

void UndoManager::endUndoGrouping()
{
    if (_open.empty()) {
        Log::warning("endUndoGrouping called with no open undo group");
        return;
    }
    closeTopGroup();
}

void UndoManager::discardUndoGrouping()
{
    if (_open.empty()) {
        Log::warning("discardUndoGrouping called with no open undo group");
        return;
    }
    // Only this group's own entries are dropped. The normal close then keeps the nesting balanced,
    // and an empty outermost group reaches neither stack.
    _open.back().entries.clear();
    closeTopGroup();
}

void UndoManager::closeEventGroup()
{
    if (_eventGroupOpen && _open.size() == 1)
        closeTopGroup();
}

void UndoManager::enableUndoRegistration()
{
    if (_disabled > 0)
        --_disabled;
}

void UndoManager::registerUndo(Target target, Action action)
{
    if (_disabled > 0 || !action)
        return;
    // A new edit makes the old redo steps meaningless. While undoing or redoing, the remaining
    // redo steps must survive.
    if (!_undoing && !_redoing)
        _redoStack.clear();
    if (_open.empty()) {
        if (_groupsByEvent && !_undoing && !_redoing) {
            openGroup(true);
        } else {
            // Outside any group (undoing, redoing, or grouping off): the
            // action forms a group of its own.
            Group group;
            group.entries.push_back(Entry{target, std::move(action)});
            pushClosed(std::move(group));
            return;
        }
    }
    _open.back().entries.push_back(Entry{target, std::move(action)});
}

void UndoManager::setActionName(const std::string& name)
{
    if (!_open.empty()) {
        // The outermost group is the one that becomes the step, so it takes the name however deep
        // the nesting.
        _open.front().name = name;
        return;
    }
    std::vector<Group>& stack = _undoing ? _redoStack : _undoStack;
    if (!stack.empty())
        stack.back().name = name;
}

std::string UndoManager::undoActionName() const
{
    return _undoStack.empty() ? std::string() : _undoStack.back().name;
}

std::string UndoManager::redoActionName() const
{
    return _redoStack.empty() ? std::string() : _redoStack.back().name;
}

bool UndoManager::canUndo() const
{
    if (!_undoStack.empty())
        return true;
    // The open event group counts because undo() closes it first, which turns its entries into the
    // top step.
    return _eventGroupOpen && _open.size() == 1 && !_open.front().entries.empty();
}

bool UndoManager::canRedo() const
{
    return !_redoStack.empty();
}

void UndoManager::perform(std::vector<Group>& from, bool undoing)
{
    // The group leaves the stack before its actions run, since they may clear or change the stacks
    // while this loop is still walking the entries.
    Group group = std::move(from.back());
    from.pop_back();
    bool& flag = undoing ? _undoing : _redoing;
    notify(undoing ? Event::willUndo : Event::willRedo);
    flag = true;
    // What the actions register goes to the other stack as one group under
    // the same name.
    _open.push_back(Group{group.name, {}});
    // Newest first, so each action finds the state that its own edit left behind.
    for (auto it = group.entries.rbegin(); it != group.entries.rend(); ++it)
        it->action();
    Group result = std::move(_open.back());
    _open.pop_back();
    if (!result.entries.empty()) {
        if (undoing) {
            _redoStack.push_back(std::move(result));
        } else {
            _undoStack.push_back(std::move(result));
            if (_levels && _undoStack.size() > _levels)
                _undoStack.erase(_undoStack.begin());
        }
    }
    flag = false;
    notify(undoing ? Event::didUndo : Event::didRedo);
}

void UndoManager::undo()
{
    if (_undoing || _redoing)
        return;
    // Edits made earlier in this pass must become a finished step before the stack is read. An
    // explicit group still open keeps the depth above zero, and the call is refused.
    closeEventGroup();
    if (!_open.empty()) {
        Log::warning("undo called inside an open undo group");
        return;
    }
    if (!_undoStack.empty())
        perform(_undoStack, true);
}

void UndoManager::redo()
{
    if (_undoing || _redoing)
        return;
    closeEventGroup();
    if (!_open.empty()) {
        Log::warning("redo called inside an open undo group");
        return;
    }
    if (!_redoStack.empty())
        perform(_redoStack, false);
}

void UndoManager::removeAllActions()
{
    _undoStack.clear();
    _redoStack.clear();
    for (Group& group : _open)
        group.entries.clear();
}

void UndoManager::removeAllActionsWithTarget(Target target)
{
    auto strip = [target](Group& group) {
        auto& entries = group.entries;
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [target](const Entry& entry) { return entry.target == target; }),
                      entries.end());
    };
    auto stripStack = [&](std::vector<Group>& stack) {
        for (Group& group : stack)
            strip(group);
        stack.erase(std::remove_if(stack.begin(), stack.end(), [](const Group& g) { return g.entries.empty(); }),
                    stack.end());
    };
    stripStack(_undoStack);
    stripStack(_redoStack);
    // Open groups are emptied but stay in place, because their matching end calls are still to
    // come.
    for (Group& group : _open)
        strip(group);
}

void UndoManager::setLevelsOfUndo(std::size_t levels)
{
    _levels = levels;
    if (_levels && _undoStack.size() > _levels)
        _undoStack.erase(_undoStack.begin(), _undoStack.begin() + std::ptrdiff_t(_undoStack.size() - _levels));
}

} // namespace rt
