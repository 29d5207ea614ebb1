#pragma once

#include <paneline/PanelineExport.h>

#include <widgetry/WGScrubber.h>

/// The inspector's scrubber: the widget kit's with the inspector's small
/// control size.
class PN_EXPORT QVProScrubber : public WGScrubber {
public:
    explicit QVProScrubber(const ui::Rect& frame = ui::Rect()) : WGScrubber(frame) {}
    ~QVProScrubber() override;
    /// 0 regular, 1 small (the inspector's), 2 mini.
    int controlSize() const { return _controlSize; }
    void setControlSize(int size) { _controlSize = size; }

private:
    int _controlSize = 1;
};
