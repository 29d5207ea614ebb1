#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <widgetry/WGPopUpButtonCell.h>

#include <kernwell/KWUUID.h>
#include <ui/Geometry.h>
#include <ui/Image.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVFactoryBase;
class QVLibraryEntry;
class QVLibraryPresetsMap;
class TXStylePreviewController;

namespace ui {
class Menu;
class MenuItem;
} // namespace ui

/// The menu images of the text style presets, kept across launches in
/// "TextStylePreviewCache.archive": the version of the text framework that
/// wrote it and one image per preset name (with its size in points).
struct TXUI_EXPORT TXStylePreviewCache {
    struct Entry {
        double width = 0;
        double height = 0;
        ui::Image image;
    };
    std::string version;
    std::map<std::string, Entry> images;
};

/// The cell of the text style presets pop-up: extra command items at the top
/// of its menu, menu tags mapped back to preset names, and the preview
/// cache shared by every cell of the process.
///
/// The cache file and the "_menu" icons lie in folders the user can write
/// to: the archive is a checked format of this program (every length and
/// size checked, images decoded with a size cap), an icon file is read only
/// up to 999,999 bytes, and anything unexpected is rebuilt.
class TXUI_EXPORT TXLibraryPresetsCell : public WGPopUpButtonCell {
public:
    static constexpr const char* kCacheFileName = "TextStylePreviewCache.archive";
    /// Icon files larger than this are not read.
    static constexpr std::size_t kMaxMenuIconBytes = 999999;
    /// Menu icons are shown at half size, at most this many points high.
    static constexpr double kMaxMenuIconHeight = 96.0;
    /// Cached images are never larger than this many pixels on a side.
    static constexpr int kMaxCachedImageSide = 2048;
    /// The oldest writer whose cache is still read.
    static constexpr int kMinimumCacheVersion[3] = {1, 0, 0};

    TXLibraryPresetsCell();
    ~TXLibraryPresetsCell() override;

    void setViewController(TXStylePreviewController* controller) { _viewController = controller; }
    TXStylePreviewController* viewController() const { return _viewController; }
    void setSaveObject(QVFactoryBase* object) { _saveObject = object; }
    QVFactoryBase* saveObject() const { return _saveObject; }
    void setPresetType(const KWUUID& type) { _presetType = type; }
    const KWUUID& presetType() const { return _presetType; }

    /// The preview drawn on the button (null: none) at its size in points.
    const ui::Image& previewImage() const { return _image; }
    const ui::Size& imageSize() const { return _imageSize; }
    void setPreviewImage(const ui::Image& image, const ui::Size& size);

    /// Appends an extra command item (state off).
    void addItemWithTitle(const std::string& title, std::function<void()> action);
    /// Rebuilds the menu: the extra items, a separator, the presets (user
    /// presets after a separator at the end of each level).
    void menuWillPopUp();
    const std::shared_ptr<ui::Menu>& menu() const { return _menu; }
    /// What choosing an item does: an extra item's action, or a preset
    /// applied through the view controller: on the main loop's next pass
    /// when the controller asks for it (not inside the host), else at once.
    /// A cell gone by then applies nothing.
    void chooseItem(const ui::MenuItem& item);
    /// The preset name recorded for a menu tag.
    std::optional<std::string> nameForTag(long tag) const;
    /// The Save command: the save panel for the save object.
    void saveNotify();

    /// "_menu".
    static const char* styleMenuPreviewIconSuffix() { return "_menu"; }
    /// An item (state off) showing a new style named "Normal" rendered with
    /// the default preview text at resolution 0.5: titled " " with the
    /// preview as its image, or titled by the default text when nothing
    /// could be rendered.
    static std::shared_ptr<ui::MenuItem> normalPresetItem();

    // ---- the preview cache ----
    /// The archive's bytes, and a cache read back from them (none for
    /// anything that is not a complete, sound archive).
    static std::string archive(const TXStylePreviewCache& cache);
    static std::optional<TXStylePreviewCache> unarchive(const std::string& bytes);
    /// Whether a cache written by `version` is read: its three components
    /// (missing ones 0) compared in turn with `minimum`.
    static bool isAcceptedVersion(const std::string& version, const int (&minimum)[3] = kMinimumCacheVersion);
    /// The cache in a file, or none (missing, unreadable, too old).
    static std::optional<TXStylePreviewCache> cacheAtPath(const std::string& path);
    /// Writes the cache atomically (mode 0600); false on failure.
    static bool writeCache(const TXStylePreviewCache& cache, const std::string& path);
    /// "<cache home>/<text framework identifier>/TextStylePreviewCache.archive".
    static std::string userCachePath();
    /// The copy in the text framework's resources (may be missing).
    static std::string shippedCachePath();
    /// The process's cache, loaded on first use: the user's file, else the
    /// shipped one, else empty.
    static TXStylePreviewCache& sharedCache();
    /// Forgets the process's cache (tests).
    static void resetSharedCache();

    /// A "_menu" icon file as a menu image: read only when it has at most
    /// kMaxMenuIconBytes bytes and decodes as a PNG no larger than the cap;
    /// shown at half its pixel size, at most 96 points high.
    static std::optional<TXStylePreviewCache::Entry> readMenuIcon(const std::string& path);
    /// The icon file next to a preset file.
    static std::string menuIconPath(const std::string& presetPath);

private:
    std::shared_ptr<ui::Menu> buildMenu(const QVLibraryPresetsMap& presets, bool isRoot, long& tag);
    std::optional<TXStylePreviewCache::Entry> imageForPreset(QVLibraryEntry& entry, bool& changed);

    struct ExtraItem {
        std::string title;
        std::function<void()> action;
    };
    std::vector<ExtraItem> _pMenuItems;
    std::map<long, std::string> _pTagToNameDict;
    std::map<long, const void*> _tagToDatum;
    std::unique_ptr<QVLibraryPresetsMap> _presets;
    std::shared_ptr<ui::Menu> _menu;
    TXStylePreviewController* _viewController = nullptr;
    QVFactoryBase* _saveObject = nullptr;
    KWUUID _presetType;
    ui::Image _image;
    ui::Size _imageSize;
    /// Held while the cell lives: a preset applied later checks it.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

/// The menu image of a library preset: its name rendered in its style at
/// resolution 0.5; none when the preset cannot be read or rendered.
TXUI_EXPORT std::optional<TXStylePreviewCache::Entry> NewStylePreview(QVLibraryEntry& entry);
