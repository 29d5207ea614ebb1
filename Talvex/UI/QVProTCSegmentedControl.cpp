/*
 * A click count of two or more opens the recording options panel; other clicks reach
 * WGSegmentedControl.
 */
#include <Talvex/UI/QVProTCSegmentedControl.h>

#include <Talvex/UI/QVRecordingOptionsPanel.h>

void QVProTCSegmentedControl::mouseDown(const ui::Event& e)
{
    if (e.clickCount >= 2) {
        QVRecordingOptionsPanel panel;
        panel.openDialog();
        return;
    }
    WGSegmentedControl::mouseDown(e);
}
