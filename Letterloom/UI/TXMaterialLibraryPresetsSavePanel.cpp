/*
 * Turns a material into a library preset: the object and preset type are parked in one shared
 * panel, Save checks the typed name against the file rules and then against the library, and the
 * accepted material is renamed, rendered to an icon and written. The panel only borrows the
 * object, and drops the pointer on cancel or once the library has been asked to write.
 */
#include <Letterloom/UI/TXMaterialLibraryPresetsSavePanel.h>

#include <Letterloom/UI/TXMaterialFunctions.h>
#include <Letterloom/UI/TXMaterialRenderNode.h>

#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/Library/QVLibraryObjectWriter.h>
#include <Talvex/UI/QVLibraryModule.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWPixelFormat.h>

#include <algorithm>
#include <cstring>

TXMaterialLibraryPresetsSavePanel& TXMaterialLibraryPresetsSavePanel::shared()
{
    static TXMaterialLibraryPresetsSavePanel panel;
    return panel;
}

void TXMaterialLibraryPresetsSavePanel::openWithFactoryBase(QVFactoryBase* object, const KWUUID& presetType)
{
    TXMaterialLibraryPresetsSavePanel& panel = shared();
    panel._pFactoryBase = object;
    panel._presetType = presetType;
    // An object that is not a material leaves the name field as it was.
    if (auto* material = dynamic_cast<QVMaterialBase*>(object))
        panel._nameField = material->getName().toUTF8();
}

std::optional<std::string> TXMaterialLibraryPresetsSavePanel::safePresetName(const std::string& name)
{
    if (name.empty() || name.front() == '.')
        return std::nullopt;
    return QVLibraryObjectWriter::StringByReplacingInvalidFilenameChars(name);
}

bool TXMaterialLibraryPresetsSavePanel::saveNotify()
{
    const std::string n = _nameField;
    auto refuse = [this](const std::optional<std::string>& suggestion) {
        if (_beep)
            _beep();
        // A name such as "a/b" arrives here with its cleaned form, so pressing Save again tries
        // the suggestion; an empty name has none and the field stays as typed.
        if (suggestion)
            _nameField = *suggestion;
        return false;
    };
    // The name becomes a file in the preset folder: one that would reach
    // outside it, or hide the file, is refused before the library sees it.
    const std::optional<std::string> safe = safePresetName(n);
    if (!safe || *safe != n)
        return refuse(safe);
    const std::optional<std::string> c = QVLibraryModule::canSavePreset(_presetType, n);
    if (!c || *c != n)
        return refuse(c);
    auto* material = dynamic_cast<QVMaterialBase*>(_pFactoryBase);
    if (!material)
        return false;
    // The material is renamed before the write, since savePreset is handed the material itself.
    material->setNewName(KWString(n), false);
    material->setName(KWString(n), false);
    const std::shared_ptr<KWBitmap> icon = customIcon(material);
    const bool saved = QVLibraryModule::savePreset(_presetType, n, icon.get(), true, material);
    // Dropped whether or not the write succeeded, so another save needs openWithFactoryBase first;
    // a refused name returns earlier and keeps the object for a retry.
    _pFactoryBase = nullptr;
    return saved;
}

void TXMaterialLibraryPresetsSavePanel::cancelNotify() { _pFactoryBase = nullptr; }

std::shared_ptr<KWBitmap> TXMaterialLibraryPresetsSavePanel::renderIcon(QVRenderNode* node)
{
    return RenderNodeFittedInto(node, kIconSize, true, kCMTimeZero);
}

std::shared_ptr<KWBitmap> TXMaterialLibraryPresetsSavePanel::iconFromRender(const KWBitmap& render)
{
    const int side = static_cast<int>(kIconSize);
    auto icon = std::make_shared<KWBitmap>(side, side, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
    for (int y = 0; y < side; ++y)
        std::memset(icon->getRowAddress(y), 0, static_cast<std::size_t>(side) * 4);
    // Rows are copied as raw four-byte pixels, so a render in another channel order gives a clear
    // icon.
    if (render.getChannelOrder() != KWPixelFormat::kRGBA8)
        return icon;
    // A render of 512 × 256 copies 256 full rows and leaves the other 256 clear; taking the
    // smaller sides keeps the copy inside both bitmaps.
    const int w = std::min(side, render.getWidth()), h = std::min(side, render.getHeight());
    for (int y = 0; y < h; ++y)
        std::memcpy(icon->getRowAddress(y), render.getRowAddress(y), static_cast<std::size_t>(w) * 4);
    return icon;
}

std::shared_ptr<KWBitmap> TXMaterialLibraryPresetsSavePanel::customIcon(QVFactoryBase* object)
{
    auto* material = dynamic_cast<QVMaterialBase*>(object);
    if (!material)
        return nullptr;
    TXMaterialRenderNode node(material);
    const std::shared_ptr<KWBitmap> render = renderIcon(&node);
    return render ? iconFromRender(*render) : nullptr;
}
