/*
 * Adds the radial behaviour to the linear gradient: its own generator parameters, and two optional
 * edits applied to the samples after each refill. The switches for those edits enter the hash, so
 * that flipping one leads to a refill from the channel before editing.
 */
#include <Contourkit/QVGradientRadial.h>

#include <kernwell/KWHashWriteStream.h>
#include <nimbrel/nodes/NBGradient.h>

#include <cmath>

QVGradientRadial::QVGradientRadial(QVChannelGradient& channel, int sampleCount, const KWColorSpaceHandle& space)
    : QVGradient1D(channel, sampleCount, space)
{
}

QVGradientRadial::QVGradientRadial(const QVGradientRadial& other)
    : KWShared_base(), QVGradient1D(other), _redOnly(other._redOnly), _replaceLast(other._replaceLast),
      _lastColor(other._lastColor)
{
}

QVGradientRadial::~QVGradientRadial() = default;

KWHash128 QVGradientRadial::getHash(const CMTime& t)
{
    KWHash128 hash = QVGradient::getHash(t);
    KWHashWriteStream stream;
    stream.writeValue(_redOnly);
    stream.writeValue(_replaceLast);
    return hash + stream.getHash();
}

bool QVGradientRadial::update(const CMTime& t)
{
    // Without a refill the samples still hold the earlier edits, so nothing is left to do.
    if (!QVGradient::update(t))
        return false;
    const int n = getSampleCount();
    float* s = _data->values;
    if (_redOnly) {
        for (int i = 0; i < n; ++i)
            s[4 * i + 1] = s[4 * i + 2] = s[4 * i + 3] = 1.0f;
    }
    // Runs after the red-only pass so that the replaced sample keeps its full colour; with 256
    // samples it starts at float 1020.
    if (_replaceLast && n > 0 && _colorSpace) {
        float* last = s + 4 * (n - 1);
        try {
            _lastColor.getRGBA(_colorSpace, last[0], last[1], last[2], last[3]);
        } catch (...) {
            // A colour without a space, or in one that cannot be converted,
            // leaves the sample as the channel wrote it.
        }
    }
    return true;
}

float QVGradientRadial::getRadius() const
{
    // With aspect 2, start (0, 0) and end (3, 8), dx is 6, dy is 8 and the radius 10.
    const double dx = _aspect * (double(_end.x) - _start.x);
    const double dy = double(_end.y) - _start.y;
    return static_cast<float>(std::fabs(std::sqrt(dx * dx + dy * dy)));
}

NBRef<NBNode> QVGradientRadial::getNimbrelGradientTexture(const KWColorSpaceHandle& target)
{
    NBRef<NBGradient> node(new NBGradient(1));
    setTransformParameters(*node);
    node->SetParameter(1, static_cast<float>(_start.x * _aspect), _start.y, 0.0f, 0.0f);
    node->SetParameter(2, getRadius(), 0.0f, 0.0f, 0.0f);
    node->SetInput(0, colorCorrectIfNecessary(makeLUT(), target));
    return NBRef<NBNode>(node.get());
}
