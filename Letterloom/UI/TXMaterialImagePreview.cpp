#include <Letterloom/UI/TXMaterialImagePreview.h>

#include <Letterloom/UI/TXMaterialFunctions.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/UI/KWImageForResource.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWHashWriteStream.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <widgetry/WGControls.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Event.h>
#include <ui/Image.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/Window.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

TXMaterialImagePreviewControllerIF::~TXMaterialImagePreviewControllerIF() = default;

namespace {

/// The style that owns the node's material, or null.
TXTextStyle* ownerStyle(QVMaterialBase* material)
{
    return material ? dynamic_cast<TXTextStyle*>(material->getOwner()) : nullptr;
}

/// A bitmap as an interface image of the given pixels per point.
ui::Image imageAtScale(const KWBitmap& bitmap, double scale)
{
    const ui::Image plain = KWImageFromBitmap(bitmap);
    if (plain.isNull())
        return plain;
    ui::Image scaled(plain.pixelWidth(), plain.pixelHeight(), scale);
    std::copy(plain.data(), plain.data() + static_cast<std::size_t>(plain.pixelWidth()) * plain.pixelHeight() * 4,
              scaled.data());
    return scaled;
}

/// The interface image of a cached swatch bitmap, made once per bitmap: a
/// swatch shown again while the render cache still holds its picture takes
/// the image made the first time instead of converting the pixels anew. An
/// entry answers only for the very bitmap it was made from (held weakly, so
/// a bitmap the cache dropped and a new one under the same key never
/// match); entries whose bitmap is gone are dropped when the table fills.
std::shared_ptr<const ui::Image> swatchImageOfBitmap(const KWHash128& key, const std::shared_ptr<KWBitmap>& bitmap)
{
    struct Entry {
        std::weak_ptr<KWBitmap> bitmap;
        std::shared_ptr<const ui::Image> image;
    };
    struct KeyHash {
        std::size_t operator()(const KWHash128& h) const { return h.hash(); }
    };
    static constexpr std::size_t kMostSwatchImages = 128;
    static std::unordered_map<KWHash128, Entry, KeyHash> made;
    if (auto it = made.find(key); it != made.end() && it->second.bitmap.lock() == bitmap)
        return it->second.image;
    auto image = std::make_shared<const ui::Image>(imageAtScale(*bitmap, 2.0));
    if (image->isNull())
        return nullptr;
    if (made.size() >= kMostSwatchImages && !made.count(key)) {
        std::erase_if(made, [](const auto& entry) { return entry.second.bitmap.expired(); });
        if (made.size() >= kMostSwatchImages)
            made.clear();
    }
    made[key] = Entry{bitmap, image};
    return image;
}

/// The environment's state at t: every channel of the folder, also those
/// that the render hashes leave out (the swatch shows the environment).
void hashEnvironment(QVChannelBase& channel, KWSerializerWriteStream& stream, const CMTime& t)
{
    if (auto* folder = dynamic_cast<QVChannelFolder*>(&channel)) {
        stream.writeValue(static_cast<std::uint32_t>(folder->getID()));
        for (QVChannelBase* child : folder->getChildren())
            if (child)
                hashEnvironment(*child, stream, t);
        return;
    }
    if (auto* value = dynamic_cast<QVChannel*>(&channel))
        stream.writeValue(value->getValueAsDouble(t));
    else
        channel.calcHashForState(stream, t);
}

/// The state key of a layered material as last computed, with what it was
/// computed from. A change count stands for one state of one channel tree
/// (no other tree or state ever shows it), so the entry of a material's
/// root count answers while that tree is unchanged, the tree of the
/// environment too, and the time, colour settings, user-named mark and
/// texture resolution are those of the entry.
struct TxmipKeyMemo {
    std::uint64_t environmentCount = 0;
    CMTime time = kCMTimeZero;
    KWColorSpaceHandle colorSpace;
    double gamma = 0;
    float textureScale = 0;
    bool userNamed = false;
    KWHash128 key;
};

/// Entries by the material root's change count. The swatches run on the
/// main thread only. Counts of edited or freed materials are never asked
/// for again: the map is emptied when it grows past a bound.
std::unordered_map<std::uint64_t, TxmipKeyMemo>& txmipKeyMemos()
{
    static std::unordered_map<std::uint64_t, TxmipKeyMemo> memos;
    return memos;
}
constexpr std::size_t kTxmipMostKeyMemos = 4096;

} // namespace

TXMaterialImagePreview::TXMaterialImagePreview(const ui::Rect& frame) : QVImagePreview(frame)
{
    setImageFrameStyle(FrameStyle::grayBezel);
    addTrackingArea(bounds(), ui::kTrackMouseEnteredAndExited);
}

TXMaterialImagePreview::~TXMaterialImagePreview() = default;

QVMaterialBase* TXMaterialImagePreview::materialOfNode(QVRenderNode* node)
{
    auto* imageNode = dynamic_cast<QVImageNode*>(node);
    return imageNode ? dynamic_cast<QVMaterialBase*>(imageNode->getObjectManipulator()) : nullptr;
}

KWHash128 TXMaterialImagePreview::stateHash(QVRenderNode* node, const CMTime& t)
{
    auto* layered = dynamic_cast<QVLayeredMaterial*>(materialOfNode(node));
    if (!layered)
        return computeStateHash(node, t);
    const std::uint64_t materialCount = layered->getRootChannel()->getChangeCount();
    std::uint64_t environmentCount = 0;
    if (TXTextStyle* style = ownerStyle(layered)) {
        const QVChannelObjectRootBase* root = style->getExtrusionProperties().getEnvironmentFolder().getChannelRoot();
        environmentCount = root ? root->getChangeCount() : 0;
    }
    const KWColorSpaceHandle colorSpace = node->getWorkingColorSpace();
    const double gamma = node->getBlendingGamma();
    const float textureScale = QVMaterialLayerBase::calcTextureScale();
    const bool userNamed = layered->isUserNamed();
    auto& memos = txmipKeyMemos();
    if (auto it = memos.find(materialCount); it != memos.end()) {
        const TxmipKeyMemo& m = it->second;
        if (m.environmentCount == environmentCount && CMTimeCompare(m.time, t) == 0 && KWColorSpaceHandle::isSameColorSpace(m.colorSpace, colorSpace) &&
            m.gamma == gamma && m.textureScale == textureScale && m.userNamed == userNamed)
            return m.key;
    }
    const KWHash128 key = computeStateHash(node, t);
    if (memos.size() >= kTxmipMostKeyMemos)
        memos.clear();
    memos[materialCount] = TxmipKeyMemo{environmentCount, t, colorSpace, gamma, textureScale, userNamed, key};
    return key;
}

KWHash128 TXMaterialImagePreview::computeStateHash(QVRenderNode* node, const CMTime& t)
{
    KWHashWriteStream stream;
    QVRenderParams params;
    params.setTime(t);
    if (node) {
        params.setWorkingColorSpace(node->getWorkingColorSpace());
        params.setBlendingGamma(static_cast<float>(node->getBlendingGamma()));
    }
    params.calcHash(stream);
    if (QVMaterialBase* material = materialOfNode(node)) {
        // A layered material's state is its whole channel tree (which holds
        // every time); other kinds answer their own state hash.
        if (auto* layered = dynamic_cast<QVLayeredMaterial*>(material)) {
            layered->calcStaticHash(stream);
        } else {
            QVObjectList visited;
            material->calcHashForState(stream, params, visited);
        }
        if (TXTextStyle* style = ownerStyle(material))
            hashEnvironment(style->getExtrusionProperties().getEnvironmentFolder(), stream, t);
    }
    return stream.getHash();
}

void TXMaterialImagePreview::display(QVRenderNode* node)
{
    _useMultipleMaterialsImage = false;
    _lastDisplayRendered = false;
    if (!node) {
        _swatch.reset();
        setNeedsDisplay();
        return;
    }
    QVMaterialBase* material = materialOfNode(node);
    CMTime t = kCMTimeZero;
    if (TXTextStyle* style = ownerStyle(material)) {
        if (auto* scene = dynamic_cast<QVScene*>(style->getScene()))
            t = scene->getCurrentTime();
    }
    // No host exists here: nothing to lock around the render.
    const KWHash128 key = stateHash(node, t);
    QVCacheManager* cache = QVCacheManager::Instance();
    std::shared_ptr<KWBitmap> bitmap = cache->getImageForKey(key);
    const double inset = std::floor(getInset());
    const double backing = WGViewConvertDistanceToBacking(this, 1.0);
    const double width = std::floor(bounds().width() * backing) - 2 * inset;
    const double height = std::floor(bounds().height() * backing) - 2 * inset;
    if (!bitmap) {
        const int size = static_cast<int>(std::min(width, height));
        bitmap = MakeMaterialPreviewImage(material ? node : nullptr, size, t);
        if (bitmap) {
            cache->addImage(bitmap, key, kCacheCost, kCMTimeZero);
            _lastDisplayRendered = true;
        }
    }
    _swatch = bitmap ? swatchImageOfBitmap(key, bitmap) : nullptr;
    setNeedsDisplay();
}

ui::Image TXMaterialImagePreview::image() const
{
    if (!_useMultipleMaterialsImage)
        return _swatch ? *_swatch : ui::Image();
    return KWImageForResource("multiple_materials");
}

double TXMaterialImagePreview::getInset() const { return WGViewConvertDistanceToBacking(this, kInsetPoints); }

QVRenderManager* TXMaterialImagePreview::renderManagerForNode(QVRenderNode* node)
{
    if (QVMaterialBase* material = materialOfNode(node); material && material->getOwner()) {
        auto* scene = dynamic_cast<QVScene*>(material->getScene());
        return scene ? scene->getRenderManager() : nullptr;
    }
    return QVImagePreview::renderManagerForNode(node);
}

QVRenderManager* TXMaterialImagePreview::renderManager(QVRenderNode* node)
{
    TXTextStyle* style = ownerStyle(materialOfNode(node));
    TXTextLayout* text = style ? style->getTextLayer() : nullptr;
    auto* scene = text ? dynamic_cast<QVScene*>(text->getScene()) : nullptr;
    if (!scene)
        return nullptr;
    // A manager made here belongs to its scene, which deletes it with
    // itself: a swatch never renders through another project's scene.
    if (!scene->getRenderManager())
        scene->setRenderManager(new QVRenderManager(scene));
    return scene->getRenderManager();
}

void TXMaterialImagePreview::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    ui::Image picture = image();
    if (!picture.isNull()) {
        ui::Size size = picture.size();
        if (_useMultipleMaterialsImage)
            size = ui::Size{b.width(), b.height()};
        else {
            const double inset = getInset();
            size = WGViewConvertSizeFromBacking(
                this, ui::Size{std::floor(b.width() * WGViewConvertDistanceToBacking(this, 1.0)) - 2 * inset,
                               std::floor(b.height() * WGViewConvertDistanceToBacking(this, 1.0)) - 2 * inset});
        }
        const ui::Rect to(b.minX() + (b.width() - size.width) / 2, b.minY() + (b.height() - size.height) / 2, size.width,
                          size.height);
        painter.drawImage(picture, to);
    }
    if (_mouseHovering) {
        const ui::Image frame = KWImageForResource("Shared_Inspector_MaterialEditor_MenuFrame_Rollover");
        const ui::Image arrow = KWImageForResource("Shared_Inspector_MaterialEditor_MenuDropdownArrow_Rollover");
        const ui::Size f = frame.size(), a = arrow.size();
        painter.drawImage(frame, ui::Rect(b.minX() + 4, b.minY() + 4, f.width, f.height));
        painter.drawImage(arrow, ui::Rect((f.width - a.width + 8) / 2, (f.height - a.height + 6) / 2, a.width, a.height));
    }
}

void TXMaterialImagePreview::mouseEntered(const ui::Event&)
{
    _mouseHovering = true;
    setNeedsDisplay();
}

void TXMaterialImagePreview::mouseExited(const ui::Event&)
{
    _mouseHovering = false;
    setNeedsDisplay();
}

void TXMaterialImagePreview::mouseDown(const ui::Event& e)
{
    if (e.modifierFlags & ui::kCommandKeyMask) {
        setIsSelected(!_isSelected);
        if (_pController && _pController->answersPreviewWasClicked())
            _pController->previewWasClicked(this);
        return;
    }
    if (_pController && _pController->answersPreviewWasClicked())
        _pController->previewWasClicked(this);
    std::shared_ptr<ui::Menu> menu = _pController ? _pController->materialMenu(0) : nullptr;
    if (!menu)
        return;
    // The menu's commands come back to the swatch, which hands them on.
    std::function<void(ui::Menu&)> aim = [&](ui::Menu& m) {
        for (const std::shared_ptr<ui::MenuItem>& item : m.items()) {
            if (item->submenu())
                aim(*item->submenu());
            else if (!item->target() && !item->isSeparator())
                item->setTarget(this);
        }
    };
    aim(*menu);
    if (_menuPresenter)
        _menuPresenter(menu, e);
    else if (ui::Window* w = window())
        w->application().backend().popUpContextMenu(menu, *w, e.locationInWindow);
}

bool TXMaterialImagePreview::respondsToCommand(const std::string& name) const
{
    return name == "delete:" || name == kTXSaveMaterialCommand || name == kTXLoadPresetCommand ||
           QVImagePreview::respondsToCommand(name);
}

bool TXMaterialImagePreview::perform(const std::string& name, void* sender)
{
    if (name == "delete:")
        return true;
    if (name == kTXSaveMaterialCommand || name == kTXLoadPresetCommand)
        return _pController && _pController->materialMenuCommand(name, static_cast<ui::MenuItem*>(sender));
    return QVImagePreview::perform(name, sender);
}

void TXMaterialImagePreview::viewDidMoveToWindow()
{
    QVImagePreview::viewDidMoveToWindow();
    if (window() && _pController)
        _pController->materialImagePreviewViewDidMoveToWindow(this);
}

void TXMaterialImagePreview::setIsSelected(bool on)
{
    _isSelected = on;
    setSelected(on);
    setNeedsDisplay();
}

void TXMaterialImagePreview::setUseMultipleMaterialsImage(bool on)
{
    _useMultipleMaterialsImage = on;
    setNeedsDisplay();
}
