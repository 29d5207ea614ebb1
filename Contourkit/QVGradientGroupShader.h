#pragma once

#include <Contourkit/ContourkitExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <memory>
#include <mutex>

class QVChannelGradientPositioned;
class QVGradient1D;
class QVGradientRadial;

/// One linear and one radial gradient (256 samples each) of a positioned
/// gradient channel, and the one of the two that the channel's gradient type
/// selects at the last update.
///
/// Threads: `update` and `updateWithXForm` change the shared current
/// gradient and belong to one thread at a time. Render threads that draw
/// the same channel at different times ask `gradientAt` instead: each gets
/// its own gradient for its own time, and nothing shared changes.
class CK_EXPORT QVGradientGroupShader {
public:
    static constexpr int kSampleCount = 256;

    /// The radial gradient takes the pixel aspect ratio.
    QVGradientGroupShader(QVChannelGradientPositioned* channel, const KWColorSpaceHandle& space, double aspect);
    /// The other's colour space for this channel; the radial aspect ratio 1.
    QVGradientGroupShader(const QVGradientGroupShader& other, QVChannelGradientPositioned* channel);
    QVGradientGroupShader& operator=(const QVGradientGroupShader&) = delete;
    ~QVGradientGroupShader();

    /// The channel's gradient type at t: 0 linear, otherwise radial.
    int getGradientType(const CMTime& t) const;
    /// Selects the gradient of the type at t and brings it up to t.
    void update(const CMTime& t);
    /// As update; the selected gradient also takes the channel's start and
    /// end points at t and the transform (the identity when null).
    void updateWithXForm(const CMTime& t, const KWMatrix44Tmpl<double>* transform);
    /// The gradient the last update selected; null before any.
    QVGradient1D* getCurrentGradient() const { return _current; }
    QVGradient1D* getLinearGradient() const;
    QVGradientRadial* getRadialGradient() const { return _radial.get(); }

    /// A gradient of its own, of the type at t, with the samples and points
    /// at t. Safe from any thread while the channel is only read.
    std::shared_ptr<QVGradient1D> gradientAt(const CMTime& t) const;

    QVChannelGradientPositioned* getChannel() const { return _channel; }
    const KWColorSpaceHandle& getColorSpace() const { return _colorSpace; }

private:
    QVChannelGradientPositioned* _channel = nullptr;
    std::unique_ptr<QVGradient1D> _linear;
    std::unique_ptr<QVGradientRadial> _radial;
    QVGradient1D* _current = nullptr;
    KWColorSpaceHandle _colorSpace;
    double _aspect = 1.0;
};
