#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <cstdint>

class QVSceneNode;

/// The base of the styles attached to scene nodes (shape styles, text
/// styles): an editable object made by a style factory. Its identity lives on
/// its root channel folder; `finishInitializing` finishes that folder.
class QV_EXPORT QVStyle : public QVObjectManipulator {
public:
    /// objectID 0 draws the next value of the global object-ID counter.
    QVStyle(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// With kQVCopyNewID in `copyFlags` the copy draws a new object ID, else
    /// it keeps the source's.
    QVStyle(const QVStyle& source, std::uint32_t copyFlags);
    ~QVStyle() override;

    QVChannelObjectRoot* getRootChannel() const override;
    /// Whether the style may be attached to the node (a drag asks). True
    /// here.
    virtual bool canAddToSceneNode(QVSceneNode* node);

private:
    QVChannelObjectRoot _rootChannel;
};

