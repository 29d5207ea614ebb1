/*
 * Keeps a gradient channel's colours sampled into a table of floats, four to a sample. update asks
 * the channel for a hash at the given time and refills the table only when that differs from the
 * last one recorded. Its result tells the caller whether the samples were refilled.
 */
#include <Contourkit/QVGradient.h>

#include <paramlink/QVChannelGradient.h>

#include <algorithm>

// The trailing parentheses zero the table; a negative n gives an empty one.
QVGradientData::QVGradientData(int n) : count(std::max(n, 0)), values(new float[std::size_t(std::max(n, 0))]())
{
}

QVGradientData::~QVGradientData() { delete[] values; }

QVGradient::QVGradient(QVChannelGradient& channel, int sampleCount, const KWColorSpaceHandle& space)
    : _data(new QVGradientData(std::max(sampleCount, 0) * 4)), _channel(&channel), _colorSpace(space)
{
}

// _valid and _hash are not taken over from the original.
QVGradient::QVGradient(const QVGradient& other)
    : KWShared_base(), KWShared(), _data(other._data), _start(other._start), _end(other._end),
      _channel(other._channel), _aspect(other._aspect), _colorSpace(other._colorSpace)
{
}

QVGradient::~QVGradient() = default;

void QVGradient::init(const KWColorSpaceHandle& space)
{
    _colorSpace = space;
    fill(kCMTimeZero);
}

bool QVGradient::update(const CMTime& t)
{
    CMTime time = t;
    const KWHash128 hash = getHash(time);
    if (_valid && hash == _hash)
        return false;
    fill(t);
    _valid = true;
    _hash = hash;
    return true;
}

void QVGradient::compute() {}

KWHash128 QVGradient::getHash(const CMTime& t)
{
    // Format, colour space and sample count must match those passed in fill, or a change in one
    // could go unnoticed and leave old samples in place.
    return _channel->getGradientHash(t, QVChannelGradient::kFormatPremultiplied, _colorSpace, getSampleCount());
}

void QVGradient::setVector(const KWVector2<float>& start, const KWVector2<float>& end)
{
    _start = start;
    _end = end;
}

void QVGradient::fill(const CMTime& t)
{
    _channel->getGradient(t, QVChannelGradient::kFormatPremultiplied, _colorSpace, _data->values, getSampleCount());
}
