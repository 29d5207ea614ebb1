#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewController.h>

#include <widgetry/WGTableView.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QVRigAspectRatioTableView;
class QVRigSnapshot;
class QVRigWidget;
class QVRigWidgetAspectRatio;
class QVScene;
class WGButton;
class WGScrollView;
class WGSegmentedControl;

namespace ui {
class Menu;
class MenuItem;
class Responder;
} // namespace ui

/// The project's display aspect ratios as a list: one row per snapshot of
/// the project node's aspect-ratio widget (the base ratio's row marked as
/// the default), an add/remove control whose add menu offers the standard
/// ratios and a custom one, a customise button that puts the widget into
/// edit mode, and the Delete key. Choosing a row changes the project's
/// width to reach that ratio and makes its snapshot active, in one "Rig Set
/// Aspect Ratio" step. Main thread only.
class QV_EXPORT QVRigAspectRatioListCtlr : public QVViewController, public WGTableViewDataSource {
public:
    static constexpr int kAddSegment = 0;
    static constexpr int kRemoveSegment = 1;

    QVRigAspectRatioListCtlr(QVRigWidgetAspectRatio* widget, YNBuildContext* context);
    ~QVRigAspectRatioListCtlr() override;

    /// The standard ratios and their labels (made once).
    static const std::map<double, std::string>& getARToStringMap();
    /// The label of the first standard ratio within 0.01 of ratio, else
    /// the custom format with the ratio.
    static std::string stringForAspectRatio(double ratio);

    QVRigWidgetAspectRatio* widget() const { return _pWidget; }
    /// The row texts as last built.
    const std::vector<std::string>& snapshotNames() const { return _pSnapshotNames; }
    /// The project's current and base display aspect ratios (0 without a
    /// scene).
    double currentRatio() const;
    double baseRatio() const;

    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
    void enable() override;
    void disable() override;
    void update() override;
    void updateSnapshotNames();

    int numberOfRowsInTableView(WGTableView& table) override;
    std::string objectValueForTableColumn(WGTableView& table, const std::string& column, int row) override;
    void tableViewSelectionDidChange(WGTableView& table);

    QVRigSnapshot* snapshotForIndex(std::uint32_t index) const;
    std::uint32_t indexForSnapshot(const QVRigSnapshot* snapshot) const;
    bool canDeleteCurrentSnapshot() const;
    void setAspectRatio(double ratio);
    /// Adds a snapshot at ratio (first one at the current ratio when the
    /// widget has none and the two differ); false, adding nothing, for a
    /// ratio that is not finite and positive, outside the value's range,
    /// or already held.
    bool addDARSnapshot(double ratio);
    void deleteCurrentSnapshot();

    void rigDeleteKeyPressed();
    void addRemoveEntry(WGSegmentedControl& sender);
    void startCustomizeMode();
    /// What the customise button runs with the widget instead of opening
    /// the widget's edit-mode window (empty: the window opens).
    static std::function<void(QVRigWidget*)>& customizeHandler();
    void addPredefinedDAR(const ui::MenuItem& item);
    void addCustomDAR();
    bool validateMenuItem(const ui::MenuItem& item) const;
    std::shared_ptr<ui::Menu> newDARMenu();
    /// The add menu of segment 0.
    ui::Menu* addMenu() const;

    std::shared_ptr<WGSegmentedControl> _pSegmentedControl;
    std::shared_ptr<WGButton> _pCustomizeButton;
    std::shared_ptr<QVRigAspectRatioTableView> _pSnapshotsTableView;
    std::shared_ptr<WGScrollView> _pScrollView;

private:
    QVScene* scene() const;

    QVRigWidgetAspectRatio* _pWidget;
    std::uint32_t _numSnapshots = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::string> _pSnapshotNames;
    QVRigSnapshot* _pCurrSnapshot = nullptr;
    std::unique_ptr<ui::Responder> _menuTarget;
};
