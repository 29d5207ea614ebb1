/*
 * Supplies the texts, thumbnail and sort values of one media list row. A wrapper keeps an object
 * id and the list rather than the object, and footage() looks the object up in the list's current
 * document on each call, so an object that can no longer be found yields empty values. Display
 * getters mostly pass their numbers through localizedFormat, while the ToCompare getters return
 * raw values for sorting. File sizes and dates come from mediaAttributes, which remembers the
 * result for an image sequence and reads a single file anew each time.
 */
#include <Talvex/UI/QVFootageNodeWrapper.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVListNodeRenderer.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVFootageListModule.h>
#include <Talvex/UI/QVListRowThumbnail.h>
#include <Talvex/UI/QVTimecodeFormatterToo.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLSequence.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <runtime/UserDefaults.h>
#include <typeset/TSDateFormatter.h>
#include <ui/Image.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using FormatArgument = std::variant<long long, double, std::string>;

/// Fills a localised format with its arguments, one conversion at a time:
/// each "%…d", "%…f", "%…g" (and their "l" forms) takes the next number,
/// "%@" the next text, "%%" is a percent sign. A conversion without a
/// matching argument, or of any other kind, is copied as it stands, so a
/// translation can never make the formatting read past its arguments.
std::string fillFormat(const std::string& format, const std::vector<FormatArgument>& arguments)
{
    std::string out;
    // Index of the next unused argument; it moves on only when a conversion really consumes one.
    // "%g %@" with 25.0 and "fps" gives "25 fps".
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        std::size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        if (j < format.size() && format[j] == '@') {
            if (next < arguments.size() && std::holds_alternative<std::string>(arguments[next]))
                out += std::get<std::string>(arguments[next++]);
            else
                out += "%@";
            i = j;
            continue;
        }
        // Flags, width and precision are skipped by hand. A "*" is not among them, so it ends up
        // as the conversion character and is copied, and snprintf is never asked for a width
        // argument that was not passed.
        while (j < format.size() && (std::strchr("-+ #0", format[j]) != nullptr))
            ++j;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])))
            ++j;
        if (j < format.size() && format[j] == '.') {
            ++j;
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])))
                ++j;
        }
        // The spec stops before any "l", because the length is supplied below to suit the stored
        // type: "%ld" becomes "%lld" for a long long, and "%.2lf" becomes "%.2f" for a double.
        std::size_t lengthStart = j;
        while (j < format.size() && format[j] == 'l')
            ++j;
        // The format ends inside a conversion: the rest is copied and there is nothing left to
        // read.
        if (j >= format.size()) {
            out += format.substr(i);
            break;
        }
        const char conversion = format[j];
        const std::string spec = format.substr(i, lengthStart - i);
        // snprintf cuts the result at 127 characters, so a very large width in a translation
        // shortens the text instead of overrunning the buffer.
        char buffer[128] = {0};
        bool done = false;
        if (next < arguments.size()) {
            const FormatArgument& argument = arguments[next];
            if ((conversion == 'd' || conversion == 'i' || conversion == 'u') &&
                std::holds_alternative<long long>(argument)) {
                std::snprintf(buffer, sizeof buffer, (spec + "lld").c_str(), std::get<long long>(argument));
                done = true;
            } else if ((conversion == 'f' || conversion == 'g' || conversion == 'e') &&
                       std::holds_alternative<double>(argument)) {
                std::snprintf(buffer, sizeof buffer, (spec + conversion).c_str(), std::get<double>(argument));
                done = true;
            }
        }
        if (done) {
            out += buffer;
            ++next;
        } else {
            // The argument is not consumed here, so it stays available to the next conversion that
            // fits its type.
            out += format.substr(i, j - i + 1);
        }
        i = j;
    }
    return out;
}

std::string localizedFormat(const char* key, const std::vector<FormatArgument>& arguments)
{
    return fillFormat(QVLocalizedUTF8(key), arguments);
}

} // namespace

// --- Making rows ---------------------------------------------------------------------------

std::shared_ptr<QVFootageNodeWrapper> QVFootageNodeWrapper::initWithRoot(QVChannelObjectRootBase* root,
                                                                         QVFootageListModule* list)
{
    // Only the manipulator's instance id goes into the wrapper; a root without a manipulator has
    // no id and so gets no row.
    if (!root)
        return nullptr;
    QVObjectManipulator* object = root->getManipulator();
    if (!object)
        return nullptr;
    return std::make_shared<QVFootageNodeWrapper>(object->getInstanceID(), list);
}

std::shared_ptr<QVFootageNodeWrapper> QVFootageNodeWrapper::initWithObject(QVFootage* footage,
                                                                           QVFootageListModule* list)
{
    return initWithRoot(footage ? footage->getRootChannel() : nullptr, list);
}

// There is a renderer only when there is a list. nodeImage returns early without a list, so it can
// use the renderer unchecked.
QVFootageNodeWrapper::QVFootageNodeWrapper(std::uint32_t nodeID, QVFootageListModule* list)
    : _id(nodeID), _list(list), _nodeRenderer(list ? KWPtr<QVListNodeRenderer>(new QVListNodeRenderer(list)) : nullptr)
{
}

QVFootageNodeWrapper::~QVFootageNodeWrapper()
{
    // A render still under way keeps the renderer alive; it must not call
    // back into a list that may be gone by then.
    if (_nodeRenderer)
        _nodeRenderer->forgetList();
}

// --- The model ----------------------------------------------------------------------------

QVScene* QVFootageNodeWrapper::scene() const
{
    // Asked of the list on each call, so the wrapper follows the list when its current document
    // changes.
    QVDocument* document = _list ? _list->currentQVDocument() : nullptr;
    return document ? document->getScene() : nullptr;
}

QVObjectManipulator* QVFootageNodeWrapper::objectManipulator() const
{
    QVScene* s = scene();
    return s ? s->getObject(_id) : nullptr;
}

QVSceneNode* QVFootageNodeWrapper::sceneNode() const
{
    QVScene* s = scene();
    return s ? s->getNode(_id) : nullptr;
}

// A single null check on this result covers a missing list, document, scene or node, as well as a
// node that is not footage.
QVFootage* QVFootageNodeWrapper::footage() const { return dynamic_cast<QVFootage*>(sceneNode()); }

QVChannelObjectRootBase* QVFootageNodeWrapper::channelRoot() const
{
    QVObjectManipulator* object = objectManipulator();
    return object ? object->getRootChannel() : nullptr;
}

bool QVFootageNodeWrapper::hasVideo() const
{
    QVFootage* f = footage();
    // A missing file counts as having no video, whatever layers the footage still reports;
    // hasAudio follows the same rule.
    return f && f->getLayers() != 0 && !f->getIsFileMissing();
}

bool QVFootageNodeWrapper::hasAudio() const
{
    QVFootage* f = footage();
    return f && f->getAudioTracks() > 0 && !f->getIsFileMissing();
}

std::uint32_t QVFootageNodeWrapper::numberOfChildren() const
{
    QVFootage* f = footage();
    return f ? f->numberOfDescendants() : 0;
}

bool QVFootageNodeWrapper::hasChildren() const
{
    QVFootage* f = footage();
    return f && f->hasDescendants();
}

bool QVFootageNodeWrapper::isSelected() const
{
    QVFootage* f = footage();
    return f && f->isSelected();
}

void QVFootageNodeWrapper::select(bool on)
{
    QVFootage* f = footage();
    if (!f)
        return;
    if (on)
        f->select();
    else
        f->deselect();
}

// --- Display values -----------------------------------------------------------------------

std::string QVFootageNodeWrapper::path() const
{
    QVFootage* f = footage();
    return f ? f->getAsFileSystemString().toUTF8() : std::string();
}

bool QVFootageNodeWrapper::setNodeName(const std::string& name)
{
    QVFootage* f = footage();
    QVScene* s = scene();
    // An empty name or one of white space alone is refused. The cast matters because the bytes of
    // a UTF-8 name can be negative as char, which isspace does not accept.
    const bool printable = std::any_of(name.begin(), name.end(),
                                       [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
    if (!f || !s || !printable)
        return false;
    const KWString undoName = QVLocalizedString("Undo Name Change");
    // The capture has to be open around the change, and the root is added to the undo before
    // setName, while the old name is still in place. Don't return between start and end, or the
    // capture stays open.
    s->startCaptureModifiedChannels(undoName);
    if (QVChannelObjectRootBase* root = f->getRootChannel())
        root->addToUndo(root, undoName);
    f->setName(KWString(name), false);
    s->endCaptureModifiedChannels();
    return true;
}

std::string QVFootageNodeWrapper::nodeName() const
{
    QVFootage* f = footage();
    if (!f)
        return {};
    const std::string filePath = f->getAsFileSystemString().toUTF8();
    const std::string fileName = f->getShortFilename().toUTF8();
    // With no path to go by, the short file name is used, and failing that the object's own name.
    if (filePath.empty())
        return fileName.empty() ? f->getName().toUTF8() : fileName;
    const std::filesystem::path folder = std::filesystem::path(filePath).parent_path();
    // Media directly inside a package is listed under the package's name:
    // "/Clips/Intro.rtfd/a.mov" shows "Intro.rtfd". The test looks at the disk, so if the folder
    // is not there the file name is shown instead.
    if (!folder.empty() && isFilePackageAtPath(folder.string()))
        return folder.filename().string();
    return fileName;
}

std::shared_ptr<const ui::Image> QVFootageNodeWrapper::nodeImage() const
{
    QVFootage* f = footage();
    if (!f || !_list)
        return nullptr;
    // Missing media lands here too, since both hasVideo and hasAudio are false for it, and gets
    // the missing image.
    if (!hasVideo())
        return hasAudio() ? _list->speakerImage() : _list->missingImage();
    // The thumbnail shows the picture at time zero.
    const CMTime start = kCMTimeZero;
    const QVEncodedImage* picture = _nodeRenderer->imageFor(f, &start, scene(), _list->viewColorSpace());
    return _thumbnail.image(*_nodeRenderer, picture, _list->imageSize());
}

std::string QVFootageNodeWrapper::footageType() const
{
    QVFootage* f = footage();
    return f ? f->getKindName().toUTF8() : std::string();
}

std::string QVFootageNodeWrapper::duration() const
{
    QVFootage* f = footage();
    if (!f)
        return {};
    if (hasVideo()) {
        QVTimecodeFormatterToo* formatter = _list ? _list->formatter() : nullptr;
        if (!formatter)
            return {};
        // The footage's own rate (not NTSC) sets the grid the frame count is
        // shown on.
        double rate = f->getUserFrameRate();
        // Written as a negation so that NaN fails it as well as zero and negative rates; the
        // footage's other rate then steps in.
        if (!(rate > 0) || !std::isfinite(rate))
            rate = f->getFrameRate();
        // Rounded to whole frames per second and kept at 1 or more, since the rate becomes the
        // timescale of a frame: 29.97 gives 30 and 0.4 gives 1. On the 1/30 grid, 90 frames stand
        // for 3 seconds.
        const std::int32_t fps = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(rate)));
        WGVideoTimecode grid;
        grid.frameDuration = CMTimeMake(1, fps);
        grid.dropFrame = false;
        // The formatter belongs to the list, not to this row, so the grid has to be set before
        // each use or the text would follow the rate of another row.
        formatter->setDefaultObjectPrototype(grid);
        return formatter->stringForObjectValue(grid.atFrame(static_cast<std::int64_t>(f->getFrames())));
    }
    if (hasAudio())
        return audioDurationText(f->getSeconds());
    return {};
}

std::string QVFootageNodeWrapper::isInUse() const
{
    QVFootage* f = footage();
    if (!f || !f->isInUse())
        return {};
    // A check mark as the cell's text; the empty string means not in use.
    return "\u2713";
}

std::string QVFootageNodeWrapper::frameSize() const
{
    QVFootage* f = footage();
    // Tests the layers rather than hasVideo, so footage whose file is missing still shows its
    // size.
    if (!f || f->getLayers() == 0)
        return {};
    const std::uint32_t w = f->getDisplayWidth(), h = f->getDisplayHeight();
    if (w == 0 && h == 0)
        return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d x %d", static_cast<int>(w), static_cast<int>(h));
    return buffer;
}

std::string QVFootageNodeWrapper::encodra() const
{
    QVFootage* f = footage();
    return f ? f->getCodecName().toUTF8() : std::string();
}

std::string QVFootageNodeWrapper::frameDepth() const
{
    QVFootage* f = footage();
    if (!f || !hasVideo())
        return {};
    return f->getDepthName().toUTF8();
}

std::string QVFootageNodeWrapper::frameRate() const
{
    QVFootage* f = footage();
    // Footage of a single frame has no meaningful rate, so the cell stays empty;
    // frameRateToCompare gives 0 in the same cases.
    if (!f || !hasVideo() || f->getFrames() == 1)
        return {};
    return localizedFormat("%g %@", {f->getFrameRate(), QVLocalizedUTF8("Media Info fps")});
}

std::string QVFootageNodeWrapper::dataRate() const
{
    QVFootage* f = footage();
    if (!f)
        return {};
    const double r = f->getDataRate();
    if (r == 0)
        return {};
    return dataRateText(r);
}

std::string QVFootageNodeWrapper::audioRate() const
{
    QVFootage* f = footage();
    if (!f || !hasAudio())
        return {};
    // Index 0 is the first audio track, the one that stands for the whole footage here and in
    // audioFormat. The rate is divided down to kHz: 44100 becomes 44.1.
    return localizedFormat("%.2lf %@", {f->getAudioSampleRate(0) / 1000.0, QVLocalizedUTF8("Media Info kHz")});
}

std::string QVFootageNodeWrapper::audioFormat() const
{
    QVFootage* f = footage();
    if (!f || !hasAudio())
        return {};
    return audioFormatText(f->getAudioBytesPerSample(0), f->getAudioChannels(0));
}

std::string QVFootageNodeWrapper::fileTotalSize() const
{
    QVFootage* f = footage();
    if (!f || f->getIsFileMissing())
        return {};
    FileAttributes attributes;
    // Unlike the date columns, which stay empty, a file whose attributes can't be read is shown
    // with a size of zero.
    if (!mediaAttributes(attributes))
        attributes.size = 0;
    return fileSizeText(attributes.size);
}

std::string QVFootageNodeWrapper::fileCreated() const
{
    if (!footage())
        return {};
    FileAttributes attributes;
    if (!mediaAttributes(attributes))
        return {};
    return dateText(attributes.created);
}

std::string QVFootageNodeWrapper::fileModified() const
{
    QVFootage* f = footage();
    if (!f || f->getIsFileMissing())
        return {};
    FileAttributes attributes;
    if (!mediaAttributes(attributes))
        return {};
    return dateText(attributes.modified);
}

// --- Sort values --------------------------------------------------------------------------

double QVFootageNodeWrapper::durationToCompare() const
{
    QVFootage* f = footage();
    if (!f || !(hasVideo() || hasAudio()))
        return 0;
    // Seconds rather than frames, so footage of different frame rates and audio alone sort
    // together by real length.
    return f->getSeconds();
}

double QVFootageNodeWrapper::frameRateToCompare() const
{
    QVFootage* f = footage();
    if (!f || !hasVideo() || f->getFrames() == 1)
        return 0;
    return f->getFrameRate();
}

double QVFootageNodeWrapper::dataRateToCompare() const
{
    QVFootage* f = footage();
    return f ? f->getDataRate() : 0;
}

double QVFootageNodeWrapper::audioRateToCompare() const
{
    QVFootage* f = footage();
    return f && hasAudio() ? f->getAudioSampleRate(0) : 0;
}

std::uint64_t QVFootageNodeWrapper::fileTotalSizeToCompare() const
{
    QVFootage* f = footage();
    if (!f || f->getIsFileMissing())
        return 0;
    FileAttributes attributes;
    return mediaAttributes(attributes) ? attributes.size : 0;
}

std::optional<double> QVFootageNodeWrapper::fileCreatedToCompare() const
{
    QVFootage* f = footage();
    FileAttributes attributes;
    // An unknown date is an empty optional rather than 0, because 0 is itself a valid time, the
    // start of 1970.
    if (!f || f->getIsFileMissing() || !mediaAttributes(attributes))
        return std::nullopt;
    return attributes.created;
}

std::optional<double> QVFootageNodeWrapper::fileModifiedToCompare() const
{
    QVFootage* f = footage();
    FileAttributes attributes;
    if (!f || f->getIsFileMissing() || !mediaAttributes(attributes))
        return std::nullopt;
    return attributes.modified;
}

// --- Formatting ---------------------------------------------------------------------------

std::string QVFootageNodeWrapper::audioDurationText(double seconds)
{
    // Rounds to the nearest tenth of a second; the 1e-7 lifts a half that floating point left just
    // below its true value. 3725.26 seconds gives 37253 tenths, which the steps below split into 1
    // hour, 2 minutes, 5 seconds and 3 tenths: "01:02:05.3".
    const double tenthsValue = std::floor(seconds * 10 + 0.5 + 1e-7);
    long t = 0;
    // NaN, infinite, negative and huge values all show as zero; converting a double beyond the
    // range of long would be undefined.
    if (std::isfinite(tenthsValue) && tenthsValue > 0)
        t = tenthsValue >= 9.0e18 ? 0 : static_cast<long>(tenthsValue);
    const long hours = t / 36000;
    const long minutes = t / 600 - hours * 60;
    const long secs = t / 10 - (t / 600) * 60;
    const long tenths = t % 10;
    char buffer[64];
    // The hours wrap at 100 to keep two digits, so 100 hours reads as 00.
    std::snprintf(buffer, sizeof buffer, "%02ld:%02ld:%02ld.%1ld", hours % 100, minutes, secs, tenths);
    return buffer;
}

std::string QVFootageNodeWrapper::dataRateText(double r)
{
    // All three branches pass a double, so their localised formats need a floating-point
    // conversion; fillFormat would copy a "%d" unfilled.
    if (r < 1024)
        return localizedFormat("Media Info Data Rate Bytes", {r});
    if (r < 1048576)
        return localizedFormat("Media Info Data Rate KB", {r / 1024});
    // Cut to a tenth, not rounded: 2044723 is about 1.95 MB and is passed on as 1.9.
    return localizedFormat("Media Info Data Rate MB", {std::floor(r / 1048576 * 10) / 10});
}

std::string QVFootageNodeWrapper::fileSizeText(std::uint64_t n)
{
    const double v = static_cast<double>(n);
    // Bytes and KB are passed as whole numbers and the larger units as doubles, so the
    // translations must use "%d" for the first two and "%f" or "%g" for the rest.
    if (n <= 1023)
        return localizedFormat("Filebrowser Filesize Bytes", {static_cast<long long>(n)});
    if (n <= 1048575)
        return localizedFormat("Filebrowser Filesize KB", {static_cast<long long>(n / 1024)});
    // Cutting rather than rounding keeps a value below the next unit: 1073741823 bytes give 1023.9
    // MB, not 1024. GB keep two decimals, TB and PB three.
    if (n <= 1073741823)
        return localizedFormat("Filebrowser Filesize MB", {std::floor(v / 1048576.0 * 10) / 10});
    if (n < (std::uint64_t(1) << 40))
        return localizedFormat("Filebrowser Filesize GB", {std::floor(v / 1073741824.0 * 100) / 100});
    if (n < (std::uint64_t(1) << 50))
        return localizedFormat("Filebrowser Filesize TB", {std::floor(v / 1099511627776.0 * 1000) / 1000});
    return localizedFormat("Filebrowser Filesize PB", {std::floor(v / 1125899906842624.0 * 1000) / 1000});
}

std::string QVFootageNodeWrapper::audioFormatText(std::uint32_t bytesPerSample, std::uint32_t channels)
{
    // Stands for any count other than 1 or 2, zero included.
    const char* word = "Media Info Multi-channel";
    const char* sized = "Media Info Sample Size Multi-channel";
    if (channels == 2) {
        word = "Media Info Stereo";
        sized = "Media Info Sample Size Stereo";
    } else if (channels == 1) {
        word = "Media Info Mono";
        sized = "Media Info Sample Size Mono";
    }
    // Two bytes per sample make 16 bits. Zero means no sample size to show, and then the channel
    // word is used alone.
    const long long bits = static_cast<long long>(bytesPerSample) * 8;
    if (bits != 0)
        return localizedFormat(sized, {bits});
    return QVLocalizedUTF8(word);
}

bool QVFootageNodeWrapper::isFilePackageAtPath(const std::string& path)
{
    static const std::array<std::string_view, 14> extensions = {
        ".app",  ".bundle", ".framework", ".plugin",        ".qvb",           ".rtfd", ".pkg",
        ".fcpbundle", ".imovielibrary", ".photoslibrary", ".motn", ".moef", ".moti", ".motr"};
    std::error_code error;
    // The error_code form makes a path that can't be examined answer false instead of throwing.
    if (path.empty() || !std::filesystem::is_directory(path, error))
        return false;
    // The extension includes its dot, as the table entries do, and is lowercased so that
    // "Show.PKG" matches too. A folder named just ".app" has no extension by the library's rules
    // and is not a package.
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

namespace {

/// Whether a media path names an image sequence rather than one file.
bool isSequencePath(const std::string& path)
{
    // Only the last path component counts, so a bracket in a folder name does not make a sequence.
    return std::filesystem::path(path).filename().string().find('[') != std::string::npos;
}

bool oneFileAttributes(const std::string& path, QVFootageNodeWrapper::FileAttributes& attributes)
{
    struct statx info {};
    // With no flags set, statx follows a symbolic link and describes the file it points to.
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return false;
    auto seconds = [](const struct statx_timestamp& t) { return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9; };
    attributes.size = info.stx_size;
    attributes.modified = seconds(info.stx_mtime);
    // Not every file system records a birth time, and the returned mask tells whether this one
    // did. Otherwise the earlier of the modification and status change times serves as the
    // creation time.
    if (info.stx_mask & STATX_BTIME)
        attributes.created = seconds(info.stx_btime);
    else
        attributes.created = std::min(seconds(info.stx_mtime), seconds(info.stx_ctime));
    return true;
}

} // namespace

bool QVFootageNodeWrapper::fileAttributes(const std::string& path, FileAttributes& attributes)
{
    if (path.empty())
        return false;
    // The path is tried literally first, so a real file with a bracket in its name is read as one
    // file and the folder is scanned only when that fails.
    if (oneFileAttributes(path, attributes))
        return true;
    if (!isSequencePath(path))
        return false;
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has no folder part, and an empty path can't be iterated.
    if (folder.empty())
        folder = ".";
    std::error_code error;
    bool found = false;
    // A folder that can't be opened gives an empty loop, so the result is false.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string frame = entry.path().string();
        FileAttributes one;
        if (!FLSequence::isMatch(path, frame) || !oneFileAttributes(frame, one))
            continue;
        // The first matching frame replaces whatever the caller's struct held; otherwise its
        // starting values would enter the sum, the minimum and the maximum.
        if (!found) {
            attributes = one;
            found = true;
            continue;
        }
        // The sequence counts as one item: sizes add up, the earliest creation and the latest
        // modification win. Three frames of 10 bytes give 30.
        attributes.size += one.size;
        attributes.created = std::min(attributes.created, one.created);
        attributes.modified = std::max(attributes.modified, one.modified);
    }
    return found;
}

bool QVFootageNodeWrapper::mediaAttributes(FileAttributes& attributes) const
{
    const std::string media = path();
    if (!isSequencePath(media))
        return fileAttributes(media, attributes);
    // Several columns and their sort values ask for the same attributes, and each scan reads a
    // whole folder, so the result is kept per path. It is gathered again only when the path
    // changes, not when frames on disk do.
    if (media != _sequencePath) {
        _sequencePath = media;
        FileAttributes gathered;
        // A failed scan is remembered as well, as an empty optional, so it is not repeated on each
        // call.
        _sequenceAttributes = fileAttributes(media, gathered) ? std::optional<FileAttributes>(gathered) : std::nullopt;
    }
    // On failure the caller's struct is left as it was, which is why callers must check the result
    // before reading it.
    if (_sequenceAttributes)
        attributes = *_sequenceAttributes;
    return _sequenceAttributes.has_value();
}

std::string QVFootageNodeWrapper::dateText(double secondsSince1970)
{
    // A date format in the user's defaults takes precedence; when it is absent or empty, the
    // formatter's own short form is used.
    std::optional<std::string> format = rt::UserDefaults::standard().stringForKey("NSShortTimeDateFormatString");
    if (format && !format->empty())
        return TSDateFormatter::describe(secondsSince1970, *format);
    return TSDateFormatter::shortDateTime(secondsSince1970);
}
