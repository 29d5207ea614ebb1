#pragma once

#include <Talvex/UI/FunctionBar/QVKBSAbstractBaseViewController.h>

#include <vector>

class QVKBSIdentifier;

/// Width of a tool segment: 68 points for the first and the last, 72 for
/// every other.
QV_EXPORT double QVKBSToolSelection_segmentWidthForIndex(std::size_t index, std::size_t lastIndex);

/// The tool panel: one segment per tool usable now, the current one
/// selected; choosing one activates that tool and closes the panel. The row
/// scrolls when it is wider than its panel.
class QV_EXPORT QVKBSToolSelectionViewController : public QVKBSAbstractBaseViewController {
public:
    explicit QVKBSToolSelectionViewController(QVDocument* document);
    const std::vector<const QVKBSIdentifier*>& validIdentifierModelsForCurrentDocumentState() const { return _models; }
    int selectedSegment() const { return _selected; }
    std::vector<double> segmentWidths() const;
    /// The width of the panel that shows the row; the scroll offset.
    void setScrollViewWidth(double width) { _scrollWidth = width; }
    double scrollOffset() const { return _scrollOffset; }
    bool rightToLeft = false;

    void viewWillAppear() override;
    void updateWithNotificationFlags(std::uint32_t flags) override;
    void updateToCurrentDocumentState();
    /// Scrolls so that the selected segment shows (the duration is the
    /// animation's, 0.4 s when animated; the offset is set at once).
    double scrollSelectedSegmentToVisibleAnimated(bool animated);
    void onSegmentChanged(int index);

private:
    std::vector<const QVKBSIdentifier*> _models;
    int _selected = 0;
    double _scrollWidth = 0;
    double _scrollOffset = 0;
};
