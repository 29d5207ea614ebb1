#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/Tools/QVEyeDropperTool.h>

#include <paneline/QVChanParamControllers.h>

#include <memory>
#include <string>

class QVCanvasModule;
class WGButton;

/// The inspector's colour row: the kit's colour well and an eyedropper
/// button. The button makes the eyedropper the canvas's tool; the colour
/// picked in the canvas is written into the channel through this row, one
/// undoable edit. A rebuilt inspector's row takes a running pick over.
class QV_EXPORT QVYtChanColorController : public QVChanColorController, public QVEyeDropperTarget {
public:
    static constexpr double kEyeDropperSize = 24;
    QVYtChanColorController(QVChannelBase* channel, YNBuildContext* context);
    ~QVYtChanColorController() override;
    bool isKindOfClass(const std::string& name) const override;

    WGButton* eyeDropperButton() const { return _pEyeDropper.get(); }
    QVEyeDropperTool* tool() const { return _pTool; }
    /// The main canvas of the project window showing this row (the
    /// application's main window's when the row's window has none; the
    /// document's first project window when the row is in no window).
    QVCanvasModule* canvasModule() const;

    /// Starts a pick, or cancels the running one of this row.
    void eyeDropperPickColor(void* sender);

    void startSettingPickedColor() override;
    void setPickedColor(const KWColor& color) override;
    void endSettingPickedColor() override;
    void willDeleteEyeDropperTool(QVEyeDropperTool* tool) override;

protected:
    void layOutValue() override;

private:
    std::shared_ptr<WGButton> _pEyeDropper;
    QVEyeDropperTool* _pTool = nullptr;
    double _rightOffset;
};

/// Registers the row by class name.
QV_EXPORT void QVRegisterColorController();
