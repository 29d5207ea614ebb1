#pragma once

#include <Talvex/TalvexExport.h>

#include <splinery/QVCurveEditorChannelList.h>
#include <splinery/QVCurveEditorListController.h>

#include <functional>
#include <memory>

class QVChannel;
class QVChannelBase;
class QVChannelFolder;
class QVLibraryPresetsMap;
class QVPasteEntry;

namespace ui {
class Menu;
class MenuItem;
} // namespace ui

/// What the first entry of a paste list dropped on the curve editor (its
/// list or its curves) stands for: a curve channel of an object, a folder of
/// an object, or the root folder of a scene node, filter or behaviour that
/// is in a scene; `known` when it is one of those.
struct QVCurveEditorDroppedItem {
    QVChannel* channel = nullptr;
    QVChannelFolder* folder = nullptr;
    bool known = false;
};
QV_EXPORT QVCurveEditorDroppedItem QVClassifyCurveEditorDrop(const QVPasteEntry& entry);


/// The curve editor's channel list: a right click on a channel's name
/// offers the library's parameter-behaviour presets that can act on that
/// channel, and applies the chosen one to it (one undo step). Right clicks
/// elsewhere in a row are the list's own.
class QV_EXPORT QVYtCurveEditorChannelList : public QVCurveEditorChannelList {
public:
    explicit QVYtCurveEditorChannelList(const ui::Rect& frame = ui::Rect());
    ~QVYtCurveEditorChannelList() override;

    void rightMouseDown(const ui::Event& e) override;
    /// The menu of a presets map: an item per preset whose behaviour can act
    /// on the current channel (its datum as represented object), a submenu
    /// per preset folder.
    std::shared_ptr<ui::Menu> buildMenu(const QVLibraryPresetsMap& presets);
    /// Applies the preset of a menu item to the current channel.
    void applyBehavior(ui::MenuItem* item);
    /// Items of the last menu are always enabled.
    bool validateMenuItem(const ui::MenuItem* item) const;

    /// The last menu shown (kept until the next right click), and the
    /// channel it acts on.
    const std::shared_ptr<ui::Menu>& menu() const { return _pMenu; }
    QVChannelBase* currentChannel() const { return _pCurrentChan; }
    /// Where the menu is shown (none: the window's pop-up).
    using MenuPresenter = std::function<void(const std::shared_ptr<ui::Menu>& menu, const ui::Event& e)>;
    void setMenuPresenter(MenuPresenter presenter) { _presenter = std::move(presenter); }

private:
    std::shared_ptr<ui::Menu> _pMenu;
    QVChannelBase* _pCurrentChan = nullptr;
    /// Keeps the presets the last menu's items point into.
    std::unique_ptr<QVLibraryPresetsMap> _presets;
    MenuPresenter _presenter;
};

/// The channel list's controller: rows dragged out of the list put their
/// channels on the pasteboard as a paste list (and become the picked
/// channels); channels, folders, objects, filters and behaviours dropped on
/// the list join the selected custom set.
class QV_EXPORT QVYtCurveEditorListController : public QVCurveEditorListController {
public:
    using QVCurveEditorListController::QVCurveEditorListController;
    ~QVYtCurveEditorListController() override;

    void awakeFromNib() override;
    bool writeItems(const std::vector<std::size_t>& rows, rt::Pasteboard& pasteboard) override;
    ui::DragOperation validateDrop(const ui::DraggingInfo& info, std::optional<std::size_t> item,
                                   long childIndex) override;
    bool acceptDrop(const ui::DraggingInfo& info, std::optional<std::size_t> item, long childIndex) override;
    /// Whether the document's window shows a sheet (drops are refused then);
    /// without a query, whether the list's own window has a sheet attached.
    void setSheetQuery(std::function<bool()> query) { _sheetShown = std::move(query); }

private:
    /// The list's window (the document's window) shows a sheet.
    bool sheetIsShown() const;

    std::function<bool()> _sheetShown;
};
