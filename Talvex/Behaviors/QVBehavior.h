#pragma once

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

/// The base of every behaviour: an editable object, made by a behaviour
/// factory, that animates the scene node or channel it is applied to. Its
/// identity (object ID and name) lives on its root channel folder, the
/// behaviour root.
class QV_EXPORT QVBehavior : public QVObjectManipulator {
public:
    /// Binds the behaviour to `factory` and builds its root channel folder
    /// with `name` and `objectID`; an objectID of 0 draws the next value of
    /// the global object-ID counter.
    QVBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy with the source's factory and a copy of its channel folders;
    /// with kQVCopyNewID in `copyFlags` it draws the next object ID, else it
    /// keeps the source's. The copy is initialised exactly when the source is.
    QVBehavior(const QVBehavior& source, std::uint32_t copyFlags);
    ~QVBehavior() override;

    /// Run once on a freshly constructed behaviour: finishes the root
    /// channel folder.
    void finishInitializing() override;
    /// True once finishInitializing has run (on this behaviour or on the
    /// behaviour it was copied from).
    bool isInitialized() const { return _initialized; }

private:
    bool _initialized = false;
};
