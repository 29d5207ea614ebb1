#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVObjectManipulator.h>

#include <cstdint>

/// The base of every node of a scene tree: an editable object made by a
/// scene-node factory. Its identity (object ID and name) lives on the root
/// channel folder of QVObjectManipulator.
class QV_EXPORT QVSceneNode : public QVObjectManipulator {
public:
    /// Binds the node to `factory` and builds its root channel folder with
    /// `name` and `objectID`; an objectID of 0 draws the next value of the
    /// global object-ID counter.
    QVSceneNode(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy with the source's factory and copies of its channel folders;
    /// with kQVCopyNewID in `copyFlags` it draws the next object ID, else it
    /// keeps the source's.
    QVSceneNode(const QVSceneNode& source, std::uint32_t copyFlags);
    ~QVSceneNode() override;

    /// Run on every node a scene-node factory has just made from its
    /// prototype. Does nothing here.
    virtual void didCreateCopyForCopyOnWrite();

    /// Attaches copies of the source's behaviours and effects (made by their
    /// own factories with `copyFlags`) to this node. A node without
    /// behaviours and effects has nothing to clone; the scene graph adds the
    /// lists this walks.
    virtual void cloneBehaviorsEffects(const QVSceneNode& source, std::uint32_t copyFlags);
};
