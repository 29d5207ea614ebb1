#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFolder.h>

#include <atomic>
#include <cstdint>

/// The sequence folder of a layered material: one layer-sequence folder per
/// layer of the material, in the material's order (the channels a text
/// sequence animates glyph by glyph). It belongs to a sequence channel set,
/// not to the material; its channel ID is the material's sequence ID.
class QV_EXPORT QVLayeredMaterialSequenceFolder : public QVChannelFolder {
public:
    /// With the factory, name, parent folder (may be null), ID and flags;
    /// clears flag 0x10000 and saves the state as the default.
    QVLayeredMaterialSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                    std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0.
    QVLayeredMaterialSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// With this class's factory (made on first use).
    QVLayeredMaterialSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                    std::uint64_t flags);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVLayeredMaterialSequenceFolder(const QVLayeredMaterialSequenceFolder& other, QVChannelFolder* parent);
    ~QVLayeredMaterialSequenceFolder() override;

    /// A copy of the same class at folder level, without parent folder.
    QVChannelBase* clone() const override;
    /// Opens the "parameter" element under this class's scope, as the
    /// layer-sequence folders do.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;

    /// Destroys every child and empties the list; the folder stays. The
    /// behaviours of the scene node that owns the folder are told of each
    /// channel that goes, and each child is taken out before it is destroyed,
    /// so that nothing keeps a reference to it.
    void deleteLayerSequenceFolders();

    /// Whether the layers' folders are written with this folder (on by
    /// default). The set's owner turns it off while the style does not write
    /// its materials: those layers are made again at every read, under new
    /// IDs, so their folders would not read back. The folder itself is still
    /// written, empty.
    void setWritesLayerFolders(bool writes) { _writesLayerFolders.store(writes, std::memory_order_relaxed); }
    bool writesLayerFolders() const { return _writesLayerFolders.load(std::memory_order_relaxed); }

protected:
    bool shouldWriteChild(const QVChannelBase* child) const override;

private:
    std::atomic<bool> _writesLayerFolders{true};
};
