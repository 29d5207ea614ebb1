#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFolder.h>

#include <cstdint>

/// The sequence folder of a layered material: it holds the layer-sequence folders of the material's
/// layers (the channels a text sequence animates glyph by glyph). Built empty with flags 0; a new
/// folder saves its state as its default.
///
/// This class carries the identity, construction and copying that factories and project files
/// rely on; the kind's own sub-channels and operations are added by the material model.
class QV_EXPORT QVLayeredMaterialSequenceFolder : public QVChannelFolder {
public:
    /// No parent folder, flags 0.
    QVLayeredMaterialSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVLayeredMaterialSequenceFolder(const QVLayeredMaterialSequenceFolder& other, QVChannelFolder* parent);
    ~QVLayeredMaterialSequenceFolder() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
