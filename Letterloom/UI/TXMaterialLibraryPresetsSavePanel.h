#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <kernwell/KWUUID.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class KWBitmap;
class QVFactoryBase;
class QVRenderNode;

/// Saves a material as a library preset: the name asked for (refused, with
/// a beep and a suggestion, unless the library takes it as it stands), a
/// 512-point icon of the material, the preset written through the library.
/// One panel per process.
class TXUI_EXPORT TXMaterialLibraryPresetsSavePanel {
public:
    /// The icon's side, points.
    static constexpr double kIconSize = 512.0;

    static TXMaterialLibraryPresetsSavePanel& shared();
    /// Holds the object and the preset type; a material's name fills the
    /// name field.
    static void openWithFactoryBase(QVFactoryBase* object, const KWUUID& presetType);

    const std::string& nameField() const { return _nameField; }
    void setNameField(std::string name) { _nameField = std::move(name); }
    QVFactoryBase* factoryBase() const { return _pFactoryBase; }

    /// The Save button: a name that is not safe as a file name ("/" or ":"
    /// in it, a leading ".") or that the library would change is refused
    /// with a beep, the suggestion (if any) in the name field; otherwise the
    /// material takes the name and the preset is saved. True when saved.
    bool saveNotify();
    /// The Cancel button: the panel lets the object go.
    void cancelNotify();
    /// What a refused name becomes in the name field: "/" and ":" replaced
    /// as the library's object writer replaces them; none for a name that
    /// starts with "." (".." among them) or is empty.
    static std::optional<std::string> safePresetName(const std::string& name);

    /// The preset icon of a material: its preview object rendered to fit
    /// 512 × 512 (enlarged when smaller), at the top left of a clear 512 ×
    /// 512 picture. Null for anything else or a render that fails.
    static std::shared_ptr<KWBitmap> customIcon(QVFactoryBase* object);
    /// The render of the icon (its own size: 512 on the longer side).
    static std::shared_ptr<KWBitmap> renderIcon(QVRenderNode* node);
    /// The 512 × 512 icon holding a render at its origin.
    static std::shared_ptr<KWBitmap> iconFromRender(const KWBitmap& render);

    /// Called for a refusal (tests count them); nothing by default.
    void setBeep(std::function<void()> beep) { _beep = std::move(beep); }

private:
    QVFactoryBase* _pFactoryBase = nullptr;
    KWUUID _presetType;
    std::string _nameField;
    std::function<void()> _beep;
};
