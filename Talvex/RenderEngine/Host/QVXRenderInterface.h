#ifndef TALVEX_QVX_RENDER_INTERFACE_H
#define TALVEX_QVX_RENDER_INTERFACE_H

/*
 * The render engine's host interface, in C: a host program starts the
 * engine, loads a template or project document, asks for frames and frees
 * everything again, without the application's interface.
 *
 * Our Linux ABI: a file URL is a UTF-8 path; a colour space is a colour
 * space cache identifier (1 linear Rec. 709, 3 sRGB, 4 Rec. 709, ...; 0 the
 * scene's working space); times are CMTime with the layout of the engine's
 * own rational time.
 *
 * Result codes (QVXResult below): 0 success; 1 the media failed or were
 * idled; 2 the engine could not start; 4 a document operation failed; 7 an
 * invalid argument (null handle, handle without document or scene, a save
 * that failed); 9 a render failed; 11 nothing was rendered. Each call's
 * comment says which of them, and of the further ones, it answers.
 *
 * No call lets an exception reach the host. Records handed out are freed
 * only by the matching free call. Document, media and frame calls hold one
 * process-wide recursive lock, so frames of all documents render one at a
 * time; QVXCleanup, QVXSetAbortFunction, QVXSetLoadCallbackPtr, QVXVersion
 * and the free calls of records take no lock.
 */

#include <stdint.h>

#if defined(__cplusplus)
#include <cmtime/CMTime.h>
#endif

#define QVX_EXPORT __attribute__((visibility("default")))

#if defined(__cplusplus)
extern "C" {
#endif

/* The layout of CMTime: a value in units of 1/timescale seconds, flags (bit 0
 * valid) and a loop epoch. C hosts see CMTime as this record. */
struct QVXTimeLayout {
    int64_t value;
    int32_t timescale;
    uint32_t flags;
    int64_t epoch;
};
#if !defined(__cplusplus)
typedef struct QVXTimeLayout CMTime;
#endif

#define QVX_TIME_VALID 1u

/* The result codes of the calls that answer one; the numbers are the
 * interface's and do not change. */
typedef enum QVXResult {
    QVX_SUCCESS = 0,
    QVX_MEDIA_NOT_OPEN = 1,   /* the media failed to open or were idled */
    QVX_NOT_STARTED = 2,      /* the engine could not start; nothing was mixed or made */
    QVX_FILE_NOT_OPENED = 3,  /* the file does not open */
    QVX_DOCUMENT_FAILED = 4,  /* a document operation failed */
    QVX_NO_DOCUMENT = 6,      /* no document could be made */
    QVX_INVALID_ARGUMENT = 7, /* null handle, handle without document or scene, a failed save */
    QVX_RENDER_FAILED = 9,    /* a render failed */
    QVX_NO_AUDIO = 10,        /* the document has no audio */
    QVX_NOT_DONE = 11,        /* nothing was rendered or changed: a missing object, the wrong kind, an exception */
    QVX_POSITION_DRIVEN = 12, /* a position driven by a behaviour or keyed more than once */
    QVX_NOT_FOUND = 13        /* no such marker, group or object in the scene */
} QVXResult;

/* A document handle; its fields are the engine's own. */
typedef struct QVXDocumentRef QVXDocumentRef;

/* A frame in main memory: 8, 16 or 32 bits per channel, channels alpha
 * first (alpha, red, green, blue) at 8 bits, premultiplied; rows bytesPerRow
 * apart from the frame's bottom row up (the GL order the engine renders in).
 * Valid until QVXFreeBitmap. */
typedef struct _QVXBitmap {
    int32_t width;
    int32_t height;
    int32_t bitsPerChannel;
    int32_t channels;
    int32_t bytesPerRow;
    void* pixels;
    void* holder; /* keeps the pixels alive; the engine's own */
} _QVXBitmap;

/* A frame in a rectangle texture of the engine's shared GL context. Valid
 * until QVXFreeTexture. */
typedef struct _QVXTexture {
    int32_t width;
    int32_t height;
    uint32_t textureName;
    void* holder; /* keeps the texture alive; the engine's own */
} _QVXTexture;

/* Render quality: 0 draft, 1 normal, 2 best; any other value as 0. */
typedef int QVXRenderQuality;
/* Field rendering: 0 progressive, other values fields. */
typedef int QVXFieldRenderingMode;
/* Depth: 0 8 bits, 1 16-bit half float, 2 32-bit float; others 8 bits. */
typedef int QVXRenderDepth;
/* Render type: 0 on the processor into memory, 1 on the GPU into a texture. */
typedef int QVXRenderType;

/* --- The engine ------------------------------------------------------------ */

/* Start the engine: 0, or 2 when it could not start (it may be retried).
 * Starting twice is harmless. The delegate is the host's application
 * delegate object (may be null). */
QVX_EXPORT int QVXInitialize(void);
QVX_EXPORT int QVXInitializeWithPath(void);
QVX_EXPORT int QVXInitializeWithDelegateAndBundlePath(void* hostDelegate);
/* Stops the engine the initialisers started; nothing before that. */
QVX_EXPORT void QVXCleanup(void);
/* 0x20000. */
QVX_EXPORT int QVXVersion(void);
QVX_EXPORT void QVXSetLoadCallbackPtr(void* callback);
QVX_EXPORT void QVXSetCacheControl(void);
QVX_EXPORT void QVXGetReferencedMedia(void);
QVX_EXPORT int QVXIsFloatRenderingAvailable(void);

/* --- Documents --------------------------------------------------------------- */

QVX_EXPORT int QVXNewDocument(QVXDocumentRef** out);
/* Always 0; *out is null when the copy failed or there was nothing to copy. */
QVX_EXPORT int QVXCopyDocument(QVXDocumentRef* source, QVXDocumentRef** out);
/* Loads the file at the UTF-8 path: 0, or 4 with *out null. *loadSeconds
 * (when given) holds the time the reading took, also on failure. */
QVX_EXPORT int QVXLoadDocument(const char* filePath, QVXDocumentRef** out, double* loadSeconds,
                               int hostProjectWidth, int hostProjectHeight);
QVX_EXPORT int QVXOpenDocumentMedia(QVXDocumentRef* doc);
/* 1 when it runs through. */
QVX_EXPORT int QVXCloseDocumentMedia(QVXDocumentRef* doc);
/* 0, 7 when the save failed, 4 when it threw. */
QVX_EXPORT int QVXSaveDocument(QVXDocumentRef* doc, const char* filePath);
/* Frees the handle (and the document with freeDocument); with purgeWhenLast
 * the GL resources are purged once the last loaded document is freed. */
QVX_EXPORT void QVXFreeDocument(QVXDocumentRef* doc, int freeDocument, int purgeWhenLast);
/* The function every render of the document polls; non-zero stops it. Safe
 * while another thread renders the document. */
QVX_EXPORT int QVXSetAbortFunction(QVXDocumentRef* doc, int (*abortFunction)(void));

/* --- Frames ---------------------------------------------------------------------- */

/* One frame: type 0 fills *outBitmap, 1 fills *outTexture. 0, 7, or 9 (a
 * failed bitmap render still hands out an opaque red frame of the scene's
 * size). */
QVX_EXPORT int QVXGetFrame(QVXDocumentRef* doc, QVXRenderQuality quality, int fields, QVXRenderDepth depth,
                           int outputSpace, int workingSpace, float scaleX, float scaleY, CMTime time,
                           QVXRenderType type, _QVXBitmap** outBitmap, _QVXTexture** outTexture);
QVX_EXPORT int QVXGetFrameAsBitmap(QVXDocumentRef* doc, QVXRenderQuality quality, int fields,
                                   QVXRenderDepth depth, int outputSpace, int workingSpace, float scaleX,
                                   float scaleY, CMTime time, _QVXBitmap** out);
QVX_EXPORT int QVXGetFrameAsTexture(QVXDocumentRef* doc, QVXRenderQuality quality, int fields,
                                    QVXRenderDepth depth, int outputSpace, int workingSpace, float scaleX,
                                    float scaleY, CMTime time, _QVXTexture** out);
QVX_EXPORT void QVXFreeBitmap(_QVXBitmap* record);
QVX_EXPORT void QVXFreeTexture(_QVXTexture* record);

/* --- Audio ------------------------------------------------------------------------ */

/* Mixed audio handed out by QVXGetAudio2 and QVXGetAudio; valid until
 * QVXFreeAudioBuffer. Samples are interleaved 32-bit floats (the engine's
 * only sample format: bytesPerSample is 4 whatever was asked). */
typedef struct _QVXAudioBuffer {
    uint64_t frameCount;
    uint32_t bytesPerSample;
    uint32_t channels;
    double sampleRate;
    int32_t dataSize; /* bytes */
    void* samples;
    void* holder; /* keeps the samples alive; the engine's own */
} _QVXAudioBuffer;

/* frameCount frames of the document's mix from startSample. 0; 2 nothing was
 * mixed; 7 null handle or no document; 9 an exception; 10 the document has no
 * audio. An encoding-application document without audio gets silence. The
 * handle's mixer is made by the first request and kept. */
QVX_EXPORT int QVXGetAudio2(QVXDocumentRef* doc, uint64_t startSample, uint32_t frameCount, uint32_t channels,
                            uint32_t bytesPerSample, _QVXAudioBuffer** out, double sampleRate);
/* QVXGetAudio2 with 4 bytes per sample. */
QVX_EXPORT int QVXGetAudio(QVXDocumentRef* doc, uint64_t startSample, uint32_t frameCount, uint32_t channels,
                           _QVXAudioBuffer** out, double sampleRate);
QVX_EXPORT void QVXFreeAudioBuffer(_QVXAudioBuffer* record);

/* --- Document information ---------------------------------------------------- */

/* A document's format: 152 bytes, cleared before filling, owned by the
 * caller. Doubles sit on 8-byte boundaries. */
typedef struct _QVXDocInfo {
    int32_t valid;
    int32_t width;
    int32_t height;
    int32_t is360Project;
    int32_t bitsPerChannel;
    int32_t channels;
    int32_t duration; /* frames */
    double frameRate;
    int32_t ntsc;
    double pixelAspectRatio;
    int32_t fieldRenderingMode;
    int32_t audioChannels;
    int32_t audioBytesPerSample;
    double audioSampleRate;
    int32_t hasAudio;
    uint8_t reserved[68];
} _QVXDocInfo;

/* Fills *out from the loaded document (nothing for a null handle or one
 * without document). valid is set last. */
QVX_EXPORT void QVXGetDocInfo(QVXDocumentRef* doc, _QVXDocInfo* out);
/* The scene's target display aspect ratio, without undo. */
QVX_EXPORT void QVXSetTargetDisplayAspectRatio(QVXDocumentRef* doc, double ratio);
/* The settings of the project file at the UTF-8 path, read from its text
 * without loading it; needs no initialised engine. 0; 3 the file does not
 * open; 7 none of its first 101 lines opens the root element. The audio
 * fields are always 2 channels, 4 bytes, 44100.0. */
QVX_EXPORT int QVXGetURLInfo(const char* filePath, _QVXDocInfo* out);

/* --- Markers ------------------------------------------------------------------------ */

/* A scene marker in frames of the scene's frame duration. The strings are
 * new UTF-8 strings from malloc; the caller frees them. */
typedef struct _QVXMarker {
    double startFrame;
    double durationFrames;
    char* name;
    char* comment;
    int32_t color;
    int32_t kind;
} _QVXMarker;

/* A scene marker in times; strings as in _QVXMarker. */
typedef struct _QVXMarkerTime {
    CMTime start;
    CMTime duration;
    char* label;
    char* comment;
    int32_t color;
    int32_t kind;
} _QVXMarkerTime;

/* The number of scene markers (0 for a null handle or one without document). */
QVX_EXPORT int QVXMarkerCount(QVXDocumentRef* doc);
/* The marker at index in time order; *out untouched for an index at or past
 * the count. Kind 1 is named "MenuLoopPoint", kind 2
 * "TransitionSwitchPoint", any other kind by its label. */
QVX_EXPORT void QVXGetMarker(QVXDocumentRef* doc, uint32_t index, _QVXMarker* out);
/* As QVXGetMarker, in times, always with the marker's label. */
QVX_EXPORT void QVXGetMarkerCMTime(QVXDocumentRef* doc, uint32_t index, _QVXMarkerTime* out);

/* --- Drop zones, objects and shapes ------------------------------------------ */
/* A drop zone is named by the object ID of its image element. Results: 0; 7
 * null handle or no document or scene; 11 a missing object, an object of the
 * wrong kind, an index out of range or an exception. Calls that change the
 * document hold the render-engine lock; the others take none. */

/* The number of drop zones in scene order (0 for an invalid handle). */
QVX_EXPORT int QVXDropZoneCount(QVXDocumentRef* doc);
/* *outID (0 first) is the drop zone at index. */
QVX_EXPORT int QVXGetDropZone(QVXDocumentRef* doc, uint32_t index, uint32_t* outID);
/* *outIndex (0 first) is the position of the drop zone objectID. */
QVX_EXPORT int QVXGetDropZoneIndex(QVXDocumentRef* doc, uint32_t objectID, uint32_t* outIndex);
/* 0 when the media file at the UTF-8 path opens; 11 when it does not or the
 * path is null or empty. */
QVX_EXPORT int QVXIsValidFootage(QVXDocumentRef* doc, const char* path);
/* Fills the drop zone objectID with the media file at the UTF-8 path, or
 * places it. A null path only moves the zone so that it stands at the host's
 * scene position (x, y) at frame 0. An empty path gives the zone back the
 * media its template gave it (its type's placeholder when that file is
 * gone). startFrame (-1: from the first) counts frames of the media; the
 * footage starts at that time in the project. 0 also when the media do not
 * open (nothing changes; QVXIsValidFootage tells); 11 media without
 * pictures; 2 no footage item could be made. Holds the render-engine lock. */
QVX_EXPORT int QVXSetDropZoneFootage(QVXDocumentRef* doc, uint32_t objectID, const char* path, int startFrame,
                                     double x, double y);
/* What the drop zone shows and where: *outPath (when given) a new UTF-8
 * string from malloc (the caller frees it), empty while the zone shows its
 * template's media or its placeholder; then 12 when its position is driven
 * by a behaviour or keyed more than once; else *outX, *outY (when both are
 * given) the scene position at frame 0, and 0. */
QVX_EXPORT int QVXGetDropZoneFootage(QVXDocumentRef* doc, uint32_t objectID, char** outPath, double* outX,
                                     double* outY);
/* Turns the zone's crop on and sets its left, right, bottom and top at time
 * zero. */
QVX_EXPORT int QVXSetDropZoneCrop(QVXDocumentRef* doc, uint32_t objectID, double left, double right, double bottom,
                                  double top);
/* Multiplies the zone's drop scale (as at time zero) by (x, y), at time zero
 * or at *time. */
QVX_EXPORT int QVXSetDropZoneZoom(QVXDocumentRef* doc, uint32_t objectID, double x, double y);
QVX_EXPORT int QVXSetDropZoneZoomAtTime(QVXDocumentRef* doc, uint32_t objectID, const CMTime* time, double x,
                                        double y);
/* Moves the zone's drop pan by (x, y), at time zero or at *time. */
QVX_EXPORT int QVXSetDropZonePan(QVXDocumentRef* doc, uint32_t objectID, double x, double y);
QVX_EXPORT int QVXSetDropZonePanAtTime(QVXDocumentRef* doc, uint32_t objectID, const CMTime* time, double x,
                                       double y);
/* The values of the first and last enabled keyframes of the drop zone's
 * opacity; a channel without such keyframes is left alone. */
QVX_EXPORT int QVXSetDropZoneOpacityAnimation(QVXDocumentRef* doc, uint32_t objectID, double first, double last);
/* Scale (x, y, 1) at time zero, or at *time. */
QVX_EXPORT int QVXSetDropZoneScale(QVXDocumentRef* doc, uint32_t objectID, double x, double y);
QVX_EXPORT int QVXSetDropZoneScaleAtTime(QVXDocumentRef* doc, uint32_t objectID, const CMTime* time, double x,
                                         double y);
/* First and last enabled keyframes of scale X and Y. */
QVX_EXPORT int QVXSetDropZoneScaleAnimation(QVXDocumentRef* doc, uint32_t objectID, double firstX, double firstY,
                                            double lastX, double lastY);
/* Position (x, y, 0) at time zero, or at *time. */
QVX_EXPORT int QVXSetDropZoneTranslation(QVXDocumentRef* doc, uint32_t objectID, double x, double y);
QVX_EXPORT int QVXSetDropZoneTranslationAtTime(QVXDocumentRef* doc, uint32_t objectID, const CMTime* time, double x,
                                               double y);
/* First and last enabled keyframes of position X and Y. */
QVX_EXPORT int QVXSetDropZoneTranslationAnimation(QVXDocumentRef* doc, uint32_t objectID, double firstX,
                                                  double firstY, double lastX, double lastY);
/* *outName is a new UTF-8 copy (from malloc; the caller frees it) of the
 * scene node's name. */
QVX_EXPORT int QVXGetObjectDisplayName(QVXDocumentRef* doc, uint32_t objectID, char** outName);
/* Colours every shape of the scene (red, green, blue, alpha 1 in sRGB) at
 * time zero: 0, 4 when the scene has no shape. */
QVX_EXPORT int QVXSetShapeRGBColor(QVXDocumentRef* doc, double red, double green, double blue);

#if defined(__cplusplus)
} /* extern "C" */
#endif

#endif /* TALVEX_QVX_RENDER_INTERFACE_H */
