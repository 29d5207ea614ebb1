// How an image element's media sits in its frame: the drop zone's nominal
// size, the scale and symmetric crop that fit the media into it, the anchor
// that keeps it centred, and the nudge that puts pixels on the canvas grid.

#include <Talvex/CompositorObject/QVImageElement.h>

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <footloom/FLClip.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLStillClip.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelUint32.h>
#include <rasterine/Context.h>
#include <rasterine/RSInfo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace {

// The zone's size, fit mode, fit factors, scale and pan are read and written here at time zero, as
// one setting for the whole scene; crop and anchor use the scene's current time instead.
const CMTime ieZero = kCMTimeZero;

/// A computed size as the uint32 drop-size channels take it: whole values
/// from 1 to 4294967295 (a crop wider than the zone would otherwise give a
/// negative size).
double ieDropSide(double value)
{
    // The negated test also catches NaN, which fails every comparison: NaN, 0 and -40 all give 1.
    // A fraction such as 719.5 passes through unrounded.
    if (!(value >= 1.0))
        return 1.0;
    return std::min(value, 4294967295.0);
}

QVChannel* ieCropComponent(QVElement& element, std::uint32_t id)
{
    return dynamic_cast<QVChannel*>(element.getCropChannel().getChildWithID(id));
}

/// Sets the element's crop (cx on both sides, cy top and bottom) and
/// anchor, enabling the crop; or, with offset, adds them through the
/// channels' offset operation.
void ieApplyCrop(QVElement& element, bool offset, double cx, double cy, const KWVector3<double>& anchor,
                 const CMTime& time)
{
    QVChannelPosition3D& pivot = element.getAnchorPointChannel();
    const std::uint32_t ids[4] = {QVChannelCrop::kLeftID, QVChannelCrop::kRightID, QVChannelCrop::kBottomID,
                                  QVChannelCrop::kTopID};
    const double values[4] = {cx, cx, cy, cy};
    // This branch alone switches the crop on. resetFitMode takes the other one for the element
    // itself when its crop is already on or when no crop is needed.
    if (!offset) {
        element.setCrop(true);
        for (int i = 0; i < 4; ++i)
            if (QVChannel* channel = ieCropComponent(element, ids[i]))
                channel->setValue(time, values[i]);
        pivot.setPosition(time, anchor.x, anchor.y, anchor.z);
        return;
    }
    // The offset moves the whole curve by the value, so an animated crop or
    // anchor moves by it at the state's time as at any other; the keys stay
    // where they are in time (the first argument would shift them).
    for (int i = 0; i < 4; ++i)
        if (QVChannel* channel = ieCropComponent(element, ids[i]))
            channel->offsetChannel(kCMTimeZero, values[i]);
    pivot.getX().offsetChannel(kCMTimeZero, anchor.x);
    pivot.getY().offsetChannel(kCMTimeZero, anchor.y);
    pivot.getZ().offsetChannel(kCMTimeZero, anchor.z);
}

} // namespace

void QVImageElement::resetFitMode()
{
    QVFootage* footage = getFootage();
    resetFitMode(footage ? footage->getPixelAspectRatio() : 1.0, false);
}

// Fits the media to the zone and writes drop size, fit factors, scale, pan, crop and anchor, for
// this element and then for its clones. zoneAspect is the pixel aspect the zone is measured in;
// the unnamed flag is ignored. An element that is no drop zone, or a zone that is not plain,
// leaves early with its crop and anchor untouched.
void QVImageElement::resetFitMode(double zoneAspect, bool)
{
    QVFootage* footage = getFootage();
    if (!footage)
        return;
    QVScene* scene = getScene();
    QVRenderState state;
    state.setTime(scene ? scene->getCurrentTime() : ieZero);
    FLFrameRequest request;
    request.layer = static_cast<std::int32_t>(_layerNumber->getValueAsUint(ieZero));
    // Starting at -1 makes a size that was not filled in fail the test below just as an empty one
    // does.
    KWRect<double> texture(0.0, 0.0, -1.0, -1.0);
    footage->getTextureResolution(texture, state, request);
    const double tw = texture.width, th = texture.height;
    // Without a picture there is nothing to fit to: the zone keeps its size
    // and factors (dividing by the texture would give infinities).
    if (!(tw > 0.0) || !(th > 0.0))
        return;
    const double P = footage->getPixelAspectRatio();
    const double A = std::isfinite(zoneAspect) && zoneAspect > 0.0 ? zoneAspect : 1.0;
    if (!isDropZone()) {
        _dropWidth->setValue(ieZero, ieDropSide(tw));
        _dropHeight->setValue(ieZero, ieDropSide(th));
        _dropFitFactor->setValue(ieZero, 1.0, 1.0);
        return;
    }
    if (getDropZoneType() != kDropZonePlain) {
        _dropWidth->setValue(ieZero, ieDropSide(_dropWidth->getValueAsDouble(ieZero) * A / P));
        return;
    }
    const double DW = _dropWidth->getValueAsDouble(ieZero), DH = _dropHeight->getValueAsDouble(ieZero);
    double c1 = 0.0, c2 = 0.0, c3 = 0.0, c4 = 0.0;
    if (isCropped())
        getCrop(state, &c1, &c2, &c3, &c4);
    KWVector3<double> pivot;
    getPivot(&pivot, state.getTime());
    // The media is fitted to the visible part, so the present crop comes off first: a 1600 by 1600
    // zone with 350 cut at top and bottom counts as 1600 by 900.
    const double w = DW - c1 - c2, h = DH - c3 - c4;
    double newWidth = 0.0, newHeight = 0.0, fx = 1.0, fy = 1.0, sx = 1.0, sy = 1.0;
    const int mode = _dropFitMode->getValueAsInt(ieZero);
    const bool cropped = mode != 2;
    if (mode == 2) {
        newWidth = w * A / P;
        newHeight = h;
        fx = newWidth / tw;
        fy = h / th;
    } else if (mode == 1) {
        double scaleX = 1.0, scaleY = 1.0, scaleZ = 1.0;
        getScale(&scaleX, &scaleY, &scaleZ, state, true);
        // Undoes the element's own shrink, so a scale of 0.5 gives 2. A scale of zero or less, or
        // of 1 and more, gives 1.
        const double kx = scaleX > 0.0 && scaleX < 1.0 ? 1.0 / scaleX : 1.0;
        const double ky = scaleY > 0.0 && scaleY < 1.0 ? 1.0 / scaleY : 1.0;
        // On the GPU the media is drawn as one texture: a zone wider or
        // higher than the largest texture side is fitted at that side.
        double w2 = w, h2 = h;
        const std::shared_ptr<FLClip>& clip = footage->getClip();
        if (clip && Rasterine::currentContext()) {
            const double largest =
                RSInfo::getMaxTextureSize(0, static_cast<int>(clip->getComponentDepth()));
            const double iw = std::trunc(w), ih = std::trunc(h);
            if (largest > 0.0 && (iw > largest || ih > largest)) {
                const double m = std::max(1.0, std::max(iw, ih));
                w2 = std::floor(largest / m * w);
                h2 = std::floor(largest / m * h);
            }
        }
        if (_dropReplaced->getValueAsDouble(ieZero) > 0.5) {
            // For replaced media the stretch to the zone goes, inverted, into the drop scale, and
            // the fit factors hold just the undone element scale. Media 500 wide in a zone of 1000
            // gives sx 2 and a drop scale of 0.5.
            sx = w2 / tw;
            sy = h2 / th;
            fx = kx;
            fy = ky;
            newWidth = w2;
            newHeight = h2;
        } else if (th > tw && h > h2) {
            // h exceeds h2 only once the texture limit has shrunk the zone, so this branch and the
            // next win the lost size back: h 8192 held to 4096 with ky 1 gives k 2.
            const double k = ky * h / h2;
            fx = fy = k;
            newWidth = tw * k;
            newHeight = th * k;
        } else if (th <= tw && w > w2) {
            const double k = kx * w / w2;
            fx = fy = k;
            newWidth = tw * k;
            newHeight = th * k;
        } else {
            fx = kx;
            fy = ky;
            newWidth = w2;
            newHeight = h2;
        }
    } else {
        // The remaining modes cover the zone and cut the overhang. ra and rz are the displayed
        // width-to-height ratios of media and zone. With square pixels, 1000 by 1000 media in a
        // 1600 by 900 zone has rz 1.78 above ra 1, so the width decides: k is 1.6 and the new size
        // 1600 by 1600.
        const double ra = P * tw / th, rz = A * w / h;
        double k = 0.0;
        if (rz >= ra) {
            newWidth = A * w / P;
            newHeight = A * w / ra;
            k = newWidth / tw;
        } else {
            newHeight = h;
            newWidth = ra * h / P;
            k = h / th;
        }
        fx = fy = k;
    }
    double cx = 0.0, cy = 0.0;
    if (cropped) {
        // The overhang is measured as displayed, turned back into media pixels by P and split over
        // two sides. In the 1600 by 1600 case cy is (1600 - 900) / 2 = 350.
        cx = newWidth * P > w * A ? (newWidth * P - w * A) / P * 0.5 : 0.0;
        cy = newHeight > h ? (newHeight - h) * 0.5 : 0.0;
    }
    // An uneven crop moves the centre of the visible part by half the difference of its two sides:
    // crops of 20 and 60 across shift the anchor by 20 before A / P.
    const KWVector3<double> anchor(((c2 - c1) * 0.5 + pivot.x) * A / P, (c4 - c3) * 0.5 + pivot.y, pivot.z);
    _dropWidth->setValue(ieZero, ieDropSide(newWidth));
    _dropHeight->setValue(ieZero, ieDropSide(newHeight));
    _dropFitFactor->setValue(ieZero, fx, fy);
    _dropScale->setValue(ieZero, 1.0 / sx, 1.0 / sy);
    _dropPan->setValue(ieZero, 0.0, 0.0);
    const bool needsCrop = cx != 0.0 || cy != 0.0;
    ieApplyCrop(*this, !(needsCrop && !isCropped()), cx, cy, anchor, state.getTime());
    if (!scene)
        return;
    std::set<std::uint32_t> clones;
    scene->getCloneNodes(getInstanceID(), &clones);
    // Here isCropped() tells this element's state after the call above, which may have switched
    // the crop on, so the loop depends on running behind that call.
    for (std::uint32_t id : clones)
        if (auto* clone = dynamic_cast<QVElement*>(scene->getObject(id)))
            ieApplyCrop(*clone, !(needsCrop && isCropped()), cx, cy, anchor, state.getTime());
}

void QVImageElement::resetFitModeToSceneDims()
{
    if (!isDropZone())
        return;
    QVScene* scene = getScene();
    if (!scene) {
        resetFitModeToSceneDims(1.0, 1.0);
        return;
    }
    const QVSceneSettings& settings = scene->getSettings();
    // A saved original width wins over the current one, so the old ratio describes the scene
    // before its width changed: 1440 by 1080 with square pixels gives 1.33.
    const double width = settings.originalWidthSaved ? settings.originalWidth : settings.width;
    const double oldRatio = settings.height != 0 ? settings.pixelAspectRatio * width / settings.height : 1.0;
    resetFitModeToSceneDims(oldRatio, scene->getTargetDisplayAspectRatio());
}

void QVImageElement::resetFitModeToSceneDims(double oldRatio, double newRatio)
{
    if (!isDropZone())
        return;
    QVScene* scene = getScene();
    const double width = scene ? scene->getSettings().width : 720.0;
    const double par = scene ? scene->getSettings().pixelAspectRatio : 1.0;
    if (getDropZoneType() != kDropZonePlain) {
        // A scene 720 wide at pixel aspect 0.9 gives a width of 648 and a factor of 1.11. The
        // refit below gets the footage's own aspect, so it multiplies this width by 1.
        _dropWidth->setValue(ieZero, ieDropSide(width * par), true);
        _dropFitFactor->setValue(ieZero, par != 0.0 ? 1.0 / par : 1.0, 1.0, true);
        QVFootage* footage = getFootage();
        resetFitMode(footage ? footage->getPixelAspectRatio() : 1.0, false);
        return;
    }
    if (useDisplayAspect() && oldRatio != newRatio && oldRatio != 0.0)
        resetFitMode(newRatio / oldRatio, false);
}

KWVector2<double> QVImageElement::gridFitOffset(const KWRect<double>& rect)
{
    if (isDropZone())
        return KWVector2<double>(0.0, 0.0);
    // The second floor matters for tiny negative values: -1e-20 minus its floor rounds to 1.0,
    // which then becomes 0 instead of a full pixel.
    auto fraction = [](double v) {
        const double t = v - std::floor(v) + 1.0;
        return t - std::floor(t);
    };
    return KWVector2<double>(fraction(rect.x), fraction(rect.y));
}

KWVector2<double> QVImageElement::reducedPixelScale(const KWMatrix44Tmpl<double>& proposed,
                                                    const QVRenderParams& params) const
{
    const KWVector2<double> whole(1.0, 1.0);
    if (isDropZone())
        return whole;
    const QVFootage* footage = getFootage();
    if (!footage || footage->getIsFileMissing())
        return whole;
    const std::shared_ptr<FLClip> clip = footage->getClip();
    const auto* still = dynamic_cast<const FLStillClip*>(clip.get());
    if (!still || !still->decodesAtFrameSize())
        return whole;
    // The picture's pixels per unit of the element, as the footage scales
    // its frame to the item's fixed size for this render.
    FLFrameRequest request;
    fillFrameRequest(params.getTime(), request);
    CMTime mediaTime = ieZero;
    footage->getFootageTime(globalToFootageTime(params.getTime()), mediaTime);
    const QVFootage::FixedSizeScale fixed = footage->fixedSizeScale(mediaTime, request, params);
    // The render's pixels per picture pixel, and the reduction they allow.
    KWMatrix44Tmpl<double> shown = proposed;
    // The first two columns belong to the input axes, so dividing them makes the matrix start from
    // picture pixels instead of element units.
    for (int row = 0; row < 4; ++row) {
        shown[row][0] /= fixed.x;
        shown[row][1] /= fixed.y;
    }
    const double reduction = QVFootage::stillReductionFor(shown);
    return KWVector2<double>(fixed.x / reduction, fixed.y / reduction);
}

// Moves the anchor by the fraction of a pixel between the rect's corner and the canvas grid, which
// starts at half the scene's size. Media 101 wide has its corner at -50.5: in a scene 1920 wide
// the shift is 0.5, in one 1921 wide the two halves cancel. The shift comes from rect and scene
// alone, so a second call adds it again.
void QVImageElement::gridFit(const KWRect<double>& rect)
{
    QVScene* scene = getScene();
    const float W = scene ? static_cast<float>(scene->getSettings().width) : 0.0f;
    const float H = scene ? static_cast<float>(scene->getSettings().height) : 0.0f;
    const KWVector2<double> offset = gridFitOffset(rect);
    auto fraction = [](double v) {
        const double t = v - std::floor(v) + 1.0;
        return static_cast<float>(t - std::floor(t));
    };
    const float fx = fraction(offset.x - W * 0.5f), fy = fraction(offset.y - H * 0.5f);
    if (fx > -0.00001f && fx < 0.00001f && fy > -0.00001f && fy < 0.00001f)
        return;
    QVChannelPosition3D& pivot = getAnchorPointChannel();
    pivot.offsetPosition(fx, fy, 0.0, ieZero, true);
    pivot.getX().setDefaultValue(fx);
    pivot.getY().setDefaultValue(fy);
    pivot.getZ().setDefaultValue(0.0);
}

void QVImageElement::gridFit(QVFootage* footage)
{
    if (!footage)
        return;
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    footage->getBounds(bounds, QVRenderState(), FLFrameRequest());
    bounds.x = -bounds.width / 2.0;
    bounds.y = -bounds.height / 2.0;
    gridFit(bounds);
}

void QVImageElement::getOriginalBounds(KWRect<double>& rect, const QVRenderState& state)
{
    if (isDropZone()) {
        // The small addition keeps a size stored just under a whole number from losing a pixel:
        // 1079.999995 gives 1080, while 1079.5 still gives 1079.
        const double w = std::floor(_dropWidth->getValueAsDouble(ieZero) + 0.00001 + 0.0000001);
        const double h = std::floor(_dropHeight->getValueAsDouble(ieZero) + 0.00001 + 0.0000001);
        rect = KWRect<double>(-w / 2.0, -h / 2.0, w, h);
        return;
    }
    QVFootage* footage = getFootage();
    if (!footage) {
        // A negative size stands for no bounds; the rect's corner keeps what the caller had in it.
        rect.width = -1.0;
        rect.height = -1.0;
        return;
    }
    QVRenderState footageState = state;
    footageState.setTime(globalToFootageTime(state.getTime()));
    FLFrameRequest request;
    request.layer = static_cast<std::int32_t>(_layerNumber->getValueAsUint(ieZero));
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    footage->getBounds(bounds, footageState, request);
    // The footage's own corner is dropped and its size centred on the origin: 1920 by 1080 starts
    // at (-960, -540).
    rect = KWRect<double>(-bounds.width / 2.0, -bounds.height / 2.0, bounds.width, bounds.height);
}
