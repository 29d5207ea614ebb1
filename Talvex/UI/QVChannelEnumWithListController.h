#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVChanParamControllers.h>

#include <memory>
#include <string>

class QVChannelEnumWithList;
class QVRigWidget;
class WGButton;
class WGSegmentedControl;
class WGTextField;

/// The pop-up of an enumeration whose items the user edits: each item is one
/// snapshot of a rig widget. Beside the pop-up an add/remove control adds a
/// snapshot after the chosen one or removes the chosen one (each one undo
/// step); below it an edit button renames the chosen item in place. The last
/// item cannot be removed. In a HUD the plain pop-up is used.
class QV_EXPORT QVChannelEnumWithListController : public QVChanEnumController {
public:
    /// Null for a channel that is no editable list; in a HUD the plain
    /// enumeration row.
    static std::unique_ptr<QVViewController> make(QVChannelBase* channel, YNBuildContext* context);
    QVChannelEnumWithListController(QVChannelBase* channel, YNBuildContext* context);
    ~QVChannelEnumWithListController() override;

    bool isKindOfClass(const std::string& name) const override;
    void update() override;
    /// The pop-up in the value column with the add and remove segments at
    /// its right end, the rename field over it, the edit button below.
    void layOutValue() override;
    void enable() override;
    void disable() override;
    /// The list when the rig widget owns it; null otherwise.
    QVChannelEnumWithList* enumChannel() const;
    /// Segment 0 adds after the chosen item (and starts renaming it),
    /// segment 1 removes the chosen item.
    void addRemoveEntry(int segment);
    /// Commits the rename field's text as the chosen item's name.
    void setEntryName();
    /// Starts renaming the chosen item.
    void renameEntry();
    bool isRenaming() const;

    WGSegmentedControl* segmentedControl() const { return _pSegmentedControl.get(); }
    WGButton* editButton() const { return _pEditButton.get(); }
    WGTextField* renameField() const { return _pRenameTF.get(); }
    QVRigWidget* rigWidget() const { return _pRigWidget; }

private:
    /// The chosen item's index in the list (the pop-up's selection).
    int selectedEntry() const;
    void startRenaming(const std::string& text);

    std::shared_ptr<WGSegmentedControl> _pSegmentedControl;
    std::shared_ptr<WGButton> _pEditButton;
    std::shared_ptr<WGTextField> _pRenameTF;
    QVRigWidget* _pRigWidget = nullptr;
};
