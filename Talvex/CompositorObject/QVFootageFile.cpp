// The footage item's body in the project file: where its media lies.

#include <Talvex/CompositorObject/QVFootage.h>

#include <Talvex/Document/QVProjectFileScopes.h>

#include <cmtime/CMTime.h>
#include <footloom/FLClip.h>
#include <footloom/FLMediaLimits.h>
#include <footloom/FLMediaManager.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannelAspectRatioFootage.h>

#include <cmath>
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

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// Undoes %XX escapes; a '%' not followed by two hex digits stays as it is.
std::string unescapeLocation(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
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

void QVFootage::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    stream.pushScope(QVFootageScope);
    // The media's absolute location: the bound clip's, or the one a missing
    // item remembers.
    const std::string media = (hasMedia() ? _clip->getURL() : _url).getPath().toUTF8();
    stream.startElement(kFtPathURL);
    stream.writeValue(KWString(media));
    stream.endElement();
    // Relative to the project file, when writing one. A missing item writes
    // it too, so that saving while the media is away keeps the project able
    // to find media moved along with it.
    const std::string project = projectPathOf(stream);
    if (!project.empty() && !media.empty()) {
        // A missing item keeps the relative location it was read with: its
        // absolute one may be stale.
        if (hasMedia() || _relativeURL.empty()) {
            const KWString rel = relativeLocation(project, media);
            _relativeURL = rel.empty() ? KWString() : KWString(escapeLocation(rel.toUTF8()));
        }
        if (!_relativeURL.empty()) {
            stream.startElement(kFtRelativeURL);
            stream.writeValue(_relativeURL);
            stream.endElement();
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
    stream.popScope();
    QVSceneNode::writeBody(stream, flag1, flag2, flag3);
}

bool QVFootage::parseBegin(KWSerializerReadStream& stream)
{
    const bool begun = QVSceneNode::parseBegin(stream);
    stream.pushScope(QVFootageScope);
    _pathPending = true;
    _absoluteURL = KWURL();
    _relativeFileURL = KWURL();
    _mediaOpened = false;
    return begun;
}

bool QVFootage::parseEnd(KWSerializerReadStream& stream)
{
    const bool ended = QVSceneNode::parseEnd(stream);
    // The channels read are the user's interpretation: the media opened now
    // keeps them (an item without a user frame rate, as files written
    // before the rate was saved, takes the media's). The pixel aspect ratio
    // every file holds wins either way.
    _initialised = true;
    const double aspect = _pixelAspectRatio->getValueAsDouble(kCMTimeZero);
    openMedia();
    if (_pixelAspectRatio->getValueAsDouble(kCMTimeZero) != aspect)
        _pixelAspectRatio->setValue(kCMTimeZero, aspect);
    return ended;
}

bool QVFootage::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    const bool read = QVSceneNode::parseElement(stream, element);
    if (element.getScopeTable() != QVFootageScope)
        return read;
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
    default: break;
    }
    return read;
}

std::int32_t QVFootage::usableMissingSide(std::int32_t side) const
{
    const FLMediaLimits limits = FLMediaManager::getInstance().getLimits();
    constexpr std::int32_t kPlaceholderSide = 256;
    auto usable = [&](std::int32_t v) { return v >= 1 && static_cast<std::uint32_t>(v) <= limits.maxSide; };
    if (!usable(side))
        return kPlaceholderSide;
    // Sides that are each usable but together cover too many pixels.
    if (usable(_missingWidth) && usable(_missingHeight) &&
        std::uint64_t(_missingWidth) * std::uint64_t(_missingHeight) > limits.maxPixels)
        return kPlaceholderSide;
    return side;
}

std::int32_t QVFootage::getMissingWidth() const { return usableMissingSide(_missingWidth); }

std::int32_t QVFootage::getMissingHeight() const { return usableMissingSide(_missingHeight); }

double QVFootage::getMissingDuration() const
{
    return std::isfinite(_missingDuration) && _missingDuration >= 0.0 ? _missingDuration : 0.0;
}
