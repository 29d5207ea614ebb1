// The host render interface: a project file's settings read from its text,
// line by line, without loading it. The writer puts one element per line,
// which is all this scan relies on. Needs no engine and takes no lock.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>

#include <kernwell/KWRegularFile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

/// Lines are read in pieces of at most this many characters.
constexpr int kURLInfoLineBuffer = 2048;
/// Lines before the root element that the scan accepts.
constexpr int kURLInfoLinesBeforeRoot = 100;

/// The file of a scan, closed on every way out.
class ScanFile {
public:
    explicit ScanFile(const char* path)
    {
        // Opened without blocking and checked first: a pipe with a project's
        // name is refused instead of waiting for a writer.
        KWRegularFile regular(path);
        if (!regular.isOpen())
            return;
        const int fd = ::fcntl(regular.descriptor(), F_DUPFD_CLOEXEC, 0);
        if (fd >= 0 && !(_file = ::fdopen(fd, "r")))
            ::close(fd);
    }
    ~ScanFile()
    {
        if (_file)
            std::fclose(_file);
    }
    ScanFile(const ScanFile&) = delete;
    ScanFile& operator=(const ScanFile&) = delete;

    bool isOpen() const { return _file != nullptr; }
    /// The next line (or piece of a long line) with its leading white space
    /// skipped; null at the end of the file.
    const char* next()
    {
        if (!std::fgets(_line, sizeof(_line), _file))
            return nullptr;
        const char* text = _line;
        // The C library's space class of the "C" locale.
        while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
            ++text;
        return text;
    }

private:
    std::FILE* _file = nullptr;
    char _line[kURLInfoLineBuffer];
};

template <std::size_t N>
bool beginsWith(const char* text, const char (&tag)[N], const char** rest = nullptr)
{
    if (std::strncmp(text, tag, N - 1) != 0)
        return false;
    if (rest)
        *rest = text + (N - 1);
    return true;
}

std::int32_t longAfter(const char* text)
{
    return static_cast<std::int32_t>(std::strtol(text, nullptr, 10));
}

/// One line of the scene settings block; false for its closing line.
bool readSettingsLine(const char* text, _QVXDocInfo& info)
{
    const char* rest = nullptr;
    if (beginsWith(text, "<width>", &rest))
        info.width = longAfter(rest);
    else if (beginsWith(text, "<height>", &rest))
        info.height = longAfter(rest);
    else if (beginsWith(text, "<duration>", &rest))
        info.duration = longAfter(rest);
    else if (beginsWith(text, "<frameRate>", &rest))
        info.frameRate = std::strtod(rest, nullptr);
    else if (beginsWith(text, "<NTSC>", &rest))
        info.ntsc = longAfter(rest);
    else if (beginsWith(text, "<channels>", &rest))
        info.channels = longAfter(rest);
    else if (beginsWith(text, "<channelDepth>", &rest))
        info.bitsPerChannel = longAfter(rest);
    else if (beginsWith(text, "<pixelAspectRatio>", &rest))
        info.pixelAspectRatio = std::strtod(rest, nullptr);
    else if (beginsWith(text, "<fieldRenderingMode>", &rest))
        info.fieldRenderingMode = longAfter(rest);
    else if (beginsWith(text, "</sceneSettings>"))
        return false;
    return true;
}

} // namespace

int QVXGetURLInfo(const char* filePath, _QVXDocInfo* out)
{
    if (!out)
        return QVX_INVALID_ARGUMENT;
    std::memset(out, 0, sizeof(*out));
    if (!filePath || std::strlen(filePath) >= static_cast<std::size_t>(kURLInfoLineBuffer))
        return QVX_FILE_NOT_OPENED;
    ScanFile file(filePath);
    if (!file.isOpen())
        return QVX_FILE_NOT_OPENED;

    bool rootSeen = false;
    int linesBeforeRoot = 0;
    bool settingsSeen = false;
    bool audioTracksSeen = false;
    bool encoding = false;
    const char* text = file.next();
    while (text) {
        if (!rootSeen) {
            if (beginsWith(text, "<qvml")) {
                rootSeen = true;
            } else {
                if (linesBeforeRoot >= kURLInfoLinesBeforeRoot)
                    return QVX_INVALID_ARGUMENT;
                ++linesBeforeRoot;
            }
            text = file.next();
            continue;
        }
        if (text[0] == '<' && text[1] == 's' && beginsWith(text, "<sceneSettings>")) {
            settingsSeen = true;
            while ((text = file.next()) && readSettingsLine(text, *out)) {
            }
            if (!text)
                break;
        }
        if (text[0] == '<' && text[1] == 'e' && beginsWith(text, "<exportSettings>")) {
            while ((text = file.next()) && !beginsWith(text, "</exportSettings>")) {
            }
            if (!text)
                break;
        }
        const char* rest = nullptr;
        // Most lines open other elements: one look at the name's first letter.
        if (text[0] == '<' && text[1] == 'i' && beginsWith(text, "<isEncodraDoc>"))
            encoding = true;
        if (text[0] == '<' && text[1] == 'a' && beginsWith(text, "<audioTracks>", &rest)) {
            out->hasAudio = std::strtol(rest, nullptr, 10) > 0 ? 1 : 0;
            audioTracksSeen = true;
        }
        if (settingsSeen && audioTracksSeen)
            break;
        text = file.next();
    }

    out->valid = 1;
    if (encoding)
        out->hasAudio = 1;
    out->audioChannels = 2;
    out->audioBytesPerSample = 4;
    out->audioSampleRate = 44100.0;
    return QVX_SUCCESS;
}
