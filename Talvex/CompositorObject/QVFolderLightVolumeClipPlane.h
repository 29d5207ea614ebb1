#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>

#include <cstdint>

/// The clip plane of a volumetric light: a reference to an element.
class QV_EXPORT QVFolderLightVolumeClipPlane : public QVChanTransformNodeRef {
public:
    using QVChanTransformNodeRef::QVChanTransformNodeRef;
    ~QVFolderLightVolumeClipPlane() override;

    QVChannelBase* clone() const override;

    /// False for no object, for anything but an element and for an element
    /// that is no valid light clip plane; otherwise the transform-node
    /// reference's own test.
    bool canReferenceObject(const QVObjectManipulator* object) const override;
};
