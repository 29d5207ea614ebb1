#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <paneline/QVViewController.h>

#include <memory>

class TXTabStop;
class TXTextLayout;
class WGPopUpButton;
class WGScrubber;

/// One tab stop's row: its type pop-up and its position scrubber. A change
/// goes to the tab stop and lays the selected paragraphs out again.
class TXUI_EXPORT TXTabStopController : public QVViewController {
public:
    static constexpr double kRowWidth = 224;
    static constexpr double kRowHeight = 24;

    TXTabStopController(TXTabStop* tab, TXTextLayout* text, YNBuildContext* context);
    ~TXTabStopController() override;

    /// sender: the scrubber or the pop-up.
    void setChannelValue(void* sender);
    void startSegmentedScrubberAction(void* sender);
    void endSegmentedScrubberAction(void* sender);
    void update() override;
    void setIsEnabled(bool on);
    bool areControlsEnabled() const { return _controlsEnabled; }
    void invalidateTabPointer() { _tab = nullptr; }

    /// The tab type a pop-up index stands for: 1–3 as they are, else 0.
    static int typeForIndex(int index);

    TXTabStop* tab() const { return _tab; }
    WGScrubber* scrubber() const { return _pTF.get(); }
    WGPopUpButton* popUp() const { return _pPopUp.get(); }

private:
    TXTabStop* _tab;
    TXTextLayout* _text;
    std::shared_ptr<WGScrubber> _pTF;
    std::shared_ptr<WGPopUpButton> _pPopUp;
    bool _scrubbing = false;
    bool _controlsEnabled = true;
};
