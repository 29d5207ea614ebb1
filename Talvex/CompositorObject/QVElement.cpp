#include <Talvex/CompositorObject/QVElement.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Effects/QVEffect.h>

#include <kernwell/KWColorSpaceHandle.h>

#include <algorithm>

QVElement::QVElement(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVTransformNode(factory, name, objectID)
{
}

QVElement::QVElement(const QVElement& source, std::uint32_t copyFlags)
    : QVTransformNode(source, copyFlags), QVImageNode(source)
{
}

QVElement::~QVElement()
{
    while (!_masks.empty()) {
        QVSceneNode* mask = _masks.front();
        removeMask(mask);
        delete mask;
    }
}

QVObjectManipulator* QVElement::getObjectManipulator() { return this; }

QVImageNode* QVElement::getImageNode() { return this; }

KWColorSpaceHandle QVElement::getWorkingColorSpace() const { return QVSceneNode::getWorkingColorSpace(); }

double QVElement::getBlendingGamma() const { return QVSceneNode::getBlendingGamma(); }

void QVElement::insertMask(QVSceneNode* mask, QVSceneNodeList::iterator at)
{
    mask->setIsMask();
    mask->setOwner(this);
    placeInList(_masks, at, mask);
    QVChannelFolder* root = getRootChannel();
    QVChannelBase* maskRoot = mask->getRootChannel();
    auto next = std::next(mask->getListPosition());
    if (next != _masks.end() && *next)
        root->insertDescendantBefore(maskRoot, (*next)->getRootChannel());
    else
        root->push_back(maskRoot);
    if (QVScene* scene = getScene()) {
        scene->registerNode(mask);
        if (!scene->testFlag(QVScene::kFlagDependenciesSuspended)) {
            scene->addNodeDependency(mask->getInstanceID(), getInstanceID());
            scene->addAllDependencies(mask->getRootChannel(), mask->getInstanceID());
        }
    }
    dirty();
}

void QVElement::addMaskAfter(QVSceneNode* mask, QVSceneNode* reference)
{
    if (!mask)
        return;
    auto at = std::find(_masks.begin(), _masks.end(), reference);
    insertMask(mask, (reference && at != _masks.end()) ? std::next(at) : _masks.end());
}

void QVElement::addMaskBefore(QVSceneNode* mask, QVSceneNode* reference)
{
    if (!mask)
        return;
    auto at = std::find(_masks.begin(), _masks.end(), reference);
    insertMask(mask, (reference && at != _masks.end()) ? at : _masks.begin());
}

void QVElement::removeMask(QVSceneNode* mask)
{
    auto at = std::find(_masks.begin(), _masks.end(), mask);
    if (at == _masks.end())
        return;
    if (QVScene* scene = getScene()) {
        scene->unregisterNode(mask);
        scene->removeAllDependencies(mask);
    }
    _masks.erase(at);
    getRootChannel()->removeDescendant(mask->getRootChannel());
    mask->setOwner(nullptr);
    mask->setScene(nullptr);
    mask->setListPosition(QVSceneNodeList::iterator{});
}

bool QVElement::acceptsShapeMasks() { return !isDescendantOf360Group(); }

// --- Render interface defaults ----------------------------------------------------------------

void QVElement::getUIBounds(KWRect<double>* rect, const QVRenderState& state) { getBounds(rect, state); }
void QVElement::getBorderSize(const QVRenderState&, double*, double*) {}
bool QVElement::shouldDoLocalRender() { return false; }
void QVElement::prepareForRender(const QVRenderParams&) {}
double QVElement::getPixelAspectRatioRN() { return getPixelAspectRatio(); }

KWHash128 QVElement::getHashForStateRN(KWSerializerWriteStream& stream, QVRenderParams& params, ObjectList& visited)
{
    return getHashForState(stream, params, visited);
}

KWHash128 QVElement::getStaticHashRN(KWSerializerWriteStream& stream, ObjectList& visited)
{
    return getStaticHash(stream, visited);
}

QVImageNode* QVElement::getImageSource() { return this; }
void QVElement::setImageNode(QVImageNode*) {}
void QVElement::setAsImageSource(bool) {}
QVEffectList QVElement::getEffectListForGeode() { return getEffects(); }

QVImageNode* QVElement::getEffectsRoot()
{
    if (hasEnabledEffects() && !getEffects().empty() && getEffects().front())
        return getEffects().front();
    return getImageSource();
}

bool QVElement::isRLTEditable() { return false; }
int QVElement::getNumberOfMissingFonts() { return 0; }
bool QVElement::getMissingFontName(int, int&, KWString&) { return false; }
bool QVElement::getMissingFontKind(int, int&, KWString&) { return false; }
bool QVElement::isMissingFile(KWString&) { return false; }
