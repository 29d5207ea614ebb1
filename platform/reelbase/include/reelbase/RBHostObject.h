#pragma once

#include <string>

namespace rt {
class UndoManager;
}

/// The object of the host editing application that a hosted scene belongs
/// to (the hosted effect, for one). No host exists on this platform; tests
/// implement it to exercise the hosted branches.
class RBHostObject {
public:
    virtual ~RBHostObject() = default;
    /// The host class's name ("RBPlexaEffect" for the hosted effect).
    virtual std::string className() const = 0;
    /// The undo manager of the host object's undo handler, where the edits
    /// of a hosted scene are recorded.
    virtual rt::UndoManager* undoManager() const = 0;
};
