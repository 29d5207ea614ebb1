#ifndef LETTERLOOM_TX_TEXT_HOST_INTERFACE_H
#define LETTERLOOM_TX_TEXT_HOST_INTERFACE_H

/*
 * The text part of the render engine's host interface, in C: the host reads
 * and replaces the text, size and tracking of the host-editable text layers
 * of a document it opened with QVXLoadDocument or QVXNewDocument.
 *
 * Result codes: 0 success; 7 a null handle, a handle without document, or a
 * document without scene, or a null text; 11 no object has the identifier,
 * the object is not an editable text layer, or the index is out of range.
 *
 * Text is UTF-8. The text QVXGetTextInputString hands out is the host's, to
 * release with free. Each call holds the layer's lock while it reads or
 * changes the layer, so render threads never see half a change.
 */

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>

#include <stddef.h>
#include <stdint.h>

#if defined(__cplusplus)
extern "C" {
#endif

/* The number of host-editable text layers of the document's scene (0 for a
 * missing handle, document or scene). */
QVX_EXPORT uint32_t QVXTextInputCount(QVXDocumentRef* doc);
/* The identifier of the index-th host-editable text layer, in the scene's
 * order; *objectID is 0 unless the call succeeds. */
QVX_EXPORT int QVXGetTextInput(QVXDocumentRef* doc, uint32_t index, uint32_t* objectID);
/* Replaces the layer's whole text, and sets size and tracking (a percentage)
 * on every style of the layer. */
QVX_EXPORT int QVXSetTextInputString(QVXDocumentRef* doc, uint32_t objectID, const char* utf8, double size,
                                     double tracking);
/* The layer's text (a new buffer, released with free) and the size and
 * tracking of its insertion style. The outputs are left alone on failure. */
QVX_EXPORT int QVXGetTextInputString(QVXDocumentRef* doc, uint32_t objectID, char** utf8, double* size,
                                     double* tracking);
/* The same two calls with the text as UTF-16, the host's own string form:
 * `length` code units at `utf16`. The copy QVXCopyTextInputCFString hands
 * out (with its length, and a 0 unit after the last) is the host's, to
 * release with free. */
QVX_EXPORT int QVXSetTextInputCFString(QVXDocumentRef* doc, uint32_t objectID, const uint16_t* utf16, size_t length,
                                       double size, double tracking);
QVX_EXPORT int QVXCopyTextInputCFString(QVXDocumentRef* doc, uint32_t objectID, uint16_t** utf16, size_t* length,
                                        double* size, double* tracking);

#if defined(__cplusplus)
}

class TXTextInput;

/*
 * The standalone text object: a private document of its own holding one
 * editable text layer ("Sample Text", size 16, 300 frames long), whose text,
 * size and tracking the host sets and whose frames it renders. These
 * functions keep their C++ names, so a host declares them with exactly
 * these argument types.
 *
 * Colour spaces are the interface's identifiers (0: the scene's working
 * space), as in QVXGetFrameAsTexture.
 */
struct QVXTextRef {
    /// The layer the object shows; owned by its document.
    TXTextInput* layer = nullptr;
    /// The private document's handle; owned.
    QVXDocumentRef* document = nullptr;
};

/* 0 with a new object in *out, 6 when no document could be made (*out
 * untouched), 7 for a null out. The application's current document is the
 * same afterwards; the swap in between holds the render-engine lock. */
QVX_EXPORT int QVXTextCreate(QVXTextRef** out);
/* Frees the object, its document and layer; nothing for null. */
QVX_EXPORT void QVXTextDestroy(QVXTextRef* text);
/* Replaces the layer's text: 0, or 7 for a null object or text. */
QVX_EXPORT int QVXTextSetString(QVXTextRef* text, const char* utf8);
/* Set on the layer's insertion style only: 0 (also without one), 7. */
QVX_EXPORT int QVXTextSetFontSize(QVXTextRef* text, double size);
QVX_EXPORT int QVXTextSetTracking(QVXTextRef* text, double tracking);
/* QVXGetFrameAsTexture of the private document at depth 0, scale 1: its
 * answer, or 7 for a null object. */
QVX_EXPORT int QVXTextGetFrameAsTexture(QVXTextRef* text, CMTime time, QVXRenderQuality quality, unsigned fields,
                                        int outputSpace, int workingSpace, _QVXTexture** out);
#endif

#endif
