/*
 * Keeps a material layer's type and subtype menus consistent and answers questions about the layer
 * for kinds that have nothing special to say. The menus are child channels found by ID. A kind
 * creates them with makeLayerPopUps and fills them with initBase. Later type changes come through
 * setLayerType, assign, resetToDefault or parseEnd, and each of these rebuilds the subtype items
 * from the virtual getLayerSubTypes. The rest finds the owning material or scene node from a
 * layer, keeps texture tokens per layer, and turns the resolution preference into a scale factor.
 */
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChannelStringEnum.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <kernwell/KWInfo.h>
#include <runtime/UserDefaults.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactory.h>

#include <cmath>
#include <vector>

QVMaterialLayerBase::QVMaterialLayerBase(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
}

QVMaterialLayerBase::QVMaterialLayerBase(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                         std::uint32_t id, std::uint64_t flags)
    : QVChannelFolder(factory, name, parent, id, flags)
{
}

// These defaults let a caller ask any layer about placement or gradients without knowing its kind.
// A kind that holds maps or gradients has to override the matching ones together.
bool QVMaterialLayerBase::isAnySharedTransformEnabled() const { return false; }
void QVMaterialLayerBase::fixupImageChannelsOffsetChannel(QVLayeredMaterial*) {}
void QVMaterialLayerBase::updateLocalTransformVisibility() {}
void QVMaterialLayerBase::setTransformValuesAsDefaults() {}
bool QVMaterialLayerBase::anyGradientChannels() const { return false; }
void QVMaterialLayerBase::getGradientChannels(std::vector<QVChannelBase*>&) const {}

QVChannelMaterialMapTransform* QVMaterialLayerBase::getSharedMapTransform() const
{
    // The cast gives null both when there is no manipulator and when it is not a layered material,
    // so one test covers both cases.
    auto* material = dynamic_cast<QVLayeredMaterial*>(getObjectManipulator());
    return material ? material->getSharedTransform() : nullptr;
}

// Only the folder part is copied. The members of this class are left out of the initializer list
// and so start from their in-class values: not the default layer, a fresh lock and an empty token
// map.
QVMaterialLayerBase::QVMaterialLayerBase(const QVMaterialLayerBase& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVMaterialLayerBase::~QVMaterialLayerBase() = default;

// The result is a copy, so it stays usable after the caller releases the token lock. An empty
// token can mean a missing key or an empty token stored under that key.
VxTextureStoreToken QVMaterialLayerBase::findToken(const KWHash128& key) const
{
    const auto found = _textureTokens.find(key);
    return found == _textureTokens.end() ? VxTextureStoreToken() : found->second;
}

void QVMaterialLayerBase::addToken(const KWHash128& key, const VxTextureStoreToken& token) const
{
    // The map is mutable, so builds that hold only a const layer can still fill it.
    _textureTokens.emplace(key, token);
}

void QVMaterialLayerBase::resetToDefault()
{
    // The folder goes first because the subtype items depend on the type, which must already be
    // back at its default when they are looked up.
    QVChannelFolder::resetToDefault();
    setLayerSubtypeStrings();
}

bool QVMaterialLayerBase::assign(const QVChannelBase* other)
{
    // A refused assignment returns before the menus are touched.
    if (!QVChannelFolder::assign(other))
        return false;
    // Assigning a layer to itself cannot change its type, so the subtype items are still right.
    if (other != this)
        syncLayerSubtypeWithType();
    return true;
}

bool QVMaterialLayerBase::allowsAssignment(const QVChannelBase* other) const
{
    const QVFactory* mine = getFactory();
    const QVFactory* theirs = other ? other->getFactory() : nullptr;
    // The test runs one way: a layer accepts values from its own kind or a derived kind, but a
    // derived kind does not accept values from its base kind. A null channel or a missing factory
    // on either side gives false.
    return mine && theirs && theirs->isKindOfClass(mine->getClassID());
}

KWString QVMaterialLayerBase::getLayerTypes() const { return {}; }

KWString QVMaterialLayerBase::getLayerSubTypes() const { return {}; }

KWString QVMaterialLayerBase::getLayerSubTypeImageNames() const { return {}; }

std::int32_t QVMaterialLayerBase::getDefaultSublayerType(std::int32_t) const { return 0; }

void QVMaterialLayerBase::setSubtypeTags() {}

void QVMaterialLayerBase::setLayerTypeStrings()
{
    const KWString types = getLayerTypes();
    auto* popUp = dynamic_cast<QVChannelEnum*>(getChildWithID(kLayerTypePopUpID));
    // A kind without types leaves whatever items the pop-up already has.
    if (types.empty() || !popUp)
        return;
    popUp->clearStrings();
    popUp->setStrings(types);
}

void QVMaterialLayerBase::setLayerSubtypeStrings()
{
    const KWString subtypes = getLayerSubTypes();
    // With no subtypes the old items stay in the pop-up; showHideLayerSubtypeChannel is what keeps
    // them out of sight.
    if (auto* popUp = dynamic_cast<QVChannelEnum*>(getChildWithID(kLayerSubtypePopUpID)); popUp && !subtypes.empty()) {
        popUp->clearStrings();
        popUp->setStrings(subtypes);
        popUp->setImages(getLayerSubTypeImageNames());
    }
    // Runs even when the pop-up is missing or its items were left alone, so an override must cope
    // with both. It comes last so that tags are given to the new items.
    setSubtypeTags();
}

void QVMaterialLayerBase::showHideLayerSubtypeChannel()
{
    QVChannelBase* popUp = getChildWithID(kLayerSubtypePopUpID);
    if (!popUp)
        return;
    // Only the temporary hiding flag changes here. A pop-up that also carries kQVChannelFlagHidden
    // stays hidden whatever the type offers.
    if (getLayerSubTypes().empty())
        popUp->setFlag(kQVChannelFlagHiddenForNow);
    else
        popUp->resetFlag(kQVChannelFlagHiddenForNow);
}

void QVMaterialLayerBase::syncLayerSubtypeWithType()
{
    setLayerSubtypeStrings();
    showHideLayerSubtypeChannel();
}

// Each new channel is handed this folder as its parent and joins its children, which is why the
// pointers are not kept. The check by ID before each one makes a second call harmless and leaves
// pop-ups that a kind made itself under the same IDs.
void QVMaterialLayerBase::makeLayerPopUps()
{
    constexpr std::uint64_t kHiddenNotSaved = kQVChannelFlagHidden | kQVChannelFlagNotSaved;
    // The older pair starts hidden. parseEnd relies on this: finding the older subtype visible
    // after reading means that the file set it so.
    if (!getChildWithID(kDeprecatedLayerTypePopUpID))
        new QVChannelEnum(QVLocalizedString("Material Layer Selection Enum"),
                          QVLocalizedString("Material Layer Selection"), this, kDeprecatedLayerTypePopUpID,
                          kHiddenNotSaved);
    if (!getChildWithID(kDeprecatedLayerSubtypePopUpID))
        new QVChannelEnum(QVLocalizedString("Material Layer Subselection Enum"),
                          QVLocalizedString("Material Layer Subselection"), this, kDeprecatedLayerSubtypePopUpID,
                          kHiddenNotSaved);
    // The class matters: parseEnd takes a QVChannelStringEnum under this ID as the sign that the
    // pop-ups were made here.
    if (!getChildWithID(kLayerTypePopUpID))
        new QVChannelStringEnum(QVLocalizedString("Material Layer Selection Enum"),
                                QVLocalizedString("Material Layer Selection"), this, kLayerTypePopUpID,
                                kQVChannelFlagHidden);
    if (!getChildWithID(kLayerSubtypePopUpID))
        new QVChannelEnum(QVLocalizedString("Material Layer Subselection Enum"),
                          QVLocalizedString("Material Layer Subselection"), this, kLayerSubtypePopUpID, 0);
}

// This and the three getters below return null when the child is absent and also when a channel of
// another class sits under the ID, so callers must test the result.
QVChannelEnum* QVMaterialLayerBase::getDeprecatedLayerTypePopUp() const
{
    return dynamic_cast<QVChannelEnum*>(getChildWithID(kDeprecatedLayerTypePopUpID));
}

QVChannelEnum* QVMaterialLayerBase::getDeprecatedLayerSubtypePopUp() const
{
    return dynamic_cast<QVChannelEnum*>(getChildWithID(kDeprecatedLayerSubtypePopUpID));
}

QVChannelEnum* QVMaterialLayerBase::getLayerTypePopUp() const
{
    return dynamic_cast<QVChannelEnum*>(getChildWithID(kLayerTypePopUpID));
}

QVChannelEnum* QVMaterialLayerBase::getLayerSubtypePopUp() const
{
    return dynamic_cast<QVChannelEnum*>(getChildWithID(kLayerSubtypePopUpID));
}

// The item lists come from virtual methods. When a kind calls this from its constructor, its own
// overrides are used, but not those of a class derived from it.
void QVMaterialLayerBase::initBase()
{
    setLayerTypeStrings();
    setLayerSubtypeStrings();
    showHideLayerSubtypeChannel();
    saveStateAsDefault();
    // The inspector shows a layer as a layer folder row with its type menu
    // in the label, with an enable check box.
    setParameterCtlrClassName("TXMaterialLayerFolderGroupController");
    setLabelCtlrClassName("TXMaterialLayerFolderLabelController");
    setFoldFlag(kLayerFoldFlags);
    if (QVChannelEnum* type = getLayerTypePopUp())
        type->setFlag(kQVChannelFlagHidden | kQVChannelFlagAlwaysSave);
    if (QVChannelEnum* subtype = getLayerSubtypePopUp()) {
        subtype->setFlag(kQVChannelFlagAlwaysSave);
        subtype->setParameterCtlrClassName("QVMaterialLayerSubtypeEnumController");
    }
}

bool QVMaterialLayerBase::parseEnd(KWSerializerReadStream& stream)
{
    // The result is kept and returned at the end, so the menus are put in order even when the
    // folder reports failure.
    const bool result = QVChannelFolder::parseEnd(stream);
    setFoldFlag(kLoadedLayerFoldFlag);
    // Only the pop-ups this class makes: the compound kinds carry older
    // selections of their own and convert them themselves.
    auto* type = dynamic_cast<QVChannelStringEnum*>(getChildWithID(kLayerTypePopUpID));
    QVChannelEnum* oldType = getDeprecatedLayerTypePopUp();
    QVChannelEnum* oldSubtype = getDeprecatedLayerSubtypePopUp();
    QVChannelEnum* subtype = getLayerSubtypePopUp();
    if (type && oldType && oldSubtype && subtype) {
        // This must be tested before the older pop-ups are hidden below. Hiding them also means
        // that a later pass does not carry the old values over newer ones.
        if (!oldSubtype->testFlag(kQVChannelFlagHidden)) {
            // The values are written directly because setLayerType would replace the subtype with
            // the default of the new type. For example, older values of type 2 and subtype 1
            // become 2.0 and 1.0 in the current pop-ups.
            type->setValue(kCMTimeZero, static_cast<double>(oldType->getValueAsInt(kCMTimeZero)));
            subtype->setValue(kCMTimeZero, static_cast<double>(oldSubtype->getValueAsInt(kCMTimeZero)));
        }
        oldType->setFlag(kQVChannelFlagHidden | kQVChannelFlagNotSaved);
        oldSubtype->setFlag(kQVChannelFlagHidden | kQVChannelFlagNotSaved);
        type->setFlag(kQVChannelFlagHidden);
        type->resetFlag(kQVChannelFlagHiddenForNow);
        // Both hiding flags are cleared, so that showHideLayerSubtypeChannel below decides alone
        // whether the subtype shows.
        subtype->resetFlag(kQVChannelFlagHiddenForNow | kQVChannelFlagHidden);
    }
    // Every kind: the subtype items of the type read (item lists are not
    // saved), shown or hidden by it.
    setLayerSubtypeStrings();
    showHideLayerSubtypeChannel();
    return result;
}

void QVMaterialLayerBase::setLayerType(std::int32_t type)
{
    // The cast is to the general QVChannel, so a pop-up of another channel class under this ID can
    // be set too.
    if (auto* popUp = dynamic_cast<QVChannel*>(getChildWithID(kLayerTypePopUpID))) {
        // Read before the new value is written, or the comparison below would never see a change.
        // Rounding turns a stored 1.9999 into 2 where truncation would give 1.
        const long current = std::lround(popUp->getValueAsDouble(kCMTimeZero));
        popUp->setValue(kCMTimeZero, static_cast<double>(type));
        // Choosing the current type again keeps the user's subtype. Going from type 2 to type 1
        // sets the subtype to getDefaultSublayerType(1), which is 0 unless a kind overrides it.
        if (current != type) {
            // The subtype's value first, then its items.
            if (auto* subtype = dynamic_cast<QVChannel*>(getChildWithID(kLayerSubtypePopUpID)))
                subtype->setValue(kCMTimeZero, static_cast<double>(getDefaultSublayerType(type)));
            setLayerSubtypeStrings();
        }
    }
    showHideLayerSubtypeChannel();
}

void QVMaterialLayerBase::appendLayersToLayeredMaterial(LayeredMaterialInfo&) const {}

void QVMaterialLayerBase::getImageNodeIDs(std::vector<std::uint32_t>&) const {}

void QVMaterialLayerBase::getImageAndFillChannelList(std::vector<QVFillSelectionPair>&) const {}

QVChannelBase* QVMaterialLayerBase::getColorChannelForHUD() const { return nullptr; }

void QVMaterialLayerBase::copyDeprecatedEnvironmentChannels(QVChannelDouble&) {}

bool QVMaterialLayerBase::blocksMaterialsBelow() const
{
    return false;
}

QVMaterialLayerSequenceFolder* QVMaterialLayerBase::makeMaterialLayerSequenceChannelFolder() const
{
    auto* folder = new QVMaterialLayerSequenceFolder(getName(), nullptr, getID(), 0);
    folder->addPlaceholderChannel();
    return folder;
}

QVMaterialLayerSequenceFolder* QVMaterialLayerBase::getSequenceChannels() const
{
    auto* material = dynamic_cast<QVLayeredMaterial*>(getObjectManipulator());
    return material ? material->getSequenceChannelsForMaterialLayer(this) : nullptr;
}

namespace {

// Whether "automatic" texture resolution means a quarter of the size: a
// setting of its own, off unless set.
constexpr const char* kQvQuarterResKey = "QVPreferenceManager::TexturesShouldUseQuarterRes";

bool qvQuarterResFromSettings()
{
    return QVPreferenceManager::Instance()->userDefaults().boolForKey(kQvQuarterResKey);
}

} // namespace

float QVMaterialLayerBase::calcTextureScale()
{
    // A local static is initialised once, even with several threads arriving together, so the
    // lookup is installed before the first query below.
    static const bool lookupInstalled = [] {
        KWInfo::setTexturesShouldUseQuarterResLookup(&qvQuarterResFromSettings);
        return true;
    }();
    (void)lookupInstalled;
    // 0 automatic, 1 full, 2 half, 3 quarter; automatic is a quarter where
    // the system asks for it, else full.
    int resolution = QVPreferenceManager::Instance()->getTextureResolution();
    // With preference 0, a true answer gives 3 and so 0.25, and a false answer gives 1 and so 1.0.
    if (resolution == 0)
        resolution = KWInfo::texturesShouldUseQuarterRes() ? 3 : 1;
    if (resolution == 3)
        return 0.25f;
    if (resolution == 2)
        return 0.5f;
    // Full size is also the result for any value outside the known range.
    return 1.0f;
}

float QVMaterialLayerBase::calcTextureScale(const QVRenderParams&)
{
    return calcTextureScale();
}

void QVMaterialLayerBase::removeThisFromBehaviors()
{
    auto* material = dynamic_cast<QVMaterialBase*>(getObjectManipulator());
    QVSceneNode* node = material ? material->getOwnerSceneNode() : nullptr;
    if (!node)
        return;
    // The loop runs over a copy because a behavior may change the node's list while it reacts,
    // which could invalidate iterators into it. The copy holds plain pointers, so a behavior must
    // not delete another one that is still to be told.
    const std::vector<QVBehavior*> behaviors(node->getBehaviors().begin(), node->getBehaviors().end());
    for (QVBehavior* behavior : behaviors)
        if (behavior)
            behavior->willDeleteMaterialLayer(this);
}

namespace {

template <class T>
T* qvLayerOwning(QVChannelBase* channel)
{
    // The search starts at the parent, so a channel that is itself a T is never its own answer. A
    // null channel skips the loop and gives null.
    for (QVChannelBase* up = channel ? channel->getParent() : nullptr; up; up = up->getParent())
        if (auto* found = dynamic_cast<T*>(up))
            return found;
    return nullptr;
}

} // namespace

QVChannelMaterialLayerMap* OwningMaterialLayerMapChannel(QVChannelBase* channel)
{
    return qvLayerOwning<QVChannelMaterialLayerMap>(channel);
}

QVChannelMaterialMapTransform* OwningMaterialMapTransformChannel(QVChannelBase* channel)
{
    return qvLayerOwning<QVChannelMaterialMapTransform>(channel);
}
