// plexa import MEDIA... -o OUT: a new project with the media imported as the
// application's import places them, written to OUT.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "OutputFolder.h"
#include "NewProjectRange.h"
#include "HeadlessSession.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVNewDocumentSettings.h>
#include <Talvex/Document/QVImportGuesses.h>

#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLMovieClip.h>
#include <footloom/FLResult.h>
#include <footloom/FLSequence.h>

#include <paramlink/QVFactories.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <kernwell/KWURL.h>
#include <kernwell/KWVector2.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <exception>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace plexa {

namespace {

/// Pictures and sound, recorded as one undoable import each, without
/// gathering numbered files into image sequences.
constexpr std::uint32_t kImportFlags = QVDocument::kImportVisualAndAudio | QVDocument::kImportNoSequenceSearch;

/// Answers the pick-layer menu of a layered still with the item of the tag
/// asked for on the command line; everything else goes to the session's
/// interaction.
class LayerChoiceInteraction : public rt::Interaction {
public:
    // The next interaction is held by reference and not owned, so it has to outlive this object;
    // importCommand passes the session's own, which lives until the command returns.
    explicit LayerChoiceInteraction(rt::Interaction& next) : _next(next) {}
    int runAlert(const rt::Alert& alert) override { return _next.runAlert(alert); }
    // The choice itself is not looked at: whatever menu comes up gets the answer set last, which
    // is why importCommand sets a new one before each file it imports. Until then, or when no item
    // fits, the result is an empty optional.
    std::optional<std::size_t> runChoice(const rt::Choice&) override { return _answer; }
    void setAnswer(std::optional<std::size_t> answer) { _answer = answer; }

private:
    rt::Interaction& _next;
    std::optional<std::size_t> _answer;
};

/// The position among the menu's items (separators left out) of the item
/// with `tag`, or none.
std::optional<std::size_t> menuIndexOf(const FLClip& clip, std::int32_t tag)
{
    // Counts selectable items only, because the answer to a choice is a position and not a tag.
    // For a menu of tag 0, a separator, then tags 1 and 2, looking for tag 2 passes index 0,
    // leaves the count at 1 across the separator and returns 2.
    std::size_t index = 0;
    for (const QVImportGuesses::LayerItem& item : QVImportGuesses::pickLayerMenu(clip, "", "")) {
        if (item.separator)
            continue;
        if (item.tag == tag)
            return index;
        ++index;
    }
    // No item has the tag. importCommand turns this into a failed import for a file with two or
    // more layers, and ignores it for other files.
    return std::nullopt;
}

/// The frame rates a project made from stills may take (the import panel's
/// list); the NTSC ones carry the flag.
struct ProjectRate {
    // The name is what --rate is compared with, character for character, while rate and ntsc are
    // handed to setFrameRate together. An NTSC rate is the whole rate times 1000/1001, so "29.97"
    // is kept as 30 with the flag set: 30 × 1000 / 1001 ≈ 29.97.
    const char* name;
    double rate;
    bool ntsc;
};
// The order matters: ImportArguments takes its default by position, and index 4 is "30". A rate
// added before it shifts that default unless the index is changed too.
constexpr ProjectRate kProjectRates[] = {{"23.98", 24, true}, {"24", 24, false}, {"25", 25, false},
    {"29.97", 30, true}, {"30", 30, false}, {"50", 50, false}, {"59.94", 60, true}, {"60", 60, false}};

/// The project's format from the first media file: a movie brings its size,
/// rate, pixel aspect and fields; a still or sequence its size with the
/// rate, aspect and fields asked for. False when the file gives no picture.
bool formatProjectFrom(QVDocument& document, const std::string& path, const ProjectRate& rate, double aspect,
                       std::uint32_t fields)
{
    // Filled in by the formatting call, and read only once that call has succeeded.
    bool isMovie = false;
    if (!QVFormatNewDocumentFromMedia(document, path, &isMovie))
        return false;
    // A movie has already brought its own rate, aspect and fields, so the command line's values
    // are applied to stills and sequences alone; for a movie they are ignored without a message.
    if (!isMovie) {
        QVSceneSettings& settings = document.getScene()->getSettings();
        settings.setFrameRate(rate.rate, rate.ntsc);
        settings.pixelAspectRatio = aspect;
        settings.setFieldRenderingMode(static_cast<QVFieldRenderingMode>(fields));
    }
    return true;
}

/// The image sequence `path` belongs to among the files of its folder, or
/// `path` itself when it belongs to none.
std::string sequenceOf(const std::string& path)
{
    // Collects the folder's entries as full path strings and lets FLSequence find the numbered run
    // that the path belongs to. The error_code forms are used so that an unreadable folder ends
    // the loop instead of throwing; the name is then sought among the files listed so far, and the
    // path comes back unchanged if that gives nothing.
    std::vector<std::string> files;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error))
        files.push_back(it->path().string());
    const std::string name = FLSequence::getSequenceName(files, path);
    return name.empty() ? path : name;
}

} // namespace

// Holds the parsed command line. The option table made by importOptions writes straight into these
// fields, so the defaults here are what an option that was not given means.
struct ImportArguments {
    bool overwrite = false;
    bool sequence = false;
    bool allTracks = false;
    bool firstTrack = false;
    bool as360 = false;
    // The tag of the layer menu's item: 0 for merged, -1 for all, otherwise the layer's number
    // from 1.
    std::int32_t layerTag = 0;
    bool asProject = false;
    // Points into the constant table, so it is never null and stays valid for the whole run.
    const ProjectRate* projectRate = &kProjectRates[4];
    double projectAspect = 1.0;
    std::uint32_t projectFields = 0;
    const char* out = nullptr;
    std::vector<std::string> media;
};

// Builds the option table used for both parsing and the usage text. Its callbacks and targets keep
// references to the argument struct, so that struct has to be declared before the table and
// outlive it, as in importUsage and importCommand. A callback returns an empty string when it has
// taken the value, and otherwise the text saying what was expected.
CommandOptions importOptions(ImportArguments& a)
{
    return CommandOptions("import",
                          {"[--overwrite] [--sequence] [--all-tracks | --first-track] [--360]\n"
                           "                    [--layer merged|all|N] [--as-project [--rate R] [--pixel-aspect A]\n"
                           "                    [--fields none|upper|lower]] MEDIA... -o OUT"},
                          "Makes a new project, imports each MEDIA file into it as a new layer (in\n"
                          "the order given, each at the start of the project) and writes it to OUT.\n"
                          "Movies and audio files (MOV, MP4, Matroska, AVI, MXF, WAV, AIFF, CAF, FLAC,\n"
                          "MP3, Ogg), stills (PNG, JPEG, TIFF, OpenEXR), layered PSD stills, PDF\n"
                          "documents and image sequences (\"shot_[0001-0120].png\") are read. An\n"
                          "existing OUT is replaced only with --overwrite.",
                          "Exit status: 0 written, 1 written without the media listed on standard\n"
                          "error, 2 usage error, 3 no media could be read, 4 the write was refused\n"
                          "or failed (nothing changed).")
        .custom("-o|--output", "OUT", "the project written (given once)",
                [&a](const char* v) {
                    // A non-null pointer means -o was already seen; a second one is refused rather
                    // than silently replacing the first.
                    if (a.out)
                        return std::string("one OUT only");
                    a.out = v;
                    return std::string();
                })
        .flag("--overwrite", "replace an existing OUT", a.overwrite)
        .flag("--sequence",
              "import a numbered still as the image sequence\n"
              "it belongs to among the files of its folder",
              a.sequence)
        .flag("--all-tracks",
              "import every audio track (the default for a file\n"
              "with several tracks or more than two channels)",
              a.allTracks)
        .flag("--first-track", "import the first audio track only", a.firstTrack)
        .flag("--360", "import as 360-degree media (default: when the\nfile says so)", a.as360)
        .custom("--layer", "L",
                "the layer of a layered still: merged (the\n"
                "default), all (a group of every layer), or the\n"
                "layer's number N",
                [&a](const char* v) {
                    const std::string value = v;
                    // The number is parsed before the words are tested, which does no harm:
                    // "merged" and "all" give 0 and are matched by name first. The end pointer
                    // must reach the terminator, so "3" is layer 3 but "3x" is refused. A number
                    // too large for long is clamped by strtol and fails the 4096 limit, so the
                    // narrowing to 32 bits cannot lose anything.
                    char* end = nullptr;
                    const long n = std::strtol(value.c_str(), &end, 10);
                    if (value == "merged")
                        a.layerTag = 0;
                    else if (value == "all")
                        a.layerTag = -1;
                    else if (!value.empty() && *end == '\0' && n >= 1 && n <= 4096)
                        a.layerTag = static_cast<std::int32_t>(n);
                    else
                        return std::string("merged, all or a layer number");
                    return std::string();
                })
        .flag("--as-project",
              "give the project the first file's format: a\n"
              "movie's size, rate, pixel aspect and fields; a\n"
              "still's size with --rate, --pixel-aspect and\n"
              "--fields",
              a.asProject)
        .custom("--rate", "R", "a still's project rate: 23.98, 24, 25, 29.97,\n30, 50, 59.94 or 60 (default 30)",
                [&a](const char* v) {
                    for (const ProjectRate& r : kProjectRates)
                        if (std::strcmp(v, r.name) == 0) {
                            a.projectRate = &r;
                            return std::string();
                        }
                    return std::string("23.98, 24, 25, 29.97, 30, 50, 59.94 or 60");
                })
        .custom("--pixel-aspect", "A", "a still's project pixel aspect (default 1)",
                [&a](const char* v) {
                    // The whole text has to be a number, and both limits are exclusive: "1.5" is
                    // taken, while "1.5x", "nan", "0.01" and "100" are refused.
                    char* end = nullptr;
                    const double aspect = std::strtod(v, &end);
                    if (*v == '\0' || *end != '\0' || !std::isfinite(aspect) || aspect <= 0.01 || aspect >= 100.0)
                        return std::string("a pixel aspect between 0.01 and 100");
                    a.projectAspect = aspect;
                    return std::string();
                })
        .custom("--fields", "none|upper|lower", "a still's project fields (default none)",
                [&a](const char* v) {
                    // The position of the word is the value stored, and formatProjectFrom casts it
                    // to QVFieldRenderingMode: none is 0, upper 1 and lower 2. Reordering the
                    // words would change the mode written to the project.
                    const char* names[] = {"none", "upper", "lower"};
                    for (std::uint32_t k = 0; k < 3; ++k)
                        if (std::strcmp(v, names[k]) == 0) {
                            a.projectFields = k;
                            return std::string();
                        }
                    return std::string("none, upper or lower");
                })
        .operands("MEDIA", a.media, 1);
}

// The arguments are a throwaway target, needed because the option table has to bind to something
// even when it only prints.
void importUsage()
{
    ImportArguments a;
    importOptions(a).printUsage();
}

// Parses, refuses an OUT that is in the way, then builds the project in memory and imports file by
// file. One file's failure does not stop the others, and OUT is written once at the end, provided
// at least one import succeeded.
int importCommand(int argc, char** argv)
{
    ImportArguments a;
    const CommandOptions options = importOptions(a);
    // A status of zero or more is final and becomes the exit status; a negative one means the
    // arguments were taken and the command goes on.
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    if (a.allTracks && a.firstTrack)
        return options.usageError("--all-tracks and --first-track exclude each other");
    if (!a.out)
        return options.usageError("-o OUT is missing");
    const bool overwrite = a.overwrite;
    const bool sequence = a.sequence;
    const int tracks = a.allTracks ? 1 : a.firstTrack ? -1 : 0; // 1 all, −1 first, 0 the guess
    const bool as360 = a.as360;
    const std::int32_t layerTag = a.layerTag;
    const bool asProject = a.asProject;
    const ProjectRate* projectRate = a.projectRate;
    const double projectAspect = a.projectAspect;
    const std::uint32_t projectFields = a.projectFields;
    const char* out = a.out;
    // These pointers refer to the strings in a.media, so that vector must not be changed from here
    // on.
    std::vector<const char*> media;
    for (const std::string& file : a.media)
        media.push_back(file.c_str());
    // Tested before the session is set up, so a refused OUT costs no application start and no
    // import.
    struct stat outInfo{};
    if (::stat(out, &outInfo) == 0 && !overwrite) {
        std::fprintf(stderr, "plexa: %s: exists (use --overwrite to replace it)\n", out);
        return 4;
    }

    HeadlessSession session(HeadlessSession::Application::headless);
    rt::Interaction& sessionInteraction = rt::Interaction::current();
    LayerChoiceInteraction layerChoice(sessionInteraction);
    rt::Interaction::install(&layerChoice);
    // Puts the session's interaction back on every way out, early returns included. Locals are
    // destroyed in reverse order, so this runs before layerChoice and the session go away, and no
    // dangling interaction stays installed. It must stay declared after both.
    struct Restore {
        rt::Interaction& interaction;
        ~Restore() { rt::Interaction::install(&interaction); }
    } restore{sessionInteraction};

    // Files that added something and files that did not. Further down, failed is set to -1 when
    // the write fails, which replaces the count and selects exit status 4.
    int imported = 0, failed = 0;
    {
        // The inner block ends the document's life while the session, its application and the
        // installed interaction still exist.
        QVDocument document(false);
        QVScene* scene = document.getScene();
        if (!scene) {
            std::fprintf(stderr, "plexa: %s: no scene could be made\n", out);
            return 4;
        }
        // Done before the imports, with the first file only. When that file has no picture, a
        // message is printed and the project keeps the format it had; this does not count as a
        // failed import.
        if (asProject) {
            std::error_code error;
            const std::filesystem::path first = std::filesystem::absolute(media.front(), error);
            std::string location = error ? std::string(media.front()) : first.lexically_normal().string();
            if (sequence)
                location = sequenceOf(location);
            if (!formatProjectFrom(document, location, *projectRate, projectAspect, projectFields))
                std::fprintf(stderr, "plexa: %s: no picture to take the project's format from\n", media.front());
        }
        setNewProjectRange(document);
        // What the imports added: footage with its layer, or a text layer.
        auto nodeCount = [scene] {
            // Success is measured by whether the scene has grown, so the nodes are counted before
            // and after each import.
            std::size_t count = 0;
            for (auto it = scene->begin_t<QVSceneNode>(); it != scene->end_t<QVSceneNode>(); ++it)
                ++count;
            return count;
        };
        // Text layers size their text box to the current document's frame.
        QVApplication* application = session.application();
        if (application)
            application->setCurrentDoc(&document);
        for (const char* path : media) {
            // Imported objects refer to their media by location: keep it
            // absolute so the project finds it from anywhere.
            std::error_code error;
            // Normalising is done on the text alone: "/a/b/../c.mov" becomes "/a/c.mov". If no
            // absolute path can be formed, the path is used as it was typed.
            const std::filesystem::path absolute = std::filesystem::absolute(path, error);
            std::string location = error ? std::string(path) : absolute.lexically_normal().string();
            if (sequence)
                location = sequenceOf(location);
            // The panel's guesses for this file, then the options.
            std::uint32_t flags = kImportFlags;
            // Stays null when the file cannot be opened as media. The layer answer is then empty,
            // the layer check is skipped, and the import below is left to fail and give its
            // reason.
            std::shared_ptr<FLClip> clip;
            FLMediaManager::getInstance().open(KWURL(KWString::fromUTF8(location)), clip);
            const QVImportGuesses::MediaGuess guess = QVImportGuesses::guessMedia({clip}, false);
            // With 1 (--all-tracks) the flag is set, with -1 (--first-track) it is not, and with 0
            // the guess decides: set unless the audio is simple.
            if (tracks > 0 || (tracks == 0 && !guess.simpleAudio))
                flags |= QVDocument::kImportAllTracks;
            if (as360 || guess.is360)
                flags |= QVDocument::kImport360;
            // Has to be set before import, which may bring up the layer menu, and for each file
            // anew, since the same tag can sit at another position in another file's menu.
            layerChoice.setAnswer(clip ? menuIndexOf(*clip, layerTag) : std::nullopt);
            // A layered file without the layer asked for is turned away here, because an empty
            // answer would not say which layer was wanted. With --layer 7 and a file of 3 layers,
            // the message names 7 and 3 and the next file is tried.
            if (clip && clip->getLayerCount() >= 2 && !menuIndexOf(*clip, layerTag)) {
                std::fprintf(stderr, "plexa: %s: not imported: no layer %d (the file has %u)\n", path, layerTag,
                    clip->getLayerCount());
                ++failed;
                continue;
            }
            const std::size_t before = nodeCount();
            // One file at a time, each as named: numbered stills stay
            // separate layers unless --sequence gathers them.
            document.import({location}, nullptr, KWVector2<float>(0.0f, 0.0f), true, flags, kCMTimeZero, nullptr);
            if (nodeCount() > before) {
                ++imported;
                continue;
            }
            // Just the first recorded reason is shown; an import that added nothing and recorded
            // nothing gets a general one.
            const auto& failures = document.getLastImportFailures();
            const std::string reason = failures.empty() ? std::string("no picture or sound to import")
                                                        : failures.front().reason.toUTF8();
            std::fprintf(stderr, "plexa: %s: not imported: %s\n", path, errorText(reason, path).c_str());
            ++failed;
        }
        // With nothing imported, neither the folder nor OUT is touched.
        if (imported > 0) {
            try {
                if (!OutputFolder::prepareFor(out)) {
                    failed = -1;
                } else {
                    const KWURL saved{KWString(OutputFolder::absolute(out))};
                    document.save(saved, saved);
                }
            } catch (const std::exception& error) {
                std::fprintf(stderr, "plexa: %s: %s\n", out, errorText(error, out).c_str());
                failed = -1;
            }
        }
        // Told while the document still exists, since the application was given its address as the
        // current document above.
        if (application)
            application->documentWillDie(&document);
    }
    // The order of the tests matters: a failed write wins over everything, then nothing imported,
    // then a partial result. Two of three files imported and saved gives 1; all three give 0.
    if (failed < 0)
        return 4;
    if (imported == 0)
        return 3;
    return failed > 0 ? 1 : 0;
}

} // namespace plexa
