#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelVaryingFolder.h>

#include <cstdint>

/// The folder that holds a layered material's stack of layers, top layer first. Its children are
/// added and removed while the user edits the material (a varying folder); a new folder saves its
/// (empty) state as its default.
class QV_EXPORT QVMaterialLayersFolder : public QVChannelVaryingFolder {
public:
    /// No parent folder, flags 0; the sub-channel flag (0x10000) cleared.
    QVMaterialLayersFolder(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVMaterialLayersFolder(const QVMaterialLayersFolder& other, QVChannelFolder* parent);
    ~QVMaterialLayersFolder() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// With `flag`, the folder's factory first takes the file number of the
    /// factory registered for layers folders, so that the number written is
    /// the registered one; then the channel's header.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// The folder's body with the second flag in place of the third.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    /// The factories of the folder and its layers; with `flag` also the
    /// factory registered for layers folders.
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    /// The folder's attributes; once they are read every layer goes, so that
    /// the layers come from the file alone.
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// The sub-channel flag (0x10000) cleared, then the end of the channel.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// The plain folder's answer: only with the always-save flag.
    bool alwaysSave() const override;
    /// The folder's own state, then its children replaced by clones of the
    /// source's, in order.
    bool copy(const QVChannelBase* source, bool copyID) override;
    /// The source's flags, then its layers: every layer goes and a clone of
    /// each of the source's layers, assigned from it, takes its place, in
    /// order. A stack that already equals the source's (compare, pair by
    /// pair) is kept as it is. Behaviours that refer into a layer that goes
    /// are told first.
    bool assign(const QVChannelBase* source) override;
    /// Removes every layer (the behaviours of the material's scene node told
    /// of each first), then the layered material that holds the folder puts
    /// its default layer back (QVLayeredMaterial::addDefaultLayer), so that
    /// a reset stack is a new material's.
    void resetToDefault() override;
    /// The index of a direct child; the number of children for any other
    /// channel.
    std::uint32_t indexOfDescendant(const QVChannelBase* child) const;

private:
    /// Every layer deleted, the behaviours that refer into one told first.
    void removeAllLayers();
};
