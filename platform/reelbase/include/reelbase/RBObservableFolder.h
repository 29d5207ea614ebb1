#pragma once

class RBHostObject;

/// The host effect's observable folder: the parent of a hosted scene's root
/// channel folder, holding the host object. A host's folder class derives
/// from its channel-folder class and from this.
class RBObservableFolder {
public:
    virtual ~RBObservableFolder() = default;
    /// The host object the hosted scene belongs to (may be null).
    virtual RBHostObject* hostObject() const = 0;
};
