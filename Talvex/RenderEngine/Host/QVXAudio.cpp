// The host render interface: a document's mixed audio, its format record and
// its target display aspect ratio.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>
#include <Talvex/RenderEngine/Host/QVXHostScopes.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>

#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWBitDepth.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

// Changing a field so that the total moves off 152 bytes stops the build here.
static_assert(sizeof(_QVXDocInfo) == 152, "the document record is 152 bytes");
// Only three of the doubles are checked, so a double added later needs its own check.
static_assert(offsetof(_QVXDocInfo, frameRate) % 8 == 0 && offsetof(_QVXDocInfo, pixelAspectRatio) % 8 == 0 &&
                  offsetof(_QVXDocInfo, audioSampleRate) % 8 == 0,
              "the record's doubles sit on 8-byte boundaries");

namespace {

/// An audio record sharing ownership of buffer.
_QVXAudioBuffer* audioRecord(const std::shared_ptr<KWAudioBuffer>& buffer, double sampleRate)
{
    // The memory comes from calloc, so a field not set below reads as zero, and QVXFreeAudioBuffer
    // must hand it back with std::free, not delete.
    auto* record = static_cast<_QVXAudioBuffer*>(std::calloc(1, sizeof(_QVXAudioBuffer)));
    if (!record)
        throw std::bad_alloc();
    record->frameCount = buffer->getFrameCount();
    record->bytesPerSample = sizeof(float);
    record->channels = buffer->getChannelCount();
    record->sampleRate = sampleRate;
    // The size is in bytes: a buffer that reports 2048 samples gives 8192.
    record->dataSize = static_cast<std::int32_t>(buffer->getSampleCount() * sizeof(float));
    // No samples are copied. The pointer leads into the buffer's own memory and is good only while
    // the holder below exists.
    record->samples = buffer->getSamples();
    // This heap copy of the shared pointer is what keeps the samples alive once the caller's own
    // pointer goes out of scope.
    record->holder = new std::shared_ptr<KWAudioBuffer>(buffer);
    return record;
}

} // namespace

// Mixes through the master track with a mixer kept on the handle. The host owns the record in *out
// and ends it with QVXFreeAudioBuffer; on any other result than success *out stays null if out was
// given.
int QVXGetAudio2(QVXDocumentRef* doc, std::uint64_t startSample, std::uint32_t frameCount, std::uint32_t channels,
                 std::uint32_t bytesPerSample, _QVXAudioBuffer** out, double sampleRate)
{
    if (out)
        *out = nullptr;
    if (!qvx::hasScene(doc) || !out)
        return QVX_INVALID_ARGUMENT;
    try {
        QVDocument& document = *doc->document;
        QVScene& scene = *document.getScene();
        QVAudioMasterTrack* master = QVAudioMasterTrack::findInScene(&scene);
        // A missing master track means no audio, except for an Encodra document, which gets a
        // newly made buffer of the requested frames and channels.
        if (!master && !document.isEncodraDoc())
            return QVX_NO_AUDIO;
        // The lock is declared first and so released last, after the buffer pointer and the thread
        // context are gone.
        qvx::EngineLock lock;
        qvx::ThreadContextScope context;
        std::shared_ptr<KWAudioBuffer> buffer;
        if (!master) {
            // Samples are floats: the size asked is not ours to choose.
            (void)bytesPerSample;
            buffer = std::make_shared<KWAudioBuffer>(frameCount, channels);
        } else {
            // The mixer is made once and reused by later requests on this handle. Making it under
            // the lock keeps two callers from each storing one.
            if (!doc->audioMixer) {
                auto mixer = std::make_unique<QVAudioMixer>(&document, 0.0);
                mixer->setPlaybackFlag(false);
                mixer->createMixerTracks(nullptr, 1, 0);
                // Ownership passes to the handle only after the setup calls succeed. If one
                // throws, the half-made mixer is destroyed and the next request starts over.
                doc->audioMixer = mixer.release();
            }
            buffer = master->getSampleData(static_cast<std::int64_t>(startSample), frameCount, channels, sampleRate,
                                           bytesPerSample, doc->audioMixer, theApp && theApp->noUI);
        }
        if (!buffer)
            return QVX_NOT_STARTED;
        *out = audioRecord(buffer, sampleRate);
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_RENDER_FAILED;
    }
}

int QVXGetAudio(QVXDocumentRef* doc, std::uint64_t startSample, std::uint32_t frameCount, std::uint32_t channels,
                _QVXAudioBuffer** out, double sampleRate)
{
    // Four bytes is the size of a float, the same size audioRecord reports.
    return QVXGetAudio2(doc, startSample, frameCount, channels, 4, out, sampleRate);
}

void QVXFreeAudioBuffer(_QVXAudioBuffer* record)
{
    if (!record)
        return;
    // This gives up the record's share of the buffer and must come before the free, because the
    // holder is read from the record.
    delete static_cast<std::shared_ptr<KWAudioBuffer>*>(record->holder);
    std::free(record);
}

// Without a document the record is left untouched. With one, the host must look at valid: a
// missing scene or an exception can leave it zero or partly filled.
void QVXGetDocInfo(QVXDocumentRef* doc, _QVXDocInfo* out)
{
    if (!qvx::hasDocument(doc) || !out)
        return;
    qvx::EngineLock lock;
    std::memset(out, 0, sizeof(*out));
    try {
        QVDocument& document = *doc->document;
        QVScene* scene = document.getScene();
        if (!scene)
            return;
        const QVSceneSettings& settings = scene->getSettings();
        out->width = settings.width;
        out->height = settings.height;
        out->is360Project = settings.is360Project() ? 1 : 0;
        out->bitsPerChannel = KWBitDepth::getBitsPerChannel(settings.getBitDepth());
        out->channels = 4;
        out->duration = static_cast<std::int32_t>(settings.duration);
        out->frameRate = settings.frameRate;
        out->ntsc = settings.ntsc ? 1 : 0;
        out->pixelAspectRatio = settings.pixelAspectRatio;
        std::int32_t fieldMode = settings.fieldRenderingMode;
        // Only modes 0 to 2 pass; 3 and -1 both become 0.
        if (fieldMode >= 3 || fieldMode < 0) {
            fieldMode = 0;
        } else if (document.isEncodraDoc()) {
            // For an Encodra document the export settings can veto the scene's mode. Scene mode 1
            // stays 1 when the export mode is 0 or 2, and becomes 0 when it is 1.
            QVExportSettings exportSettings;
            scene->getExportSettings(exportSettings);
            if (exportSettings.getFieldRenderingMode() != 0 && exportSettings.getFieldRenderingMode() != 2)
                fieldMode = 0;
        }
        out->fieldRenderingMode = fieldMode;
        // The master track's layout decides the channels mixed, when there
        // is one.
        const QVAudioMasterTrack* master = QVAudioMasterTrack::findInScene(scene);
        out->audioChannels = static_cast<std::int32_t>(master ? master->getChannelCount() : settings.audioChannels);
        out->audioBytesPerSample = static_cast<std::int32_t>(settings.audioBytesPerSample);
        out->audioSampleRate = settings.audioSampleRate;
        // One enabled track is enough, so the search stops at the first; empty entries are
        // skipped.
        for (auto it = scene->begin_t<QVAudioTrack>(); it != scene->end_t<QVAudioTrack>(); ++it)
            if (*it && (*it)->isEnabled()) {
                out->hasAudio = 1;
                break;
            }
        // This comes last, so it is set only when everything above was read without an exception.
        out->valid = 1;
    } catch (...) {
    }
}

void QVXSetTargetDisplayAspectRatio(QVXDocumentRef* doc, double ratio)
{
    // The function returns nothing, so the host cannot tell a missing scene or an exception from a
    // ratio that was set.
    if (!qvx::hasScene(doc))
        return;
    qvx::EngineLock lock;
    try {
        doc->document->getScene()->setTargetDisplayAspectRatio(ratio, false, nullptr);
    } catch (...) {
    }
}
