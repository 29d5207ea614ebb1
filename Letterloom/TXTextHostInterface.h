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

#if defined(__cplusplus)
}
#endif

#endif
