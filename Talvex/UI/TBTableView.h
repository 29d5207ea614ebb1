#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGTableView.h>

class TBTableView;

/// A data source that deletes the selected rows after a warning (the
/// Delete command and the delete keys).
class QV_EXPORT TBTableViewDeleteWithWarning {
public:
    virtual ~TBTableViewDeleteWithWarning();
    virtual void tableViewDeleteWithWarning(TBTableView& table) = 0;
};

/// A data source that deletes the selected rows and closes the gap (the
/// ripple-delete command).
class QV_EXPORT TBTableViewRippleDelete {
public:
    virtual ~TBTableViewRippleDelete();
    virtual void tableViewDelete(TBTableView& table) = 0;
};

/// A table view that hands the delete commands and the delete keys to its
/// data source, when the data source takes them.
class QV_EXPORT TBTableView : public WGTableView {
public:
    static constexpr const char* kDeleteCommand = "delete:";
    static constexpr const char* kRippleDeleteCommand = "rippleDelete:";

    explicit TBTableView(const ui::Rect& frame = ui::Rect());
    ~TBTableView() override;

    /// Delete and forward delete send delete:; other keys go on as usual.
    void keyDown(const ui::Event& e) override;
    /// While first responder with a row selected: the data source's delete
    /// with warning.
    void deleteSelection(void* sender);
    /// The same with the data source's ripple delete.
    void rippleDelete(void* sender);
    /// delete: and rippleDelete: are enabled while the data source takes
    /// them and a row is selected; every other command is.
    bool validateUserInterfaceItem(const std::string& command) const;

private:
    bool isFirstResponder() const;
    TBTableViewDeleteWithWarning* warningSource() const;
    TBTableViewRippleDelete* rippleSource() const;
};
