// Drop zones fed by a host editing application: which host input a zone
// reads, how host material fits the zone, and the host's input node as the
// zone's picture. Off-host (the process-wide bridge is the null one) no host
// road runs and every zone shows its footage.

#include <Talvex/CompositorObject/QVImageElement.h>

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <nimbrel/core/NBNode.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelUint32.h>
#include <reelbase/HostBridge.h>

namespace {

void scaleColumn(KWMatrix44Tmpl<double>& m, int column, double factor)
{
    if (factor == 1.0 || !std::isfinite(factor))
        return;
    for (int r = 0; r < 4; ++r)
        m[r][column] *= factor;
}

} // namespace

void QVImageElement::setRecordedMedia(const KWURL& url, CMTime duration)
{
    _recordedMediaURL = url;
    _recordedMediaDuration = duration;
}

void QVImageElement::multiplyDropScale(double x, double y, const CMTime& time)
{
    double sx = 1.0, sy = 1.0;
    _dropScale->getValue(kCMTimeZero, sx, sy);
    _dropScale->setValue(time, sx * x, sy * y);
    dirty();
}

void QVImageElement::offsetDropPan(double x, double y, const CMTime& time)
{
    if (auto* pan = dynamic_cast<QVChannelPosition*>(_dropPan))
        pan->offsetPosition(x, y, time);
    else {
        double px = 0.0, py = 0.0;
        _dropPan->getValue(time, px, py);
        _dropPan->setValue(time, px + x, py + y);
    }
    dirty();
}

int QVImageElement::getDropZoneIndex() const { return getDropZoneType() == kDropZoneTransitionB ? 1 : 0; }

KWMatrix44Tmpl<double> QVImageElement::getFitMatrixForMediaRef(const KWRect<double>& rect, double aspect) const
{
    KWMatrix44Tmpl<double> m;
    m.setIdentity();
    QVFootage* footage = getFootage();
    if (!footage || !isBackgroundDropZone() || isPassthroughPlaceholder())
        return m;
    const double rw = rect.width, rh = rect.height;
    const double a = aspect > 0.0 && std::isfinite(aspect) ? aspect : 1.0;
    if (!(rw > 0.0) || !(rh > 0.0))
        return m;
    const double fp = footage->getPixelAspectRatio();
    const double w = _dropWidth->getValueAsDouble(kCMTimeZero);
    const double h = _dropHeight->getValueAsDouble(kCMTimeZero);
    if (_dropFitMode->getValueAsInt(kCMTimeZero) == 2) {
        scaleColumn(m, 0, fp * w / (a * rw));
        scaleColumn(m, 1, h / rh);
    } else {
        const double f = h > 0.0 && fp * w / h >= a * rw / rh ? fp * w / (a * rw) : h / rh;
        scaleColumn(m, 0, f);
        scaleColumn(m, 1, f);
    }
    scaleColumn(m, 0, a);
    return m;
}

KWMatrix44Tmpl<double> QVImageElement::getDropZoneTransformForMediaRef(const KWRect<double>& rect,
                                                                      double aspect) const
{
    double panX = 0.0, panY = 0.0, scaleX = 1.0, scaleY = 1.0;
    _dropPan->getValue(kCMTimeZero, panX, panY);
    _dropScale->getValue(kCMTimeZero, scaleX, scaleY);
    KWMatrix44Tmpl<double> m = getFitMatrixForMediaRef(rect, aspect);
    for (int c = 0; c < 4; ++c) {
        m[0][c] *= scaleX;
        m[1][c] *= scaleY;
        m[0][c] += panX * m[3][c];
        m[1][c] += panY * m[3][c];
    }
    return m;
}

NBRef<NBNode> QVImageElement::getNimbrelGraphFromInputRef(const QVRenderParams& params, int input,
                                                          KWColorSpaceHandle& colorSpace,
                                                          KWMatrix44Tmpl<double>& pixelTransform)
{
    const QVRenderParams::HostInputNodeMap* nodes = params.getHostInputNodes();
    if (!nodes || input < 0)
        return NBRef<NBNode>();
    const auto found = nodes->find(static_cast<unsigned>(input));
    if (found == nodes->end() || !found->second)
        return NBRef<NBNode>();
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    if (const auto rect = params.getHostInputs().find(input); rect != params.getHostInputs().end())
        bounds = rect->second;
    pixelTransform = params.getRBInputPixelTransform(static_cast<unsigned>(input)) *
                     getDropZoneTransformForMediaRef(bounds, 1.0);
    if (colorSpace.isNull())
        colorSpace = params.getWorkingColorSpace();
    return NBRef<NBNode>(found->second);
}

NBRef<NBNode> QVImageElement::getHostNimbrelGraph(const QVRenderParams& params, KWColorSpaceHandle& colorSpace,
                                                  KWMatrix44Tmpl<double>& pixelTransform)
{
    if (!isDropZone() || !HostBridge::current()->isHosted())
        return NBRef<NBNode>();
    const QVRenderParams::HostInputNodeMap* nodes = params.getHostInputNodes();
    if (!nodes)
        return NBRef<NBNode>();
    if (isBackgroundDropZone()) {
        // The host names the input of a background zone by the zone's object.
        if (params.getPlaybackEngine().getType() != kQVPlaybackEngineTypeHost)
            return NBRef<NBNode>();
        const auto input = params.getHostMapC().find(getObjectID());
        if (input == params.getHostMapC().end() || input->second >= nodes->size())
            return NBRef<NBNode>();
        return getNimbrelGraphFromInputRef(params, static_cast<int>(input->second), colorSpace, pixelTransform);
    }
    // Transition and effect sources read their own input as the host placed it.
    const int input = getDropZoneIndex();
    const auto found = nodes->find(static_cast<unsigned>(input));
    if (found == nodes->end() || !found->second)
        return NBRef<NBNode>();
    pixelTransform = params.getRBInputPixelTransform(static_cast<unsigned>(input));
    if (colorSpace.isNull())
        colorSpace = params.getWorkingColorSpace();
    return NBRef<NBNode>(found->second);
}
