#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <paneline/QVViewControllerGroup.h>

class QVNonChanLabelController;
class TXTabStopController;
class TXTextLayout;

/// The tab stops of the paragraph at the text cursor, one row each.
class TXUI_EXPORT TXTabStopsViewController : public QVViewControllerGroup {
public:
    TXTabStopsViewController(QVChannelBase* channel, TXTextLayout* text, YNBuildContext* context);
    void buildWithContext(YNBuildContext* context);
    void notify(std::uint32_t flags) override;
    void setIsEnabled(bool on);
    void deleteTabControllers();
    /// The rows' editors, in tab order.
    std::vector<TXTabStopController*> tabControllers() const;
    /// The rows' labels ("Text Layout Tab Inspector View Cell" with the
    /// tab's index, from 0), in tab order.
    std::vector<QVNonChanLabelController*> tabLabels() const;
    TXTextLayout* text() const { return _text; }

private:
    TXTextLayout* _text;
};
