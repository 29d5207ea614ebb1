#pragma once

#include <runtime/RuntimeExport.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rt {

class RunLoopObserver;

/// An undo stack of groups of registered actions, with the platform's
/// grouping rules.
///
/// Registering an action records a callable and the target it belongs to in
/// the open group. Undoing runs the last group's actions in reverse order;
/// actions registered while undoing form the redo group, and actions
/// registered while redoing form the undo group again, so a record that
/// re-registers itself swaps back and forth. A registration outside undo and
/// redo clears the redo stack.
///
/// Group by event (on by default): a registration or beginUndoGrouping at
/// grouping level 0 first opens an implicit top-level group, which the main
/// loop closes at the end of the current pass, or of the first later pass
/// that ends with no other group open (a group held open across passes, a
/// drag's from press to release, belongs to it); closeEventGroup, undo and
/// redo close it too. So right after beginUndoGrouping at level 0 the level is
/// 2, and a registration at level 0 leaves it at 1. Nested groups merge into
/// the group around them; empty groups are dropped.
///
/// Main thread only.
class RT_EXPORT UndoManager {
public:
    using Target = const void*;
    using Action = std::function<void()>;

    enum class Event {
        didOpenGroup,   ///< a top-level group was opened
        didCloseGroup,  ///< a top-level group was closed (and kept or dropped)
        willUndo,
        didUndo,
        willRedo,
        didRedo,
    };
    using Listener = std::function<void(Event)>;

    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    int groupingLevel() const { return int(_open.size()); }
    void beginUndoGrouping();
    /// Closes the innermost group. Nothing (logged) when no group is open.
    void endUndoGrouping();
    /// Closes the innermost group and forgets what was registered in it: for
    /// a group whose entries undo nothing the user made (bookkeeping only),
    /// so that it leaves no step. Nothing (logged) when no group is open.
    void discardUndoGrouping();
    /// Closes the implicit top-level group when it is the only one open.
    void closeEventGroup();
    bool groupsByEvent() const { return _groupsByEvent; }
    void setGroupsByEvent(bool on) { _groupsByEvent = on; }

    /// Records action for target in the open group (see the class notes).
    /// Nothing while registration is disabled.
    void registerUndo(Target target, Action action);
    void disableUndoRegistration() { ++_disabled; }
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return _disabled == 0; }

    /// Names the open top-level group, else the last group of the stack that
    /// registrations now go to (the redo stack while undoing).
    void setActionName(const std::string& name);
    std::string undoActionName() const;
    std::string redoActionName() const;

    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const { return _undoing; }
    bool isRedoing() const { return _redoing; }
    /// Closes an open event group first; nothing when groups other than the
    /// event group are open (logged).
    void undo();
    void redo();

    void removeAllActions();
    /// Removes target's actions from both stacks (and the open groups);
    /// groups left empty are dropped.
    void removeAllActionsWithTarget(Target target);

    /// The most groups the undo stack keeps (0: no limit); older ones go.
    void setLevelsOfUndo(std::size_t levels);
    std::size_t levelsOfUndo() const { return _levels; }

    std::size_t undoCount() const { return _undoStack.size(); }
    std::size_t redoCount() const { return _redoStack.size(); }

    /// Called on the events above, in registration order.
    void addListener(Listener listener);
    /// Whether the top-level group closed last went onto the undo stack (an
    /// empty one is dropped); read while didCloseGroup is told.
    bool lastClosedGroupWasKept() const { return _lastCloseKept; }

private:
    struct Entry {
        Target target;
        Action action;
    };
    struct Group {
        std::string name;
        std::vector<Entry> entries;
    };

    void openGroup(bool eventGroup);
    void closeTopGroup();
    void pushClosed(Group&& group);
    void notify(Event event);
    void scheduleEventGroupClose();
    void perform(std::vector<Group>& from, bool undoing);

    std::vector<Group> _open;
    std::vector<Group> _undoStack;
    std::vector<Group> _redoStack;
    bool _eventGroupOpen = false;
    bool _lastCloseKept = false;
    bool _groupsByEvent = true;
    bool _undoing = false;
    bool _redoing = false;
    int _disabled = 0;
    std::size_t _levels = 0;
    std::vector<Listener> _listeners;
    std::shared_ptr<RunLoopObserver> _closer;
};

} // namespace rt
