#pragma once

#include "QVGenericStabilizeBehavior.h"

/// Stabilize: on a moving image layer, analyses the layer itself and removes
/// its motion (adds the corrective transform), with its own settings; it may
/// also take another Stabilize as source and reuse its analysis.
class BH_EXPORT QVStabilizeBehavior : public QVGenericStabilizeBehavior {
public:
    QVStabilizeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVStabilizeBehavior(const QVStabilizeBehavior& other, std::uint32_t copyFlags);
    ~QVStabilizeBehavior() override;

    /// An image layer of a scene, longer than one frame, outside 360° groups.
    bool canAddToSceneNode(QVSceneNode* node) override;
    /// Enables every track.
    void reset() override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Invalidates the fit when its inputs changed.
    void notify(unsigned int flags) override;

    /// Names tracks 0 and 1 after their roles (anchor, rotation-scale).
    void nameFirstTracks();
};
