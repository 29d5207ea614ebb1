#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFolder.h>

#include <cstdint>

/// The folder that holds a layered material's stack of layers, bottom layer first. Its children are
/// added and removed while the user edits the material; a new folder saves its (empty) state as its
/// default.
///
/// This class carries the identity, construction and copying that factories and project files
/// rely on; the kind's own sub-channels and operations are added by the material model.
class QV_EXPORT QVMaterialLayersFolder : public QVChannelFolder {
public:
    /// No parent folder, flags 0.
    QVMaterialLayersFolder(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVMaterialLayersFolder(const QVMaterialLayersFolder& other, QVChannelFolder* parent);
    ~QVMaterialLayersFolder() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// A layer element of a project file that names no layer of the folder
    /// is made by the channel factory the file numbers it with and appended;
    /// one without a known channel factory is skipped.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// With `flag`, the folder's factory first takes the file number of the
    /// factory registered for layers folders, so that the number written is
    /// the registered one; then the channel's header.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// The folder's body with the second flag in place of the third.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    /// The folder's own state, then its children replaced by clones of the
    /// source's, in order.
    bool copy(const QVChannelBase* source, bool copyID) override;
    /// Removes every layer (the behaviours of the material's scene node told
    /// of each first), then the layered material that holds the folder puts
    /// its default layer back (QVLayeredMaterial::addDefaultLayer), so that
    /// a reset stack is a new material's.
    void resetToDefault() override;
    /// The index of a direct child, or -1.
    std::int32_t indexOfDescendant(const QVChannelBase* child) const;
};
