#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewController.h>

#include <widgetry/WGTableView.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVDocument;

/// The footage inspector's read-only list of the objects that use a footage
/// item: object name and the layer that holds it. The folder row's title
/// carries the count. The list is rebuilt at each notification of changed
/// objects.
class QV_EXPORT QVLinkedObjectsController : public QVViewController, public WGTableViewDataSource {
public:
    QVLinkedObjectsController(QVChannelBase* channel, YNBuildContext* context);
    ~QVLinkedObjectsController() override;

    bool isKindOfClass(const std::string& name) const override;
    /// On any bit of 0x30: the list again, and the folder's title.
    void notify(std::uint32_t flags) override;
    void update() override {}
    void enable() override {}
    void disable() override {}
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
    void updateLinkedObjectsArray();
    int numberOfRowsInTableView(WGTableView& table) override;
    /// "Object": the object's name; "Layer": its parent's; empty for a
    /// deleted object or another column.
    std::string objectValueForTableColumn(WGTableView& table, const std::string& column, int row) override;
    QVDocument* document() const { return _pDocument; }
    /// The identifiers listed, as decimal strings.
    const std::vector<std::string>& objects() const { return _objectsArray; }

    std::shared_ptr<WGTableView> _objectsTableView;

private:
    std::vector<std::string> _objectsArray;
    QVDocument* _pDocument = nullptr;
};
