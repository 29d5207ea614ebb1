/*
 * Exchanges a kept copy of publish settings with the live ones, reaching the document and its
 * settings through the scene hooks.
 */
#include <Talvex/Undo/QVPublishSettingsUndo.h>

#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentSceneHooks.h>
#include <Talvex/Document/QVPublishSettings.h>

namespace {

QVDocument* documentOf(const QVPublishSettings& settings)
{
    // Null without a scene or an installed hook; the record then has no document and Swap changes
    // no settings.
    const QVDocumentSceneHooks& hooks = QVDocument::getSceneHooks();
    return settings.getScene() && hooks.document ? hooks.document(settings.getScene()) : nullptr;
}

} // namespace

QVPublishSettingsUndo::QVPublishSettingsUndo(const QVPublishSettings& settings)
    : _settings(std::make_unique<QVPublishSettings>(settings))
{
    if (QVDocument* document = documentOf(settings))
        _document = KWSafePtr<QVDocument>(document);
}

QVPublishSettingsUndo::~QVPublishSettingsUndo() = default;

void QVPublishSettingsUndo::Swap()
{
    QVUndoAction::Swap();
    // Into the document the copy was made for, never whichever is current.
    QVDocument* document = _document.get();
    const QVDocumentSceneHooks& hooks = QVDocument::getSceneHooks();
    if (!document || !document->getScene() || !hooks.publishSettings)
        return;
    QVPublishSettings* live = hooks.publishSettings(document->getScene());
    if (!live)
        return;
    // With A kept and B live, A becomes live and B is kept, so the next Swap brings B back.
    QVPublishSettings current(*live);
    *live = *_settings;
    *_settings = current;
    document->postNotification(0x81010);
}
