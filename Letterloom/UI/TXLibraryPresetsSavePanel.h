#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <kernwell/KWRect.h>
#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KWBitmap;
class QVFactoryBase;
class QVRenderParams;
class QVSceneNode;
class TXTextStyle;

#include <ui/Geometry.h>

namespace ui {
class Image;
}

/// Saving a text style as a library preset, and the synchronous renderer of
/// a string in a text style that the presets menu, the save and the style
/// preview row use.
///
/// Each render builds a document of its own (one text layer in the style,
/// the style's dependent objects beside it), renders the layer through the
/// scene renderer in the calling thread and deletes the document: the
/// renderer may run on the main thread and on worker threads alike.
class TXUI_EXPORT TXLibraryPresetsSavePanel {
public:
    /// Previews are never larger than this many pixels (points for images)
    /// on either side.
    static constexpr double kMaxPreviewSide = 512.0;
    /// The text size every preview is rendered at.
    static constexpr double kPreviewTextSize = 96.0;

    /// The shared panel, made on first use.
    static TXLibraryPresetsSavePanel& shared();
    /// Makes the panel save `object` as a preset of `presetType` (the panel
    /// asks for the name; see saveNotify).
    static void openWithFactoryBase(QVFactoryBase* object, const KWUUID& presetType);
    void _openWithFactoryBase(QVFactoryBase* object, const KWUUID& presetType);

    /// The outcome of the Save button.
    struct SaveOutcome {
        /// The preset was written (the panel closes).
        bool saved = false;
        /// The name was refused as typed: the beep, and the name the panel
        /// now shows (empty when the library has none to offer).
        bool refused = false;
        std::string proposedName;
        /// The menu preview was written beside the preset.
        bool menuPreviewWritten = false;
    };
    /// The Save button with the name typed: the name is made safe for the
    /// preset folder, the library is asked for the name it can store, then
    /// the style is copied, its icon rendered from "Ag", the preset and its
    /// menu preview written.
    SaveOutcome saveNotify(const std::string& typedName);
    /// The Cancel button: forgets the object.
    void cancelNotify();
    QVFactoryBase* saveItem() const { return _pSaveItem; }
    const KWUUID& presetType() const { return _presetType; }

    /// A typed name as a file name inside the preset folder: "/" and ":"
    /// (and control characters) become spaces; a name that is empty, "."
    /// or ".." or that starts with "." is refused (none).
    static std::optional<std::string> safePresetName(const std::string& typed);

    /// Writes the menu preview of `name` in the style (rendered at
    /// `resolution`) as "<preset folder>/<name>_menu.png"; false when the
    /// render gives nothing, the name is not safe or the file cannot be
    /// written.
    static bool saveStylePreview(const std::shared_ptr<TXTextStyle>& style, const std::string& name,
                                 double resolution, const std::vector<QVSceneNode*>* dependentObjects);
    /// The path the menu preview of a preset named `name` has in `folder`.
    static std::string menuPreviewPath(const std::string& folder, const std::string& name);
    /// Writes the bitmap as a PNG file (straight alpha) at path with the
    /// extension "png" in place of the one it has (added when it has none),
    /// through a temporary file renamed into place; false when it cannot be
    /// written (nothing is left behind then).
    static bool saveCGImage(const KWBitmap& bitmap, const std::string& path);

    /// `text` in a copy-ready style, rendered at min(resolution, 512 / w,
    /// 512 / h) of its bounds (w × h) at 96 points: an 8-bit RGBA bitmap,
    /// colours clamped to alpha; null when the text has no bounds or the
    /// render fails. The style is changed for the render (size, scale, copy
    /// flags): pass a copy. `dependentObjects` are added to the render's
    /// scene and owned by it from here on.
    static std::shared_ptr<KWBitmap> getPreviewBitmap(const KWString& text, double resolution,
                                                      const std::shared_ptr<TXTextStyle>& style,
                                                      const std::vector<QVSceneNode*>* dependentObjects);
    /// The bitmap as an image of scale 2, fitted into 512 × 512 points; the
    /// reported width and height are its size in whole points (both 0 and a
    /// null image when nothing was rendered).
    static ui::Image getPreviewImage(const KWString& text, double resolution, unsigned* width, unsigned* height,
                                     const std::shared_ptr<TXTextStyle>& style,
                                     const std::vector<QVSceneNode*>* dependentObjects);
    /// The resolution at which the text fits 512 × 256 pixels at 48 points,
    /// at most 1; 0 for a text without bounds.
    static double getResolution(const KWString& text, const std::shared_ptr<TXTextStyle>& style);
    /// 512 × 512.
    static std::pair<int, int> iconSize() { return {512, 512}; }

    /// Copies of the nodes the scene ties to the style (a node below
    /// another tied node rides with it): one list for the icon, one for the
    /// menu preview.
    static void copyDependentObjects(const TXTextStyle& style, std::vector<QVSceneNode*>& forIcon,
                                     std::vector<QVSceneNode*>& forMenu);

    /// Frames a render of bounds at resolution r: ceil(w · r) × ceil(h · r)
    /// pixels, the bounds' corner at the image's corner.
    static void setPreviewFrame(QVRenderParams& params, const KWRect<double>& bounds, double r);
    /// A preview bitmap (premultiplied) as an interface image of scale 2.
    static ui::Image previewImageFromBitmap(const KWBitmap& bitmap);
    /// A size scaled down proportionally to fit 512 × 512.
    static ui::Size fittedPreviewSize(const ui::Size& size);

private:
    TXLibraryPresetsSavePanel() = default;

    QVFactoryBase* _pSaveItem = nullptr;
    KWUUID _presetType;
};
