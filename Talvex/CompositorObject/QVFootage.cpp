#include <Talvex/CompositorObject/QVFootage.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <footloom/FLClip.h>
#include <footloom/FLClipFinalizer.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>
#include <footloom/FLVideoDescription.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <paramlink/QVChannelAspectRatioFootage.h>
#include <paramlink/QVChannelFlags.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRenderer.h> // RSNimbrel.h needs it complete
#include <pictora/RSNimbrel.h>

#include <algorithm>
#include <cstring>

QVFootage::QVFootage(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
    bindChannels();
}

QVFootage::QVFootage(QVFootage& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags), _url(source._url), _clip(source._clip), _relativeURL(source._relativeURL),
      _missingWidth(source._missingWidth), _missingHeight(source._missingHeight),
      _missingDuration(source._missingDuration), _pathPending(source._pathPending),
      _fixedResolutionShown(source._fixedResolutionShown), _initialised(source._initialised)
{
    // The scene-node copy brought the channels along; only the pointer is
    // taken again.
    bindChannels();
}

void QVFootage::bindChannels()
{
    // The item's own channels sit in its object folder, which the scene
    // node saves and copies.
    QVChannelFolder& object = getObjectFolder();
    _pixelAspectRatio = dynamic_cast<QVChannelAspectRatioFootage*>(object.getChildWithID(kPixelAspectRatioID));
    if (_pixelAspectRatio)
        return;
    _pixelAspectRatio = new QVChannelAspectRatioFootage(1.0, QVLocalizedString("Channel Pixel Aspect Ratio"), &object,
                                                        kPixelAspectRatioID, kQVChannelFlagAlwaysSave);
    _pixelAspectRatio->setKeyframable(false);
    _pixelAspectRatio->setFlag(kQVChannelFlagInHUD, false);
    _pixelAspectRatio->saveStateAsDefault();
}

QVFootage::~QVFootage() = default;

std::int32_t QVFootage::getLayers() const
{
    if (!_clip || !_clip->hasVideo())
        return 1;
    return static_cast<std::int32_t>(_clip->getLayerCount());
}

std::int32_t QVFootage::getAudioTracks() const
{
    if (!_clip || _clip->getFrameCount() == 1)
        return 1;
    return static_cast<std::int32_t>(_clip->getAudioTrackCount());
}

void QVFootage::makeClipIdle()
{
    if (const std::shared_ptr<FLClip> clip = _clip)
        clip->makeIdle();
}

std::int32_t QVFootage::openMedia(const KWURL& url)
{
    std::shared_ptr<FLClip> clip;
    const std::int32_t status = FLMediaManager::getInstance().open(url, clip);
    _url = url;
    if (status != kFLNoErr || !clip) {
        _clip.reset();
        return status != kFLNoErr ? status : kFLErrBadData;
    }
    setClip(std::move(clip));
    // The location asked for, which a registered clip may not carry.
    _url = url;
    return kFLNoErr;
}

void QVFootage::setClip(std::shared_ptr<FLClip> clip, bool, bool, bool)
{
    const bool wasMissing = getIsFileMissing();
    _clip = std::move(clip);
    if (_clip) {
        _url = _clip->getURL();
        // A formerly missing item that had media before keeps the user's
        // interpretation; otherwise the media's own is taken.
        if (!(wasMissing && _initialised)) {
            const double aspect = clipPixelAspectRatio();
            if (aspect > 0.0)
                _pixelAspectRatio->setValue(kCMTimeZero, aspect);
        }
        _initialised = true;
    }
    dirty();
}

bool QVFootage::getIsFileMissing() const { return !_clip; }

bool QVFootage::isInUse() const
{
    QVScene* scene = getScene();
    if (!scene)
        return false;
    const std::set<std::uint32_t>* dependants = scene->getDependantNodes(getInstanceID());
    if (!dependants)
        return false;
    for (std::uint32_t id : *dependants) {
        QVObjectManipulator* object = scene->getObject(id);
        if (object && !dynamic_cast<QVFootageLayer*>(object))
            return true;
    }
    return false;
}

double QVFootage::clipPixelAspectRatio() const
{
    FLVideoDescription description;
    if (!_clip || _clip->getVideoDescription(description) != kFLNoErr || !(description.pixelAspectRatio > 0.0))
        return 0.0;
    return description.pixelAspectRatio;
}

double QVFootage::getPixelAspectRatio() const
{
    if (getIsFileMissing())
        return 1.0;
    const double value = _pixelAspectRatio->getValueAsDouble(kCMTimeZero);
    if (value > 0.0)
        return value;
    const double fromClip = clipPixelAspectRatio();
    return fromClip > 0.0 ? fromClip : 1.0;
}

std::uint64_t QVFootage::getFrames() const { return _clip ? _clip->getFrameCount() : 0; }

KWString QVFootage::getShortFilename() const { return _url.getFilename(); }

KWString QVFootage::getFilename() const { return _url.getPath(); }

void QVFootage::getTextureResolution(KWRect<double>& rect, const QVRenderState&, const FLFrameRequest&) const
{
    if (!_clip || !_clip->hasVideo())
        return;
    rect.width = static_cast<double>(_clip->getWidth());
    rect.height = static_cast<double>(_clip->getHeight());
}

void QVFootage::showFixedResolutionParams(bool show) { _fixedResolutionShown = show && getFrames() == 1; }

void QVFootage::getBounds(KWRect<double>* rect, const QVRenderState&)
{
    if (!_clip || !_clip->hasVideo()) {
        rect->width = -1.0;
        rect->height = -1.0;
        return;
    }
    const double w = static_cast<double>(_clip->getWidth()), h = static_cast<double>(_clip->getHeight());
    *rect = KWRect<double>(-w / 2.0, -h / 2.0, w, h);
}

KWColorSpaceHandle QVFootage::getWorkingColorSpace() const
{
    if (QVScene* scene = getScene())
        return scene->getWorkingColorSpace();
    return KWColorSpaceCache::linearRec709();
}

double QVFootage::getBlendingGamma() const
{
    if (QVScene* scene = getScene())
        return scene->getBlendingGamma();
    return 1.0;
}

NBRef<NBNode> QVFootage::getNimbrelGraph(const QVRenderParams& params, NBRenderer*, KWColorSpaceHandle& colorSpace,
                                         KWMatrix44Tmpl<double>& pixelTransform)
{
    const std::shared_ptr<FLClip> clip = _clip;
    if (!clip || !clip->hasVideo())
        return NBRef<NBNode>();
    FLFrameRequest request;
    request.frameDuration = clip->getFrameDuration();
    std::shared_ptr<KWBitmap> frame;
    if (clip->getFrameAsBitmap(params.getTime(), request, frame) != kFLNoErr || !frame)
        return NBRef<NBNode>();
    FLClipFinalizer::noteClip(clip);
    // The graph works on premultiplied pixels; the clip keeps its own copy
    // straight.
    std::shared_ptr<KWBitmap> pixels = frame;
    if (!frame->isPremultiplied() && KWPixelFormat::hasAlpha(frame->getChannelOrder())) {
        pixels = std::make_shared<KWBitmap>(frame->getWidth(), frame->getHeight(), frame->getChannelOrder(),
                                            frame->getAttributes().colorSpace, false);
        const std::size_t rowBytes = std::min(frame->getBytesPerRow(), pixels->getBytesPerRow());
        for (int y = 0; y < frame->getHeight(); ++y)
            std::memcpy(pixels->getRowAddress(y), frame->getRowAddress(y), rowBytes);
        pixels->premultiply();
    }
    // A file's first row is its top; the graph's first row is the lowest y.
    NBRef<NBNode> node = RSNimbrel::createBitmapNode(pixels, KWVector2<int>{0, 0}, true);
    if (!node)
        return node;
    const KWColorSpaceHandle space = pixels->getAttributes().colorSpace;
    colorSpace = space.isNull() ? KWColorSpaceCache::sRGB() : space;
    // The pixels start at the picture's corner; the footage's bounds centre
    // the picture on its origin.
    pixelTransform.setIdentity();
    pixelTransform[0][3] = frame->getWidth() / 2.0;
    pixelTransform[1][3] = frame->getHeight() / 2.0;
    return node;
}
