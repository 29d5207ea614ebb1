#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVCompoundChannel.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// A gradient placed on a surface: the compound channel that the core's
/// gradient parameters with a transform build on. Its own gradient content
/// (colour and opacity stops, type) is not modelled yet: it holds the
/// sub-channels its subclasses add.
class PL_EXPORT QVChannelGradientPositioned : public QVCompoundChannel {
public:
    /// Class identifier of the channel kind and of its parent kind.
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    /// With the class's factory.
    QVChannelGradientPositioned(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChannelGradientPositioned(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelGradientPositioned(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// The folder's own state; subclasses copy the sub-channels they make.
    QVChannelGradientPositioned(const QVChannelGradientPositioned& other, QVChannelFolder* parent);
    ~QVChannelGradientPositioned() override;

    /// The compound channel's copy.
    bool copy(const QVChannelBase* other, bool copyID) override;
    /// A copy without parent folder.
    QVChannelBase* clone() const override;
    /// Finishes reading the channel's element.
    bool parseEnd(KWSerializerReadStream& stream) override;
};

/// The factory of QVChannelGradientPositioned (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelGradientPositioned_FactoryBase();
