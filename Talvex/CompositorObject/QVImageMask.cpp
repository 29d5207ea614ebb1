#include <Talvex/CompositorObject/QVImageMask.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Shapes/QVImageMaskRender.h>

#include <Vantrix/VxEmptyImage.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPosition.h>

#include <algorithm>
#include <typeinfo>
#include <vector>

namespace {

// The masks being resolved on this thread, innermost last.
thread_local std::vector<const QVImageMask*> tResolving;

QVChannelFolder* withoutMaskClones(QVChannelFolder& folder)
{
    for (std::uint32_t id = QVImageMask::kSourceID; id <= QVImageMask::kStretchID; ++id)
        if (QVChannelBase* clone = folder.getChildWithID(id))
            folder.deleteDescendant(clone);
    return &folder;
}

} // namespace

QVImageMask::Resolving::Resolving(const QVImageMask* mask) : _mask(mask), _entered(!isResolving(mask))
{
    if (_entered)
        tResolving.push_back(mask);
}

QVImageMask::Resolving::~Resolving()
{
    if (_entered)
        tResolving.pop_back();
}

bool QVImageMask::isResolving(const QVImageMask* mask)
{
    return std::find(tResolving.begin(), tResolving.end(), mask) != tResolving.end();
}

QVImageMask::QVImageMask(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID),
      _source(QVLocalizedString("Channel Mask Source"), &getObjectFolder(), kSourceID, 0),
      _colorChannel(3, QVLocalizedString("Color Channel Choices"), QVLocalizedString("Channel Mask Color Channel"),
                    &getObjectFolder(), kColorChannelID, 0),
      _blendMode(0, QVLocalizedString("Channel Mask Blend Mode Enum"), QVLocalizedString("Channel Mask Blend Mode"),
                 &getObjectFolder(), kBlendModeID, 0),
      _invert(false, QVLocalizedString("Channel Mask Invert"), &getObjectFolder(), kInvertID, 0),
      _stencil(true, QVLocalizedString("Channel Mask Stencil Mode"), &getObjectFolder(), kStencilID, 0),
      _stretch(false, QVLocalizedString("Channel Mask Stretch"), &getObjectFolder(), kStretchID, 0)
{
    finishConstruction();
    setIsMask();
}

QVImageMask::QVImageMask(const QVImageMask& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags),
      QVImageNode(source),
      _source(source._source, withoutMaskClones(getObjectFolder())),
      _colorChannel(source._colorChannel, &getObjectFolder()),
      _blendMode(source._blendMode, &getObjectFolder()),
      _invert(source._invert, &getObjectFolder()),
      _stencil(source._stencil, &getObjectFolder()),
      _stretch(source._stretch, &getObjectFolder()),
      _sourceDisabled(source._sourceDisabled)
{
}

QVImageMask::~QVImageMask() = default;

void QVImageMask::finishConstruction()
{
    _source.getImage().setName(QVLocalizedString("Channel Mask Image"));
    _source.resetFoldFlag(15);
    _source.saveStateAsDefault();
}

QVSceneNode& QVImageMask::operator=(const QVSceneNode& other)
{
    QVSceneNode::operator=(other);
    const auto& mask = dynamic_cast<const QVImageMask&>(other);
    if (&mask != this) {
        _source.copy(&mask._source, false);
        _colorChannel.copy(&mask._colorChannel, false);
        _blendMode.copy(&mask._blendMode, false);
        _invert.copy(&mask._invert, false);
        _stencil.copy(&mask._stencil, false);
        _stretch.copy(&mask._stretch, false);
    }
    return *this;
}

QVObjectManipulator* QVImageMask::getObjectManipulator() { return this; }

int QVImageMask::getMaskBlendMode() const { return _blendMode.getValueAsInt(kCMTimeZero); }
int QVImageMask::getColorChannel() const { return _colorChannel.getValueAsInt(kCMTimeZero); }
bool QVImageMask::getInvert() const { return _invert.getValueAsInt(kCMTimeZero) != 0; }
bool QVImageMask::getStencil() const { return _stencil.getValueAsInt(kCMTimeZero) != 0; }
bool QVImageMask::getStretch() const { return _stretch.getValueAsInt(kCMTimeZero) != 0; }
int QVImageMask::getWrapMode() const
{
    return const_cast<QVChannelImageWithOptions&>(_source).getWrapMode().getValueAsInt(kCMTimeZero);
}

QVImageNode* QVImageMask::resolveSource() const
{
    auto& well = const_cast<QVChannelImageWithOptions&>(_source);
    if (QVImageNode* named = well.getImage().getImageNode())
        return named;
    return dynamic_cast<QVImageNode*>(getParent());
}

QVImageNode* QVImageMask::getMaskSource() const
{
    if (isResolving(this))
        return nullptr;
    auto& well = const_cast<QVChannelImageWithOptions&>(_source);
    QVImageNode* named = well.getImage().getImageNode();
    if (named && !_sourceDisabled) {
        _sourceDisabled = true;
        if (auto* node = dynamic_cast<QVSceneNode*>(named))
            node->disable(true);
    }
    return resolveSource();
}

void QVImageMask::updateSource()
{
    QVImageNode* named = _source.getImage().getImageNode();
    if (named && !_sourceDisabled) {
        _sourceDisabled = true;
        if (auto* node = dynamic_cast<QVSceneNode*>(named))
            node->disable(true);
    }
}

void QVImageMask::sourceDidChange()
{
    if (QVImageNode* named = _source.getImage().getImageNode()) {
        _sourceDisabled = true;
        if (auto* node = dynamic_cast<QVSceneNode*>(named))
            node->disable(false);
    }
}

CMTime QVImageMask::getMaskSourceTime(const CMTime& t) const
{
    return KW_CMTimeSaferAdd(_source.getFrame(t), getTimeExtent().start);
}

QVRenderState QVImageMask::atSourceTime(const QVRenderState& state) const
{
    QVRenderState copy = state;
    copy.setTime(getMaskSourceTime(state.getTime()));
    return copy;
}

void QVImageMask::getImageBounds(KWRect<double>* rect, const QVRenderState& state)
{
    if (!rect)
        return;
    QVImageNode* source = getMaskSource();
    Resolving guard(this);
    if (!source || !guard.entered()) {
        rect->width = -1;
        rect->height = -1;
        return;
    }
    const QVRenderState local = atSourceTime(state);
    if (auto* element = dynamic_cast<QVElement*>(source))
        element->getBounds(rect, local);
    else
        source->getImageBounds(rect, local);
}

void QVImageMask::getImageBoundsWithEffects(KWRect<double>* rect, const QVRenderState& state)
{
    // The chain of effects ends at the mask: asked again from inside it,
    // the mask answers with its source's bounds.
    thread_local std::vector<const QVImageMask*> tInEffects;
    const bool inChain = std::find(tInEffects.begin(), tInEffects.end(), this) != tInEffects.end();
    if (inChain || !hasEnabledEffects() || getEffects().empty() || !getEffects().front()) {
        getImageBounds(rect, state);
        return;
    }
    _sequenceEffectInputs();
    tInEffects.push_back(this);
    struct Pop {
        ~Pop() { tInEffects.pop_back(); }
    } pop;
    getEffects().front()->getImageBounds(rect, state);
}

void QVImageMask::getBounds(KWRect<double>* rect, const QVRenderState& state)
{
    getImageBoundsWithEffects(rect, state);
}

void QVImageMask::getDimensions(float* width, float* height, const QVRenderState& state)
{
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    QVImageNode* source = getMaskSource();
    Resolving guard(this);
    if (source && guard.entered())
        source->getDimensions(width, height, atSourceTime(state));
}

long QVImageMask::eval(const QVRenderParams& params)
{
    auto* source = dynamic_cast<QVSceneNode*>(getMaskSource());
    Resolving guard(this);
    if (!source || !guard.entered())
        return 0;
    QVRenderParams local = params;
    local.setTime(getMaskSourceTime(params.getTime()));
    return source->eval(local);
}

QVSceneNode* QVImageMask::hitCheck(const KWVector2<float>&, const QVRenderState&, const VxCamera*, KWVector3<double>&,
                                   std::uint32_t)
{
    return nullptr;
}

bool QVImageMask::isActiveAtTime(const CMTime& t, bool checkAncestors, bool checkSolo, bool checkEnabled) const
{
    QVImageNode* source = getMaskSource();
    if (!source && !isResolving(this))
        _sourceDisabled = false;
    const QVSceneNode* owner = getParent();
    if (owner && (owner->getFlags() & kQVSceneNodeMasksOff) != 0)
        return false;
    CMTime floored = t;
    if (const QVScene* scene = getScene())
        floored = KW_CMTimeFloorToSampleDuration(t, scene->getFrameDuration());
    if (!QVSceneNode::isActiveAtTime(floored, checkAncestors, checkSolo, checkEnabled))
        return false;
    // Outside a scene there is no frame grid to hold the source's extent to.
    if (!getScene())
        return true;
    const QVObjectManipulator* object = nullptr;
    if (source)
        object = source->getObjectManipulator();
    if (!object)
        object = owner;
    const QVChannelObjectRootBase* root = object ? object->getRootChannel() : nullptr;
    if (!root)
        return true;
    const KWTimeRange extent = root->getTimeExtent();
    const CMTime frame = getScene() ? getScene()->getFrameDuration() : kCMTimeZero;
    return CMTimeCompare(floored, extent.start) >= 0 && CMTimeCompare(floored, extent.getLast(frame)) <= 0;
}

CMTime QVImageMask::getNaturalDuration()
{
    QVImageNode* source = getMaskSource();
    QVObjectManipulator* object = source ? source->getObjectManipulator() : nullptr;
    Resolving guard(this);
    return object && guard.entered() ? object->getNaturalDuration() : kCMTimeZero;
}

std::uint32_t QVImageMask::getNaturalDurationFlags()
{
    QVImageNode* source = getMaskSource();
    QVObjectManipulator* object = source ? source->getObjectManipulator() : nullptr;
    Resolving guard(this);
    return object && guard.entered() ? object->getNaturalDurationFlags() : 6;
}

QVSceneNode* QVImageMask::mediaSource() const
{
    QVImageNode* source = getMaskSource();
    if (dynamic_cast<QVElement*>(source) || dynamic_cast<QVFootage*>(source))
        return dynamic_cast<QVSceneNode*>(source);
    return nullptr;
}

QVRenderParams QVImageMask::atSourceTime(const QVRenderParams& params) const
{
    QVRenderParams copy = params;
    copy.setTime(getMaskSourceTime(params.getTime()));
    return copy;
}

std::int64_t QVImageMask::openMedia()
{
    QVSceneNode::openMedia();
    QVSceneNode* source = mediaSource();
    Resolving guard(this);
    return source && guard.entered() ? source->openMedia() : 0;
}

std::int64_t QVImageMask::prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                                       RBPrerollSync* sync)
{
    std::int64_t result = QVSceneNode::prerollBegin(params, request, rate, sync);
    QVSceneNode* source = mediaSource();
    Resolving guard(this);
    if (source && guard.entered())
        result = source->prerollBegin(atSourceTime(params), request, rate, sync);
    return result;
}

std::int64_t QVImageMask::prerollEnd(const QVRenderParams& params, FLFrameRequest& request)
{
    std::int64_t result = QVSceneNode::prerollEnd(params, request);
    QVSceneNode* source = mediaSource();
    Resolving guard(this);
    if (source && guard.entered())
        result = source->prerollEnd(atSourceTime(params), request);
    return result;
}

std::int64_t QVImageMask::setRate(const QVRenderParams& params, FLFrameRequest& request, double rate)
{
    std::int64_t result = QVSceneNode::setRate(params, request, rate);
    QVSceneNode* source = mediaSource();
    Resolving guard(this);
    if (source && guard.entered())
        result = source->setRate(atSourceTime(params), request, rate);
    return result;
}

std::int64_t QVImageMask::remapTokens(std::vector<CMTime>& times)
{
    const std::int64_t result = QVSceneNode::remapTokens(times);
    for (CMTime& t : times)
        t = getMaskSourceTime(t);
    return result;
}

QVTokenRequestList QVImageMask::remapRequests(const QVTokenRequestList& requests) const
{
    QVTokenRequestList copy = requests;
    for (QVTokenRequest& entry : copy)
        for (CMTime& t : entry.second)
            t = getMaskSourceTime(t);
    return copy;
}

std::int64_t QVImageMask::scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                         FLFrameRequest& request, QVScheduleTokenList* tokens)
{
    std::int64_t result = QVSceneNode::scheduleTokens(params, requests, request, tokens);
    QVSceneNode* source = mediaSource();
    Resolving guard(this);
    if (source && guard.entered())
        result = source->scheduleTokens(params, remapRequests(requests), request, tokens);
    return result;
}

std::int64_t QVImageMask::hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                              FLFrameRequest& request)
{
    std::int64_t result = QVSceneNode::hintTokensWillImage(params, requests, request);
    QVSceneNode* source = mediaSource();
    Resolving guard(this);
    if (source && guard.entered())
        result = source->hintTokensWillImage(params, remapRequests(requests), request);
    return result;
}

std::int64_t QVImageMask::getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                         FLFrameRequest& request)
{
    std::int64_t result = QVSceneNode::getTokensImage(params, requests, request);
    QVSceneNode* source = mediaSource();
    Resolving guard(this);
    if (source && guard.entered())
        result = source->getTokensImage(params, remapRequests(requests), request);
    return result;
}

void QVImageMask::pruneTokensAtTime(const CMTime& time, const char* reason)
{
    QVSceneNode::pruneTokensAtTime(time, reason);
    QVSceneNode* source = mediaSource();
    Resolving guard(this);
    if (source && guard.entered())
        source->pruneTokensAtTime(time, reason);
}

void QVImageMask::pruneTokensExceptAtTime(const CMTime& time, const char* reason)
{
    QVSceneNode::pruneTokensExceptAtTime(time, reason);
    QVSceneNode* source = mediaSource();
    Resolving guard(this);
    if (source && guard.entered())
        source->pruneTokensExceptAtTime(time, reason);
}

void QVImageMask::pruneAllTokens(const char* reason)
{
    QVSceneNode::pruneAllTokens(reason);
    QVSceneNode* source = mediaSource();
    Resolving guard(this);
    if (source && guard.entered())
        source->pruneAllTokens(reason);
}

bool QVImageMask::parseEnd(KWSerializerReadStream& stream)
{
    QVSceneNode::parseEnd(stream);
    if (_source.getImage().getValueAsInt(kCMTimeZero) != 0)
        _sourceDisabled = true;
    if (!getEffects().empty())
        _sequenceEffectInputs();
    return true;
}

KWPtr<VxImageSource> QVImageMask::makeRender(const QVRenderParams& params, QVRenderGraphState&, bool)
{
    if (isResolving(this))
        return KWPtr<VxImageSource>(new VxEmptyImage());
    // The render enters the mask itself while it builds its source: entered
    // here already, it would find no source and draw nothing.
    int imageSpace = 1;
    if (auto* owner = dynamic_cast<QVElement*>(getParent()))
        imageSpace = owner->imageSpace(params);
    return KWPtr<VxImageSource>(new QVImageMaskRender(this, params, imageSpace));
}

namespace {

bool leadsTo(const QVSceneNode* node, const QVImageMask* mask, std::vector<const QVSceneNode*>& seen)
{
    if (!node)
        return false;
    if (node == mask)
        return true;
    if (std::find(seen.begin(), seen.end(), node) != seen.end())
        return false;
    seen.push_back(node);
    if (auto* other = dynamic_cast<const QVImageMask*>(node)) {
        // A mask without a source of its own shows its owner's bare image,
        // which draws no masks.
        auto& well = const_cast<QVChannelImageWithOptions&>(other->getSourceChannel());
        return leadsTo(dynamic_cast<QVSceneNode*>(well.getImage().getImageNode()), mask, seen);
    }
    for (const QVSceneNode* m : node->maskList())
        if (leadsTo(m, mask, seen))
            return true;
    for (const QVSceneNode* child : node->descendantList())
        if (leadsTo(child, mask, seen))
            return true;
    return false;
}

} // namespace

bool QVImageMask::wouldLeadBack(const QVSceneNode* node) const
{
    if (node && node == getParent())
        return false;
    std::vector<const QVSceneNode*> seen;
    return leadsTo(node, this, seen);
}

QVSceneNode* QVImageMask::droppableSource(QVFactoryBase* source, QVChannelBase* target) const
{
    auto* node = dynamic_cast<QVSceneNode*>(source);
    if (!node || !dynamic_cast<QVImageNode*>(source) || target != getRootChannel() || !getScene() ||
        node->getScene() != getScene())
        return nullptr;
    return node;
}

bool QVImageMask::allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed,
                            std::uint32_t* operation, std::uint32_t* position, std::uint32_t itemCount)
{
    if (QVSceneNode* node = droppableSource(source, target)) {
        const std::uint32_t op = wouldLeadBack(node) ? 0 : (allowed & kQVDragOpLink);
        if (operation)
            *operation = op;
        if (position && op != 0)
            *position = 1;
        return op != 0;
    }
    return QVSceneNode::allowDrag(source, target, allowed, operation, position, itemCount);
}

bool QVImageMask::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op1,
                                       std::uint32_t position, std::uint32_t op3, std::uint32_t flags, const CMTime& t)
{
    QVSceneNode* node = droppableSource(source, target);
    if (!node || position != 1)
        return QVSceneNode::performDragOperation(source, target, op1, position, op3, flags, t);
    if (wouldLeadBack(node))
        return false;
    if (QVChannelObjectRootBase* root = _source.getChannelRoot())
        root->addToUndo(&_source, KWString());
    _source.getImage().setObjectID(node->getInstanceID());
    dirty();
    _sourceDisabled = true;
    node->disable(false);
    if (QVScene* scene = getScene())
        if (QVDocument* document = scene->getDocument())
            document->postNotification(8);
    return true;
}

KWColorSpaceHandle QVImageMask::getWorkingColorSpace() const { return QVSceneNode::getWorkingColorSpace(); }
double QVImageMask::getBlendingGamma() const { return QVSceneNode::getBlendingGamma(); }

double QVImageMask::getPixelAspectRatioRN()
{
    QVImageNode* source = getMaskSource();
    if (auto* element = dynamic_cast<QVElement*>(source))
        return element->QVTransformNode::getPixelAspectRatio();
    if (auto* footage = dynamic_cast<QVFootage*>(source))
        return footage->getPixelAspectRatio();
    return 1.0;
}

KWHash128 QVImageMask::getHashForStateRN(KWSerializerWriteStream& stream, QVRenderParams& params,
                                         ObjectList& visited)
{
    return getHashForState(stream, params, visited);
}

KWHash128 QVImageMask::getStaticHashRN(KWSerializerWriteStream& stream, ObjectList& visited)
{
    return getStaticHash(stream, visited);
}
