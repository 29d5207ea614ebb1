/*
 * Keeps the registered layers object and two callbacks in file-level pointers, all null until set.
 * They are stored as given and never deleted here, so what is registered must outlive its use;
 * setting null unregisters it.
 */
#include <Talvex/Document/QVTextSearchLayers.h>

namespace {

QVTextSearchLayers* gTextSearchLayers = nullptr;
QVTextSearchLayers::TextToolStart gTextToolStart = nullptr;
QVTextSearchLayers::TextRestored gTextRestored = nullptr;

} // namespace

QVTextSearchLayers::~QVTextSearchLayers() = default;
QVTextSearchLayers* QVTextSearchLayers::registered() { return gTextSearchLayers; }
void QVTextSearchLayers::registerLayers(QVTextSearchLayers* layers) { gTextSearchLayers = layers; }
QVTextSearchLayers::TextToolStart QVTextSearchLayers::textToolStart() { return gTextToolStart; }
void QVTextSearchLayers::setTextToolStart(TextToolStart start) { gTextToolStart = start; }

void QVTextSearchLayers::textRestoredByUndo()
{
    // Undo can run before an observer is installed; then nobody is told.
    if (gTextRestored)
        gTextRestored();
}

void QVTextSearchLayers::setTextRestoredObserver(TextRestored observer) { gTextRestored = observer; }
QVTextSearchLayers::TextRestored QVTextSearchLayers::textRestoredObserver() { return gTextRestored; }
