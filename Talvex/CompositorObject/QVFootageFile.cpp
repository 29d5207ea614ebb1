// The footage item's body in the project file: where its media lies.

#include <Talvex/CompositorObject/QVFootage.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVMediaRenderReport.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/RenderEngine/QVOpticalFlow.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <cmtime/CMTime.h>
#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>
#include <footloom/FLClip.h>
#include <footloom/FLMediaLimits.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLReader.h>
#include <kernwell/KWAsciiStream.h>
#include <kernwell/KWHexDigits.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannelAspectRatioFootage.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelGammaFootage.h>
#include <paramlink/QVCurve.h>
#include <reelbase/Reelbase.h>

#include <cmath>
#include <limits>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

namespace {

enum : std::uint32_t {
    kFtPathURL = 1,
    kFtRelativeURL = 2,
    kFtMissingWidth = 3,
    kFtMissingHeight = 4,
    kFtMissingDuration = 5,
    kFtCreationDuration = 6,
    kFtMediaID = 7,
    kFtBookmark = 8,
    kFtRelativeBookmark = 9,
};

std::vector<std::string> splitComponents(const std::string& path)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        out.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            return out;
        start = slash + 1;
    }
}

/// Components compare exactly: Linux file systems tell "Proj" from "proj",
/// so a location relative to a folder of another case names another file.
bool sameComponent(const std::string& a, const std::string& b)
{
    return a == b;
}

/// A relative location as URL text: '%' and bytes that cannot stand in a
/// URL unescaped become %XX.
std::string escapeLocation(const std::string& path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '%' || byte <= 0x20 || byte == 0x7F) {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

/// Undoes %XX escapes; a '%' not followed by two hex digits stays as it is.
std::string unescapeLocation(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = KWHex::decode_hex_digit(text[i + 1]), low = KWHex::decode_hex_digit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

/// The absolute location as written: a file-system path, or a "file://" URL.
std::string pathFromLocation(const std::string& text)
{
    constexpr std::string_view scheme = "file://";
    if (text.compare(0, scheme.size(), scheme) == 0)
        return unescapeLocation(text.substr(scheme.size()));
    return text;
}

/// `location` taken relative to the folder of the project file `project`,
/// as an absolute path; an absolute location is returned as it is.
std::string resolveBesideProject(const std::string& project, const std::string& location)
{
    std::filesystem::path resolved(location);
    if (resolved.is_relative()) {
        std::error_code error;
        std::filesystem::path folder = std::filesystem::absolute(std::filesystem::path(project), error);
        if (error)
            folder = std::filesystem::path(project);
        resolved = folder.parent_path() / resolved;
    }
    return resolved.lexically_normal().string();
}

std::string projectPathOf(const KWSerializerWriteStream& stream)
{
    const auto* file = dynamic_cast<const KWXMLWriteStream*>(&stream);
    return file ? file->getURL().getPath().toUTF8() : std::string();
}

std::string projectPathOf(const KWSerializerReadStream& stream)
{
    const auto* file = dynamic_cast<const KWXMLReadStream*>(&stream);
    return file ? file->getURL().getPath().toUTF8() : std::string();
}

} // namespace

KWString QVFootage::relativeLocation(const std::string& projectPath, const std::string& mediaPath)
{
    const std::vector<std::string> doc = splitComponents(projectPath), media = splitComponents(mediaPath);
    const std::size_t most = std::min(doc.size(), media.size());
    std::size_t shared = 0;
    while (shared < most && sameComponent(doc[shared], media[shared]))
        ++shared;
    if (shared == 0 || (shared == 1 && doc[0].empty()))
        return KWString();
    std::string rel;
    for (std::size_t up = shared + 1; up < doc.size(); ++up)
        rel += "../";
    for (std::size_t i = shared; i < media.size(); ++i) {
        rel += media[i];
        if (i + 1 < media.size())
            rel += '/';
    }
    return KWString(rel);
}

QVDocument* QVFootage::owningDocument() const
{
    QVScene* scene = getScene();
    return scene ? scene->getDocument() : nullptr;
}

bool QVFootage::liesUnderProjectFolder(const std::string& projectPath, const std::string& mediaPath)
{
    const std::vector<std::string> doc = splitComponents(projectPath), media = splitComponents(mediaPath);
    if (doc.size() > media.size())
        return false;
    // Every folder of the project file's path (not its own name) is the
    // media's too, compared exactly.
    for (std::size_t i = 0; i + 1 < doc.size(); ++i)
        if (!sameComponent(doc[i], media[i]))
            return false;
    return true;
}

void QVFootage::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    // The tone map follows the bound clip in every stored file.
    if (!stream.isHashStream())
        _exrToneMap->setValue(kCMTimeZero, hasMedia() && _clip->isOpenEXR() ? 1.0 : 0.0, true);

    // An item outside any document (a copy on its way elsewhere) writes as a
    // project item does, so that it keeps where its media lies.
    const QVDocument* document = owningDocument();
    const bool project = !document || document->getDocumentType() == kQVDocumentTypeComposition;
    const bool encoding = document && document->isEncodraDoc();
    const bool dropZoneOnly = isInUseByUnreplacedDropZonesOnly();
    const std::string projectFile = projectPathOf(stream);
    const std::string media = (hasMedia() ? _clip->getURL() : _url).getPath().toUTF8();

    auto writeString = [&](std::uint32_t tag, const std::string& value) {
        stream.startElement(tag);
        stream.writeValue(KWString(value));
        stream.endElement();
    };

    stream.pushScope(QVFootageScope);
    // The absolute location.
    if (dropZoneOnly) {
        // Only the name of a placeholder: it is found again wherever the
        // placeholders of this installation lie.
        writeString(kFtPathURL, hasMedia() ? _clip->getURL().getFilename().toUTF8() : media);
    } else if (project) {
        writeString(kFtPathURL, media);
    }
    // The location relative to the project file. A missing item writes the
    // one it was read with (its absolute one may be stale), so that saving
    // while the media is away keeps the project able to find media moved
    // along with it.
    bool relativeWritten = false;
    if (!projectFile.empty() && !media.empty() && !dropZoneOnly) {
        if (hasMedia() || _relativeURL.empty()) {
            const KWString rel = relativeLocation(projectFile, media);
            _relativeURL = rel.empty() ? KWString() : KWString(escapeLocation(rel.toUTF8()));
        }
        if (!_relativeURL.empty()) {
            writeString(kFtRelativeURL, _relativeURL.toUTF8());
            relativeWritten = true;
        }
    }
    // Templates carry the absolute location only where the relative one
    // cannot stand for it.
    if (!project && !dropZoneOnly) {
        if (!hasMedia()) {
            if (!relativeWritten && !_relativeURL.empty())
                writeString(kFtRelativeURL, _relativeURL.toUTF8());
            else if (_relativeURL.empty() && !media.empty() && encoding)
                writeString(kFtPathURL, media);
        } else {
            const bool outside = !projectFile.empty() && !liesUnderProjectFolder(projectFile, media);
            const bool libraryContent = _dropZoneMedia && media.find("Contents/LibraryContent") != std::string::npos;
            if (outside || encoding || libraryContent)
                writeString(kFtPathURL, media);
        }
    }

    std::int32_t width = _missingWidth, height = _missingHeight;
    double duration = _missingDuration;
    if (hasMedia()) {
        width = static_cast<std::int32_t>(_clip->getWidth());
        height = static_cast<std::int32_t>(_clip->getHeight());
        const CMTime frame = _clip->getFrameDuration();
        duration = CMTimeGetSeconds(frame) * static_cast<double>(_clip->getFrameCount());
    }
    stream.startElement(kFtMissingWidth);
    stream.writeValue(width);
    stream.endElement();
    stream.startElement(kFtMissingHeight);
    stream.writeValue(height);
    stream.endElement();
    stream.startElement(kFtMissingDuration);
    stream.writeValue(duration);
    stream.endElement();
    if (QVScene* scene = getScene()) {
        stream.startElement(kFtCreationDuration);
        stream.writeValue(creationDurationInFrames(_naturalDuration, scene->getFrameDuration()));
        stream.endElement();
    }
    // "mediaID" is read but not written: the media identifier hashes the
    // file's path and modification time, so stored projects would change
    // whenever media is touched or checked out elsewhere.
    stream.popScope();
    QVSceneNode::writeBody(stream, flag1, flag2, flag3);
}

std::uint64_t QVFootage::creationDurationInFrames(const CMTime& duration, const CMTime& frameDuration)
{
    // A duration still held as a frame count (timescale 1, before the item
    // joined a scene) is that count.
    if (CMTIME_IS_NUMERIC(duration) && duration.timescale == 1)
        return duration.value > 0 ? static_cast<std::uint64_t>(duration.value) : 0;
    const std::int64_t frames = KW_CMTimeDivideTruncating(duration, frameDuration);
    return frames > 0 ? static_cast<std::uint64_t>(frames) : 0;
}

CMTime QVFootage::creationDurationAtFrameDuration(std::int64_t frames, const CMTime& frameDuration)
{
    if (!CMTIME_IS_NUMERIC(frameDuration) || frameDuration.value <= 0 || frameDuration.timescale <= 0 || frames < 0)
        return kCMTimeInvalid;
    // Saturating: a count beyond what a time can hold is the longest time,
    // never a wrapped, negative one.
    if (frames > std::numeric_limits<std::int64_t>::max() / frameDuration.value)
        return kCMTimePositiveInfinity;
    return CMTimeMake(frames * frameDuration.value, frameDuration.timescale);
}

bool QVFootage::streamHasVersion(const KWSerializerReadStream& stream)
{
    return stream.getMajorVersion() > 0 || stream.getMinorVersion() > 0;
}

bool QVFootage::parseBegin(KWSerializerReadStream& stream)
{
    const bool begun = QVSceneNode::parseBegin(stream);
    stream.pushScope(QVFootageScope);
    _pathPending = true;
    _absoluteURL = KWURL();
    _relativeFileURL = KWURL();
    _mediaOpened = false;
    // Files of version 4 and older may carry no gamma: parseEnd tells by
    // the value below 0.
    if (streamHasVersion(stream) && stream.getMajorVersion() <= 4)
        _gamma->setValue(kCMTimeZero, -1.0);
    return begun;
}

bool QVFootage::parseEnd(KWSerializerReadStream& stream)
{
    // The channels read are the user's interpretation: the media opened now
    // keeps them (an item without a user frame rate, as files written
    // before the rate was saved, takes the media's). The pixel aspect ratio
    // every file holds wins either way.
    _initialised = true;
    // Inside a host editing application, and in a document made for the
    // encoding application, the host opens the media later (its first
    // frame opens it otherwise).
    const QVDocument* document = owningDocument();
    if (!_dropZoneMedia && !(document && document->isEncodraDoc())) {
        const double aspect = _pixelAspectRatio->getValueAsDouble(kCMTimeZero);
        openMedia();
        if (_pixelAspectRatio->getValueAsDouble(kCMTimeZero) != aspect)
            _pixelAspectRatio->setValue(kCMTimeZero, aspect);
    }
    // The repairs go by the channels as the base has read them.
    const bool ended = QVSceneNode::parseEnd(stream);
    repairAfterReading(stream);
    return ended;
}

void QVFootage::repairAfterReading(const KWSerializerReadStream& stream)
{
    // The identifier of the media found.
    if (hasMedia())
        _mediaID = KWString(_clip->getMediaID());
    // Gamma: files before version 3 were all made at 1.8; a file that
    // gave none takes the media's.
    if (streamHasVersion(stream) && stream.getMajorVersion() < 3) {
        _gamma->setDefaultValue(1.8);
        _gamma->setValue(kCMTimeZero, 1.8);
    } else if (_gamma->getValueAsDouble(kCMTimeZero) <= 0.0) {
        double gamma = 1.8;
        if (_clip)
            gamma = _clip->getGamma() > 0.0 ? _clip->getGamma() : kWorkingGamma;
        if (!(gamma > 0.0))
            gamma = 1.8;
        _gamma->setDefaultValue(gamma);
        _gamma->setValue(kCMTimeZero, gamma);
    }
    // An alpha type that asks to be guessed.
    if (getAlphaType() == 4)
        guessAlphaFormat(false);
    // A duration adjusted to a frame rate follows the rate now known.
    QVScene* scene = getScene();
    if (!scene)
        if (QVDocument* current = theApp ? theApp->getCurrentDoc() : nullptr; current)
            scene = current->getScene();
    if (scene && !scene->isLoading() && _frameRateApplied)
        adjustDurationForChangedFrameRate(false);
    // The OpenEXR adjustments are never animated: each keeps its value
    // at time zero.
    for (QVChannelDouble* channel : {_exrExposure, _exrDefog, _exrKneeLow, _exrKneeHigh}) {
        if (channel->getNumberOfKeyframes() == 0)
            continue;
        const double value = channel->getValueAsDouble(kCMTimeZero);
        if (QVCurve* curve = channel->getCurve())
            curve->deleteAllKeyframes();
        channel->setKeyframable(false);
        channel->setValue(kCMTimeZero, value);
    }
    // A remembered duration of 0: the sequence's length, else 100 frames
    // of a movie (or of media no reader takes), 1 of a still. A range whose
    // end is below its start is no sequence. Readers go by the file's
    // content, so media that is away is taken for a still when the item
    // remembers it as one ("Missing Is Still").
    if (_missingDuration == 0.0) {
        const KWURL url(_missingFileURL.empty() ? _url.getPath() : _missingFileURL);
        double frames = 0.0;
        if (url.isSequence() && url.getSequenceLength() > 0) {
            frames = static_cast<double>(url.getSequenceLength());
        } else {
            const std::optional<FLReader> reader = FLMediaManager::getInstance().findReader(url);
            const bool still = reader ? !reader->isMovie()
                                      : _fileMissing && _missingIsStill->getValueAsDouble(kCMTimeZero) != 0.0;
            frames = still ? 1.0 : 100.0;
        }
        const double rate = hasMedia() && _clip->getFrameRate() > 0.0 ? _clip->getFrameRate() : 30.0;
        _missingDuration = frames / rate;
    }
}

bool QVFootage::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    const bool read = QVSceneNode::parseElement(stream, element);
    if (element.getScopeTable() != QVFootageScope)
        return read;
    // Read for a host editing application: its drop zones are fed by the
    // host, never opened here.
    if (Reelbase::isEditingApp())
        _dropZoneMedia = true;
    switch (element.getTag()) {
    case kFtPathURL: {
        KWString value;
        if (_pathPending && stream.getAsString(element, value)) {
            std::string path = pathFromLocation(value.toUTF8());
            if (!path.empty()) {
                // A location that is not absolute names a file beside the
                // project, never one in the reading process's working folder.
                // Without a project file to go by it is only remembered.
                const std::string project = projectPathOf(stream);
                const bool relative = std::filesystem::path(path).is_relative();
                if (relative && !project.empty())
                    path = resolveBesideProject(project, path);
                _pathPending = false;
                _url = KWURL(KWString(path));
                if (!(relative && project.empty()))
                    _absoluteURL = _url;
            }
        }
        break;
    }
    case kFtRelativeURL: {
        KWString value;
        const std::string project = projectPathOf(stream);
        if (!project.empty() && stream.getAsString(element, value)) {
            const std::string rel = unescapeLocation(value.toUTF8());
            _relativeURL = value;
            if (!rel.empty()) {
                _relativeFileURL = KWURL(KWString(resolveBesideProject(project, rel)));
                if (_url.isEmpty())
                    _url = _relativeFileURL;
            }
        }
        break;
    }
    // Kept as read, so that the file is written back as it was; the getters
    // hold the values to what media may be.
    case kFtMissingWidth: stream.getAsInt32(element, _missingWidth); break;
    case kFtMissingHeight: stream.getAsInt32(element, _missingHeight); break;
    case kFtMissingDuration: stream.getAsDouble(element, _missingDuration); break;
    case kFtCreationDuration: {
        // A frame count until the item joins a scene.
        std::uint64_t frames = 0;
        if (stream.getAsUInt64(element, frames))
            _naturalDuration = frames > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                                   ? kCMTimePositiveInfinity
                                   : CMTimeMake(static_cast<std::int64_t>(frames), 1);
        break;
    }
    case kFtMediaID: {
        KWString value;
        if (stream.getAsString(element, value))
            _mediaID = value;
        break;
    }
    // Bookmarks stand in for locations only in a sandboxed process, which
    // this never is: kept in the scope table, never read (the locations are
    // "pathURL" and "relativeURL"; resolveBookmark reads what a bookmark
    // holds).
    case kFtBookmark:
    case kFtRelativeBookmark: break;
    default: break;
    }
    return read;
}

namespace {

// A bookmark's bytes: a kind byte, then the location's UTF-8: 'a' an
// absolute location, 'r' one relative to the bookmark's base folder.
constexpr char kAbsoluteBookmark = 'a';
constexpr char kBasedBookmark = 'r';

} // namespace

KWString QVFootage::getBookmarkForURL(const KWString& url, const KWString& folder)
{
    if (url.empty())
        return KWString();
    const std::string data = (folder.empty() ? kAbsoluteBookmark : kBasedBookmark) + url.toUTF8();
    KWAsciiStream stream;
    stream.write(data.data(), data.size());
    return stream.getString();
}

KWURL QVFootage::resolveBookmark(const KWString& bookmark, const KWString& relativeTo)
{
    std::vector<unsigned char> bytes;
    if (!KWAsciiStream(bookmark).read(bytes) || bytes.size() < 2)
        return KWURL();
    const std::string location(bytes.begin() + 1, bytes.end());
    switch (static_cast<char>(bytes[0])) {
    case kAbsoluteBookmark: return KWURL(KWString(location));
    case kBasedBookmark: {
        if (relativeTo.empty())
            return KWURL();
        std::string base = relativeTo.toUTF8();
        if (base.back() != '/')
            base.push_back('/');
        return KWURL(KWString(base + location));
    }
    default: return KWURL();
    }
}

std::int32_t QVFootage::usableMissingSide(std::int32_t side) const
{
    const FLMediaLimits limits = FLMediaManager::getInstance().getLimits();
    constexpr std::int32_t kPlaceholderSide = 256;
    auto usable = [&](std::int32_t v) { return v >= 1 && static_cast<std::uint32_t>(v) <= limits.maxSide; };
    if (!usable(side))
        return kPlaceholderSide;
    // Sides that are each usable but together cover too many pixels, or a
    // placeholder (four bytes a pixel) beyond what a still may take decoded:
    // the render makes several copies of it at working depth.
    if (usable(_missingWidth) && usable(_missingHeight)) {
        const std::uint64_t pixels = std::uint64_t(_missingWidth) * std::uint64_t(_missingHeight);
        if (pixels > limits.maxPixels || pixels * 4 > limits.maxDecodedBytes)
            return kPlaceholderSide;
    }
    return side;
}

std::int32_t QVFootage::getMissingWidth() const { return usableMissingSide(_missingWidth); }

std::int32_t QVFootage::getMissingHeight() const { return usableMissingSide(_missingHeight); }

double QVFootage::getMissingDuration() const
{
    return std::isfinite(_missingDuration) && _missingDuration >= 0.0 ? _missingDuration : 0.0;
}

// --- The file on disk and the item's users ---------------------------------------------------

bool QVFootage::updateMissingFile()
{
    if (!_clip)
        return false;
    const bool tested = (getLayers() >= 1 && !_clip->isImageSequence()) || _fileMissing ||
                        _clip->getAudioTrackCount() > 0;
    if (!tested)
        return false;
    std::error_code error;
    const std::string path = _clip->getURL().getPath().toUTF8();
    if (!path.empty() && std::filesystem::exists(std::filesystem::path(path), error) && !error) {
        _fileMissing = false;
        return false;
    }
    _fileMissing = true;
    _missingFileURL = _clip->getURL().getPath();
    _missingReason = QVMediaRenderReport::reasonFor(path, std::string());
    _missingReportFile = path;
    return true;
}

bool QVFootage::isInUseByUnreplacedDropZonesOnly() const
{
    QVScene* scene = getScene();
    if (!scene)
        return false;
    const std::set<std::uint32_t>* dependants = scene->getDependantNodes(getInstanceID());
    if (!dependants)
        return false;
    bool counted = false, result = true;
    for (const std::uint32_t id : *dependants) {
        QVObjectManipulator* object = scene->getObject(id);
        if (!object) {
            counted = true;
            continue;
        }
        if (dynamic_cast<QVFootageLayer*>(object) || dynamic_cast<QVRigBehavior*>(object))
            continue;
        counted = true;
        auto* element = dynamic_cast<QVImageElement*>(object);
        QVFootage* footage = element && element->isDropZone() ? element->getFootage() : nullptr;
        if (!footage) {
            result = false;
            continue;
        }
        KWURL url;
        if (footage->getIsFileMissing()) {
            url = KWURL(footage->getMissingFileURL());
            if (!_absoluteURL.isEmpty())
                url = _absoluteURL;
        } else if (footage->getClip()) {
            url = footage->getClip()->getURL();
        }
        if (!QVImageElement::isDefaultDropZoneFootage(url))
            result = false;
    }
    return counted && result;
}

void QVFootage::deleteForReplacement(QVSceneNode* node, const KWString& undoName)
{
    // Within the replacement's capture: one undo step brings it back.
    node->addToUndo(undoName, kQVUndoDeletion);
    node->deleteThis(node->getRootChannel());
}

void QVFootage::adjustDependentsForReplacement(const KWString* oldName)
{
    QVScene* scene = getScene();
    if (!scene)
        if (QVDocument* current = theApp ? theApp->getCurrentDoc() : nullptr; current)
            scene = current->getScene();
    if (!scene)
        return;
    // A copy: users may go while the walk goes on.
    std::set<std::uint32_t> ids;
    if (const std::set<std::uint32_t>* dependants = scene->getDependantNodes(getInstanceID()))
        ids = *dependants;
    const KWString undoName = QVLocalizedString("Undo Footage Replace");
    scene->startCaptureModifiedChannels(undoName);
    const CMTime natural = _naturalDuration;
    const CMTime frame = scene->getFrameDuration();
    for (const std::uint32_t id : ids) {
        auto* node = dynamic_cast<QVSceneNode*>(scene->getObject(id));
        if (!node)
            continue;
        auto* element = dynamic_cast<QVImageElement*>(node);
        auto* track = dynamic_cast<QVAudioTrack*>(node);
        if (element) {
            if (getLayers() == 0) {
                deleteForReplacement(node, undoName);
                continue;
            }
        } else if (track) {
            if (!_fileMissing && _clip && _clip->getAudioTrackCount() == 0) {
                deleteForReplacement(node, undoName);
                continue;
            }
        } else {
            continue;
        }
        QVChannelSceneNode* root = node->getRootChannel();
        if (root && !isSingleFrame() && QVRetimingUtil::CanRetimeSimple(root) && CMTIME_IS_NUMERIC(natural) &&
            CMTIME_IS_NUMERIC(frame) && frame.value > 0) {
            if (QVRetimingUtil::GetEndCondition(root) != 0) {
                // The first pass through the media, before the loop starts,
                // never runs beyond the new media's end; the extent stays.
                if (CMTimeCompare(QVRetimingUtil::GetLoopOffset(root), natural) > 0)
                    QVRetimingUtil::SetLoopOffset(root, natural);
            } else {
                const CMTime offset = root->getTimeOffset();
                const KWTimeRange extent = node->getTimeExtent();
                const CMTime start = extent.start;
                // The time of the extent's last frame.
                const CMTime end = CMTimeSubtract(CMTimeAdd(extent.start, extent.duration), frame);
                if (CMTimeCompare(CMTimeAdd(CMTimeSubtract(end, offset), frame), natural) > 0) {
                    const KWTimeRange shown(start, end);
                    const KWTimeRange media(offset, natural);
                    if (CMTimeCompare(CMTimeAdd(offset, natural), start) < 0 ||
                        CMTimeCompare(offset, CMTimeAdd(start, end)) > 0) {
                        QVRetimingUtil::SetTimeOffsetAndExtentInteractive(
                            root, start, KWTimeRange(start, CMTimeMinimum(natural, end)), frame);
                    } else {
                        const KWTimeRange both = shown.getIntersectionWith(media, frame);
                        QVRetimingUtil::SetTimeOffsetAndExtentInteractive(root, both.start, both, frame);
                    }
                }
            }
        }
        // The motion vectors of the old media no longer fit the new one: an
        // element retimed by optical flow has its media analysed again and
        // opens the new vectors.
        if (element) {
            element->closeOpticalFlowCacheFile();
            if (element->isUsingOpticalFlow()) {
                QVOpticalFlow::Analyzer::analyze(element);
                element->openOpticalFlowCacheFile();
            }
        }
        if (oldName && node->getName() == *oldName)
            node->setName(_fileMissing ? KWString() : getShortFilename(), false);
    }
    scene->endCaptureModifiedChannels();
    if (getScene())
        scene->postNotification(oldName ? 0x1818 : 0x1808);
}
