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

    /// False for no object and for anything but an element; for an element
    /// the transform-node reference's own test.
    bool canReferenceObject(const QVObjectManipulator* object) const override;
};
