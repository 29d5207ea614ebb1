/*
 * Picks a render scale from the measured frame rate while scrubbing is on, and answers quality
 * queries from it. `ingest` is the one call that changes the scale and activity; the getters read
 * what the last `ingest` stored, so their answers stay the same until it runs again. A scale the
 * caller asks for wins over the adaptive one, and the quality options follow `shouldProxy`.
 */
#include <Talvex/RenderEngine/QVProxyScrub.h>

#include <Talvex/Application/QVPreferenceManager.h>

#include <algorithm>
#include <cmath>

namespace {

bool proxyScrubIsReduced(const KWVector2<float>& scale)
{
    // A difference on one axis is enough; the tolerance keeps rounding noise around 1 from
    // counting.
    return std::fabs(scale.x - 1.0f) >= 1e-5f || std::fabs(scale.y - 1.0f) >= 1e-5f;
}

VxRenderingTechnology proxyScrubPreferredTechnology() { return QVPreferenceManager::Instance()->getRenderingTechnology(); }

} // namespace

QVProxyScrub::QVProxyScrub() : _technology(proxyScrubPreferredTechnology()) {}

QVProxyScrub::QVProxyScrub(const VxRenderingTechnology& technology) : _technology(technology), _fromPreferences(false)
{
}

KWVector2<float> QVProxyScrub::computeScale(float rate) const
{
    const int threshold = _technology.getProxyResFPSThreshold();
    // Without a threshold there is no rate to keep up with.
    if (threshold <= 0 || std::isnan(rate))
        return {1.0f, 1.0f};
    const float r = rate / static_cast<float>(threshold);
    // Below a quarter of the threshold the value is fixed at 1, because flooring r * 4 would give
    // a scale of 0. With a threshold of 24, a rate of 20 gives 3.33, floored to 3, so 0.75; a rate
    // of 3 gives 0.25.
    const float value = r < 0.25f ? 1.0f : std::min(1.0f, r) * 4.0f;
    const float scale = std::floor(value) * 0.25f;
    return {scale, scale};
}

KWVector2<float> QVProxyScrub::getScale(float rate, const KWVector2<float>& requested) const
{
    if (_technology.getDisableProxyScrub())
        return requested;
    if (requested.x != 1.0f || requested.y != 1.0f)
        return requested;
    if (_technology.getDisableAdaptiveProxyScrub())
        return {0.25f, 0.25f};
    const KWVector2<float> s = computeScale(rate);
    // Both members still hold the previous `ingest` here. After a scale of 0.5, a rate that would
    // allow 1 still gives 0.5 until scrubbing stops.
    if (_lastActive)
        return {std::min(s.x, _scale.x), std::min(s.y, _scale.y)};
    return s;
}

void QVProxyScrub::ingest(double renderRate, const KWVector2<float>& requested, const std::function<bool()>& scrubbing)
{
    if (_fromPreferences)
        _technology = proxyScrubPreferredTechnology();
    if (_override || (scrubbing && scrubbing())) {
        // This must run before `_lastActive` is updated below, or the first scrub frame would
        // already count as a continued one.
        _scale = getScale(static_cast<float>(renderRate), requested);
        _active = true;
    } else {
        _scale = {1.0f, 1.0f};
        _active = false;
    }
    _lastScale = _scale;
    _lastActive = _active;
}

float QVProxyScrub::getScaleX(float x) const { return std::min(x, _scale.x); }

float QVProxyScrub::getScaleY(float y) const { return std::min(y, _scale.y); }

bool QVProxyScrub::couldProxy() const { return !_technology.getDisableProxyScrub(); }

bool QVProxyScrub::shouldProxy() const
{
    // With proxies disabled `getScale` passes the requested scale through, so a scale other than 1
    // must not lower the quality by itself.
    return couldProxy() && (proxyScrubIsReduced(_scale) || (_lastActive && proxyScrubIsReduced(_lastScale)));
}

QVQuality QVProxyScrub::getScrubQuality(QVQuality quality) const { return shouldProxy() ? 0 : quality; }

QVTextQuality QVProxyScrub::getScrubTextQuality(QVTextQuality quality) const { return shouldProxy() ? 0 : quality; }

bool QVProxyScrub::getScrubHighQualityResampling(bool on) const { return shouldProxy() ? false : on; }

bool QVProxyScrub::getScrubShapeAntialiasing(bool on) const { return shouldProxy() ? false : on; }

bool QVProxyScrub::get3DIntersectionAntialiasing(bool on) const { return shouldProxy() ? false : on; }
