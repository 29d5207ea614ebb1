// Importing media files into a document: image sequences grouped into one
// footage item, the layer of a layered file, text files as text layers, and
// the alert listing what could not be imported; the import open panel.

#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVImportGuesses.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QV32BitQuickTimeAlertController.h>
#include <Talvex/Document/QVDocumentImportHooks.h>
#include <Talvex/Document/QVDocumentSceneHooks.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <footloom/FLClip.h>
#include <footloom/FLLayerDescription.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>
#include <footloom/FLSequence.h>
#include <footloom/FLVideoDescription.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelBase.h>
#include <runtime/Interaction.h>
#include <runtime/UserDefaults.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace documentImport {
namespace {

// Turns file paths into scene nodes. importFiles runs the open panel and, when sequence search is
// on, passes the chosen paths through getAllSequences, which widens a chosen frame to the matching
// files in its folder. import then takes the paths one by one, folds the frames of a sequence back
// into one footage item, and adds footage or text layers to the scene. Files that fail are
// collected in _lastImportFailures and shown in one alert after the last path. The outside
// services come from one set of hooks shared by all documents.
constexpr KWUUID kImportFootageClassID{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};

QVDocumentImportHooks gImportHooks;

std::string importShortName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// Answers the extension in lower case without its dot, so "Notes.TXT" gives "txt"; a name without
// an extension gives an empty string.
std::string importExtension(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty() && extension.front() == '.')
        extension.erase(0, 1);
    // The characters pass through unsigned char because std::tolower is undefined for negative
    // values, which bytes outside ASCII can have as plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

/// Opens path. A reader exists unless the media library knows no format of
/// the file.
struct ImportedMedia {
    bool hasReader = false;
    std::shared_ptr<FLClip> clip;
    std::string reason;
};

// There are three outcomes for callers to tell apart: no reader at all, a reader that could not
// open this file (hasReader true, clip null), and an open clip. import relies on the first to send
// a file on to the text branch.
ImportedMedia openImportMedia(const std::string& path)
{
    ImportedMedia media;
    const std::int32_t status =
        FLMediaManager::getInstance().open(KWURL(KWString(path)), media.clip, nullptr, true, &media.reason);
    // Only the unsupported-format status counts as having no reader; any other error still leaves
    // hasReader true.
    media.hasReader = status != kFLErrUnsupportedFormat;
    if (status != kFLNoErr)
        media.clip.reset();
    return media;
}

/// A clip of several frames is a movie: its reader takes the file whole.
bool isWholeMovieClip(const std::shared_ptr<FLClip>& clip)
{
    // A null clip answers false, so a file that did not open by itself is still tried as a frame
    // of a sequence.
    return clip && clip->getFrameCount() > 1;
}

void showImportFileAlert(const std::vector<QVDocument::ImportFailure>& failures)
{
    // The hook replaces the alert altogether and receives the names only; the reasons appear just
    // in the alert built below.
    if (gImportHooks.showImportFailures) {
        std::vector<std::string> names;
        for (const QVDocument::ImportFailure& failure : failures)
            names.push_back(failure.fileName.toUTF8());
        gImportHooks.showImportFailures(names);
        return;
    }
    rt::Alert alert;
    alert.style = rt::Alert::Style::warning;
    alert.message = QVLocalizedString("Import Failed Title").toUTF8();
    alert.informativeText = QVLocalizedString("Import Failed Message").toUTF8();
    for (const QVDocument::ImportFailure& failure : failures)
        alert.informativeText += "\n" + failure.fileName.toUTF8() + " (" + failure.reason.toUTF8() + ")";
    rt::Interaction::current().runAlert(alert);
}

} // namespace
} // namespace documentImport

using namespace documentImport;

void QVDocument::setImportHooks(const QVDocumentImportHooks& hooks)
{
    // The whole set is copied, so the caller's struct need not outlive the call, and a slot left
    // null here clears the one set earlier.
    gImportHooks = hooks;
}

const QVDocumentImportHooks& QVDocument::getImportHooks()
{
    return gImportHooks;
}

// Widens each still to its sequence on disk. If frames 1 and 3 of a five-frame sequence are
// chosen, frame 1 brings in all five, and frame 3 is then skipped because it is already in taken.
// The comparison is by plain string, so the paths must be spelled the way the folder walk spells
// them.
std::vector<std::string> QVDocument::getAllSequences(const std::vector<std::string>& paths)
{
    std::vector<std::string> result;
    std::set<std::string> taken;
    for (const std::string& path : paths) {
        if (taken.count(path))
            continue;
        const ImportedMedia media = openImportMedia(path);
        if (!media.hasReader)
            continue;
        if (isWholeMovieClip(media.clip)) {
            result.push_back(path);
            continue;
        }
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        std::vector<std::string> files;
        std::error_code error;
        // The error_code overloads keep an unreadable folder from throwing: the walk ends and the
        // search goes on with the files found so far, perhaps none.
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file(error))
                files.push_back(it->path().string());
        const std::string sequence = FLSequence::getSequenceName(files, path);
        if (sequence.empty()) {
            result.push_back(path);
            continue;
        }
        // The sequence must open as a clip, all of its frames.
        if (!openImportMedia(sequence).clip)
            continue;
        std::vector<std::string> members;
        for (const std::string& file : files)
            if (FLSequence::isMatch(sequence, file))
                members.push_back(file);
        // Directory iteration has no defined order, so sorting is what makes the result the same
        // from run to run.
        std::sort(members.begin(), members.end());
        for (const std::string& member : members)
            if (taken.insert(member).second)
                result.push_back(member);
    }
    return result;
}

// Uses its own copy of paths as a work queue: each pass handles the front entry, may remove later
// entries belonging to the same sequence, and erases the front at the end. Unlike getAllSequences,
// it looks for sequences only among the paths it was given, not in the folder.
void QVDocument::import(std::vector<std::string> paths, QVGroup* group, const KWVector2<float>& position, bool dropped,
                        std::uint32_t flags, const CMTime& time, QVSceneNode* insertionNode)
{
    QVScene* scene = _scene;
    // Pending renders of the scene are aborted before the loop starts to add nodes to it.
    if (scene && getSceneHooks().abortPendingRenders)
        getSceneHooks().abortPendingRenders(scene);
    // The list describes the latest call only.
    _lastImportFailures.clear();
    std::vector<std::string> needs32Bit;
    auto fail = [this](const std::string& path, const std::string& reason) {
        _lastImportFailures.push_back({KWString(importShortName(path)), KWString(reason)});
    };

    while (!paths.empty()) {
        // A frame of an image sequence stands for the whole sequence: the
        // footage is made of, and named after, the sequence.
        std::string path = paths.front();
        ImportedMedia media = openImportMedia(path);
        if (media.hasReader) {
            std::shared_ptr<FLClip> clip;
            bool dropThis = false;
            // A movie, or the kImportNoSequenceSearch flag, skips the grouping, and each path then
            // becomes an item of its own.
            if (!(flags & kImportNoSequenceSearch) && !isWholeMovieClip(media.clip)) {
                const std::string sequence = FLSequence::getSequenceName(paths, path);
                if (!sequence.empty()) {
                    clip = openImportMedia(sequence).clip;
                    if (clip)
                        path = sequence;
                    else
                        dropThis = true;
                    // Starts after the front entry, which is erased at the bottom of the loop.
                    // With frame 1, a movie and frame 2 queued, frame 2 goes here and only the
                    // movie is left for the next pass. The frames are removed even when the
                    // sequence did not open, so they are not tried singly.
                    for (auto it = paths.begin() + 1; it != paths.end();)
                        it = FLSequence::isMatch(sequence, *it) ? paths.erase(it) : it + 1;
                }
            }
            // The single file's own clip is used only when no sequence was found.
            if (!dropThis && !clip) {
                clip = media.clip;
                if (!clip)
                    fail(path, media.reason.empty() ? "the file could not be opened" : media.reason);
            }
            if (clip) {
                FLVideoDescription video;
                const bool hasVideo = clip->getVideoDescription(video) == kFLNoErr;
                const bool hasAudio = clip->getAudioTrackCount() > 0;
                // A clip the flags don't ask for is passed over without being listed as a failure:
                // with kImportAudio as the only one of these flags, a silent movie adds nothing.
                const bool wanted = ((flags & kImportVisual) && hasVideo) ||
                                    (flags & (kImportAddItem | kImportVisualAndAudio)) ||
                                    ((flags & kImportAudio) && hasAudio);
                std::int32_t layer = 0;
                bool keep = (hasVideo || hasAudio) && wanted;
                // The layer is picked only for visual imports of clips with two layers or more; no
                // pick means the file is left out, again without a failure.
                if (keep && hasVideo && (flags & (kImportVisual | kImportVisualAndAudio)) && clip->getLayerCount() >= 2) {
                    const std::optional<std::int32_t> picked = QVImportGuesses::pickLayer(*clip, importShortName(path));
                    keep = picked.has_value();
                    layer = picked.value_or(0);
                }
                // Runs after the pick on purpose: importing all tracks overrides the layer chosen
                // above.
                if (keep && (flags & kImportAllTracks) && hasAudio)
                    layer = -1;
                QVFootage* footage = nullptr;
                if (keep && theApp) {
                    // The node comes back as the general type, so one that is not footage is
                    // deleted here, as nothing else holds it yet.
                    QVSceneNode* made =
                        theApp->createSceneNode(kImportFootageClassID, KWString(importShortName(path)), QVChannelBase::nextID());
                    footage = dynamic_cast<QVFootage*>(made);
                    if (!footage)
                        delete made;
                }
                if (footage) {
                    footage->setURL(KWURL(KWString(path)));
                    footage->setClip(clip, true, true, false);
                    bool added = false;
                    if (scene)
                        added = scene->addFootageNode(footage, group, position, dropped, flags | kImportAddedToScene,
                                                      time, kCMTimeNegativeInfinity, layer, insertionNode, false,
                                                      nullptr);
                    // Must stay ahead of the delete below, since the hook reads the footage.
                    if (gImportHooks.requires32BitMedia && gImportHooks.requires32BitMedia(*footage))
                        needs32Bit.push_back(importShortName(path));
                    // The footage is still owned here if the scene neither reported it added nor
                    // knows its instance ID; without a scene that is always so.
                    if (!added && !(scene && scene->getNode(footage->getInstanceID())))
                        delete footage;
                }
            }
        } else if (const std::string extension = importExtension(path); extension != "txt" && extension != "rtf") {
            fail(path, media.reason.empty() ? "no media reader for this file" : media.reason);
        } else if (!gImportHooks.createTextInputNode || !scene) {
            fail(path, "text files cannot be imported: no text framework");
        } else if (QVSceneNode* text = gImportHooks.createTextInputNode(KWString(importShortName(path)), path)) {
            QVPreferenceManager* preferences = QVPreferenceManager::Instance();
            const CMTime frame = scene->getFrameDuration();
            KWTimeRange extent;
            // Without preferences the layer starts at the current time and takes the scene's
            // duration.
            extent.start = (preferences && preferences->getDropAtTime() != 0) ? kCMTimeZero : scene->getCurrentTime();
            extent.duration = (!preferences || preferences->getUseProjectDurationForStills())
                                  ? scene->getTimeRange().duration
                                  : preferences->getDefaultStillDuration(frame);
            const KWTimeRange sceneRange = scene->getTimeRange();
            const CMTime sceneEnd = CMTimeAdd(sceneRange.start, sceneRange.duration);
            // Trims the layer to the end of the scene. In a scene from 0 to 10 s, a 5 s layer
            // starting at 8 s is cut to 2 s, and one starting at 12 s gets zero duration. A scene
            // end that is not numeric trims nothing.
            if (CMTIME_IS_NUMERIC(sceneEnd) && CMTimeAdd(extent.start, extent.duration) > sceneEnd)
                extent.duration = extent.start < sceneEnd ? CMTimeSubtract(sceneEnd, extent.start) : kCMTimeZero;
            text->setTimeExtent(extent, true);
            text->setTimeOffset(extent.start, true);
            scene->addNode(text, getUndoDescription(), flags | kImportAddedToScene, false, nullptr);
            postNotification(kImportAddedToScene);
        } else {
            fail(path, "the text file could not be read");
        }
        paths.erase(paths.begin());
    }

    // Done once for the whole batch, after the last node is in.
    if (scene)
        scene->recalcDependencies();
    if (!_lastImportFailures.empty())
        showImportFileAlert(_lastImportFailures);
    if (!needs32Bit.empty()) {
        QV32BitQuickTimeAlertController alert;
        alert.setFileNames(needs32Bit);
        alert.runModal();
    }
}

void QVDocument::importFiles(std::uint32_t flags)
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    QVImportOpenPanel panel;
    panel.title = QVLocalizedString("Import Files Window Title").toUTF8();
    panel.prompt = QVLocalizedString("Import Prompt").toUTF8();
    panel.allowsMultipleSelection = true;
    panel.flags = flags;
    if (preferences) {
        std::string last = preferences->getLastNavigatedImportDirectory().toUTF8();
        // The folder is stored with "~" for the home folder, as written at the end of this method,
        // and is expanded again for the panel.
        if (!last.empty() && last.front() == '~') {
            const char* home = std::getenv("HOME");
            last = std::string(home ? home : "") + last.substr(1);
        }
        panel.directory = last;
    }
    // With no panel hook the default result has ok false, which counts as a cancel.
    const QVImportOpenPanelResult result =
        gImportHooks.runOpenPanel ? gImportHooks.runOpenPanel(panel) : QVImportOpenPanelResult{};

    if (result.ok) {
        std::vector<std::string> paths = result.paths;
        if (result.doSequenceSearch)
            paths = getAllSequences(paths);
        else
            flags |= kImportNoSequenceSearch;
        if (result.importAllTracks)
            flags |= kImportAllTracks;
        QVGroup* group = nullptr;
        if ((flags & kImportToActiveLayer) && _scene)
            group = _scene->getActiveLayer();
        // 360 media must not land in an ordinary group, nor ordinary media in a 360 one. An
        // unsuitable active layer is replaced by the first 360 group without a parent, or by null
        // if there is none; for ordinary media it simply becomes null.
        if (result.shouldImportAs360) {
            flags |= kImport360;
            if (group && !group->is360Group()) {
                group = nullptr;
                if (_scene)
                    for (auto it = _scene->begin_t<QVGroup>(); it != _scene->end_t<QVGroup>(); ++it)
                        if ((*it)->is360Group() && (*it)->getParent() == nullptr) {
                            group = *it;
                            break;
                        }
            }
        } else if (group && group->is360Group()) {
            group = nullptr;
        }
        import(paths, group, KWVector2<float>(0.0f, 0.0f), true, flags, kCMTimeZero, nullptr);
    }

    // Whether or not the user confirmed: the panel's last folder is
    // remembered, and the panel's own memory goes back to where it started.
    if (preferences) {
        std::string folder = result.finalDirectory.empty() ? panel.directory : result.finalDirectory;
        if (!folder.empty()) {
            folder = std::filesystem::path(folder).lexically_normal().string();
            // lexically_normal keeps a trailing slash, so it is dropped here, except for the root
            // folder itself.
            if (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            const char* home = std::getenv("HOME");
            const std::string homeFolder = home ? std::filesystem::path(home).lexically_normal().string() : "";
            // The added slash makes the prefix end at a folder boundary: with home /home/al,
            // /home/al/clips becomes ~/clips while /home/alan stays as it is.
            if (!homeFolder.empty() && homeFolder != "/" &&
                (folder == homeFolder || folder.rfind(homeFolder + "/", 0) == 0))
                folder = "~" + folder.substr(homeFolder.size());
            preferences->setLastNavigatedImportDirectory(KWString(folder));
        }
        preferences->userDefaults().setString("NSNavLastRootDirectory", panel.directory);
    }
}
