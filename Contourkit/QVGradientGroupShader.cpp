/*
 * Holds a linear and a radial gradient over one channel and picks between them by the channel's
 * gradient type at a time. The update calls work on this shared pair and record the choice, while
 * gradientAt builds a separate gradient and leaves the members alone. The channel is kept as a
 * plain pointer and dereferenced at construction, so it must be non-null and outlive the shader.
 */
#include <Contourkit/QVGradientGroupShader.h>

#include <Contourkit/QVGradient1D.h>
#include <Contourkit/QVGradientRadial.h>

#include <kernwell/KWVector2.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelGradientPositioned.h>

namespace {

// Reads both points at t as doubles and narrows them to the floats a gradient stores; the samples
// are untouched, so an update has to go with it.
void qvPlace(QVGradient1D& gradient, QVChannelGradientPositioned& channel, const CMTime& t,
             const KWMatrix44Tmpl<double>& transform)
{
    double sx = 0.0, sy = 0.0, ex = 0.0, ey = 0.0;
    channel.getStartChannel().getValue(t, sx, sy);
    channel.getEndChannel().getValue(t, ex, ey);
    gradient.setVector(KWVector2<float>(static_cast<float>(sx), static_cast<float>(sy)),
                       KWVector2<float>(static_cast<float>(ex), static_cast<float>(ey)));
    gradient.setTransform(transform);
}

} // namespace

// The gradients take the space argument and not _colorSpace, which is declared after them and so
// initialised later.
QVGradientGroupShader::QVGradientGroupShader(QVChannelGradientPositioned* channel, const KWColorSpaceHandle& space,
                                             double aspect)
    : _channel(channel),
      _linear(std::make_unique<QVGradient1D>(*channel, kSampleCount, space)),
      _radial(std::make_unique<QVGradientRadial>(*channel, kSampleCount, space)),
      _colorSpace(space),
      _aspect(aspect)
{
    _radial->setPixelAspectRatio(aspect);
}

QVGradientGroupShader::QVGradientGroupShader(const QVGradientGroupShader& other, QVChannelGradientPositioned* channel)
    : _channel(channel),
      _linear(std::make_unique<QVGradient1D>(*channel, kSampleCount, other._colorSpace)),
      _radial(std::make_unique<QVGradientRadial>(*channel, kSampleCount, other._colorSpace)),
      _colorSpace(other._colorSpace)
{
}

// Defined here, where the gradient types held by unique_ptr are complete; the header only declares
// them.
QVGradientGroupShader::~QVGradientGroupShader() = default;

QVGradient1D* QVGradientGroupShader::getLinearGradient() const { return _linear.get(); }

int QVGradientGroupShader::getGradientType(const CMTime& t) const { return _channel->getGradientType(t); }

void QVGradientGroupShader::update(const CMTime& t)
{
    _current = getGradientType(t) == 0 ? _linear.get() : _radial.get();
    _current->update(t);
}

void QVGradientGroupShader::updateWithXForm(const CMTime& t, const KWMatrix44Tmpl<double>* transform)
{
    _current = getGradientType(t) == 0 ? _linear.get() : _radial.get();
    qvPlace(*_current, *_channel, t, transform ? *transform : KWMatrix44Tmpl<double>());
    _current->update(t);
}

std::shared_ptr<QVGradient1D> QVGradientGroupShader::gradientAt(const CMTime& t) const
{
    const bool radial = getGradientType(t) != 0;
    std::shared_ptr<QVGradient1D> gradient =
        radial ? std::shared_ptr<QVGradient1D>(std::make_shared<QVGradientRadial>(*_channel, kSampleCount, _colorSpace))
               : std::make_shared<QVGradient1D>(*_channel, kSampleCount, _colorSpace);
    // The linear kind keeps 1.0, as in the constructor, where only the radial gradient takes the
    // aspect ratio.
    gradient->setPixelAspectRatio(radial ? _aspect : 1.0);
    qvPlace(*gradient, *_channel, t, KWMatrix44Tmpl<double>());
    gradient->update(t);
    return gradient;
}
