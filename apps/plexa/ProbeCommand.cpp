// plexa probe MEDIA... [--json]: what each media file holds, as the media
// layer reads it, without making a project.

#include "CommandOptions.h"
#include "Commands.h"

#include <footloom/FLClip.h>
#include <footloom/FLLayerDescription.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLMovieClip.h>
#include <footloom/FLPDFClip.h>
#include <footloom/FLResult.h>
#include <footloom/FLSequence.h>
#include <footloom/FLSequenceClip.h>
#include <footloom/FLStillClip.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWURL.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace plexa {

namespace {

/// Why a frame file of a sequence gives no frame: "missing", "empty", "not
/// a regular file"; empty when it is there.
std::string sequenceFrameReason(const std::string& file)
{
    // The struct keyword is needed because stat is also the name of the function called below.
    struct stat info {};
    // A failing stat call of whatever cause counts as missing. The call follows symbolic links, so
    // a link whose target is gone is missing too, while a link to a regular file is judged by that
    // file.
    if (::stat(file.c_str(), &info) != 0)
        return "missing";
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    return info.st_size == 0 ? "empty" : std::string();
}

// Seventeen significant digits let a double be read back as exactly the same value. Whole numbers
// stay short, so 25 prints as "25", while 0.1 prints as 0.10000000000000001.
std::string probeNumber(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

/// A time as seconds and its exact "value/timescale".
std::string probeTimeJSON(CMTime t)
{
    // The fraction is written unreduced next to the rounded seconds, so a reader of the JSON can
    // compute without loss: value 5 with timescale 2 gives 2.5 and "5/2".
    return "{\"seconds\": " + probeNumber(CMTimeGetSeconds(t)) + ", \"exact\": " +
           jsonText(std::to_string(t.value) + "/" + std::to_string(t.timescale)) + "}";
}

std::string fourCharacters(std::uint32_t code)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>(code >> shift & 0xFF);
        // Only printable ASCII is kept. Bytes from 0x80 up fail one of the two comparisons whether
        // char is signed or not, so the result is plain ASCII.
        s += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return s;
}

// A mode other than 1 or 2 is reported as "none", so an unknown mode is not told apart from frames
// without fields.
const char* probeFieldName(std::uint32_t mode)
{
    return mode == 1 ? "upper" : mode == 2 ? "lower" : "none";
}

/// Everything one clip says, as the fields of a JSON object (without braces)
/// and as lines of text.
struct Report {
    // A vector and not a map, so the keys are written in the order they were added.
    std::vector<std::pair<std::string, std::string>> fields; // name, JSON value
    std::vector<std::string> lines;
    std::vector<std::string> problems; // for standard error: "FILE: message"
    // Records one fact for both kinds of output. The json argument is inserted as it stands, so
    // strings must already have gone through jsonText. An empty text keeps the fact out of the
    // text report and leaves it in the JSON.
    void add(const std::string& name, const std::string& json, const std::string& text)
    {
        fields.emplace_back(name, json);
        if (!text.empty())
            lines.push_back(name + ": " + text);
    }
};

// Collects what the clip can tell, section by section, and prints nothing itself. The concrete
// clip type decides which sections apply, and a description the clip cannot give is left out
// instead of failing the report.
Report describe(FLClip& clip)
{
    Report r;
    // A cast that does not fit gives null, and the sections below use these pointers as their
    // conditions.
    auto* movie = dynamic_cast<FLMovieClip*>(&clip);
    auto* still = dynamic_cast<FLStillClip*>(&clip);
    auto* sequence = dynamic_cast<FLSequenceClip*>(&clip);
    auto* pdf = dynamic_cast<FLPDFClip*>(&clip);
    std::string kind = "media";
    if (movie)
        kind = clip.hasVideo() ? "movie" : "audio";
    else if (sequence)
        kind = "sequence";
    else if (pdf)
        kind = "document";
    else if (still)
        kind = still->getImageHeader().format == KWImageFormat::kPSD ? "layeredStill" : "still";
    r.add("kind", jsonText(kind), kind);
    r.add("format", jsonText(clip.getFormatName()), clip.getFormatName());
    // Declared outside the condition because the layer and gap sections further down take their
    // counts from it.
    FLVideoDescription video;
    if (clip.getVideoDescription(video) == kFLNoErr) {
        r.add("codec", jsonText(clip.getCodecName()), clip.getCodecName());
        r.add("width", std::to_string(video.width), std::to_string(video.width));
        r.add("height", std::to_string(video.height), std::to_string(video.height));
        r.add("frames", std::to_string(video.frameCount), std::to_string(video.frameCount));
        CMTime frameDuration = clip.getFrameDuration();
        double rate = video.displayFrameRate;
        if (movie) {
            // For a movie the rate is worked out from its fraction, which is finer than a rounded
            // display value: 30000/1001 gives about 29.97003.
            rate = static_cast<double>(movie->getFrameRateNumerator()) /
                   static_cast<double>(movie->getFrameRateDenominator());
        }
        // Stills and documents have no running time, so these three keys are absent for them, not
        // zero.
        if (movie || sequence) {
            r.add("frameRate", probeNumber(rate), probeNumber(rate));
            r.add("frameDuration", probeTimeJSON(frameDuration),
                std::to_string(frameDuration.value) + "/" + std::to_string(frameDuration.timescale) + " s");
            // A sequence has its length worked out from its frames: 120 frames of 1/25 s make
            // 120/25, which is 4.8 seconds.
            const CMTime duration = movie ? movie->getDuration()
                                          : CMTimeMultiply(frameDuration, static_cast<std::int32_t>(video.frameCount));
            r.add("duration", probeTimeJSON(duration), probeNumber(CMTimeGetSeconds(duration)) + " s");
        }
        r.add("fields", jsonText(probeFieldName(video.fieldRenderingMode)), probeFieldName(video.fieldRenderingMode));
        // A file that does not say the shape of its pixels (a still) is
        // drawn with square ones.
        const double aspect = video.pixelAspectRatio > 0.0 ? video.pixelAspectRatio : 1.0;
        r.add("pixelAspect", probeNumber(aspect), probeNumber(aspect));
        std::uint32_t depth = clip.getComponentDepth();
        // For stills and sequences the depth in the image header replaces the clip's general
        // answer.
        if (still)
            depth = still->getImageHeader().bitsPerComponent;
        if (sequence)
            depth = sequence->getImageHeader().bitsPerComponent;
        r.add("depth", std::to_string(depth), std::to_string(depth));
        r.add("alphaType", std::to_string(clip.getAlphaType()), "");
        // The JSON has the key for every picture, while the text report mentions it only when it
        // is true.
        r.add("is360", clip.is360() ? "true" : "false", clip.is360() ? "yes" : "");
    }
    if (still && still->getImageHeader().format == KWImageFormat::kPSD) {
        std::string json = "[";
        // Layers are numbered from 1. One that cannot be described is skipped without renumbering
        // the rest, so index still names the layer's position in the file.
        for (std::uint32_t i = 1; i <= video.layerCount; ++i) {
            FLLayerDescription l;
            if (clip.getLayerDescription(static_cast<std::int32_t>(i), l) != kFLNoErr)
                continue;
            // A length above 1 means that something already follows the opening bracket, so a
            // comma is due. This holds even when the first layers were skipped.
            if (json.size() > 1)
                json += ", ";
            json += "{\"index\": " + std::to_string(i) + ", \"name\": " + jsonText(l.name) +
                    ", \"x\": " + std::to_string(l.x) + ", \"y\": " + std::to_string(l.y) +
                    ", \"width\": " + std::to_string(l.width) + ", \"height\": " + std::to_string(l.height) +
                    ", \"hidden\": " + (l.isHidden() ? "true" : "false") +
                    ", \"groupStart\": " + (l.isGroupStart() ? "true" : "false") +
                    ", \"groupEnd\": " + (l.isGroupEnd() ? "true" : "false") +
                    ", \"opacity\": " + probeNumber(l.opacity) + ", \"blendMode\": " + jsonText(fourCharacters(l.blendMode)) +
                    "}";
            // Repeats the layer in short form for the text report. These lines go in directly,
            // which is why the "layers" field is added below with an empty text.
            std::string line = "  " + std::to_string(i) + " " + l.name;
            if (l.isGroupStart())
                line += " (group start)";
            if (l.isGroupEnd())
                line += " (group end)";
            if (l.isHidden())
                line += " (hidden)";
            r.lines.push_back(line);
        }
        r.add("layers", json + "]", "");
    }
    if (sequence) {
        // The frames the sequence's name spans that are not there or hold
        // nothing: its gaps.
        std::string json = "[";
        // Held back until the loop is done, because the heading above these lines is added only if
        // there turn out to be some.
        std::vector<std::string> lines;
        for (std::uint64_t i = 0; i < video.frameCount; ++i) {
            const std::string file = sequence->getFrameURL(i).getPath().toUTF8();
            const std::string reason = sequenceFrameReason(file);
            if (reason.empty())
                continue;
            const std::optional<FLSequence::FrameName> name = FLSequence::parse(file);
            // The frame is named by the number in its file name, not by its position: in a range
            // starting at 101, the first file is frame 101 although i is 0. The position serves
            // only when the name cannot be parsed.
            const std::string number = std::to_string(name ? name->number : i);
            json += std::string(json.size() > 1 ? ", " : "") + "{\"frame\": " + number + ", \"file\": " +
                    jsonText(file) + ", \"reason\": " + jsonText(reason) + "}";
            lines.push_back("  frame " + number + " " + reason + ": " + file);
            // Also recorded as a problem, which probeCommand prints to standard error and turns
            // into exit status 1.
            r.problems.push_back(file + ": frame " + number + " of the sequence " + reason);
        }
        // The key is present for a sequence without gaps too, as an empty array, so its absence
        // means that the clip is no sequence.
        r.add("missingFrames", json + "]", lines.empty() ? "" : "the frames below are missing or empty");
        r.lines.insert(r.lines.end(), lines.begin(), lines.end());
    }
    if (pdf)
        r.add("pages", std::to_string(pdf->getPageCount()), std::to_string(pdf->getPageCount()));
    std::string tracks = "[";
    // A track that cannot be described is skipped, but the text report numbers tracks by t + 1, so
    // the others keep their places in the file.
    for (std::uint32_t t = 0; t < clip.getAudioTrackCount(); ++t) {
        FLAudioDescription a;
        if (clip.getAudioDescription(t, a) != kFLNoErr)
            continue;
        std::string names = "[", positions = "[", text;
        // Starts as false for a track without channels, which keeps an empty pair of brackets out
        // of the text. One nameless channel is enough to drop the names there, while the JSON
        // lists every name, empty ones included.
        bool allNamed = a.channels > 0;
        for (std::uint32_t ch = 0; ch < a.channels; ++ch) {
            const std::string name = clip.getAudioChannelName(t, ch);
            allNamed = allNamed && !name.empty();
            names += std::string(ch ? ", " : "") + jsonText(name);
            positions += std::string(ch ? ", " : "") + std::to_string(clip.getAudioChannelSpeakerPosition(t, ch));
            text += std::string(ch ? ", " : "") + name;
        }
        // Channels without names are only counted.
        text = allNamed ? " (" + text + ")" : std::string();
        const std::string codec = movie ? movie->getAudioCodecName(t) : std::string();
        if (tracks.size() > 1)
            tracks += ", ";
        tracks += "{\"codec\": " + jsonText(codec) + ", \"channels\": " + std::to_string(a.channels) +
                  ", \"sampleRate\": " + probeNumber(a.sampleRate) + ", \"samples\": " + std::to_string(a.sampleCount) +
                  ", \"channelNames\": " + names + "], \"positions\": " + positions + "]}";
        r.lines.push_back("audio track " + std::to_string(t + 1) + ": " + codec + ", " + std::to_string(a.channels) +
                          (a.channels == 1 ? " channel" : " channels") + text + ", " + probeNumber(a.sampleRate) + " Hz, " +
                          std::to_string(a.sampleCount) + " samples");
    }
    r.add("audioTracks", tracks + "]", "");
    std::string colour = clip.getColorSpaceDescription();
    // For a still, the tag from the image header takes the place of the clip's description, even
    // when the tag is empty.
    if (still)
        colour = still->getImageHeader().colourTag;
    r.add("colorSpace", jsonText(colour), colour);
    if (movie && clip.hasVideo()) {
        // The tags a player shows the picture by, as the file states them.
        const FLMovieClip::ColorTags tags = movie->getColorTags();
        const auto tag = [](int code, const std::string& name) {
            return "{\"code\": " + std::to_string(code) + ", \"name\": " + jsonText(name) + "}";
        };
        r.add("colorTags",
              "{\"primaries\": " + tag(tags.primaries, tags.primariesName) +
                  ", \"transfer\": " + tag(tags.transfer, tags.transferName) +
                  ", \"matrix\": " + tag(tags.matrix, tags.matrixName) + ", \"range\": " + jsonText(tags.rangeName) +
                  "}",
              "primaries " + tags.primariesName + " (" + std::to_string(tags.primaries) + "), transfer " +
                  tags.transferName + " (" + std::to_string(tags.transfer) + "), matrix " + tags.matrixName + " (" +
                  std::to_string(tags.matrix) + "), range " + tags.rangeName);
    }
    return r;
}

} // namespace

// Filled through references held by the option table, so it must outlive the table made from it.
struct ProbeArguments {
    bool json = false;
    std::vector<std::string> media;
};

// Builds the one table that serves both parsing and the help text, so the two cannot drift apart.
CommandOptions probeOptions(ProbeArguments& a)
{
    return CommandOptions("probe", {"[--json] MEDIA..."},
                          "Reports what each media file holds as the media layer reads it: its kind\n"
                          "(still, layeredStill, sequence, movie, audio, document), format, codec,\n"
                          "size, frames, frame rate and duration (in seconds and as an exact\n"
                          "value/timescale), fields, pixel aspect, depth, a layered still's layers\n"
                          "with their group markers, a document's pages, the audio tracks with their\n"
                          "channels, the colour space and a movie's colour tags (primaries,\n"
                          "transfer and matrix as H.273 codes and names, and the range). An image\n"
                          "sequence is named with its frame range: \"shot_[0001-0120].png\"; the\n"
                          "frames of the range that are missing or empty (its gaps) are listed\n"
                          "(\"missingFrames\" with --json).",
                          "Exit status: 0 every file read, 1 some could not be read or a sequence\n"
                          "has gaps (listed on standard error), 2 usage error, 3 none could be read.")
        .flag("--json", "one JSON object on standard output", a.json)
        .operands("MEDIA", a.media, 1);
}

void probeUsage()
{
    ProbeArguments a;
    probeOptions(a).printUsage();
}

// Opens the files one after another and goes on after a failure, so one bad file does not hide the
// rest. Text is printed as each file is finished; the JSON is gathered in one string and printed
// at the end as a single object. Messages go to standard error in both cases and leave standard
// output parseable.
int probeCommand(int argc, char** argv)
{
    ProbeArguments a;
    // A negative status means that the arguments were accepted; otherwise the command ends here
    // with that status.
    if (const int status = probeOptions(a).parse(argc, argv); status >= 0)
        return status;
    const bool json = a.json;
    // gaps counts the sequences that have gaps, not their missing frames.
    int readable = 0, unreadable = 0, gaps = 0;
    std::string out = "{\"media\": [";
    for (const std::string& name : a.media) {
        const char* path = name.c_str();
        std::shared_ptr<FLClip> clip;
        std::string reason;
        const std::int32_t code =
            FLMediaManager::getInstance().open(KWURL(KWString::fromUTF8(path)), clip, nullptr, true, &reason);
        // The two counters together tell how many entries came before, so this must stay ahead of
        // the increments below. After the first file the sum is 1 and a comma is written.
        if (readable + unreadable > 0)
            out += ", ";
        // Success needs both a good code and a clip, since describe is handed the dereferenced
        // pointer.
        if (code != kFLNoErr || !clip) {
            ++unreadable;
            // Guarantees a message when the media layer gives no reason, so neither standard error
            // nor the "error" key is left blank.
            if (reason.empty())
                reason = std::string(path) + ": cannot be read";
            std::fprintf(stderr, "plexa: %s\n", reason.c_str());
            out += "{\"path\": " + jsonText(path) + ", \"readable\": false, \"error\": " + jsonText(reason) + "}";
            continue;
        }
        ++readable;
        const Report r = describe(*clip);
        for (const std::string& problem : r.problems)
            std::fprintf(stderr, "plexa: %s\n", problem.c_str());
        if (!r.problems.empty())
            ++gaps;
        out += "{\"path\": " + jsonText(path) + ", \"readable\": true";
        // The names go in without escaping because describe uses plain literals for them; only the
        // values come from the file, and they are already JSON.
        for (const auto& [name, value] : r.fields)
            out += ", \"" + name + "\": " + value;
        out += "}";
        if (!json) {
            std::printf("%s\n", path);
            for (const std::string& line : r.lines)
                std::printf("  %s\n", line.c_str());
        }
    }
    out += "]}";
    if (json)
        std::printf("%s\n", out.c_str());
    // Having read nothing at all is told apart from a partial failure. Two unreadable files out of
    // two give 3, one out of three gives 1, and so does a readable sequence with a gap.
    if (readable == 0)
        return 3;
    return unreadable > 0 || gaps > 0 ? 1 : 0;
}

} // namespace plexa
