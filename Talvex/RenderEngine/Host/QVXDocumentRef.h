#pragma once

// The document handle of the host render interface: what the host holds as
// an untyped pointer.

#include <atomic>

class GLRenderer;
class QVAudioMixer;
class QVDocument;

struct QVXDocumentRef {
    /// Owned by the handle unless the host frees it without the document.
    QVDocument* document = nullptr;
    /// Made by the first audio request; owned.
    QVAudioMixer* audioMixer = nullptr;
    /// Made by the first render preparation; owned.
    GLRenderer* sceneRenderer = nullptr;
    /// Polled by every render of the document; set from any thread without
    /// the render-engine lock while another thread renders.
    std::atomic<int (*)()> abortFunction{nullptr};
};

static_assert(sizeof(std::atomic<int (*)()>) == sizeof(void*) && std::atomic<int (*)()>::is_always_lock_free,
              "the abort function is one pointer-sized field");
static_assert(sizeof(QVXDocumentRef) == 4 * sizeof(void*), "the handle is four pointer-sized fields");
