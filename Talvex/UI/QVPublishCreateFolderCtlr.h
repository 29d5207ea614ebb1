#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewController.h>

#include <memory>

class QVChannelFolder;
class QVScene;
class WGButton;

/// The row of the published-parameters pane that makes a folder in the
/// scene's published folder: its New Folder button puts a folder named
/// "Group" after the one selected published parameter, or first in the
/// published folder when none or several are selected (with undo).
class QV_EXPORT QVPublishCreateFolderCtlr : public QVViewController {
public:
    QVPublishCreateFolderCtlr(QVScene* scene, YNBuildContext* context);
    ~QVPublishCreateFolderCtlr() override;

    /// The button's action: the new folder, or null without a scene.
    QVChannelFolder* createFolder();

    QVScene* scene() const { return _pScene; }
    WGButton* button() const { return _button.get(); }

    void enable() override;
    void disable() override;

private:
    QVScene* _pScene = nullptr;
    std::shared_ptr<WGButton> _button;
};
