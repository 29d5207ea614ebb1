/*
 * Builds the list of media files a project needs copied into one folder, and afterwards points the
 * scene at the copies. fileURLToFootageInfoMap walks the scene's footage, then its file-loading
 * elements, into a map keyed by source path, so that a file used several times gets one record
 * holding several identifiers. Each record is measured as it is made, and once the map is full
 * renameClashingDestinations settles the destination names. The copying itself happens elsewhere,
 * between building the map and reconnectFootage, which finds its objects again by the stored
 * identifiers. Image sequences travel through all of this as one bracketed name standing for many
 * frame files.
 */
#include <Talvex/Document/QVCopyFootageInfo.h>

#include <Talvex/CompositorObject/QVElement.h>

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>

#include <runtime/FileSystem.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string urlPathOf(const KWURL& url)
{
    return url.getPath().toUTF8();
}

// "/media/clip.mov" gives "clip.mov"; a path without a slash is returned whole.
std::string leafNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The result can always be listed or joined again: "clip.mov" gives ".", and "/clip.mov" gives "/"
// instead of an empty string.
std::string parentFolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string joinFolderAndName(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The pieces of a sequence name "take[001-120].png": "take", the bracket
// "[001-120]" and ".png"; false when the name has no frame-range bracket.
struct SequenceName {
    std::string prefix;
    std::string bracket;
    std::string suffix;
    long start = 0;
    long end = 0;
    // Least number of digits in a frame number, counted from the start number as it is written in
    // the bracket; 0 when the bracket has no dash.
    std::size_t width = 0;
};

// KWURL decides whether the name is a sequence and supplies the range; the text is cut here only
// to get the parts around it. The search for the bracket starts from the right, so a prefix may
// itself contain brackets: "a[1][001-120].png" has the prefix "a[1]". `out` is untouched when the
// answer is false.
bool splitSequenceName(const std::string& name, SequenceName& out)
{
    const KWURL url{KWString::fromUTF8(name)};
    if (!url.isSequence())
        return false;
    const std::size_t open = name.rfind('[');
    const std::size_t close = name.find(']', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos)
        return false;
    out.prefix = name.substr(0, open);
    out.bracket = name.substr(open, close - open + 1);
    out.suffix = name.substr(close + 1);
    out.start = url.getSequenceStart();
    out.end = url.getSequenceEnd();
    const std::size_t dash = out.bracket.find('-');
    // In "[001-120]" the dash is at index 4; less the opening bracket that leaves 3 digits.
    out.width = dash == std::string::npos ? 0 : dash - 1;
    return true;
}

// Whether `fileName` is one of the frame files of the sequence: prefix,
// a frame number of the range written with at least the sequence's width,
// suffix.
bool isFrameOf(const SequenceName& sequence, std::string_view fileName)
{
    // Demands at least one character between prefix and suffix. It also keeps the substr lengths
    // below from wrapping around and the two parts from overlapping in a short name.
    if (fileName.size() <= sequence.prefix.size() + sequence.suffix.size())
        return false;
    if (fileName.substr(0, sequence.prefix.size()) != sequence.prefix
        || fileName.substr(fileName.size() - sequence.suffix.size()) != sequence.suffix)
        return false;
    const std::string_view digits =
        fileName.substr(sequence.prefix.size(), fileName.size() - sequence.prefix.size() - sequence.suffix.size());
    // Eighteen digits always fit a 64-bit long, so neither the sum below nor the std::stol in
    // measureSource can overflow. Together with the leading-zero test this leaves one accepted
    // spelling per frame number: at width 3, frame 7 is "007", while "7" and "0007" are refused.
    if (digits.size() < sequence.width || digits.size() > 18)
        return false;
    long number = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        number = number * 10 + (c - '0');
    }
    // Numbers wider than the padding carry no leading zeros.
    if (digits.size() > sequence.width && digits.size() > 1 && digits[0] == '0')
        return false;
    return number >= sequence.start && number <= sequence.end;
}

// Names of the entries of `folder` (nothing when it cannot be read).
std::set<std::string> folderEntries(const std::string& folder)
{
    // The set gives sorted names, which isTaken needs for its prefix search.
    const std::vector<std::string> names = rt::FileSystem::listFolder(folder);
    return std::set<std::string>(names.begin(), names.end());
}

// Whether using `candidate` would collide with a name in `taken`. A plain name collides only with
// itself. A sequence name collides with the same bracketed name and also with any single frame
// file, so "take[001-120].png" is taken as soon as "take057.png" is there.
bool isTaken(const std::string& candidate, const std::set<std::string>& taken)
{
    if (taken.count(candidate))
        return true;
    SequenceName sequence;
    if (!splitSequenceName(candidate, sequence))
        return false;
    // Frame files share the prefix: only names from there on can match.
    for (auto it = taken.lower_bound(sequence.prefix); it != taken.end(); ++it) {
        // The set is sorted, so the first name without the prefix ends the run of names that have
        // it.
        if (it->compare(0, sequence.prefix.size(), sequence.prefix) != 0)
            break;
        if (isFrameOf(sequence, *it))
            return true;
    }
    return false;
}

} // namespace

// A missing size is stored as 0 with the flag down, which keeps an unmeasured record apart from a
// file that really is empty.
QVCopyFootageInfo::QVCopyFootageInfo(KWURL sourceURL, KWURL destinationURL, std::vector<std::uint32_t> footageIDs,
                                     std::optional<std::uint64_t> sizeInBytes)
    : _sourceURL(std::move(sourceURL)), _destinationURL(std::move(destinationURL)),
      _footageIDs(std::move(footageIDs)), _sizeInBytes(sizeInBytes.value_or(0)), _sizeIsValid(sizeInBytes.has_value())
{
}

std::string QVCopyFootageInfo::sourcePath() const
{
    return urlPathOf(_sourceURL);
}

std::string QVCopyFootageInfo::destinationPath() const
{
    return urlPathOf(_destinationURL);
}

void QVCopyFootageInfo::addFootageID(std::uint32_t footageID)
{
    _footageIDs.push_back(footageID);
}

bool QVCopyFootageInfo::updateSize(bool force)
{
    // The flag decides, not the size: an empty file that was measured once is not measured again.
    if (!force && _sizeIsValid)
        return true;
    const std::optional<std::uint64_t> size = measureSource(_sourceURL);
    _sizeInBytes = size.value_or(0);
    if (size)
        _sizeIsValid = true;
    return size.has_value();
}

// Returns 0 when the source cannot be measured, the same as for an empty file; call updateSize
// where the difference matters.
std::uint64_t QVCopyFootageInfo::updateSizeInBytes()
{
    updateSize(true);
    return _sizeInBytes;
}

std::vector<KWURL> QVCopyFootageInfo::QV_imageSequenceURLs(const KWURL& url)
{
    std::vector<KWURL> frames;
    if (!url.isSequence())
        return frames;
    const long length = url.getSequenceLength();
    // The index is a position from 0 to length - 1, not the frame number written in the file name.
    for (long i = 0; i < length; ++i)
        frames.push_back(url.getURLforIndex(i));
    return frames;
}

// stat follows links, so a link to a regular file reports the size of its target. Folders and
// other special files give no size, like a missing file.
std::optional<std::uint64_t> QVCopyFootageInfo::QV_sizeOfItemAtPath(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        return std::uint64_t(status.st_size);
    return std::nullopt;
}

std::optional<std::uint64_t> QVCopyFootageInfo::measureSource(const KWURL& source)
{
    const std::string path = urlPathOf(source);
    if (!QV_isImageSequenceURL(source))
        return QV_sizeOfItemAtPath(path);
    // Every frame of the range must be there. The frames are found by
    // listing the folder once, never by asking for each number: a range
    // named in a project may be far larger than the files on disk.
    SequenceName sequence;
    // Without a bracket to take apart the frames cannot be recognised in the listing, so the
    // sequence counts as unmeasurable.
    if (!splitSequenceName(leafNameOf(path), sequence))
        return std::nullopt;
    const std::string folder = parentFolderOf(path);
    std::uint64_t total = 0;
    std::set<long> frames;
    for (const std::string& name : folderEntries(folder)) {
        if (!isFrameOf(sequence, name))
            continue;
        // A single unreadable frame voids the whole measurement; a partial sum would pass for the
        // full size.
        const std::optional<std::uint64_t> size = QV_sizeOfItemAtPath(joinFolderAndName(folder, name));
        if (!size)
            return std::nullopt;
        total += *size;
        // isFrameOf has let only digits through, at most 18 of them, so std::stol cannot throw
        // here.
        frames.insert(std::stol(name.substr(sequence.prefix.size(),
                                            name.size() - sequence.prefix.size() - sequence.suffix.size())));
    }
    // Each frame file adds a distinct number within the range, so the count alone proves
    // completeness: "[001-120]" needs 120 numbers, and with 119 there is no size.
    if (static_cast<long>(frames.size()) != source.getSequenceLength())
        return std::nullopt;
    return total;
}

std::string QVCopyFootageInfo::uniqueDestinationName(const std::string& fileName, const std::set<std::string>& taken)
{
    if (!isTaken(fileName, taken))
        return fileName;
    SequenceName sequence;
    const bool isSequence = splitSequenceName(fileName, sequence);
    std::string stem = fileName;
    std::string extension;
    if (!isSequence) {
        const std::size_t dot = fileName.rfind('.');
        // A dot at the very start is part of the name, not an extension: ".notes" becomes ".notes
        // 1", not " 1.notes".
        if (dot != std::string::npos && dot > 0) {
            stem = fileName.substr(0, dot);
            extension = fileName.substr(dot);
        }
    }
    // Ends because `taken` is finite. With "clip.mov" and "clip 1.mov" taken, n = 1 fails and n =
    // 2 gives "clip 2.mov". The sequence form keeps the number in front of the bracket, so the
    // frame range still reads the same.
    for (std::uint64_t n = 1;; ++n) {
        const std::string candidate = isSequence
                                          ? sequence.prefix + "(" + std::to_string(n) + ")" + sequence.bracket
                                                + sequence.suffix
                                          : stem + " " + std::to_string(n) + extension;
        if (!isTaken(candidate, taken))
            return candidate;
    }
}

// Runs two passes over the scene into the same map, so a file used by both footage and an element
// has one record with both identifiers. Names are settled only after both passes, since a clash
// can be judged only when every record is known.
std::optional<QVCopyFootageMap> QVCopyFootageInfo::fileURLToFootageInfoMap(const QVDocument* document,
                                                                           bool includeUnused,
                                                                           const std::string& destinationFolder)
{
    if (!document || destinationFolder.empty())
        return std::nullopt;
    QVScene* scene = document->getScene();
    if (!scene)
        return std::nullopt;
    QVCopyFootageMap map;
    for (auto it = scene->begin_t<QVFootage>(); it != scene->end_t<QVFootage>(); ++it) {
        QVFootage* footage = *it;
        // Media only unfilled drop zones show is the template's own: never
        // collected.
        if (!footage || (!includeUnused && !footage->isInUse()) || footage->isInUseByUnreplacedDropZonesOnly())
            continue;
        const KWURL& source = footage->getURL();
        const std::string sourcePath = urlPathOf(source);
        if (sourcePath.empty())
            continue;
        // The file is already listed: only the identifier is added, so it is copied and measured
        // once however many items use it.
        auto existing = map.find(sourcePath);
        if (existing != map.end()) {
            existing->second.addFootageID(footage->getInstanceID());
            continue;
        }
        // Provisional destination: the source's own name in the folder. Two sources from different
        // folders may still share it until renameClashingDestinations has run.
        KWURL destination(KWString::fromUTF8(joinFolderAndName(destinationFolder, leafNameOf(sourcePath))));
        map.emplace(sourcePath, QVCopyFootageInfo(source, std::move(destination), {footage->getInstanceID()},
                                                  measureSource(source)));
    }
    // Elements that load their content from a file (text from a file)
    // bring that file along.
    for (auto it = scene->begin_t<QVElement>(); it != scene->end_t<QVElement>(); ++it) {
        QVElement* element = *it;
        if (!element)
            continue;
        // An empty path marks an element that loads nothing from a file.
        const KWURL source = element->getLoadedFileURL();
        const std::string sourcePath = urlPathOf(source);
        if (sourcePath.empty())
            continue;
        auto existing = map.find(sourcePath);
        if (existing != map.end()) {
            existing->second.addFootageID(element->getInstanceID());
            continue;
        }
        KWURL destination(KWString::fromUTF8(joinFolderAndName(destinationFolder, leafNameOf(sourcePath))));
        map.emplace(sourcePath, QVCopyFootageInfo(source, std::move(destination), {element->getInstanceID()},
                                                  measureSource(source)));
    }
    // The folder is listed once here, so the names chosen hold for its contents at this moment.
    renameClashingDestinations(map, folderEntries(destinationFolder));
    return map;
}

std::string QVCopyFootageInfo::clashKeyOf(const std::string& fileName)
{
    const std::size_t dot = fileName.rfind('.');
    // Without an extension there is nothing to fold. The part before the dot keeps its case:
    // "A.MOV" becomes "A.mov", which remains a different key from "a.mov".
    if (dot == std::string::npos || dot == 0)
        return fileName;
    std::string extension = fileName.substr(dot);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes of UTF-8 names can be where char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return fileName.substr(0, dot) + extension;
}

void QVCopyFootageInfo::renameClashingDestinations(QVCopyFootageMap& map, const std::set<std::string>& present)
{
    // Every copy lands in one folder: records whose names differ only in
    // the letter case of their extension would overwrite one another. Names
    // are grouped first so that a source whose own name looks like a
    // renamed one ("a 1.mov") keeps it and the others step around it.
    std::map<std::string, std::vector<QVCopyFootageInfo*>> groups;
    // The pointers stay valid because nothing is added to or removed from `map` below. Records
    // enter a group in source path order, which decides who comes first and keeps its name.
    for (auto& entry : map)
        groups[clashKeyOf(leafNameOf(urlPathOf(entry.second._destinationURL)))].push_back(&entry.second);
    // The names records hold; the folder's files are looked at per name.
    std::set<std::string> claimed;
    for (const auto& group : groups)
        claimed.insert(group.first);
    // Whether the folder's file of that name is no obstacle for info: none
    // there, or a finished copy of its own source.
    auto freeFor = [&present](const QVCopyFootageInfo& info, const std::string& folder, const std::string& name) {
        // Looks at the folder only; clashes between records are handled through `claimed`.
        if (!isTaken(name, present))
            return true;
        // Only a single file can take over a present copy. A sequence that meets any of its frame
        // names in the folder moves on to another name. A source that already lies in the folder
        // under this name passes as its own copy and stays where it is.
        return !info._sourceURL.isSequence() && present.count(name) &&
               isFinishedCopy(urlPathOf(info._sourceURL), joinFolderAndName(folder, name));
    };
    for (const auto& group : groups) {
        bool first = true;
        for (QVCopyFootageInfo* info : group.second) {
            const std::string folder = parentFolderOf(urlPathOf(info->_destinationURL));
            // The first of a group keeps its name unless a file of that name
            // is already in the folder (other than its copy).
            const bool keeps = first && freeFor(*info, folder, leafNameOf(urlPathOf(info->_destinationURL)));
            first = false;
            if (keeps)
                continue;
            // Names refused for this record go into a copy of `claimed`, not into `claimed`
            // itself: a present file that blocks this record may be the finished copy of another
            // one, which must still be able to take it.
            std::set<std::string> passed = claimed;
            // `claimed` holds the group's key, so this yields a numbered name. For "/x/clip.MOV"
            // and "/y/clip.mov" the key is "clip.mov": the first keeps "clip.MOV" and the second
            // gets "clip 1.mov", or "clip 2.mov" if some source is itself called "clip 1.mov".
            std::string name = uniqueDestinationName(group.first, passed);
            while (!freeFor(*info, folder, name)) {
                passed.insert(name);
                name = uniqueDestinationName(group.first, passed);
            }
            // Reserved at once, so that later records cannot be given the same name.
            claimed.insert(name);
            info->_destinationURL = KWURL(KWString::fromUTF8(joinFolderAndName(folder, name)));
        }
    }
}

// Any failure to open, examine or read answers false, so the caller treats the file as not yet
// copied. Sizes are compared before contents, which spares reading two files that cannot match.
bool QVCopyFootageInfo::isFinishedCopy(const std::string& source, const std::string& destination)
{
    // O_NONBLOCK keeps open from waiting on a named pipe; the S_ISREG tests then refuse it.
    // O_NOFOLLOW is on the destination alone, as the source may be a link but a copy may not.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return false;
    const int copy = ::open(destination.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    bool same = false;
    struct stat a {}, b {};
    if (copy >= 0 && ::fstat(in, &a) == 0 && ::fstat(copy, &b) == 0 && S_ISREG(a.st_mode) && S_ISREG(b.st_mode) &&
        a.st_size == b.st_size) {
        // Same device and inode mean one file under two names; there is nothing to compare.
        if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
            same = true;
        } else {
            constexpr std::size_t kChunk = 1 << 20;
            std::vector<char> left(kChunk), right(kChunk);
            // Reads until the chunk is full or the file ends. read may return less than asked, and
            // comparing short reads of unequal length would report a difference between equal
            // files.
            auto fill = [](int fd, char* into, std::size_t size) -> ssize_t {
                std::size_t got = 0;
                while (got < size) {
                    const ssize_t n = ::read(fd, into + got, size - got);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n < 0)
                        return -1;
                    if (n == 0)
                        break;
                    got += static_cast<std::size_t>(n);
                }
                return static_cast<ssize_t>(got);
            };
            same = true;
            for (;;) {
                const ssize_t x = fill(in, left.data(), kChunk);
                const ssize_t y = fill(copy, right.data(), kChunk);
                // The order matters: a failed or unequal read is caught first, so memcmp never
                // gets a negative length or bytes left over from an earlier chunk.
                if (x < 0 || x != y || std::memcmp(left.data(), right.data(), static_cast<std::size_t>(x)) != 0) {
                    same = false;
                    break;
                }
                // Both files ended together without a difference.
                if (x == 0)
                    break;
            }
        }
    }
    if (copy >= 0)
        ::close(copy);
    ::close(in);
    return same;
}

void QVCopyFootageInfo::updateSizes(QVCopyFootageMap& map, bool forceUpdate)
{
    for (auto& entry : map)
        entry.second.updateSize(forceUpdate);
}

// A record that could not be measured adds nothing, so the total can be lower than what is finally
// copied.
std::uint64_t QVCopyFootageInfo::totalSizeInBytes(QVCopyFootageMap& map, bool forceUpdate)
{
    updateSizes(map, forceUpdate);
    std::uint64_t total = 0;
    for (const auto& entry : map)
        if (entry.second.sizeIsValid())
            total += entry.second.sizeInBytes();
    return total;
}

std::uint64_t QVCopyFootageInfo::fileCount(const QVCopyFootageMap& map)
{
    std::uint64_t count = 0;
    for (const auto& [path, info] : map) {
        const KWURL& source = info.sourceURL();
        // The length comes from the range in the name, not from the files on disk.
        count += source.isSequence() ? std::uint64_t(source.getSequenceLength()) : 1;
    }
    return count;
}

// Identifiers that no longer lead to an element or footage item are skipped. Running it again is
// harmless, since objects already at the destination are left alone.
void QVCopyFootageInfo::reconnectFootage(const QVCopyFootageMap& map, QVScene* scene)
{
    if (!scene)
        return;
    for (const auto& [path, info] : map) {
        for (std::uint32_t id : info.footageIDs()) {
            QVSceneNode* node = scene->getNode(id);
            if (auto* element = dynamic_cast<QVElement*>(node)) {
                // A file the element loads its content from follows its copy.
                const KWURL loaded = element->getLoadedFileURL();
                // An element that has stopped loading from a file since the map was built is not
                // given one.
                if (!urlPathOf(loaded).empty() && loaded.getPath() != info.destinationURL().getPath())
                    element->setLoadedFileURL(info.destinationURL());
                continue;
            }
            auto* footage = dynamic_cast<QVFootage*>(node);
            if (!footage || footage->getURL().getPath() == info.destinationURL().getPath())
                continue;
            // Opened first, so that a copy that cannot be read leaves the
            // item on its old, working media. The copy is the same media:
            // the item's interpretation stays as the user left it.
            std::shared_ptr<FLClip> clip;
            if (FLMediaManager::getInstance().open(info.destinationURL(), clip, nullptr, true) != 0 || !clip)
                continue;
            // Clip and URL change together, and only after the open succeeded, so the item never
            // names a file whose media it does not show.
            footage->setClipMinimal(std::move(clip));
            footage->setURL(info.destinationURL());
        }
    }
}
