#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVUIObject.h>

#include <memory>
#include <vector>

class QVChannelBase;
class YNBuildContext;
namespace ui {
class View;
}

/// An inspector controller: one channel (or none), the view it shows, and
/// the controllers it holds (rows, decorations). Controllers are plain
/// objects; their views are the interface layer's, so they are built and
/// laid out without a window.
class PN_EXPORT QVViewController : public QVUIObject {
public:
    /// A controller of `channel` with an empty view.
    QVViewController(QVChannelBase* channel, YNBuildContext* context);
    ~QVViewController() override;

    QVChannelBase* channel() const { return pChan; }
    ui::View* view() const { return pView.get(); }
    const std::shared_ptr<ui::View>& sharedView() const { return pView; }
    QVViewController* parentController() const { return pParentController; }
    const std::vector<std::unique_ptr<QVViewController>>& controllers() const { return _controllers; }

    /// Marks the view for display.
    virtual void update();
    /// A controller this one holds changed its height by `deltaY`: this
    /// view grows by as much and tells its own parent.
    virtual void resizedSubview(QVViewController* controller, double deltaY);
    /// Holds `controller` (this becomes its parent); with `appendSubview`
    /// its view goes below the views already there and this view grows to
    /// hold it.
    void addController(std::unique_ptr<QVViewController> controller, bool appendSubview);
    /// Holds `decoration` with its view `width` wide at the right end of
    /// this row (which was widened for it), as tall as the row.
    void addDecoration(std::unique_ptr<QVViewController> decoration, double width);

protected:
    QVChannelBase* pChan;
    std::shared_ptr<ui::View> pView;
    QVViewController* pParentController = nullptr;

private:
    std::vector<std::unique_ptr<QVViewController>> _controllers;
};
