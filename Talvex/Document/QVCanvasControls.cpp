/*
 * Keeps one process-wide query pointer, swapped atomically; asking for a document's controls calls
 * it, or yields defaults when none is set.
 */
#include <Talvex/Document/QVCanvasControls.h>

#include <atomic>

namespace {

std::atomic<QVCanvasControls::Query> gCanvasControlsQuery{nullptr};

} // namespace

QVCanvasControls QVCanvasControls::of(QVObjCDocument* document)
{
    const Query query = gCanvasControlsQuery.load();
    return query ? query(document) : QVCanvasControls();
}

void QVCanvasControls::setQuery(Query query) { gCanvasControlsQuery.store(query); }
