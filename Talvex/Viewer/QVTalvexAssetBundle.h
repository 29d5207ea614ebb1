#pragma once

#include <Talvex/TalvexExport.h>

#include <handlewick/HKMultiResTexture.h>

/// The core framework's images as a bundle of the onscreen-control kit:
/// "NAME" is the framework's resource NAME.png, "NAME@2x" its NAME@2x.png.
/// The canvas's own overlays load their textures from it.
class QV_EXPORT QVTalvexAssetBundle final : public HKBundle {
public:
    QVTalvexAssetBundle();
    /// The PNG file's bytes; empty when the framework has no such image (or
    /// the name is not a plain resource name).
    std::vector<unsigned char> assetData(const std::string& name) const override;
    /// The one instance.
    static const QVTalvexAssetBundle* shared();
};
