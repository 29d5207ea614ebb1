// Conversion of dropped files to footage on a background thread: the files
// a drag carries are opened while the user still drags, and the drop waits
// for the result.

#include <Talvex/Document/DragManager/QVDragManager.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentImportHooks.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <footloom/FLMediaManager.h>
#include <footloom/FLSequence.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWUUID.h>

#include <runtime/Pasteboard.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include <pthread.h>

namespace {

const KWUUID kConvertFootageClass{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};

/// The media library's answer that a clip must be opened on the main thread.
constexpr std::int32_t kConvertOpenOnMainThread = 12;

std::vector<std::string> convertFileNames(rt::Pasteboard& board)
{
    std::vector<std::string> names;
    std::istringstream lines(board.stringForType(rt::Pasteboard::kTypeFileNames).value_or(std::string()));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            names.push_back(line);
    return names;
}

std::string convertShortName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void QVDragManager::setConversionOpener(ConversionOpener opener) { _opener = std::move(opener); }

void QVDragManager::setConversionWaitLimit(int milliseconds) { _waitLimitMilliseconds = milliseconds; }

std::int32_t QVDragManager::openForConversion(const KWURL& url, std::shared_ptr<FLClip>& clip)
{
    if (_opener)
        return _opener(url, clip);
    return FLMediaManager::getInstance().open(url, clip, nullptr, true);
}

bool QVDragManager::isConvertedClip(std::uint32_t id) const
{
    std::lock_guard<std::mutex> lock(_convertedClipsLock);
    return std::find(_convertedClips->begin(), _convertedClips->end(), id) != _convertedClips->end();
}

void QVDragManager::addConvertedClip(std::uint32_t id)
{
    std::lock_guard<std::mutex> lock(_convertedClipsLock);
    _convertedClips->push_back(id);
}

std::vector<std::uint32_t> QVDragManager::convertedClips() const
{
    std::lock_guard<std::mutex> lock(_convertedClipsLock);
    return *_convertedClips;
}

void QVDragManager::clearConvertedClips()
{
    std::lock_guard<std::mutex> lock(_convertedClipsLock);
    _convertedClips->clear();
    _convertedFootage.clear();
}

QVDragManager::ConversionStart QVDragManager::conversionStart(rt::Pasteboard& board, bool createClips)
{
    ConversionStart record;
    record.board = &board;
    record.createClips = createClips;
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return record;
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    record.haveScene = true;
    record.frameDuration = scene->getFrameDuration();
    record.currentTime = scene->getCurrentTime();
    record.sceneRange = scene->getTimeRange();
    record.dropAtZero = preferences && preferences->getDropAtTime() != 0;
    record.stillDuration = preferences && preferences->getUseProjectDurationForStills()
                               ? scene->getTimeRange().duration
                               : (preferences ? preferences->getDefaultStillDuration(record.frameDuration)
                                              : record.frameDuration);
    return record;
}

void QVDragManager::convertPasteboard(rt::Pasteboard& board, bool createClips)
{
    // One conversion at a time.
    if (isConvertingPasteboard())
        return;
    // A conversion that ended (or was given up) is joined first; a joinable
    // thread object is never destroyed from its own thread.
    if (_convertThread.joinable())
        _convertThread.join();
    applyConvertedFootage(board);
    _convertCancelled.store(false);
    // What the paste holds is found below: it starts as only audio, only lights or cameras and only footage.
    _convertingFilenames = false;
    _pastingOnlyAudioTracks = _pastingOnlyLightsOrCameras = _pastingOnlyFootage = true;
    bool start = false;
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    if (!list) {
        if (board.hasType(rt::Pasteboard::kTypeFileNames)) {
            _convertingFilenames = true;
            start = true;
        }
    } else {
        // Footage without a clip that was not tried yet needs the thread.
        for (const auto& entry : list->getEntries()) {
            QVFactoryBase* object = entry ? entry->getInstance() : nullptr;
            if (!object)
                continue;
            auto* footage = dynamic_cast<QVFootage*>(object);
            if (footage && !footage->getClip() && !isConvertedClip(footage->getInstanceID())) {
                start = true;
                break;
            }
            if (!footage)
                _pastingOnlyFootage = false;
            examineForConversion(object);
        }
    }
    list.reset();
    if (!start)
        return;
    const ConversionStart record = conversionStart(board, createClips);
    // Set before the thread exists: a wait that follows at once sees it.
    _convertingPasteboard.store(true, std::memory_order_release);
    _convertThread = std::thread([this, record] {
        pthread_setname_np(pthread_self(), "talvex-convert");
        doConvertPasteboard(record);
        // The last write of the thread.
        _convertingPasteboard.store(false, std::memory_order_release);
    });
}

QVSceneNode* QVDragManager::makeTextLayer(const ConversionStart& start, const std::string& path)
{
    const QVDocumentImportHooks hooks = QVDocument::getImportHooks();
    if (!hooks.createTextInputNode)
        return nullptr;
    QVSceneNode* node = hooks.createTextInputNode(KWString(convertShortName(path)), path);
    if (!node || !start.haveScene)
        return node;
    // The scene's values were taken on the main thread when the conversion
    // started: the scene is never read from here.
    KWTimeRange range(start.dropAtZero ? kCMTimeZero : start.currentTime, start.stillDuration);
    range.setAsIntersectionWith(start.sceneRange, start.frameDuration);
    node->setTimeExtent(range, true);
    node->setTimeOffset(range.start, true);
    return node;
}

void QVDragManager::doConvertPasteboard(const ConversionStart& start)
{
    rt::Pasteboard& board = *start.board;
    _convertOnMainThread.store(false);
    // Footage of a paste list.
    if (std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board)) {
        for (const auto& entry : list->getEntries()) {
            if (_convertCancelled.load())
                return;
            auto* footage = entry ? dynamic_cast<QVFootage*>(entry->getInstance()) : nullptr;
            if (!footage || footage->getClip() || isConvertedClip(footage->getInstanceID()))
                continue;
            addConvertedClip(footage->getInstanceID());
            const std::string path = footage->getName().toUTF8();
            std::shared_ptr<FLClip> clip;
            const std::int32_t result = openForConversion(KWURL(KWString(path)), clip);
            if (result == kConvertOpenOnMainThread) {
                _convertOnMainThread.store(true);
            } else if (result == 0 && clip) {
                // Handed over, not set: validation reads this footage on the
                // main thread while the conversion runs.
                std::lock_guard<std::mutex> lock(_convertedClipsLock);
                _convertedFootage.push_back({footage->getInstanceID(), KWString(convertShortName(path)), clip});
            }
        }
    }
    // File names become footage.
    if (!board.hasType(rt::Pasteboard::kTypeFileNames))
        return;
    QVPasteList made;
    std::vector<std::string> names = convertFileNames(board);
    while (!names.empty()) {
        // Cancelled by a waiter that gave up: nothing of this conversion is
        // handed over.
        if (_convertCancelled.load())
            return;
        const std::string path = names.front();
        names.erase(names.begin());
        const KWURL url{KWString(path)};
        std::shared_ptr<FLClip> clip;
        std::string extension = path.substr(path.find_last_of('.') == std::string::npos ? path.size()
                                                                                         : path.find_last_of('.') + 1);
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool textFile = extension == "txt" || extension == "rtf";
        std::optional<FLReader> reader;
        bool haveReader = !textFile;
        if (!_opener) {
            reader = FLMediaManager::getInstance().findReader(url, true);
            haveReader = reader.has_value();
        }
        if (!haveReader) {
            // No media reader: text files become editable text layers.
            if (textFile)
                if (QVSceneNode* text = makeTextLayer(start, path))
                    if (QVPasteEntry* entry = text->getPasteEntry(text->getRootChannel())) {
                        entry->setOwnedByPasteboard(true);
                        made.append(entry);
                    }
            continue;
        }
        if (reader && !reader->isMovie()) {
            // A numbered sequence opens once, through its first file.
            std::vector<std::string> all{path};
            all.insert(all.end(), names.begin(), names.end());
            const std::string sequence = FLSequence::getSequenceName(all, path);
            if (!sequence.empty()) {
                if (openForConversion(KWURL(KWString(sequence)), clip) != 0 || !clip)
                    continue;
                names.erase(std::remove_if(names.begin(), names.end(),
                                           [&](const std::string& other) { return FLSequence::isMatch(sequence, other); }),
                            names.end());
            }
        }
        if (!clip) {
            const std::int32_t result = openForConversion(url, clip);
            if (result == kConvertOpenOnMainThread)
                _convertOnMainThread.store(true);
            else if (result != 0)
                continue;
        }
        QVSceneNode* node =
            theApp ? theApp->createSceneNode(kConvertFootageClass, KWString(convertShortName(path)), 0) : nullptr;
        auto* footage = dynamic_cast<QVFootage*>(node);
        if (!footage) {
            delete node;
            continue;
        }
        if (clip)
            footage->setClip(clip, false, true, false);
        addConvertedClip(footage->getInstanceID());
        QVPasteEntry* entry = footage->getPasteEntry(footage->getRootChannel());
        if (!entry) {
            delete footage;
            continue;
        }
        entry->setOwnedByPasteboard(true);
        made.append(entry);
    }
    if (!_convertCancelled.load())
        made.associateWithPasteboard(board);
}

void QVDragManager::applyConvertedFootage(rt::Pasteboard& board)
{
    std::vector<ConvertedFootage> opened;
    {
        std::lock_guard<std::mutex> lock(_convertedClipsLock);
        opened.swap(_convertedFootage);
    }
    // A conversion given up hands nothing over.
    if (opened.empty() || _convertCancelled.load())
        return;
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    if (!list)
        return;
    for (const auto& entry : list->getEntries()) {
        auto* footage = entry ? dynamic_cast<QVFootage*>(entry->getInstance()) : nullptr;
        if (!footage || footage->getClip())
            continue;
        const auto it = std::find_if(opened.begin(), opened.end(), [&](const ConvertedFootage& done) {
            return done.instanceID == footage->getInstanceID();
        });
        if (it == opened.end())
            continue;
        footage->setName(it->name);
        footage->setClip(it->clip, false, true, false);
    }
}

void QVDragManager::waitForConversionToComplete(rt::Pasteboard& board, bool createClips)
{
    // Poll the running conversion, up to the wait limit.
    for (int waited = 0; isConvertingPasteboard(); ++waited) {
        if (waited >= _waitLimitMilliseconds) {
            // Given up: the thread is told to stop and its fields are left
            // alone; the drop goes on without what it would have made.
            _convertCancelled.store(true);
            std::fprintf(stderr, "plexa: the dropped files were not converted in time; the drop goes on without them\n");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (_convertThread.joinable())
        _convertThread.join();
    // Clips the media library wants opened on the main thread.
    if (_convertOnMainThread.load()) {
        std::vector<std::uint32_t> saved;
        {
            std::lock_guard<std::mutex> lock(_convertedClipsLock);
            saved.swap(*_convertedClips);
        }
        doConvertPasteboard(conversionStart(board, createClips));
        std::lock_guard<std::mutex> lock(_convertedClipsLock);
        *_convertedClips = saved;
    }
    applyConvertedFootage(board);
    // What the list holds now; the alpha of the converted footage.
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    if (!list)
        return;
    _pastingOnlyFootage = true;
    for (const auto& entry : list->getEntries()) {
        auto* footage = entry ? dynamic_cast<QVFootage*>(entry->getInstance()) : nullptr;
        if (!footage) {
            _pastingOnlyFootage = false;
            continue;
        }
        if (!footage->getClip() || !isConvertedClip(footage->getInstanceID()))
            continue;
        // The guess reads the clip's media: the application's lock keeps it
        // from running beside other work that must not run concurrently.
        std::unique_lock<KWMutex> guard;
        if (theApp)
            guard = std::unique_lock<KWMutex>(theApp->lock);
        footage->guessAlphaFormat(false);
    }
}
