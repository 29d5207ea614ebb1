/*
 * Builds the presets menu, applies the chosen item and keeps preview pictures in a cache file.
 * menuWillPopUp looks the presets up and buildMenu walks them folder by folder, taking each
 * picture from imageForPreset, which tries the shared cache, then an icon file next to the preset,
 * then a fresh rendering. chooseItem finds the preset again through the tag tables filled during
 * that walk, so tags belong to the menu built last. archive and unarchive share one byte layout
 * and must change together. The shared cache is loaded on first use and written back when a menu
 * adds pictures.
 */
#include <Letterloom/UI/TXLibraryPresetsCell.h>
#include <Talvex/Fonts/QVArchiveBytes.h>

#include <Letterloom/UI/TXLibraryPresetsSavePanel.h>
#include <Letterloom/UI/TXStylePreviewController.h>

#include <Letterloom/TXFontManager.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVFactory.h>
#include <runtime/Bundle.h>
#include <runtime/Locations.h>
#include <runtime/MainLoop.h>
#include <ui/Menu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include <sys/stat.h>

namespace {

// The archive: magic, format number, then the fields in order, integers
// little-endian.
constexpr char kTxlpcMagic[8] = {'P', 'L', 'X', 'T', 'S', 'P', 'C', '\n'};
// unarchive refuses any other number, so a change to the order or kind of fields needs a new one.
constexpr std::uint32_t kTxlpcFormat = 1;
// 256 MiB. cacheAtPath tests the file size against it before allocating, and unarchive tests the
// bytes again.
constexpr std::size_t kTxlpcMaxArchiveBytes = std::size_t(256) << 20;
// archive leaves out longer names and unarchive refuses them, so both must use the same limit.
constexpr std::size_t kTxlpcMaxNameBytes = 1024;


/// A straight-alpha PNG as an interface image of the given scale; none for
/// anything that is not a PNG within the size cap.
std::optional<ui::Image> txlpcDecode(const void* data, std::size_t size, double scale)
{
    try {
        // The header is probed first, so an empty or oversized picture is turned down before its
        // pixels are decoded.
        const KWImageIO::PNGHeader header = KWImageIO::probePNG(data, size);
        const auto cap = static_cast<std::uint32_t>(TXLibraryPresetsCell::kMaxCachedImageSide);
        if (header.width == 0 || header.height == 0 || header.width > cap || header.height > cap)
            return std::nullopt;
        std::shared_ptr<KWBitmap> decoded = KWImageIO::decodePNG(data, size);
        if (!decoded)
            return std::nullopt;
        KWBitmap straight(decoded->getWidth(), decoded->getHeight(), KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(),
                          false);
        // Whatever the PNG held, the result is four bytes per pixel in sRGB, which the row copy
        // below counts on.
        copyWithColorSpaceConversion(*decoded, straight);
        ui::Image image(straight.getWidth(), straight.getHeight(), scale);
        const std::size_t rowBytes = static_cast<std::size_t>(straight.getWidth()) * 4;
        // Copied row by row because the two images need not have the same row stride.
        for (int y = 0; y < straight.getHeight(); ++y)
            std::memcpy(image.row(y), straight.getRowAddress(y), rowBytes);
        return image;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The reverse of txlpcDecode. A null image or an exception from the encoder gives an empty vector.
std::vector<unsigned char> txlpcEncode(const ui::Image& image)
{
    if (image.isNull())
        return {};
    KWBitmap bitmap(image.pixelWidth(), image.pixelHeight(), KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    const std::size_t rowBytes = static_cast<std::size_t>(image.pixelWidth()) * 4;
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::memcpy(bitmap.getRowAddress(y), image.row(y), rowBytes);
    try {
        return KWImageIO::encodePNG(bitmap);
    } catch (const std::exception&) {
        return {};
    }
}

// The optional tells a cache not loaded yet from one that is loaded but empty.
struct TXLPCShared {
    std::optional<TXStylePreviewCache> cache;
};

TXLPCShared& txlpcShared()
{
    static TXLPCShared shared;
    return shared;
}

// The version stamped into a cache when buildMenu writes it. Without a bundle, or with an empty
// version there, the minimum version is spelled out as three dotted numbers.
std::string txlpcFrameworkVersion()
{
    if (std::shared_ptr<rt::Bundle> bundle = rt::Bundle::bundleWithIdentifier(TXFontManager::kBundleIdentifier))
        if (std::string version = bundle->shortVersion(); !version.empty())
            return version;
    return std::to_string(TXLibraryPresetsCell::kMinimumCacheVersion[0]) + "." +
           std::to_string(TXLibraryPresetsCell::kMinimumCacheVersion[1]) + "." +
           std::to_string(TXLibraryPresetsCell::kMinimumCacheVersion[2]);
}

} // namespace

TXLibraryPresetsCell::TXLibraryPresetsCell() = default;
TXLibraryPresetsCell::~TXLibraryPresetsCell() = default;

void TXLibraryPresetsCell::setPreviewImage(const ui::Image& image, const ui::Size& size)
{
    _image = image;
    // A null image always goes with a zero size, whatever size the caller passed.
    _imageSize = image.isNull() ? ui::Size() : size;
}

void TXLibraryPresetsCell::addItemWithTitle(const std::string& title, std::function<void()> action)
{
    _pMenuItems.push_back({title, std::move(action)});
}

std::optional<std::string> TXLibraryPresetsCell::nameForTag(long tag) const
{
    const auto found = _pTagToNameDict.find(tag);
    if (found == _pTagToNameDict.end())
        return std::nullopt;
    return found->second;
}

void TXLibraryPresetsCell::saveNotify()
{
    TXLibraryPresetsSavePanel::openWithFactoryBase(_saveObject, _presetType);
}

void TXLibraryPresetsCell::menuWillPopUp()
{
    // The presets are looked up afresh each time the menu opens; with none there is no menu.
    _presets = QVLibraryModule::getPresets(_presetType, KWUUID());
    // Dropped before the check, so a failed lookup leaves no menu instead of the previous one.
    _menu.reset();
    if (!_presets)
        return;
    // Passed by reference through every submenu, so a tag is unique in the whole menu tree and not
    // just in its own level.
    long tag = 1;
    std::shared_ptr<ui::Menu> menu = buildMenu(*_presets, true, tag);
    // The extra items first, then a separator.
    std::size_t at = 0;
    for (std::size_t i = 0; i < _pMenuItems.size(); ++i) {
        // The command carries the index: the second extra item gets "extra:1", which chooseItem
        // parses back.
        auto item = std::make_shared<ui::MenuItem>(_pMenuItems[i].title, "extra:" + std::to_string(i));
        item->setState(ui::ControlState::off);
        menu->insertItem(item, at++);
    }
    // Here at equals the number of extra items, so after two of them the separator lands at index
    // 2, ahead of the presets.
    menu->insertItem(ui::MenuItem::separator(), at);
    _menu = menu;
}

std::shared_ptr<ui::Menu> TXLibraryPresetsCell::buildMenu(const QVLibraryPresetsMap& presets, bool isRoot, long& tag)
{
    auto menu = std::make_shared<ui::Menu>();
    // The root menu starts its tag tables anew; icons are made while the menu is built and the user's choice is put
    // back afterwards.
    if (isRoot) {
        // Cleared for the root only; a submenu doing the same would wipe the tags already given
        // out by its parents.
        _pTagToNameDict.clear();
        _tagToDatum.clear();
    }
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    // A nested call reads the value already forced to true and puts true back, so the user's own
    // setting returns when the root call ends.
    const bool createIcons = preferences && preferences->getLibraryCreateIcons();
    if (preferences)
        preferences->setLibraryCreateIcons(true);
    // Previews come from the shared cache; new ones mark it changed.
    TXStylePreviewCache& cache = sharedCache();
    // Kept per level: a submenu that made new pictures writes the whole cache itself before its
    // parent goes on.
    bool changed = false;
    // A folder becomes a submenu and a preset an item showing its preview; the user's own presets come last, after a
    // separator.
    std::vector<std::shared_ptr<ui::MenuItem>> userItems;
    for (const auto& [name, datum] : presets.map()) {
        if (const std::shared_ptr<QVLibraryPresetsMap>& submap = datum.submap()) {
            auto item = std::make_shared<ui::MenuItem>(name.toUTF8(), std::string());
            std::shared_ptr<ui::Menu> submenu = buildMenu(*submap, false, tag);
            // A submenu needs a handler of its own, since the button's action looks up only the
            // items of the pop-up itself. The handler holds a bare this, so the cell must outlive
            // any use of the submenu.
            submenu->setChooseHandler([this](ui::Menu&, ui::MenuItem* chosen) {
                if (chosen)
                    chooseItem(*chosen);
            });
            item->setSubmenu(submenu);
            menu->addItem(item);
            continue;
        }
        QVLibraryEntry* entry = datum.entry();
        if (!entry)
            continue;
        auto item = std::make_shared<ui::MenuItem>(name.toUTF8(), "preset");
        item->setState(ui::ControlState::off);
        item->setTag(tag);
        // This pointer and the one in _tagToDatum lead into the presets map. They hold only while
        // _presets keeps that map, which the next menuWillPopUp replaces.
        item->setRepresentedObject(const_cast<QVLibraryPresetsMapDatum*>(&datum));
        _pTagToNameDict[tag] = entry->getName();
        _tagToDatum[tag] = &datum;
        // Only presets use up tags. A preset, a folder with two presets and another preset get 1,
        // then 2 and 3, then 4.
        ++tag;
        if (std::optional<TXStylePreviewCache::Entry> image = imageForPreset(*entry, changed)) {
            // The picture stands in for the title; the name can still be had through nameForTag.
            item->setTitle("");
            item->setImage(std::make_shared<ui::Image>(image->image));
        }
        // Held back per level, so each submenu ends with its own group of user presets.
        if (entry->isInUserDir())
            userItems.push_back(item);
        else
            menu->addItem(item);
    }
    if (!userItems.empty()) {
        menu->addItem(ui::MenuItem::separator());
        for (const std::shared_ptr<ui::MenuItem>& item : userItems)
            menu->addItem(item);
    }
    if (preferences)
        preferences->setLibraryCreateIcons(createIcons);
    // Previews made for this menu are kept in the user's cache for the next time.
    if (changed && !cache.images.empty()) {
        cache.version = txlpcFrameworkVersion();
        // The result is not needed here: if the write fails, the pictures stay in the shared cache
        // for this run.
        writeCache(cache, userCachePath());
    }
    return menu;
}

std::optional<TXStylePreviewCache::Entry> TXLibraryPresetsCell::imageForPreset(QVLibraryEntry& entry, bool& changed)
{
    TXStylePreviewCache& cache = sharedCache();
    const auto cached = cache.images.find(entry.getName());
    // A hit leaves changed alone, so a menu served wholly from the cache writes no file.
    if (cached != cache.images.end())
        return cached->second;
    std::optional<TXStylePreviewCache::Entry> image;
    if (const std::optional<std::string> path = entry.getAbsolutePath(true))
        image = readMenuIcon(menuIconPath(*path));
    // Rendering comes last because it has to load the preset's objects.
    if (!image)
        image = NewStylePreview(entry);
    // A preset without a picture is not remembered, so it is tried again with the next menu.
    if (image) {
        cache.images[entry.getName()] = *image;
        changed = true;
    }
    return image;
}

void TXLibraryPresetsCell::chooseItem(const ui::MenuItem& item)
{
    const std::string& command = item.command();
    if (command.rfind("extra:", 0) == 0) {
        // Skips the six characters of "extra:", so "extra:1" gives 1. std::stoul throws when no
        // number follows, so the prefix is reserved for the commands menuWillPopUp makes.
        const std::size_t index = std::stoul(command.substr(6));
        if (index < _pMenuItems.size() && _pMenuItems[index].action)
            _pMenuItems[index].action();
        return;
    }
    const auto datum = _tagToDatum.find(item.tag());
    // Folder items carry an empty command and end here, as does a tag that is not in the current
    // tables.
    if (command != "preset" || datum == _tagToDatum.end() || !_viewController)
        return;
    std::unique_ptr<QVPasteList> list =
        QVLibraryModule::getObjectForPreset(static_cast<const QVLibraryPresetsMapDatum*>(datum->second));
    if (!list)
        return;
    rt::MainLoop* loop = rt::MainLoop::main();
    // Without a main loop there is nothing to defer to, so the preset is applied at once, as it is
    // when the view controller asks for no delay.
    if (!loop || !_viewController->shouldApplyPresetOnNextRunLoop()) {
        _viewController->loadPreset(*list, item.tag());
        return;
    }
    // Read now (the menu's map goes with the next menu), applied once the
    // menu's own pass is over.
    std::shared_ptr<QVPasteList> held(std::move(list));
    // The delayed call may run after the cell is gone. The weak pointer is tested before any
    // member is touched, and the tag is copied because the item may not live that long. The shared
    // list keeps the lambda copyable.
    std::weak_ptr<int> alive = _alive;
    const long tag = item.tag();
    loop->performAfter(0, [this, alive, held, tag] {
        if (!alive.expired() && _viewController)
            _viewController->loadPreset(*held, tag);
    });
}

// ---- the preview cache ---------------------------------------------------------------------

std::string TXLibraryPresetsCell::archive(const TXStylePreviewCache& cache)
{
    // The length is given explicitly because the magic has no terminating zero.
    std::string out(kTxlpcMagic, sizeof kTxlpcMagic);
    qvarchive::putU32(out, kTxlpcFormat);
    qvarchive::putBytes(out, cache.version);
    // The count stands before the entries, so it is worked out in a pass of its own. Its test must
    // match the skip in the second loop, or unarchive would find too few entries or leftover
    // bytes.
    std::uint32_t count = 0;
    for (const auto& [name, entry] : cache.images)
        count += (!name.empty() && name.size() <= kTxlpcMaxNameBytes && !entry.image.isNull()) ? 1 : 0;
    qvarchive::putU32(out, count);
    for (const auto& [name, entry] : cache.images) {
        if (name.empty() || name.size() > kTxlpcMaxNameBytes || entry.image.isNull())
            continue;
        qvarchive::putBytes(out, name);
        qvarchive::putF64(out, entry.width);
        qvarchive::putF64(out, entry.height);
        const std::vector<unsigned char> png = txlpcEncode(entry.image);
        qvarchive::putBytes(out, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    }
    return out;
}

std::optional<TXStylePreviewCache> TXLibraryPresetsCell::unarchive(const std::string& bytes)
{
    qvarchive::Reader in(bytes);
    std::string_view magic, version;
    std::uint32_t format = 0, count = 0;
    // The checks run in file order and stop at the first failure, so nothing past a wrong magic or
    // format is read. The count is then held against the bytes left: with 240 remaining, 11
    // entries are refused before the loop starts.
    if (bytes.size() > kTxlpcMaxArchiveBytes || !in.raw(sizeof kTxlpcMagic, magic) ||
        magic != std::string_view(kTxlpcMagic, sizeof kTxlpcMagic) || !in.u32(format) || format != kTxlpcFormat ||
        !in.bytes(version, 64) || !in.u32(count))
        return std::nullopt;
    // Each entry takes at least its two lengths and two sizes.
    if (count > in.remaining() / 24)
        return std::nullopt;
    TXStylePreviewCache cache;
    cache.version = std::string(version);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view name, png;
        TXStylePreviewCache::Entry entry;
        if (!in.bytes(name, kTxlpcMaxNameBytes) || name.empty() || !in.f64(entry.width) || !in.f64(entry.height) ||
            !in.bytes(png, in.remaining()))
            return std::nullopt;
        // Refusing zero and non-finite sizes here keeps the division for the scale below
        // meaningful. One bad entry rejects the whole archive.
        if (!std::isfinite(entry.width) || !std::isfinite(entry.height) || entry.width <= 0 || entry.height <= 0 ||
            entry.width > kMaxCachedImageSide || entry.height > kMaxCachedImageSide)
            return std::nullopt;
        std::optional<ui::Image> image = txlpcDecode(png.data(), png.size(), 1.0);
        if (!image)
            return std::nullopt;
        // The image at the stored size in points.
        const double scale = image->pixelWidth() / entry.width;
        if (!std::isfinite(scale) || scale <= 0)
            return std::nullopt;
        // The decoded image has scale 1, so its pixels move to a new one: 96 pixels stored as 48
        // points wide give scale 2. The scale comes from the width alone.
        ui::Image scaled(image->pixelWidth(), image->pixelHeight(), scale);
        std::memcpy(scaled.data(), image->data(), static_cast<std::size_t>(image->pixelWidth()) * image->pixelHeight() * 4);
        entry.image = std::move(scaled);
        // A repeated name makes emplace fail and rejects the archive.
        if (!cache.images.emplace(std::string(name), std::move(entry)).second)
            return std::nullopt;
    }
    // Bytes left after the last entry mean the count and the contents disagree.
    if (!in.atEnd())
        return std::nullopt;
    return cache;
}

bool TXLibraryPresetsCell::isAcceptedVersion(const std::string& version, const int (&minimum)[3])
{
    // Parts that are missing stay 0, so "5.1" is compared as 5, 1, 0.
    long components[3] = {0, 0, 0};
    std::istringstream in(version);
    std::string part;
    for (int i = 0; i < 3 && std::getline(in, part, '.'); ++i) {
        char* end = nullptr;
        const long value = std::strtol(part.c_str(), &end, 10);
        // Leading digits count and the rest is dropped: "3b2" gives 3, and a part without digits
        // gives 0.
        components[i] = end == part.c_str() ? 0 : value;
    }
    // The first part that differs decides. Against a minimum of 2.3.1, "2.4" passes because 4 is
    // above 3, while "2.3" fails because its last part is 0.
    for (int i = 0; i < 3; ++i)
        if (components[i] != minimum[i])
            return components[i] > minimum[i];
    return true;
}

std::optional<TXStylePreviewCache> TXLibraryPresetsCell::cacheAtPath(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > kTxlpcMaxArchiveBytes || !std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A short read fails here, so a file that shrank after its size was taken is not parsed.
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return std::nullopt;
    std::optional<TXStylePreviewCache> cache = unarchive(bytes);
    // A well-formed cache is still refused when its version is too old; the caller then goes on to
    // its next source.
    if (!cache || !isAcceptedVersion(cache->version))
        return std::nullopt;
    return cache;
}

bool TXLibraryPresetsCell::writeCache(const TXStylePreviewCache& cache, const std::string& path)
{
    std::error_code error;
    const std::filesystem::path target(path);
    // The error is not looked at, because a missing folder makes the open below fail anyway.
    std::filesystem::create_directories(target.parent_path(), error);
    // The temporary file sits next to the target, so the rename stays within one file system and
    // replaces the old cache in one step.
    const std::string temporary = path + ".part";
    {
        // The inner scope closes the stream before the file is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        const std::string bytes = archive(cache);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing brings out write errors while the old cache is still in place.
        if (!out.flush())
            return false;
    }
    ::chmod(temporary.c_str(), 0600);
    // The mode is set before this step, so the file already has it when it appears under its final
    // name.
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::string TXLibraryPresetsCell::userCachePath()
{
    return (std::filesystem::path(rt::Locations::cacheHome()) / TXFontManager::kBundleIdentifier / kCacheFileName)
        .string();
}

std::string TXLibraryPresetsCell::shippedCachePath()
{
    if (std::shared_ptr<rt::Bundle> bundle = rt::Bundle::bundleWithIdentifier(TXFontManager::kBundleIdentifier))
        return (std::filesystem::path(bundle->resourcesPath()) / kCacheFileName).string();
    // An empty path stands for a missing bundle; sharedCache tests for it before reading.
    return std::string();
}

TXStylePreviewCache& TXLibraryPresetsCell::sharedCache()
{
    TXLPCShared& shared = txlpcShared();
    if (shared.cache)
        return *shared.cache;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(userCachePath()).parent_path(), error);
    // The user's file comes first because it also holds pictures added by earlier menus.
    if (std::optional<TXStylePreviewCache> user = cacheAtPath(userCachePath())) {
        shared.cache = std::move(user);
        return *shared.cache;
    }
    const std::string shipped = shippedCachePath();
    // A usable shipped cache is also written to the user's path right away, so a later load finds
    // it there.
    if (std::optional<TXStylePreviewCache> copy = shipped.empty() ? std::nullopt : cacheAtPath(shipped)) {
        shared.cache = std::move(copy);
        // Written to the user's folder at the next change.
        writeCache(*shared.cache, userCachePath());
        return *shared.cache;
    }
    // An empty cache counts as loaded, so the files are not tried again until resetSharedCache.
    shared.cache = TXStylePreviewCache{};
    return *shared.cache;
}

// Ends the life of the cache that sharedCache returned by reference, so no such reference may be
// kept across this call. The next use reads the files again.
void TXLibraryPresetsCell::resetSharedCache() { txlpcShared().cache.reset(); }

std::string TXLibraryPresetsCell::menuIconPath(const std::string& presetPath)
{
    std::filesystem::path path(presetPath);
    // Removes the last extension only, so "Glow.v2.ext" becomes "Glow.v2" before the suffix and
    // ".png" are added.
    path.replace_extension();
    return path.string() + styleMenuPreviewIconSuffix() + ".png";
}

std::optional<TXStylePreviewCache::Entry> TXLibraryPresetsCell::readMenuIcon(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    // Tested before the buffer is allocated, so the size on disk cannot ask for more than the
    // limit.
    if (error || size > kMaxMenuIconBytes)
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!file || !file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return std::nullopt;
    std::optional<ui::Image> pixels = txlpcDecode(bytes.data(), bytes.size(), 1.0);
    if (!pixels)
        return std::nullopt;
    // Half size, then at most 96 points high.
    double scale = 2.0;
    // With the limit at 96, an icon 100 pixels high keeps scale 2 and shows 50 points high, while
    // one of 300 pixels would be 150, so its scale becomes 3.125.
    if (pixels->pixelHeight() / scale > kMaxMenuIconHeight)
        scale = pixels->pixelHeight() / kMaxMenuIconHeight;
    ui::Image image(pixels->pixelWidth(), pixels->pixelHeight(), scale);
    std::memcpy(image.data(), pixels->data(), static_cast<std::size_t>(pixels->pixelWidth()) * pixels->pixelHeight() * 4);
    TXStylePreviewCache::Entry entry;
    // The sizes are read in points, and before the image is moved into the entry.
    entry.width = image.size().width;
    entry.height = image.size().height;
    entry.image = std::move(image);
    return entry;
}

std::shared_ptr<ui::MenuItem> TXLibraryPresetsCell::normalPresetItem()
{
    std::shared_ptr<TXTextStyle> style = TXTextStyle::create(KWString("Normal"), QVChannelBase::nextID());
    const KWString text = QVLocalizedString(KWString("Text Style Preview Default Text"));
    unsigned width = 0, height = 0;
    ui::Image image =
        style ? TXLibraryPresetsSavePanel::getPreviewImage(text, 0.5, &width, &height, style, nullptr) : ui::Image();
    auto item = std::make_shared<ui::MenuItem>(" ", std::string());
    item->setState(ui::ControlState::off);
    // If the rendering gives nothing, the sample text becomes the title, so the item is never
    // blank. Its command is empty, so chooseItem does nothing with it.
    if (image.isNull() || width == 0 || height == 0)
        item->setTitle(text.toUTF8());
    else
        item->setImage(std::make_shared<ui::Image>(std::move(image)));
    return item;
}

std::optional<TXStylePreviewCache::Entry> NewStylePreview(QVLibraryEntry& entry)
{
    // The preset's pasted objects; a preset that gives nothing has no preview.
    QVLibraryPresetsMapDatum datum(&entry);
    std::unique_ptr<QVPasteList> list = QVLibraryModule::getObjectForPreset(&datum);
    if (!list || list->size() == 0)
        return std::nullopt;
    // The first object is the text style shown, named after the preset without its extension.
    QVPasteEntry* first = list->at(0);
    // A preset whose first object is missing or of another type gets no preview.
    auto* source = first ? dynamic_cast<TXTextStyle*>(first->getObject()) : nullptr;
    if (!source)
        return std::nullopt;
    // The preview works on a copy, which leaves the object in the paste list as it was.
    auto style = std::make_shared<TXTextStyle>(*source);
    std::string text = entry.getName();
    // Only the last extension goes, and a name whose only dot comes first, such as ".plain", is
    // kept whole.
    if (const std::size_t dot = text.rfind('.'); dot != std::string::npos && dot > 0)
        text.resize(dot);
    // Copies of the preset's objects go along as the style's dependents.
    std::vector<QVSceneNode*> dependents;
    // Starts at 0, so the first object is copied along with the others.
    for (std::size_t i = 0; i < list->size(); ++i) {
        QVPasteEntry* each = list->at(i);
        QVFactoryBase* object = each ? each->getObject() : nullptr;
        if (!object || !object->getFactory())
            continue;
        QVFactoryBase* copy = object->getFactory()->createCopy(object, 0);
        // Only scene nodes can be dependents; any other copy is deleted at once.
        if (auto* node = dynamic_cast<QVSceneNode*>(copy))
            dependents.push_back(node);
        else
            delete copy;
    }
    // The preview is drawn at half resolution; an empty picture means no preview.
    unsigned width = 0, height = 0;
    ui::Image image = TXLibraryPresetsSavePanel::getPreviewImage(KWString(text), 0.5, &width, &height, style, &dependents);
    if (image.isNull() || width == 0 || height == 0)
        return std::nullopt;
    TXStylePreviewCache::Entry result;
    // The size is the one getPreviewImage reported, not one derived from the image's pixels.
    result.width = width;
    result.height = height;
    result.image = std::move(image);
    return result;
}
