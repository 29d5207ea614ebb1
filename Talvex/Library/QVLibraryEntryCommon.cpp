/*
 * Turns plug-ins into library entries and answers what those entries show: description lines,
 * icons and preview files. addPlugInGroups drives the work: it takes the groups from ADNAddonry,
 * passes their members to the callbacks in the walk, and hangs the entries they make in the folder
 * that groupFolder finds or creates. An entry later resolves its preview through
 * plugInPreviewPath, which tries the project named by the plug-in with fileInLibraryFolder and
 * falls back to the base class. The bundle checks run on paths and on the list of refused bundles.
 */
#include <Talvex/Library/QVLibraryEntryCommon.h>

#include <paramlink/QVFactory.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>

#include <extenda/ADNAddonry.h>
#include <extenda/ADNPlugIn.h>
#include <runtime/FileSystem.h>
#include <runtime/Log.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

// Walks the text from its start on each call. For "a\nb", index 0 gives "a", 1 gives "b" and 2
// gives an empty string. A text ending in "\n" has a last, empty part: start then equals the size,
// which substr still accepts.
std::string QVLibraryEntryCommon::descriptionPart(std::size_t index) const
{
    const std::string& text = _description;
    std::size_t start = 0;
    for (std::size_t part = 0;; ++part) {
        const std::size_t end = text.find('\n', start);
        if (part == index)
            return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos)
            return {};
        start = end + 1;
    }
}

bool QVLibraryEntryCommon::endsWith(const std::string& text, const char* suffix)
{
    const std::string end(suffix);
    // The size test must come first: with a suffix longer than the text the subtraction would wrap
    // around.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool QVLibraryEntryCommon::isFile(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts as a file.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string QVLibraryEntryCommon::lastPathComponent(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    // A name that ends in "/" gives an empty component.
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool QVLibraryEntryCommon::preflightAndReturnError(const ADNPlugIn& plugIn, std::string* error)
{
    // Only a service without a bundle passes here; one that names a bundle goes through the same
    // checks as other plug-ins.
    if (plugIn.service && plugIn.bundlePath.empty())
        return true;
    std::string why;
    struct stat st {};
    if (plugIn.bundlePath.empty() || ::stat(plugIn.bundlePath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::access(plugIn.bundlePath.c_str(), R_OK | X_OK) != 0)
        why = "the bundle cannot be read";
    else
        for (const ADNRefusedBundle& refused : ADNAddonry::sharedAddonry().refusedBundles())
            if (refused.path == plugIn.bundlePath) {
                // A refusal without a reason needs a text of its own, because an empty `why` is
                // taken as a pass below.
                why = refused.reason.empty() ? std::string("the bundle was refused") : refused.reason;
                break;
            }
    if (why.empty())
        return true;
    // `error` is written only on failure, so a caller's string keeps its old content when the
    // check passes.
    if (error)
        *error = why;
    return false;
}

bool QVLibraryEntryCommon::preflightLogged(const ADNPlugIn& plugIn)
{
    std::string error;
    if (preflightAndReturnError(plugIn, &error))
        return true;
    rt::Log::error(plugIn.bundlePath + " did not load because of error:" + error);
    return false;
}

bool QVLibraryEntryCommon::hasClassAndBundle(const ADNPlugIn& plugIn)
{
    struct stat st {};
    // Looks only for the folder; read access and refusals are left to preflightAndReturnError.
    return !plugIn.service && !plugIn.className.empty() && !plugIn.bundlePath.empty() &&
           ::stat(plugIn.bundlePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

QVLibraryEntry* QVLibraryEntryCommon::childNamed(QVLibraryEntry& folder, const std::string& name)
{
    // Null children are skipped, and the first match wins when two share a name. The pointer
    // returned gives the caller no ownership.
    for (const auto& child : folder.getDescendants())
        if (child && child->getName() == name)
            return child.get();
    return nullptr;
}

QVLibraryEntry* QVLibraryEntryCommon::groupFolder(QVLibraryEntry& category, const std::string& group)
{
    if (group.empty())
        return &category;
    // The folder is found by this internal name, not by what it shows: group "Blurs" lives in
    // "Blurs.localized". A second walk therefore reuses the folder.
    const std::string name = group + ".localized";
    QVLibraryEntry* folder = childNamed(category, name);
    if (!folder) {
        // The category receives the shared pointer before the local one goes away; the raw pointer
        // returned relies on the category keeping the folder.
        auto made = std::make_shared<QVFileSystemLibEntry>(nullptr, name, 0x200040);
        category.addDescendant(made);
        folder = made.get();
    }
    folder->setDisplayName(group);
    return folder;
}

std::optional<std::string> QVLibraryEntryCommon::fileInLibraryFolder(const std::string& rest,
                                                                      std::uint32_t rootFlag) const
{
    const std::string* root = rootPathForFlags(rootFlag);
    const std::optional<std::string> folder = _parent ? _parent->getAbsolutePath(false, rootFlag) : std::nullopt;
    if (!root || root->empty() || !folder)
        return std::nullopt;
    const std::string candidate = rt::FileSystem::join(*folder, rest);
    if (!isFile(candidate))
        return std::nullopt;
    // A plug-in's information names the file: it must stay inside the root.
    const std::string resolvedRoot = rt::FileSystem::resolvePath(*root);
    // Root and candidate are both resolved before they are compared, since "/lib/Filters/../../x"
    // begins with "/lib" as text yet leads to "/x".
    const std::string resolved = rt::FileSystem::resolvePath(candidate);
    if (resolvedRoot.empty() || resolved.empty() || !rt::FileSystem::isInside(resolvedRoot, resolved))
        return std::nullopt;
    // The path goes back as it was joined; the resolved form serves only the comparison.
    return candidate;
}

std::optional<std::string>
QVLibraryEntryCommon::plugInPreviewPath(const std::optional<std::string>& previewName) const
{
    if (previewName && (endsWith(*previewName, "plxp") || endsWith(*previewName, ".plxn"))) {
        static const std::string kPrefix = "$LibraryPath/";
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        if (previewName->rfind(kPrefix, 0) == 0) {
            const std::string rest = previewName->substr(kPrefix.size());
            // One root is tried first, chosen by the entry's flags, and the application bundle
            // only when that gives no file.
            std::optional<std::string> found =
                fileInLibraryFolder(rest, (_flags & kInOlderUserDir) ? kInOlderUserDir : kInGlobalDir);
            if (!found)
                found = fileInLibraryFolder(rest, kInAppBundle);
            if (found)
                return found;
        } else if (isFile(*previewName)) {
            return *previewName;
        }
    }
    // Reached without a name, with another ending, or when no named file was found.
    return QVLibraryEntry::getPreviewPath();
}

QVLibraryIconRef QVLibraryEntryCommon::factoryLibraryIcon(QVLibraryEntry& entry, bool large, double width, double height)
{
    QVFactory* factory = entry.getFactory();
    // No factory and a factory without an icon name both end as an empty name, and so as a null
    // icon.
    const std::string name = factory ? factory->getLibraryIconName().toUTF8() : std::string();
    QVLibraryIconRef icon = name.empty() ? nullptr : loadLibraryIcon(name);
    if (icon && large)
        entry.rescaleIcon(icon, width, height);
    return icon;
}

QVLibraryIconRef QVLibraryEntryCommon::getIconForEntry(double width, double height, bool& retain)
{
    retain = true;
    return factoryLibraryIcon(*this, true, width, height);
}

QVLibraryIconRef QVLibraryEntryCommon::getSmallPreviewIconForEntry(bool) { return factoryLibraryIcon(*this, false); }


void QVLibraryEntryCommon::addPlugInGroups(QVLibraryEntry& category, const PlugInGroupWalk& walk)
{
    ADNAddonry& addonry = ADNAddonry::sharedAddonry();
    for (const std::string& group : addonry.plugInGroups()) {
        if (group.rfind("KOLCI", 0) == 0)
            continue;
        const PlugIns members = addonry.plugInsForProtocols(group, {walk.protocol});
        // Tested before groupFolder, so that a rejected group leaves no folder behind.
        if (!walk.groupIsValid(members))
            continue;
        QVLibraryEntry* into = groupFolder(category, group);
        std::size_t blocked = 0;
        for (const auto& plugIn : members) {
            // Blocked plug-ins are counted before `offers` is asked, because the total is compared
            // with all members of the group.
            if (plugIn->blocked || addonry.isBlocked(*plugIn)) {
                ++blocked;
                continue;
            }
            if (!walk.offers(*plugIn))
                continue;
            std::shared_ptr<QVLibraryEntryCommon> entry = walk.make(into, *plugIn);
            if (!entry)
                continue;
            entry->setDisplayName(plugIn->displayName);
            entry->setPreviewName(plugIn->previewPath);
            entry->setDescription(plugIn->infoString, false);
            into->addDescendant(entry);
        }
        // With three members, three blocked ones mark the folder. Two blocked and one merely not
        // offered leave it unmarked, though it gains no entry in this walk.
        if (blocked == members.size())
            into->setIsFullyBlocked(true);
    }
}
