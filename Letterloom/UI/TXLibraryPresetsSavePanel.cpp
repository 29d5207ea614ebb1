#include <Letterloom/UI/TXLibraryPresetsSavePanel.h>
#include <Letterloom/UI/TXMaterialFunctions.h>

#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVLibraryModule.h>

#include <cmtime/CMTime.h>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImage.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVFactory.h>
#include <runtime/Log.h>
#include <ui/Image.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>

namespace {

/// The render's bitmap as 8-bit premultiplied RGBA in sRGB with no colour
/// above its alpha.
std::shared_ptr<KWBitmap> txlpClampedToAlpha(const KWBitmap& rendered)
{
    if (rendered.getWidth() <= 0 || rendered.getHeight() <= 0)
        return nullptr;
    auto out = std::make_shared<KWBitmap>(rendered.getWidth(), rendered.getHeight(), KWPixelFormat::kRGBA8,
                                          KWColorSpaceCache::sRGB(), true);
    copyWithColorSpaceConversion(rendered, *out);
    clampToAlpha(*out);
    return out;
}

/// The same pixels with straight alpha, as images and PNG files keep them.
std::unique_ptr<KWBitmap> txlpStraight(const KWBitmap& premultiplied)
{
    auto straight = std::make_unique<KWBitmap>(premultiplied.getWidth(), premultiplied.getHeight(),
                                               KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    copyWithColorSpaceConversion(premultiplied, *straight);
    return straight;
}

/// Deletes the render's document (and everything added to its scene).
struct TXLPDocumentHolder {
    QVDocument* document = nullptr;
    ~TXLPDocumentHolder() { delete document; }
};

/// A document with a render manager and one text layer holding `text` in
/// `style`, sized `size`; null without a scene.
TXTextInput* txlpMakePreviewLayer(TXLPDocumentHolder& holder, const KWString& text,
                                  const std::shared_ptr<TXTextStyle>& style, double size, bool add,
                                  const std::vector<QVSceneNode*>* dependentObjects)
{
    holder.document = new QVDocument(false);
    QVScene* scene = holder.document->getScene();
    if (!scene) {
        if (dependentObjects)
            for (QVSceneNode* node : *dependentObjects)
                delete node;
        return nullptr;
    }
    scene->setRenderManager(new QVRenderManager(scene));
    TXTextInput* layer = TXTextInput::create(KWString(""), QVChannelBase::nextID());
    if (!layer)
        return nullptr;
    layer->setText(kCMTimeZero, text);
    layer->didFinishInitializing(true);
    scene->addNode(layer, KWString(""), 0, false, nullptr);
    style->getSizeChannel().setValue(kCMTimeZero, size);
    style->setPreviewStyle(true);
    style->setCopyFlags(TXTextStyle::kCopyAll);
    style->getScaleChannel().getX().setValue(kCMTimeZero, 1.0);
    style->getScaleChannel().getY().setValue(kCMTimeZero, 1.0);
    // Added as a scene node takes a style: the text takes it over.
    if (add)
        layer->addStyle(std::static_pointer_cast<QVStyle>(style));
    else
        layer->setStyle(style);
    if (dependentObjects)
        for (QVSceneNode* node : *dependentObjects) {
            scene->addNode(node, KWString(""), 0, false, nullptr);
            node->openMedia();
        }
    return layer;
}

} // namespace

TXLibraryPresetsSavePanel& TXLibraryPresetsSavePanel::shared()
{
    static TXLibraryPresetsSavePanel panel;
    return panel;
}

void TXLibraryPresetsSavePanel::openWithFactoryBase(QVFactoryBase* object, const KWUUID& presetType)
{
    shared()._openWithFactoryBase(object, presetType);
}

void TXLibraryPresetsSavePanel::_openWithFactoryBase(QVFactoryBase* object, const KWUUID& presetType)
{
    _pSaveItem = object;
    _presetType = presetType;
}

void TXLibraryPresetsSavePanel::cancelNotify() { _pSaveItem = nullptr; }

std::optional<std::string> TXLibraryPresetsSavePanel::safePresetName(const std::string& typed)
{
    // The object writer's rule: no folder separators, no names that step
    // out of the folder or hide the file.
    if (typed.empty() || typed.front() == '.')
        return std::nullopt;
    std::string name = typed;
    bool blank = true;
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == ':' || u < 0x20 || u == 0x7F)
            c = ' ';
        blank = blank && c == ' ';
    }
    if (blank)
        return std::nullopt;
    return name;
}

std::string TXLibraryPresetsSavePanel::menuPreviewPath(const std::string& folder, const std::string& name)
{
    return folder + "/" + name + "_menu.png";
}

TXLibraryPresetsSavePanel::SaveOutcome TXLibraryPresetsSavePanel::saveNotify(const std::string& typedName)
{
    SaveOutcome outcome;
    // The name as the folder can hold it, then as the library stores it.
    const std::optional<std::string> safe = safePresetName(typedName);
    const std::optional<std::string> allowed = QVLibraryModule::canSavePreset(_presetType, safe.value_or(typedName));
    if (!safe || !allowed || *allowed != typedName) {
        outcome.refused = true;
        // What the library would store, offered when it is itself safe.
        if (allowed && safePresetName(*allowed) == allowed)
            outcome.proposedName = *allowed;
        return outcome;
    }
    // Without an item to save there is nothing to do.
    QVFactoryBase* item = _pSaveItem;
    if (!item)
        return outcome;
    // A style whose owner is gone cannot be saved.
    std::shared_ptr<TXTextStyle> style = TXTextStyle::fromObjectManipulator(dynamic_cast<QVObjectManipulator*>(item));
    if (!style)
        return outcome;
    auto copy = std::make_shared<TXTextStyle>(*style, nullptr, 2);
    // The objects the style refers to are copied twice: once for the icon, once for the menu preview.
    std::vector<QVSceneNode*> iconObjects, menuObjects;
    copyDependentObjects(*style, iconObjects, menuObjects);
    // The icon: "Ag" on a square as wide as its larger side.
    auto iconStyle = std::make_shared<TXTextStyle>(*copy, nullptr, 2);
    unsigned width = 0, height = 0;
    std::shared_ptr<KWBitmap> icon;
    if (std::shared_ptr<KWBitmap> ag = getPreviewBitmap(KWString("Ag"), 4.0, iconStyle, &iconObjects)) {
        // Points at scale 2, fitted into 512 points.
        double w = ag->getWidth() / 2.0, h = ag->getHeight() / 2.0;
        if (w > kMaxPreviewSide || h > kMaxPreviewSide) {
            const double fit = std::min(kMaxPreviewSide / w, kMaxPreviewSide / h);
            w *= fit;
            h *= fit;
        }
        width = static_cast<unsigned>(w);
        height = static_cast<unsigned>(h);
        if (width > 0 && height > 0) {
            // The square in pixels of the bitmap; the preview at the bottom.
            const int side = std::max(ag->getWidth(), ag->getHeight());
            icon = std::make_shared<KWBitmap>(side, side, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
            const std::size_t rowBytes = static_cast<std::size_t>(ag->getWidth()) * 4;
            for (int y = 0; y < ag->getHeight(); ++y)
                std::copy_n(ag->getRowAddress(y), rowBytes, icon->getRowAddress(side - ag->getHeight() + y));
        }
    }
    style->setPreviewSize(width, height);
    if (!QVLibraryModule::savePreset(_presetType, typedName, icon.get(), true, item)) {
        for (QVSceneNode* node : menuObjects)
            delete node;
        return outcome;
    }
    outcome.saved = true;
    // The menu preview is written to disk; the preset stays saved even when that fails.
    outcome.menuPreviewWritten = saveStylePreview(copy, *allowed, 0.5, &menuObjects);
    if (!outcome.menuPreviewWritten)
        rt::Log::error("Unable to save text style preview to disk");
    // The panel lets go of the saved item.
    _pSaveItem = nullptr;
    return outcome;
}

void TXLibraryPresetsSavePanel::copyDependentObjects(const TXTextStyle& style, std::vector<QVSceneNode*>& forIcon,
                                                     std::vector<QVSceneNode*>& forMenu)
{
    TXTextLayout* layer = style.getTextLayer();
    QVScene* scene = layer ? layer->getScene() : nullptr;
    if (!scene)
        return;
    std::set<std::uint32_t> ids;
    scene->getReferencedNodes(style.getInstanceID(), &ids);
    for (const std::uint32_t id : ids) {
        QVSceneNode* node = scene->getNode(id);
        if (!node || !node->getFactory())
            continue;
        bool carried = false;
        for (QVSceneNode* up = node->getParent(); up && !carried; up = up->getParent())
            carried = ids.count(up->getInstanceID()) != 0;
        if (carried)
            continue;
        auto* first = dynamic_cast<QVSceneNode*>(node->getFactory()->createCopy(node, 0));
        if (!first)
            continue;
        auto* second = first->getFactory() ? dynamic_cast<QVSceneNode*>(first->getFactory()->createCopy(first, 0))
                                            : nullptr;
        forIcon.push_back(first);
        if (second)
            forMenu.push_back(second);
    }
}

bool TXLibraryPresetsSavePanel::saveStylePreview(const std::shared_ptr<TXTextStyle>& style, const std::string& name,
                                                 double resolution,
                                                 const std::vector<QVSceneNode*>* dependentObjects)
{
    std::shared_ptr<KWBitmap> bitmap = getPreviewBitmap(KWString(name), resolution, style, dependentObjects);
    if (!bitmap || bitmap->getWidth() == 0 || bitmap->getHeight() == 0)
        return false;
    const std::optional<std::string> safe = safePresetName(name);
    const std::optional<std::string> folder = QVLibraryModule::getUserPathForPresetType(QVLibraryModule::kTextStyleType);
    if (!safe || *safe != name || !folder)
        return false;
    return saveCGImage(*bitmap, menuPreviewPath(*folder, name));
}

bool TXLibraryPresetsSavePanel::saveCGImage(const KWBitmap& bitmap, const std::string& path)
{
    // The extension is the part after the last "." of the file's name.
    std::string target = path;
    const std::size_t slash = target.find_last_of('/');
    const std::size_t dot = target.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        target.erase(dot);
    target += ".png";
    const std::string temporary = target + ".part";
    try {
        const std::vector<unsigned char> png = KWImageIO::encodePNG(*txlpStraight(bitmap));
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            if (!out.flush()) {
                out.close();
                std::remove(temporary.c_str());
                return false;
            }
        }
        if (std::rename(temporary.c_str(), target.c_str()) == 0)
            return true;
    } catch (const std::exception&) {
    }
    std::remove(temporary.c_str());
    return false;
}

std::shared_ptr<KWBitmap> TXLibraryPresetsSavePanel::getPreviewBitmap(const KWString& text, double resolution,
                                                                      const std::shared_ptr<TXTextStyle>& style,
                                                                      const std::vector<QVSceneNode*>* dependentObjects)
{
    if (!style)
        return nullptr;
    // The preview layer is made quietly in a document of its own.
    QVMsgTracerEnableSentry noLogging(false);
    TXLPDocumentHolder holder;
    TXTextInput* layer = txlpMakePreviewLayer(holder, text, style, kPreviewTextSize, true, dependentObjects);
    if (!layer)
        return nullptr;
    QVScene* scene = holder.document->getScene();
    // A layer without a positive size gives nothing (no division by 0).
    QVRenderState state;
    KWRect<double> bounds(0, 0, -1, -1);
    layer->getImageBounds(&bounds, state);
    if (!(bounds.width > 0) || !(bounds.height > 0))
        return nullptr;
    // A half-float RGBA render of the layer in the scene's working colour space, output in sRGB at a resolution that
    // keeps the picture within the largest preview side.
    KWImageAttributes attributes;
    attributes.imageType = KWImageAttributes::kImageTypeBitmap;
    attributes.bitsPerChannel = 16;
    attributes.channels = 4;
    attributes.channelOrder = KWPixelFormat::kRGBAHalf;
    QVRenderParams params;
    params.state = state;
    params.setWorkingColorSpace(scene->getWorkingColorSpace());
    params.setBlendingGamma(static_cast<float>(scene->getBlendingGamma()));
    params.setOutputColorSpace(KWColorSpaceCache::sRGB());
    params.setTime(kCMTimeZero);
    params.setImageAttr(attributes);
    // Rows top first, as images and files keep them.
    params.setFlipVertically(true);
    SetPreviewRenderQuality(params);
    const double r = std::min({resolution, kMaxPreviewSide / bounds.width, kMaxPreviewSide / bounds.height});
    if (!(r > 0))
        return nullptr;
    setPreviewFrame(params, bounds, r);
    // No host video context exists here: the render runs without one.
    GLRenderer renderer;
    if (renderer.render(layer, params) != GLRenderer::kSucceeded)
        return nullptr;
    const std::shared_ptr<KWImage> image = params.getRenderedImage();
    std::shared_ptr<KWBitmap> bitmap = image ? image->toBitmap() : nullptr;
    return bitmap ? txlpClampedToAlpha(*bitmap) : nullptr;
}

void TXLibraryPresetsSavePanel::setPreviewFrame(QVRenderParams& params, const KWRect<double>& bounds, double r)
{
    const int width = static_cast<int>(std::ceil(bounds.width * r));
    const int height = static_cast<int>(std::ceil(bounds.height * r));
    params.setResolution(KWVector2<double>(r, r));
    params.setResolutionDynamic(KWVector2<double>(r, r));
    params.state.resolution = KWVector2<double>(r, r);
    params.setWidth(width);
    params.setHeight(height);
    params.setROI(KWRect<int>(0, 0, width, height));
    // The bounds' corner to the image's: for bounds centred on the layer's
    // origin, the origin lands at the image's centre.
    KWMatrix44Tmpl<double> m;
    m(0, 0) = r;
    m(1, 1) = r;
    m(0, 3) = -r * bounds.x;
    m(1, 3) = -r * bounds.y;
    params.setPixelTransform(m);
    params.clearHashes();
}

ui::Image TXLibraryPresetsSavePanel::getPreviewImage(const KWString& text, double resolution, unsigned* width,
                                                     unsigned* height, const std::shared_ptr<TXTextStyle>& style,
                                                     const std::vector<QVSceneNode*>* dependentObjects)
{
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    std::shared_ptr<KWBitmap> bitmap = getPreviewBitmap(text, resolution, style, dependentObjects);
    if (!bitmap)
        return ui::Image();
    ui::Image image = previewImageFromBitmap(*bitmap);
    const ui::Size fitted = fittedPreviewSize(image.size());
    if (width)
        *width = static_cast<unsigned>(fitted.width);
    if (height)
        *height = static_cast<unsigned>(fitted.height);
    return image;
}

ui::Image TXLibraryPresetsSavePanel::previewImageFromBitmap(const KWBitmap& bitmap)
{
    const ui::Image straight = KWImageFromBitmap(*txlpStraight(bitmap));
    if (straight.isNull())
        return ui::Image();
    ui::Image image(straight.pixelWidth(), straight.pixelHeight(), 2.0);
    std::copy_n(straight.data(), static_cast<std::size_t>(straight.pixelWidth()) * straight.pixelHeight() * 4,
                image.data());
    return image;
}

ui::Size TXLibraryPresetsSavePanel::fittedPreviewSize(const ui::Size& size)
{
    // Scaled down as a whole, so that neither side passes 512.
    if (!(size.width > kMaxPreviewSide) && !(size.height > kMaxPreviewSide))
        return size;
    const double fit = std::min(kMaxPreviewSide / size.width, kMaxPreviewSide / size.height);
    return {size.width * fit, size.height * fit};
}

double TXLibraryPresetsSavePanel::getResolution(const KWString& text, const std::shared_ptr<TXTextStyle>& style)
{
    if (!style)
        return 0.0;
    QVMsgTracerEnableSentry noLogging(false);
    TXLPDocumentHolder holder;
    TXTextInput* layer = txlpMakePreviewLayer(holder, text, style, 48.0, false, nullptr);
    if (!layer)
        return 0.0;
    KWRect<double> bounds(0, 0, -1, -1);
    layer->getImageBounds(&bounds, QVRenderState());
    if (!(bounds.width > 0) || !(bounds.height > 0))
        return 0.0;
    return std::min({1.0, kMaxPreviewSide / bounds.width, 256.0 / bounds.height});
}
