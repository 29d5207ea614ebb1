#pragma once

#include <Contourkit/ContourkitExport.h>
#include <Contourkit/QVGradient1D.h>

#include <kernwell/KWColor.h>

/// A radial gradient: centred on the start point, reaching the end point,
/// with the pixel aspect ratio applied to x.
///
/// Two switches, off unless set, change refreshed samples: the first sets
/// green, blue and alpha of every sample to 1 (red is kept); the second
/// replaces the last sample by `getLastColor` in the gradient's colour space.
/// Both take part in the hash.
class CK_EXPORT QVGradientRadial : public QVGradient1D {
public:
    QVGradientRadial(QVChannelGradient& channel, int sampleCount, const KWColorSpaceHandle& space);
    /// Shares the other's samples (refilled at time zero) and copies the
    /// switches and the colour.
    QVGradientRadial(const QVGradientRadial& other);
    ~QVGradientRadial() override;

    bool update(const CMTime& t) override;
    KWHash128 getHash(const CMTime& t) override;
    /// A radial gradient generator (mode 1): parameter 1 the start point with
    /// x times the aspect ratio, parameter 2 the radius √((a·Δx)² + Δy²).
    NBRef<NBNode> getNimbrelGradientTexture(const KWColorSpaceHandle& target) override;
    using QVGradient1D::getNimbrelGradientTexture;

    /// The radius the generator gets: |(aspect × (end − start).x, (end − start).y)|.
    float getRadius() const;

    void setRedOnly(bool on) { _redOnly = on; }
    bool isRedOnly() const { return _redOnly; }
    void setReplaceLast(bool on) { _replaceLast = on; }
    bool isReplaceLast() const { return _replaceLast; }
    void setLastColor(const KWColor& colour) { _lastColor = colour; }
    const KWColor& getLastColor() const { return _lastColor; }

private:
    bool _redOnly = false;
    bool _replaceLast = false;
    KWColor _lastColor;
};
