#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFolder.h>

#include <cstdint>
#include <initializer_list>

class QVChannelDouble;

/// The sequence folder of one material layer: the channels of its layer kind
/// that a text sequence animates glyph by glyph (factors and colours applied
/// on top of the layer's own values, and a texture position, scale and
/// rotation applied on top of the layer's texture placement). Base of the
/// per-kind folders; used by itself for layers without such channels, where
/// the layer adds a disabled placeholder child "No Sequence Channels" (9998).
///
/// Every kind holds its channels as members, children of the folder in the
/// kind's order, all hidden. Constructors that build channels end with the
/// kind's initialisation; copies keep the source's values, flags and enabled
/// states. The kind of a folder is its factory's class.
class QV_EXPORT QVMaterialLayerSequenceFolder : public QVChannelFolder {
public:
    enum : std::uint32_t { kPlaceholderID = 9998 };

    /// With the factory, name, parent folder (may be null), ID and flags.
    QVMaterialLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                  std::uint64_t flags);
    /// No parent folder, flags 0; `flags` is accepted and not used.
    QVMaterialLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id,
                                  std::uint32_t flags = 0);
    /// With this class's factory (made on first use).
    QVMaterialLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                  std::uint64_t flags);
    /// A copy of `other` with its children, appended to `parent` unless it is
    /// null.
    QVMaterialLayerSequenceFolder(const QVMaterialLayerSequenceFolder& other, QVChannelFolder* parent);
    ~QVMaterialLayerSequenceFolder() override;

    /// A copy without parent folder, of the folder's kind (through its
    /// factory).
    QVChannelBase* clone() const override;
    /// Opens the "parameter" element under this class's scope: name, and
    /// unless hashing the ID; the whole flag word; unless hashing the file
    /// number of the folder's factory; then the fold flags.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// Marks the folder's own factory only; the member channels are the
    /// library's.
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;

    /// The texture offset for the glyph (0, 0 unless the kind reads it).
    virtual void getImagePosition(const CMTime& time, double& x, double& y, double sequenceIndex) const;
    /// The texture scale for the glyph (1, 1 unless the kind reads it).
    virtual void getImageScale(const CMTime& time, double& x, double& y, double sequenceIndex) const;
    /// The texture rotation for the glyph (0, 0, 0 unless the kind reads it).
    virtual void getImageRotation(const CMTime& time, double& x, double& y, double& z, double sequenceIndex) const;
    /// The kind's texture position, scale and rotation channels; none here.
    virtual QVChannelBase* translationChannel() const;
    virtual QVChannelBase* scaleChannel() const;
    virtual QVChannelBase* rotationChannel() const;

    /// The placeholder child of a layer without per-glyph channels: a double
    /// "No Sequence Channels" (9998, flags 0), disabled and flagged 0x8000.
    void addPlaceholderChannel();

protected:
    /// The folder part of `other` only: the kinds copy their member channels.
    QVMaterialLayerSequenceFolder(const QVMaterialLayerSequenceFolder& other, QVChannelFolder* parent,
                                  bool copyChildren);

    /// Appends copies of the children of `other` that are not among its
    /// members (in their order), after the kind has copied its members.
    void copyOtherChildren(const QVMaterialLayerSequenceFolder& other,
                           std::initializer_list<const QVChannelBase*> members);
    /// Clears flag 0x10, sets the always-save flag and saves the state as
    /// the default.
    static void settle(QVChannelBase& channel);
    /// Clears flag 0x10 and saves the state as the default.
    static void settleWithoutAlwaysSave(QVChannelBase& channel);
    /// The channels' values at the time for the glyph.
    static void readPosition(const QVChannelBase& channel, const CMTime& time, double& x, double& y,
                             double sequenceIndex);
    static void readRotation(const QVChannelBase& channel, const CMTime& time, double& x, double& y, double& z,
                             double sequenceIndex);

private:
    void init();
};
