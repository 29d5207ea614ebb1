#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <kernwell/KWSafePtr.h>

#include <memory>

class QVDocument;
class QVPublishSettings;

/// Keeps a full copy of publish settings taken before a change. Undo and
/// redo alike exchange the copy with the publish settings of the scene of
/// the document the settings belonged to when the copy was made, and post
/// 0x81010 to that document. The document is held weakly: once it is gone,
/// or has no scene, swapping does nothing.
class QV_EXPORT QVPublishSettingsUndo : public QVUndoAction {
public:
    explicit QVPublishSettingsUndo(const QVPublishSettings& settings);
    ~QVPublishSettingsUndo() override;

    void Swap() override;
    const QVPublishSettings& getSettings() const { return *_settings; }
    /// The document the copy is swapped into, or null once it is gone.
    QVDocument* getDocument() const { return _document.get(); }

private:
    std::unique_ptr<QVPublishSettings> _settings;
    KWSafePtr<QVDocument> _document;
};
