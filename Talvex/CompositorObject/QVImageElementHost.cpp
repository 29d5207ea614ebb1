// Drop zones fed by a host editing application: which host input a zone
// reads, how host material fits the zone, and the host's input node as the
// zone's picture. Off-host (the process-wide bridge is the null one) no host
// road runs and every zone shows its footage.

#include <Talvex/CompositorObject/QVImageElement.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUtilities.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/RenderEngine/QVRBAddMD5AtTimeToHash.h>
#include <Talvex/RenderEngine/QVRBHashStream.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <Vantrix/VxNimbrel.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>
#include <footloom/FLClip.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelUint32.h>
#include <reelbase/HostBridge.h>
#include <reelbase/RBHostVideo.h>
#include <reelbase/RBImage.h>
#include <reelbase/RBMediaRefChannel.h>
#include <reelbase/RBPlexaEffect.h>
#include <reelbase/RBSVContext.h>
#include <reelbase/RBScheduleToken.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Scales one input axis of the matrix, so the factor acts before whatever the matrix already does.
// An infinite or NaN factor, as a division by zero gives, leaves the matrix as it was; a factor of
// 0 is applied and flattens that axis.
void scaleColumn(KWMatrix44Tmpl<double>& m, int column, double factor)
{
    if (factor == 1.0 || !std::isfinite(factor))
        return;
    for (int r = 0; r < 4; ++r)
        m[r][column] *= factor;
}

// Host requests without a host video context ask for these.
constexpr int kHostDefaultPriority = 6;
constexpr int kHostDefaultSpatialQuality = 5;
constexpr int kHostDefaultTemporalQuality = 10;

// A host frame of unknown size counts as a standard-definition one.
KWRect<double> orStandardFrame(const KWRect<double>& rect)
{
    // Both sides are replaced together, so 1920 by 0 also becomes 720 by 486. The caller divides
    // by the width, which this keeps above zero.
    if (rect.width > 0.0 && rect.height > 0.0)
        return rect;
    return KWRect<double>(rect.x, rect.y, 720.0, 486.0);
}

} // namespace

// A crop of no area, which stands for a picture that shows nothing. It differs from a null node,
// which getHostNimbrelGraph returns when the host has no picture and the zone's footage is to
// show.
NBRef<NBNode> QVImageElement::newEmptyNode() { return NBRef<NBNode>(new NBCrop(0, 0, 0, 0)); }

void QVImageElement::setRecordedMedia(const KWURL& url, CMTime duration)
{
    _recordedMediaURL = url;
    _recordedMediaDuration = duration;
}

// The stored factors are read at time zero, where the zone's transform reads them too, and the
// product is written at the given time: (2, 2) on a stored (1.5, 1) gives (3, 2).
void QVImageElement::multiplyDropScale(double x, double y, const CMTime& time)
{
    double sx = 1.0, sy = 1.0;
    _dropScale->getValue(kCMTimeZero, sx, sy);
    _dropScale->setValue(time, sx * x, sy * y);
    dirty();
}

void QVImageElement::setDropScale(double x, double y, const CMTime& time)
{
    _dropScale->setValue(time, x, y);
    dirty();
}

void QVImageElement::setDropPan(double x, double y, const CMTime& time)
{
    _dropPan->setValue(time, x, y);
    dirty();
}

void QVImageElement::offsetDropPan(double x, double y, const CMTime& time)
{
    // A position channel does its own offset. Any other kind of pan channel is read, added to and
    // written back at the same time.
    if (auto* pan = dynamic_cast<QVChannelPosition*>(_dropPan))
        pan->offsetPosition(x, y, time);
    else {
        double px = 0.0, py = 0.0;
        _dropPan->getValue(time, px, py);
        _dropPan->setValue(time, px + x, py + y);
    }
    dirty();
}

// The index doubles as the number of the host input the zone reads: 1 for the second side of a
// transition, 0 for all other types.
int QVImageElement::getDropZoneIndex() const { return getDropZoneType() == kDropZoneTransitionB ? 1 : 0; }

// Builds the scale that fits a host frame of rect's size into the zone, by the same fit modes that
// resetFitMode uses for footage. aspect is the frame's pixel aspect. Zones other than background
// ones, a passthrough placeholder, a zone without footage and an empty frame all get the identity,
// so pan and drop scale still act on them in getDropZoneTransformForMediaRef.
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
    double w = _dropWidth->getValueAsDouble(kCMTimeZero);
    double h = _dropHeight->getValueAsDouble(kCMTimeZero);
    // The zone's own crop takes its part of the zone away.
    QVScene* scene = getScene();
    const CMTime now = scene ? scene->getCurrentTime() : kCMTimeZero;
    // A covering fit stores the enlarged size together with the crop that hides its overhang, so
    // the visible zone is the difference: 1600 high with 350 off at each end leaves 900.
    if (isCropped()) {
        double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0;
        getCropChannel().getValue(now, left, right, bottom, top);
        w -= left + right;
        h -= bottom + top;
    }
    const int mode = _dropFitMode->getValueAsInt(kCMTimeZero);
    // Mode 2 stretches each axis by itself. The division by a is cancelled by the last scaling,
    // which leaves fp * w / rw across: a zone 960 wide with square pixels shows a 1920 wide frame
    // at 0.5.
    if (mode == 2) {
        scaleColumn(m, 0, fp * w / (a * rw));
        scaleColumn(m, 1, h / rh);
    } else if (mode == 1) {
        // Native size: the host frame at the element's own scale (a scale
        // below 1 is undone), held to the largest texture.
        KWVector3<double> scale(1.0, 1.0, 1.0);
        QVRenderState state;
        state.setTime(now);
        const_cast<QVImageElement*>(this)->getScale(scale, state, false);
        const auto undo = [](double v) { return v > 0.0 && v < 1.0 ? 1.0 / v : 1.0; };
        const double sx = undo(scale.x), sy = undo(scale.y);
        const std::shared_ptr<FLClip> clip = footage->getClip();
        const double limit = QVGetMaxTextureSize(clip ? static_cast<int>(clip->getComponentDepth()) : 8);
        double pw = rw * sx, ph = rh * sy;
        // The floor of 1 keeps the divisions below defined for a frame smaller than one pixel.
        // Both sides shrink by the ratio of the longer one, which keeps the frame's shape apart
        // from rounding.
        const double largest = std::max({std::trunc(pw), std::trunc(ph), 1.0});
        if (std::trunc(pw) > limit || std::trunc(ph) > limit) {
            pw = std::floor(pw * limit / largest);
            ph = std::floor(ph * limit / largest);
        }
        double vx = sx, vy = sy;
        // Media that was not replaced is enlarged until its longer side reaches the zone again. A
        // zone already covered on that side keeps the plain undone scale.
        if (!isDropZoneReplaced()) {
            if (rh > rw) {
                if (h > ph && ph > 0.0)
                    vx = vy = h * sy / ph;
            } else if (w > pw && pw > 0.0) {
                vx = vy = w * sx / pw;
            }
        }
        scaleColumn(m, 0, vx);
        scaleColumn(m, 1, vy);
    } else {
        // Picks the larger of the two factors, so the frame covers the zone. A 1000 by 1000 frame
        // in a 1600 by 900 zone with square pixels has 1.6 against 0.9 and takes 1.6; the height
        // then overhangs. A zone without height takes the second factor and avoids the division by
        // h.
        const double f = h > 0.0 && fp * w / h >= a * rw / rh ? fp * w / (a * rw) : h / rh;
        scaleColumn(m, 0, f);
        scaleColumn(m, 1, f);
    }
    // The frame's pixel aspect goes in after the fit in every mode, since the fits above work on
    // the frame's displayed width.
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
    // Multiplying rows acts on the result of the fit, so the order is fit, then scale, then pan,
    // and the pan is not scaled: a point fitted to 5 with scale 2 and pan 10 lands at 20. Row 3 is
    // read but not changed, so each column can be finished in turn.
    for (int c = 0; c < 4; ++c) {
        m[0][c] *= scaleX;
        m[1][c] *= scaleY;
        m[0][c] += panX * m[3][c];
        m[1][c] += panY * m[3][c];
    }
    return m;
}

// Looks up the node the host handed over for this input and places it in the zone. A negative,
// unknown or empty input gives null and leaves colorSpace and pixelTransform as they were.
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
    // An input without a listed rect keeps the size of -1, for which the fit matrix is the
    // identity; pan and drop scale still apply.
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    if (const auto rect = params.getHostInputs().find(input); rect != params.getHostInputs().end())
        bounds = rect->second;
    pixelTransform = params.getRBInputPixelTransform(static_cast<unsigned>(input)) *
                     getDropZoneTransformForMediaRef(bounds, 1.0);
    // A space the caller already named is kept; an empty one becomes the working space.
    if (colorSpace.isNull())
        colorSpace = params.getWorkingColorSpace();
    return NBRef<NBNode>(found->second);
}

namespace {

/// Moves the reference's channel to the end of `folder`.
void placeMediaRefChannel(RBMediaRefChannel& reference, QVChannelFolder& folder)
{
    QVChannelBase* channel = reference.qvChannel();
    if (!channel)
        return;
    // The channel leaves its present folder first, so that it does not end up listed under two
    // parents.
    if (QVChannelFolder* parent = channel->getParent())
        parent->removeDescendant(channel);
    folder.insertDescendantAfter(channel, nullptr);
}

} // namespace

void QVImageElement::setMediaRefChannel(RBMediaRefChannel* channel)
{
    // The test is more than a shortcut: with the element's own held channel passed in, the release
    // below would destroy the very object the pointer leads to.
    if (channel == _mediaRefChannel)
        return;
    releaseMediaRef();
    _mediaRefChannel = channel;
}

// Takes the held channel out of its folder before giving up ownership, so the folder is not left
// with a pointer to a destroyed channel. Afterwards both the plain pointer and the held one are
// empty.
void QVImageElement::releaseMediaRef()
{
    // A reference the element was only pointed at is its holder's to take
    // out; the element just forgets it.
    if (_heldMediaRef)
        if (QVChannelBase* channel = _heldMediaRef->qvChannel())
            if (QVChannelFolder* parent = channel->getParent())
                parent->removeDescendant(channel);
    _mediaRefChannel = nullptr;
    _heldMediaRef.reset();
}

void QVImageElement::makeMediaRef()
{
    // Off the host there is no one to make a reference, and the element
    // keeps what it has.
    const std::shared_ptr<HostBridge> host = HostBridge::current();
    if (!host || !host->isHosted())
        return;
    // The old reference goes before the new one is asked for, so a missing footage folder or a
    // host that returns nothing leaves the element with no reference at all.
    releaseMediaRef();
    if (!_footageFolder)
        return;
    _heldMediaRef = host->newMediaRefChannel(
        _footageFolder, QVLocalizedString("Channel Image Element Reelbase Media Ref").toUTF8(), kMediaRefID);
    if (!_heldMediaRef)
        return;
    placeMediaRefChannel(*_heldMediaRef, *_footageFolder);
    _heldMediaRef->setFlag(2);
    _mediaRefChannel = _heldMediaRef.get();
}

// Replaces this element's reference by its own copy of the other's. When the other has none, the
// present one stays; when the copy fails, the element ends up without any. Without a footage
// folder the copy is still held and used, but placed nowhere.
void QVImageElement::copyMediaRef(const QVImageElement& other)
{
    if (!other._mediaRefChannel)
        return;
    releaseMediaRef();
    _heldMediaRef = other._mediaRefChannel->copyWithZone();
    if (!_heldMediaRef)
        return;
    if (_footageFolder)
        placeMediaRefChannel(*_heldMediaRef, *_footageFolder);
    _heldMediaRef->setFlag(2);
    _mediaRefChannel = _heldMediaRef.get();
}

bool QVImageElement::mediaRefIsLinked() const { return _mediaRefChannel && _mediaRefChannel->anchoredObject(); }

// Tells whether the host has material for the zone at this time. The cheap tests come first, so
// the reference is not searched for zones that are not background ones or off the host.
bool QVImageElement::hasSourceObjectForTime(const CMTime& time) const
{
    return _mediaRefChannel && isBackgroundDropZone() && HostBridge::current()->isHosted() &&
           _mediaRefChannel->sourceObjectForTime(time) != nullptr;
}

void QVImageElement::updateDropZoneMediaType()
{
    if (!_mediaRefChannel)
        return;
    // One yes or no drives both the automatic and the freeze-frame setting. The defaults move
    // along with the values, so the two do not disagree.
    const bool automatic = getDropZoneMediaType() != 0;
    _mediaRefChannel->setAutomatic(automatic);
    _mediaRefChannel->setDefaultAutomatic(automatic);
    _mediaRefChannel->setFreezeFrame(automatic);
    _mediaRefChannel->setDefaultFreezeFrame(automatic);
}

// Maps scene time through the retiming and holds it inside the anchored object's clip. Without an
// anchored object the time comes back unchanged, not even retimed.
CMTime QVImageElement::globalToMediaRefTime(const CMTime& time) const
{
    const RBAnchoredObject* anchored = _mediaRefChannel ? _mediaRefChannel->anchoredObject() : nullptr;
    if (!anchored)
        return time;
    CMTime t = QVRetimingUtil::RemapTimeValue(dynamic_cast<QVChannelObjectRoot*>(getRootChannel()), time);
    const CMTime end = anchored->clippedRange().getEnd();
    if (CMTimeCompare(t, kCMTimeZero) < 0) {
        t = kCMTimeZero;
    } else if (CMTimeCompare(t, end) >= 0) {
        QVScene* scene = getScene();
        const CMTime frame = scene ? scene->getSettings().getFrameDuration() : QVSceneSettings().getFrameDuration();
        // The end itself lies outside the clip, so the last frame starts one frame earlier: with a
        // clip ending at 10 s and frames of 0.04 s, 10 s and anything later become 9.96 s.
        t = KW_CMTimeSaferSubtract(end, frame);
    }
    return t;
}

namespace {

// Where the host clip of a reference starts in the host's time: with the
// hidden-channel flag, the element's extent start as the host effect's
// component time.
CMTime hostClipStart(const QVImageElement& element, RBMediaRefChannel& reference, const QVRenderParams& params)
{
    if (element.getHiddenChannelFlag()) {
        const RBPlexaEffect* effect = params.getPlexaEffect();
        return effect ? effect->componentTimeFromPlexaTime(element.getTimeExtent().start) : kCMTimeZero;
    }
    const RBAnchoredObject* container = reference.containingAnchoredObject();
    return container ? container->clippedRange().start : kCMTimeZero;
}

// Time counted from the clip's start: host time 12 s in a clip starting at 10 s gives 2 s. A
// missing host time counts as zero here, whereas scheduleHostTokens falls back to the render time.
CMTime hostTimeInClip(const QVImageElement& element, RBMediaRefChannel& reference, const QVRenderParams& params)
{
    const CMTime now = CMTIME_IS_VALID(params.getHostTime()) ? params.getHostTime() : kCMTimeZero;
    return KW_CMTimeSaferSubtract(now, hostClipStart(element, reference, params));
}

// How the host is asked to read: the render's host context's priority,
// qualities and working space, or the defaults and the working space the
// host prefers for the render's colour space when it gives none.
struct HostReadQuality {
    int priority = kHostDefaultPriority;
    int spatialQuality = kHostDefaultSpatialQuality;
    int temporalQuality = kHostDefaultTemporalQuality;
    int workingSpace = 0;
};

HostReadQuality hostReadQuality(const RBSVContext* context, const HostBridge* host, const QVRenderParams& params)
{
    HostReadQuality q;
    if (context) {
        q.priority = context->priority;
        q.spatialQuality = context->spatialQuality;
        q.temporalQuality = context->temporalQuality;
        q.workingSpace = context->workingSpace;
    } else {
        q.workingSpace = host->getPreferredWorkingSpaceForColorSpace(params.getWorkingColorSpace());
    }
    return q;
}

} // namespace

// Picks the source by the render time, asks the reference for its image at the clip's time, places
// that image in the zone and turns it into a node. Null means the reference has no picture to
// give, and getHostNimbrelGraph then tries its other roads. colorSpace may already have been
// filled in by then, so callers pass a copy.
NBRef<NBNode> QVImageElement::getNimbrelGraphFromMediaRef(const QVRenderParams& params, KWColorSpaceHandle& colorSpace)
{
    RBMediaRefChannel* reference = _mediaRefChannel;
    if (!reference)
        return NBRef<NBNode>();
    RBSourceVideo* source = reference->sourceObjectForTime(params.getTime());
    if (!source)
        return NBRef<NBNode>();
    const CMTime t = hostTimeInClip(*this, *reference, params);
    // The value -1 stands for rendering on the CPU; otherwise the image is asked for on the
    // render's virtual screen.
    const int location = params.getRenderingTechnology().getIsCPU() ? -1 : params.getVirtualScreen();
    const HostBridge* host = HostBridge::current().get();
    const HostReadQuality q = hostReadQuality(params.getRBInputContext(), host, params);
    RBGraphBuildInformation info;
    std::shared_ptr<RBImage> image =
        reference->newImageAtTime(t, location, q.priority, q.spatialQuality, q.temporalQuality, &info, q.workingSpace);
    if (!image)
        return NBRef<NBNode>();

    // The image placed in the zone: its pixel transform followed by the
    // zone's, with the source's pixel aspect taken out and put back.
    std::optional<KWMatrix44Tmpl<double>> pt = image->pixelTransform();
    if (pt) {
        const KWRect<double> pixels = orStandardFrame(image->pixelSpaceBounds());
        const KWRect<double> imageSpace = orStandardFrame(image->imageSpaceBounds());
        // The aspect is the image's displayed width per stored pixel: 1920 shown from 1440 stored
        // gives 1.33.
        KWMatrix44Tmpl<double> m = getDropZoneTransformForMediaRef(KWRect<double>(0.0, 0.0, pixels.width, pixels.height),
                                                                   imageSpace.width / pixels.width);
        const RBVideoProperties* properties = source->videoProperties();
        const double a = properties ? properties->pixelAspectRatio : 1.0;
        if (a != 0.0 && std::isfinite(a)) {
            // Together these two steps put the zone's matrix between a division and a
            // multiplication by a. The scale across cancels out, but the shift across does not: a
            // pan of 10 with a pixel aspect of 1.5 becomes 15.
            scaleColumn(m, 0, 1.0 / a);
            if (a != 1.0)
                for (int c = 0; c < 4; ++c)
                    m[0][c] *= a;
        }
        *pt = *pt * m;
    }

    const bool fill = _dropFillOpaque->getValueAsInt(kCMTimeZero) != 0;
    // Kept before colorSpace is filled in below, because the output space depends on whether the
    // caller had named one.
    const KWColorSpaceHandle entrySpace = colorSpace;
    if (colorSpace.isNull())
        colorSpace = image->colorSpace();
    // With a fill the image and the colour have to be mixed in one space, the working space.
    // Without one the image goes straight to the caller's space, or stays in its own.
    const KWColorSpaceHandle outputSpace =
        fill ? params.getWorkingColorSpace() : (!entrySpace.isNull() ? entrySpace : image->colorSpace());
    const RBImageAbsoluteOutputFormat format(RBPixelFormat::kRGBA8, outputSpace);
    // An image without a pixel transform is passed on without any matrix, so the zone's fit, pan
    // and scale do not reach it.
    NBRef<NBNode> node = image->newNBNodeInFormat(format, pt ? &*pt : nullptr,
                                                  host->getPreferredWorkingSpaceForColorSpace(params.getWorkingColorSpace()));
    if (!node || !fill)
        return node;
    // An opaque zone: the image over the fill colour, cut to the zone.
    const KWColor colour = _dropFillColor->getColorInColorSpace(params.getTime(), outputSpace);
    NBRef<NBNode> solid(new NBSolidColor(colour.getRed(), colour.getGreen(), colour.getBlue(), colour.getAlpha()));
    NBRef<NBGLMultiBlend> blend(new NBGLMultiBlend());
    blend->set(0, solid, 9, 1.0f, 0);
    blend->set(1, node, 9, 1.0f, 1);
    const double w = _dropWidth->getValueAsDouble(kCMTimeZero);
    const double h = _dropHeight->getValueAsDouble(kCMTimeZero);
    // The zone is centred on the origin, so its edges are half the size away: 640 by 360 is cut
    // from (-320, -180) to (320, 180).
    NBRef<NBNode> cut(new NBCrop(static_cast<float>(-w / 2.0), static_cast<float>(-h / 2.0),
                                 static_cast<float>(w / 2.0), static_cast<float>(h / 2.0)));
    cut->SetInput(0, NBRef<NBNode>(blend));
    // Brings the mixed picture from the working space back to the one reported to the caller in
    // colorSpace.
    return VxNimbrel::createColorConformNode(cut, outputSpace, true, colorSpace, true);
}

// Announces to the host the frames that this zone will read. kFootageRoad tells the caller that
// the host road is not open and the footage is to be scheduled, kNothing that the zone needs no
// extra frames, kScheduled that a token was made. With a null list the token is dropped on return
// and the answer is still kScheduled.
QVImageElement::HostSchedule QVImageElement::scheduleHostTokens(const QVRenderParams& params,
                                                                const QVTokenRequestList& requests,
                                                                const FLFrameRequest& request,
                                                                QVScheduleTokenList* tokens)
{
    if (!isDropZone() || !HostBridge::current()->isHosted())
        return HostSchedule::kFootageRoad;
    const HostBridge* host = HostBridge::current().get();
    RBSVContext* context = params.getRBInputContext();
    if (isBackgroundDropZone()) {
        RBMediaRefChannel* reference = _mediaRefChannel;
        RBSourceVideo* source = reference ? reference->sourceObjectForTime(params.getTime()) : nullptr;
        if (!source)
            return HostSchedule::kFootageRoad;
        const CMTime now = CMTIME_IS_VALID(params.getHostTime()) ? params.getHostTime() : params.getTime();
        const CMTime t = KW_CMTimeSaferSubtract(now, hostClipStart(*this, *reference, params));
        const int location = params.getRenderingTechnology().getIsCPU() ? -1 : params.getVirtualScreen();
        const HostReadQuality q = hostReadQuality(context, host, params);
        const RBVideoProperties* properties = source->videoProperties();
        const KWMatrix44Tmpl<double> frame = properties ? properties->frame : KWMatrix44Tmpl<double>::identity();
        std::unique_ptr<RBScheduleToken> token = reference->newScheduleTokenAtTime(
            t, location, frame, 0, q.priority, q.spatialQuality, q.temporalQuality, q.workingSpace);
        if (!token)
            return HostSchedule::kFootageRoad;
        // release() hands ownership to the list, which holds plain pointers, so from here on the
        // list's holder has to free the token.
        if (tokens)
            tokens->push_back(token.release());
        return HostSchedule::kScheduled;
    }
    // Filters that read their input at other times need the input stream's
    // frames at those times.
    std::vector<QVFxFilter*> filters;
    for (QVEffect* effect : getEffects())
        if (auto* filter = dynamic_cast<QVFxFilter*>(effect); filter && !filter->isTimeIndependent())
            filters.push_back(filter);
    // Without such filters the zone needs just the input node the host hands over for the render
    // time, so there is nothing to announce.
    if (filters.empty())
        return HostSchedule::kNothing;
    RBStreamVideo* stream = nullptr;
    if (const QVRenderParams::HostInputStreamMap* streams = params.getHostInputStreams())
        if (const auto found = streams->find(static_cast<unsigned>(getDropZoneIndex())); found != streams->end())
            stream = found->second;
    if (!stream)
        return HostSchedule::kFootageRoad;
    const KWMatrix44Tmpl<double> downstream = context ? context->copyPixelTransform() : KWMatrix44Tmpl<double>::identity();
    const RBScheduleInfo schedule = RBGetFIFOSchedInfo(nullptr, nullptr);
    std::vector<std::unique_ptr<RBScheduleToken>> reads;
    for (QVFxFilter* filter : filters) {
        // Each filter starts from its own copy of the requests, so that one filter's remapping
        // does not feed into the next one's.
        QVTokenRequestList needed = requests;
        filter->remapTokens(params, needed, request);
        for (const QVTokenRequest& entry : needed)
            for (const CMTime& time : entry.second)
                if (std::unique_ptr<RBScheduleToken> token = stream->newScheduleTokenAtTime(
                        time, kCMTimeZero, context, schedule, &downstream))
                    reads.push_back(std::move(token));
    }
    // The group takes over all the reads, so the caller gets one token however many filters and
    // times there were.
    std::unique_ptr<RBScheduleToken> group =
        newScheduleTokenForGroupOfTokensForStream(stream, std::move(reads), false, false);
    if (!group)
        return HostSchedule::kFootageRoad;
    if (tokens)
        tokens->push_back(group.release());
    return HostSchedule::kScheduled;
}

// Tries the host's pictures in order: the media reference, then for a background zone the input
// named for its object, and for other zones their own numbered input. Null means that the zone's
// footage shows, while newEmptyNode() means that nothing shows. pixelTransform is set when a
// picture is returned and has to be applied to it by the caller.
NBRef<NBNode> QVImageElement::getHostNimbrelGraph(const QVRenderParams& params, KWColorSpaceHandle& colorSpace,
                                                  KWMatrix44Tmpl<double>& pixelTransform)
{
    if (!isDropZone() || !HostBridge::current()->isHosted())
        return NBRef<NBNode>();
    if (_mediaRefChannel) {
        // The lookup works on a copy, since it can fill in a colour space and still return no
        // node; the later roads then start from the caller's value.
        KWColorSpaceHandle space = colorSpace;
        if (NBRef<NBNode> node = getNimbrelGraphFromMediaRef(params, space)) {
            colorSpace = space;
            // The node was made with its placement already in it, so handing out that transform
            // again would apply it twice.
            pixelTransform.setIdentity();
            return node;
        }
    }
    const QVRenderParams::HostInputNodeMap* nodes = params.getHostInputNodes();
    const bool hostRender = params.getPlaybackEngine().getType() == kQVPlaybackEngineTypeHost;
    if (isBackgroundDropZone()) {
        // The host names the input of a background zone by the zone's object.
        if (!nodes || !hostRender)
            return NBRef<NBNode>();
        const auto input = params.getHostMapC().find(getObjectID());
        // An index at or past the number of input nodes is refused before the lookup.
        if (input == params.getHostMapC().end() || input->second >= nodes->size())
            return NBRef<NBNode>();
        return getNimbrelGraphFromInputRef(params, static_cast<int>(input->second), colorSpace, pixelTransform);
    }

    // Transition and effect sources read their own input as the host placed
    // it: a frame of the input's stream at another time when the host asks
    // for one, else the node it handed over.
    const int n = getDropZoneIndex();
    const auto input = static_cast<unsigned>(n);
    const bool fill = _dropFillOpaque->getValueAsInt(kCMTimeZero) != 0;
    const KWColorSpaceHandle callerSpace = colorSpace;
    // An opaque zone is mixed in the working space. Otherwise this is the caller's space, which
    // may be empty and is then settled by the picture that gets found.
    const KWColorSpaceHandle fillSpace = fill ? params.getWorkingColorSpace() : colorSpace;
    const KWColorSpaceHandle targetSpace = !fillSpace.isNull() ? fillSpace : callerSpace;
    const HostBridge* host = HostBridge::current().get();
    RBSVContext* context = params.getRBInputContext();
    KWMatrix44Tmpl<double> pt;
    NBRef<NBNode> node;
    const auto inputTime = params.getHostInputTimes().find(input);
    // A difference up to 0.001 s counts as the same time. That is far below the length of a frame,
    // so rounding between time scales does not send the render to the stream.
    if (!hostRender && inputTime != params.getHostInputTimes().end() && CMTIME_IS_VALID(inputTime->second) &&
        std::fabs(CMTimeGetSeconds(KW_CMTimeSaferSubtract(inputTime->second, params.getTime()))) > 0.001) {
        const RBPlexaEffect* effect = params.getPlexaEffect();
        const RBAnchoredObject* anchored = effect ? effect->effectStackAnchoredObject() : nullptr;
        RBStreamVideo* stream = nullptr;
        if (const QVRenderParams::HostInputStreamMap* streams = params.getHostInputStreams())
            if (const auto found = streams->find(input); found != streams->end())
                stream = found->second;
        // The input node is the host's frame at the render time, not at the
        // time asked for: without the stream's frame the zone's own footage
        // shows.
        if (!stream)
            return NBRef<NBNode>();
        {
            const CMTime now =
                CMTimeCompare(params.getTime(), kCMTimeZero) > 0 ? params.getTime() : kCMTimeZero;
            CMTime c = effect ? effect->componentTimeFromPlexaTime(now) : kCMTimeZero;
            // Turns the component time into the input's own time: 5 s with an offset of 2 s asks
            // the stream for 3 s.
            if (const auto offset = params.getHostMapA().find(input); offset != params.getHostMapA().end())
                c = KW_CMTimeSaferSubtract(c, offset->second);
            const KWTimeRange range = stream->timeRange();
            const bool openEnded = CMTimeCompare(range.duration, kCMTimeZero) == 0;
            // Past the end of its range a stream shows nothing, not its last frame and not the
            // footage. A range of zero length counts as unlimited, and a generator has no end to
            // run past.
            if (!(anchored && anchored->isGenerator()) && !openEnded && CMTimeCompare(c, range.getEnd()) > 0)
                return newEmptyNode();
            const KWMatrix44Tmpl<double> downstream =
                context ? context->copyPixelTransform() : KWMatrix44Tmpl<double>::identity();
            const RBScheduleInfo schedule;
            // The token covers the same time, context, schedule and transform as the image asked
            // for next. Nothing reads it, but it lives until the block ends and so outlasts that
            // request.
            std::unique_ptr<RBScheduleToken> token =
                stream->newScheduleTokenAtTime(c, kCMTimeZero, context, schedule, &downstream);
            RBGraphBuildInformation info;
            std::shared_ptr<RBImage> image = stream->newImageAtTime(
                c, kCMTimeZero, context, schedule, &downstream, KWRect<double>(0.0, 0.0, 0.0, 0.0), &info);
            if (image) {
                if (colorSpace.isNull())
                    colorSpace = image->colorSpace();
                if (std::optional<KWMatrix44Tmpl<double>> own = image->pixelTransform())
                    pt = *own;
                const double s = params.getHostInputScale();
                QVScene* scene = getScene();
                const double p = scene ? scene->getPixelAspectRatio() : 1.0;
                // The host's scale acts on both axes, and the scene's pixel aspect comes out of
                // the width: scale 0.5 with aspect 2 gives 0.25 across and 0.5 down. An aspect of
                // zero or less leaves the width unscaled.
                if (p > 0.0)
                    scaleColumn(pt, 0, s / p);
                scaleColumn(pt, 1, s);
                const KWColorSpaceHandle space = !fillSpace.isNull() ? fillSpace : colorSpace;
                const RBImageAbsoluteOutputFormat format(RBPixelFormat::kRGBA8, space);
                node = image->newNBNodeInFormat(format, &pt,
                                                host->getPreferredWorkingSpaceForColorSpace(params.getWorkingColorSpace()));
            }
            if (!node) {
                // The image may have filled in colorSpace before its node failed, so the caller's
                // value is put back before the footage takes over.
                colorSpace = callerSpace;
                return NBRef<NBNode>();
            }
        }
    }
    if (!node) {
        if (!nodes)
            return NBRef<NBNode>();
        const auto found = nodes->find(input);
        if (found == nodes->end() || !found->second)
            return NBRef<NBNode>();
        pt = params.getRBInputPixelTransform(input);
        const double s = params.getHostInputScale();
        // Renders by the host's own playback engine take the handed-over transform as it is; the
        // others also apply the input scale.
        if (!hostRender && s != 1.0) {
            scaleColumn(pt, 0, s);
            scaleColumn(pt, 1, s);
        }
        if (colorSpace.isNull())
            colorSpace = params.getWorkingColorSpace();
        node = NBRef<NBNode>(found->second);
        const KWColorSpaceHandle into = !fillSpace.isNull() ? fillSpace : colorSpace;
        // The handed-over node is taken to be in the working space and is converted to the space
        // the rest of this road uses.
        node = VxNimbrel::createColorConformNode(node, params.getWorkingColorSpace(), true, into, true);
    }
    if (fill) {
        KWColorSpaceHandle filled;
        node = fillDropZone(node, params, fillSpace, KWColorSpaceHandle(), filled, pt);
        colorSpace = filled;
    } else if (!targetSpace.isNull()) {
        colorSpace = targetSpace;
    }

    // The host's frame crops the zone's picture, except for the source of
    // an effect document (the host shows all of it).
    QVScene* scene = getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    const bool effectSourceOfEffect =
        isEffectSource() && document && document->getDocumentType() == kQVDocumentTypeEffect;
    if (!hostRender && !effectSourceOfEffect) {
        double w = 0.0, h = 0.0, p = 1.0;
        if (context && context->videoProperties) {
            w = context->videoProperties->imageSpaceBounds.width;
            h = context->videoProperties->imageSpaceBounds.height;
            p = context->videoProperties->pixelAspectRatio;
        }
        if (!(p > 0.0) || !std::isfinite(p))
            p = 1.0;
        KWMatrix44Tmpl<double> d;
        // The zone's transform is taken out of the picture's placement. When it has no inverse
        // there is no way to place the picture, and the zone shows nothing.
        if (!getInverseDropZoneTransform(d, params))
            return newEmptyNode();
        pt = pt * d;
        double sx = 1.0, sy = 1.0;
        _dropScale->getValue(kCMTimeZero, sx, sy);
        // The visible part is the host's frame divided by the drop scale and centred in that
        // frame: 1920 by 1080 with square pixels and a scale of 2 leaves 960 by 540, starting at
        // (480, 270). A scale of 0 gives a side of 0.5 instead of a division by zero.
        const double cw = sx != 0.0 ? w / p / sx : 0.5;
        const double ch = sy != 0.0 ? h / sy : 0.5;
        const double left = (w / p - cw) / 2.0;
        const double top = (h - ch) / 2.0;
        NBRef<NBNode> cut(new NBCrop(static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + cw),
                                     static_cast<float>(top + ch)));
        cut->SetInput(0, node);
        node = cut;
    }
    pixelTransform = pt;
    return node;
}

// A host stream for the zone's input settles the answer alone: 1 and 2 pass, anything else and
// missing properties give 0. The footage is asked just when there is no such stream.
int QVImageElement::getElementFieldDominance(const CMTime& time, const QVRenderParams& params) const
{
    if (const QVRenderParams::HostInputStreamMap* streams = params.getHostInputStreams()) {
        const auto found = streams->find(static_cast<unsigned>(getDropZoneIndex()));
        if (found != streams->end() && found->second) {
            const RBVideoProperties* properties = found->second->videoProperties();
            const int dominance = properties ? properties->fieldDominance : 0;
            return dominance == 1 || dominance == 2 ? dominance : 0;
        }
    }
    QVFootage* footage = getFootage();
    return footage ? footage->getFieldDominance(time) : 0;
}

// Adds to the stream what this element's picture depends on. The cast is by reference, so a stream
// that does not compute hashes throws std::bad_cast. Drop zones, and footage that is already in
// visited, take the plain road at the end, where the host's material is added first.
void QVImageElement::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                      QVObjectList& visited, bool withEffects)
{
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    QVFootage* footage = getFootage();
    if (footage && !isDropZone() && !footage->isInObjectList(visited)) {
        // The footage enters at the time of the media frame the element
        // shows, not at the scene's: a held or slowed clip keys one image
        // for every scene frame that shows the same media frame.
        KWHash128 hash = hashStream.getHash();
        QVRenderParams footageParams(params);
        footageParams.setTime(globalToFootageTime(params.getTime()));
        // The copy may carry hashes worked out for the scene's time, which do not hold for the
        // footage's time.
        footageParams.clearHashes();
        hash += footage->getHashForState(hashStream, footageParams, visited);
        // What the stream held is already in hash. Without the reset it would be counted a second
        // time when the element's own part is added.
        hashStream.reset();
        // The element's own walk must not add the footage again at the
        // scene's time.
        visited.push_back(footage);
        QVElement::calcHashForState(hashStream, params, visited, withEffects);
        // The footage leaves the list again, so another element that shows it at a different time
        // can still add it.
        if (const auto at = std::find(visited.begin(), visited.end(), footage); at != visited.end())
            visited.erase(at);
        hash += hashStream.getHash();
        hashStream.setHash(hash);
        return;
    }
    getRenderHashInHost(params, hashStream);
    QVElement::calcHashForState(stream, params, visited, withEffects);
}

// Adds the host material shown in the zone, so a cached picture is not reused after that material
// changes. Background zones hash the reference's source at the clip's time; the others hash the
// stream of their numbered input. Footage that is not marked as drop zone media adds nothing.
void QVImageElement::getRenderHashInHost(const QVRenderParams& params, KWHashWriteStream& hash) const
{
    QVFootage* footage = getFootage();
    if (!footage || !footage->getIsDropZoneMedia())
        return;
    if (isBackgroundDropZone()) {
        if (!_mediaRefChannel)
            return;
        const CMTime t = hostTimeInClip(*this, *_mediaRefChannel, params);
        RBSourceVideo* source = _mediaRefChannel->sourceObjectForTime(t);
        if (!source)
            return;
        // The copied stream stays alive for the whole statement, which covers the use of the
        // source pointer taken from it.
        if (std::shared_ptr<RBStreamVideo> stream = _mediaRefChannel->copyStreamForSourceObject(source))
            if (RBSourceVideo* shown = stream->source())
                QVRBAddMD5AtTimeToHash(shown, params.getRBInputContext(), t, hash);
        return;
    }
    RBStreamVideo* stream = nullptr;
    const unsigned input = static_cast<unsigned>(getDropZoneIndex());
    if (const QVRenderParams::HostInputStreamMap* streams = params.getHostInputStreams())
        if (const auto found = streams->find(input); found != streams->end())
            stream = found->second;
    const auto offset = params.getHostMapA().find(input);
    // A missing offset goes in as an invalid time, which keeps it apart from a real offset of
    // zero. The call is made without a stream as well, with a null pointer in its place.
    QVRBHashStream(params.getPlexaEffect(), stream, params.getTime(),
                   offset != params.getHostMapA().end() ? offset->second : kCMTimeInvalid, params.getRBInputContext(),
                   hash);
}
