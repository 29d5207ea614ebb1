#include <Talvex/Undo/QVPublishSettingsUndo.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentSceneHooks.h>
#include <Talvex/Document/QVPublishSettings.h>

QVPublishSettingsUndo::QVPublishSettingsUndo(const QVPublishSettings& settings)
    : _settings(std::make_unique<QVPublishSettings>(settings))
{
}

QVPublishSettingsUndo::~QVPublishSettingsUndo() = default;

void QVPublishSettingsUndo::Swap()
{
    QVUndoAction::Swap();
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    const QVDocumentSceneHooks& hooks = QVDocument::getSceneHooks();
    if (!document || !document->getScene() || !hooks.publishSettings)
        return;
    QVPublishSettings* live = hooks.publishSettings(document->getScene());
    if (!live)
        return;
    QVPublishSettings current(*live);
    *live = *_settings;
    *_settings = current;
    document->postNotification(0x81010);
}
