#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGTableView.h>

class QVRigAspectRatioListCtlr;

/// The table of the aspect-ratio list: no focus ring, takes the keyboard
/// without its panel being key, tells its list when the user chooses a row
/// and sends the Delete key to it (rigDeleteKeyPressed). A disabled table
/// ignores the mouse and the keyboard.
class QV_EXPORT QVRigAspectRatioTableView : public WGTableView {
public:
    explicit QVRigAspectRatioTableView(const ui::Rect& frame = ui::Rect());
    ~QVRigAspectRatioTableView() override;

    QVRigAspectRatioListCtlr* delegate() const { return _delegate; }
    void setDelegate(QVRigAspectRatioListCtlr* delegate) { _delegate = delegate; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled);
    /// The focus ring style: none.
    int focusRingType() const { return 1; }
    bool needsPanelToBecomeKey() const { return false; }

    /// The user chose row (as a click does): the selection becomes it and
    /// the list is told.
    void chooseRow(int row);
    /// Delete: the list's rigDeleteKeyPressed.
    void deleteAction();
    void mouseDown(const ui::Event& e) override;
    void keyDown(const ui::Event& e) override;

private:
    QVRigAspectRatioListCtlr* _delegate = nullptr;
    bool _enabled = true;
};
