// What the library's preview pane asks of an entry: its preview file, the
// kind of preview, the default movies and the live preview's controller.
#include <Talvex/Library/QVLibraryEntry.h>

#include <Talvex/Application/detail/QVTalvexBundle.h>
#include <Talvex/Library/QVLibraryObjectWriter.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <runtime/Bundle.h>
#include <runtime/FileSystem.h>

#include <string>
#include <utility>

namespace {

// The slot is a function-local static, so it is constructed on first use and can be filled while
// other static objects are still being set up. The setter assigns through the returned reference.
QVLibraryEntry::PreviewControllerMaker& previewControllerMaker()
{
    static QVLibraryEntry::PreviewControllerMaker maker;
    return maker;
}

// A slot apart from the general one: setting either maker leaves the other as it was.
QVLibraryEntry::PreviewControllerMaker& generatorPreviewControllerMaker()
{
    static QVLibraryEntry::PreviewControllerMaker maker;
    return maker;
}

const KWUUID kLibraryPreviewEffectType(0x6efa7b80, 0xf69c11d6, 0x9f120003, 0x93670732);
const KWUUID kLibraryPreviewBehaviorType(0x6ba535fe, 0xf69c11d6, 0x96f70003, 0x93670732);

/// `path` with its last component's extension replaced by ".plxp".
std::string libraryPreviewFileFor(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot counts only inside the last component and not as its first character. "/a/x.abc"
    // becomes "/a/x.plxp", while "/a.b/x" and "/a/.x" keep their whole text and become
    // "/a.b/x.plxp" and "/a/.x.plxp".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? path.substr(0, dot) : path) + ".plxp";
}

/// `folder` and `relative` joined by exactly one "/".
std::string libraryPreviewJoin(const std::string& folder, const std::string& relative)
{
    if (folder.empty())
        return relative;
    if (relative.empty())
        return folder;
    const bool left = folder.back() == '/';
    const bool right = relative.front() == '/';
    // "/a/" and "/b" would give two slashes, so one is dropped and the result is "/a/b".
    if (left && right)
        return folder + relative.substr(1);
    return left || right ? folder + relative : folder + "/" + relative;
}

} // namespace

// Builds one relative name, then probes it under the roots that the entry's flags allow; the first
// existing file wins. The result is looked up on disk at each call, not remembered.
std::optional<std::string> QVLibraryEntry::getPreviewPath() const
{
    const std::string n = getPreviewName();
    // The name relative to the parent's folder: the folders in front of the
    // last component, then the last component (or the preview name).
    std::string relative;
    if (_lastPathComponent.empty()) {
        relative = "/" + QVLibraryObjectWriter::StringByReplacingInvalidFilenameChars(n);
    } else {
        // For _name "Sub/Glow.abc" and last component "Glow.abc" this is 12 - 8 = 4, which keeps
        // "Sub/". The size test prevents the subtraction from wrapping.
        const std::size_t keep =
            _name.size() >= _lastPathComponent.size() ? _name.size() - _lastPathComponent.size() : 0;
        // When the preview name is the whole _name, only its last component is used, since the
        // folders are already in front; otherwise "Sub/" would be put in twice.
        relative = _name.substr(0, keep) +
                   QVLibraryObjectWriter::StringByReplacingInvalidFilenameChars(n == _name ? _lastPathComponent : n);
    }
    auto candidateUnder = [&](std::uint32_t rootFlags) -> std::optional<std::string> {
        std::optional<std::string> folder;
        if (_parent)
            folder = _parent->getAbsolutePath(false, rootFlags);
        else if (const std::string* root = rootPathForFlags(rootFlags))
            folder = *root;
        // An empty folder is accepted only for flags 0, where the path carries no root. For a real
        // root it would turn the probe into a relative path.
        if (!folder || (rootFlags != 0 && folder->empty()))
            return std::nullopt;
        const std::string candidate = libraryPreviewFileFor(libraryPreviewJoin(*folder, relative));
        return rt::FileSystem::exists(candidate) ? std::optional<std::string>(candidate) : std::nullopt;
    };
    // In the user folders: the user's own, then the older one (an entry
    // merged from both tries both).
    if (_flags & (kInUserDir | kInOlderUserDir)) {
        // An entry with a user flag is looked for in the user folders alone; it does not go on to
        // the machine-wide or bundle roots.
        if (_flags & kInUserDir)
            if (auto found = candidateUnder(kInUserDir))
                return found;
        if (_flags & kInOlderUserDir)
            return candidateUnder(kInOlderUserDir);
        return std::nullopt;
    }
    // These two roots are tried in this order whichever of them the entry's flags name.
    if (auto found = candidateUnder(kInGlobalDir))
        return found;
    if (auto found = candidateUnder(kInAppBundle))
        return found;
    // Last resort for an entry that belongs to no root: its path is used without a root in front.
    if ((_flags & kRootMask) == 0)
        return candidateUnder(0);
    return std::nullopt;
}

const KWUUID& QVLibraryEntry::kNoDefaultPreviewType1()
{
    static const KWUUID id(0x6e9391bf, 0xadb411d8, 0x8785000a, 0x9598188a);
    return id;
}

const KWUUID& QVLibraryEntry::kNoDefaultPreviewType2()
{
    static const KWUUID id(0x000c6949, 0x0a4211d8, 0x806e000a, 0x95a6b5a8);
    return id;
}

std::int32_t QVLibraryEntry::getPreviewType()
{
    // A preview file decides first, so an entry without a factory can still have type 4.
    if (getPreviewPath())
        return 4;
    if (!_factory)
        return 0;
    // Comes before the test for the default types, so an object matching both sorts gets 0.
    if (isTypeOfObject(kNoDefaultPreviewType1()) || isTypeOfObject(kNoDefaultPreviewType2()))
        return 0;
    return isTypeOfObject(kLibraryPreviewEffectType) || isTypeOfObject(kLibraryPreviewBehaviorType) ? 2 : 0;
}

std::optional<std::string> QVLibraryEntry::defaultPreviewMoviePath(bool filter)
{
    const std::shared_ptr<rt::Bundle> bundle = QVTalvexBundle();
    if (!bundle)
        return std::nullopt;
    const std::string path =
        bundle->pathForResource(filter ? "M_Library_DefaultFilterPreview" : "M_Library_DefaultBehaviorPreview", "mov");
    // The existence check makes a caller get either a path that was there or nothing.
    if (path.empty() || !rt::FileSystem::exists(path))
        return std::nullopt;
    return path;
}

std::optional<std::string> QVLibraryEntry::getPreviewMovie()
{
    if (!_factory)
        return std::nullopt;
    // The effect type is tested first, so an entry matching both types gets the filter movie.
    if (isTypeOfObject(kLibraryPreviewEffectType))
        return defaultPreviewMoviePath(true);
    if (isTypeOfObject(kLibraryPreviewBehaviorType))
        return defaultPreviewMoviePath(false);
    return std::nullopt;
}

std::shared_ptr<QVLibraryPreviewCtrl> QVLibraryEntry::getPreviewController()
{
    const PreviewControllerMaker& maker = previewControllerMaker();
    // Until a maker has been set, or after an empty one was set, the answer is null instead of a
    // call through an empty maker.
    return maker ? maker(*this) : nullptr;
}

void QVLibraryEntry::setPreviewControllerMaker(PreviewControllerMaker maker)
{
    // Replaces the previous maker for all entries; controllers already handed out are not touched.
    previewControllerMaker() = std::move(maker);
}

void QVLibraryEntry::setGeneratorPreviewControllerMaker(PreviewControllerMaker maker)
{
    generatorPreviewControllerMaker() = std::move(maker);
}

// Uses the generator slot only, with no fallback to the maker behind getPreviewController.
std::shared_ptr<QVLibraryPreviewCtrl> QVLibraryEntry::makeGeneratorPreviewController(QVLibraryEntry& entry)
{
    const PreviewControllerMaker& maker = generatorPreviewControllerMaker();
    return maker ? maker(entry) : nullptr;
}

// By default an entry offers nothing to paste and leaves the list as it was.
bool QVLibraryEntry::getPasteEntries(QVPasteList&) { return false; }

void QVLibraryEntry::appendOwnedPasteEntry(QVPasteList& list, QVFactoryBase* object, KWSerializer* serializer) const
{
    // An entry whose path cannot be formed passes an empty string.
    auto* paste = new QVPasteEntry(object, serializer, nullptr, KWString(),
                                   KWString(getAbsolutePath(false, 0).value_or(std::string())), 1);
    // The entry is marked before the list receives it, and nothing here deletes it afterwards.
    paste->setOwnedByPasteboard(true);
    list.append(paste);
}
