#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVCompoundChannel.h>

#include <kernwell/KWHash128.h>

#include <cstdint>
#include <vector>

class KWUUID;
class KWColorSpaceHandle;
class QVChannelFactory;

/// A colour gradient: colour stops (position, red, green, blue) and opacity
/// stops (position, alpha), positions from 0 to 1. The stops are not
/// animated; they are written as two attributes of the channel's element
/// and hashed with its state.
///
/// Evaluation (`getGradient`) spreads `count` samples evenly over 0..1 (one
/// sample sits at 0). Before the first stop the first stop's value holds,
/// after the last the last's; between two stops the value is linear. Stops
/// at one position make a hard edge: at that position the later stop wins.
/// Without colour stops the colour is black, without opacity stops the
/// gradient is opaque. Colours are taken as they are in the requested
/// colour space.
class PL_EXPORT QVChannelGradient : public QVCompoundChannel {
public:
    struct ColorStop {
        double position = 0.0;
        float red = 0.0f;
        float green = 0.0f;
        float blue = 0.0f;
        bool operator==(const ColorStop&) const = default;
    };
    struct OpacityStop {
        double position = 0.0;
        float alpha = 1.0f;
        bool operator==(const OpacityStop&) const = default;
    };

    /// Sample formats of getGradient: red, green, blue, alpha floats, the
    /// colour straight or multiplied by alpha.
    enum Format : int {
        kFormatStraight = 0,
        kFormatPremultiplied = 1,
    };

    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    QVChannelGradient(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChannelGradient(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                      std::uint64_t flags);
    QVChannelGradient(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelGradient(const QVChannelGradient& other, QVChannelFolder* parent);
    ~QVChannelGradient() override;

    /// The compound channel's assignment, then the stops of another
    /// gradient (a gradient dropped or undone onto this one takes them).
    bool assign(const QVChannelBase* other) override;
    /// The compound channel's copy, then the stops of another gradient.
    bool copy(const QVChannelBase* other, bool copyID) override;
    QVChannelBase* clone() const override;
    void calcHashForState(KWSerializerWriteStream& stream, const CMTime& t) override;

    /// Stops are kept sorted by position (stably: stops at one position keep
    /// their order). Positions are clamped to 0..1; a NaN position or colour
    /// drops the stop.
    void setColorStops(std::vector<ColorStop> stops);
    void setOpacityStops(std::vector<OpacityStop> stops);
    const std::vector<ColorStop>& getColorStops() const { return _colorStops; }
    const std::vector<OpacityStop>& getOpacityStops() const { return _opacityStops; }

    /// Writes `count` samples of four floats into `out` (see the class
    /// comment). Nothing is written for a count below 1 or a null buffer.
    void getGradient(const CMTime& t, int format, const KWColorSpaceHandle& space, float* out, int count) const;
    /// A hash that changes whenever getGradient with these arguments would
    /// give other samples.
    KWHash128 getGradientHash(const CMTime& t, int format, const KWColorSpaceHandle& space, int count) const;

protected:
    void readAttributes(KWSerializerReadStream& stream, const KWStreamElement& element) override;
    void writeAttributes(KWSerializerWriteStream& stream) override;

private:
    std::vector<ColorStop> _colorStops;
    std::vector<OpacityStop> _opacityStops;
};

/// The factory of QVChannelGradient (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelGradient_FactoryBase();
