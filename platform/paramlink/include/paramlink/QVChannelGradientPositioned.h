#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelGradient.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// A colour gradient placed on a surface: the gradient, its type (0 linear,
/// any other value radial) and the start and end points of its vector.
/// Sub-channels: 1 type, 2 start point, 3 end point (X and Y each).
class PL_EXPORT QVChannelGradientPositioned : public QVChannelGradient {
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
    /// The gradient and the three sub-channels of `other`.
    QVChannelGradientPositioned(const QVChannelGradientPositioned& other, QVChannelFolder* parent);
    ~QVChannelGradientPositioned() override;

    static constexpr std::uint32_t kTypeID = 1;
    static constexpr std::uint32_t kStartID = 2;
    static constexpr std::uint32_t kEndID = 3;

    /// The gradient's copy, then, from another positioned gradient, type and
    /// points.
    bool copy(const QVChannelBase* other, bool copyID) override;
    /// A copy without parent folder.
    QVChannelBase* clone() const override;
    /// Finishes reading the channel's element.
    bool parseEnd(KWSerializerReadStream& stream) override;

    QVChannelEnum& getTypeChannel() { return _type; }
    QVChannel2D& getStartChannel() { return _start; }
    QVChannel2D& getEndChannel() { return _end; }
    /// The gradient type at local time t (0 linear).
    int getGradientType(const CMTime& t) const;

    /// Whether the gradient may be written as an element of its own (a
    /// gradient handed on alone, outside its folder); off for gradients that
    /// are parts of a larger object, such as a material layer's. Copies keep
    /// it; value copies (`copy`) leave it. This library writes gradients
    /// only inside their folders, so nothing else reads it yet.
    void setDoNotSerializeAsRoot(bool doNot) { _doNotSerializeAsRoot = doNot; }
    bool doNotSerializeAsRoot() const { return _doNotSerializeAsRoot; }

    /// Whether the canvas shows no handles for this gradient (a gradient
    /// that another control places). Not saved; copies keep it.
    void setHidesOnScreenControl(bool hides) { _hidesOnScreenControl = hides; }
    bool hidesOnScreenControl() const { return _hidesOnScreenControl; }

private:
    void initPoints();

    QVChannelEnum _type;
    QVChannel2D _start;
    QVChannel2D _end;
    bool _doNotSerializeAsRoot = false;
    bool _hidesOnScreenControl = false;
};

/// The factory of QVChannelGradientPositioned (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelGradientPositioned_FactoryBase();
