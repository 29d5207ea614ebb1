#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVRenderQualityController.h>

class QVExportSettings;

/// The render quality of an export, set by hand: the quality window on the
/// scene's export settings instead of the canvas. Its pop-ups list draft,
/// normal and best (and custom); a hand-made combination that matches no
/// level is custom (8). A text quality the pop-ups do not list (a level
/// read from a file) gets an item of its own and is stored as it is. OK
/// stores the controls into the settings; Cancel and closing store nothing.
class QV_EXPORT QVShareQualityController : public QVRenderQualityController {
public:
    QVShareQualityController();
    explicit QVShareQualityController(QVExportSettings* settings);
    ~QVShareQualityController() override;

    /// The settings edited (not owned); set before the window loads.
    QVExportSettings* exportSettings() const { return _exportSettings; }
    void setExportSettings(QVExportSettings* settings) { _exportSettings = settings; }

    /// `_quality` from the settings' render quality, the controls from its
    /// switches, then the level they amount to.
    void initUIFromExportSettings();
    /// Selects the quality item of the settings' render quality and the text
    /// quality item of its text quality; sets the three boxes.
    void _updateUI(const QVExportSettings& settings);
    /// The selected quality item's tag as the render quality, then the text
    /// quality item's tag and the three switches.
    void storeExportSettings(bool flag = false);

    void initUIFromSettings() override { initUIFromExportSettings(); }
    void storeSettings() override { storeExportSettings(); }

protected:
    const char* nibName() const override;
    const char* windowTitleKey() const override;

private:
    QVExportSettings* _exportSettings = nullptr;
};
