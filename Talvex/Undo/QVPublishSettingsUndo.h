#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <memory>

class QVPublishSettings;

/// Keeps a full copy of publish settings taken before a change. Undo and
/// redo alike exchange the copy with the publish settings of the current
/// document's scene and post 0x81010 to that document; without a current
/// document or scene nothing happens.
class QV_EXPORT QVPublishSettingsUndo : public QVUndoAction {
public:
    explicit QVPublishSettingsUndo(const QVPublishSettings& settings);
    ~QVPublishSettingsUndo() override;

    void Swap() override;
    const QVPublishSettings& getSettings() const { return *_settings; }

private:
    std::unique_ptr<QVPublishSettings> _settings;
};
