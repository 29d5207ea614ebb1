#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVHUDController.h>

#include <memory>

class QVColorWell;
class QVLabelText;

/// The HUD of the project node: one row with the label of the background
/// colour and a colour well that edits the project's background colour
/// (each change one undo step, posting 0x1000). The well keeps the colour
/// space it delivers; the settings convert it to the working gamut's.
class QV_EXPORT QVProjectHUDCtlr : public QVAutoSceneNodeHUDController {
public:
    /// The HUD manager's horizontal margin (points).
    static constexpr double kHUDHorizontalMargin = 10;

    explicit QVProjectHUDCtlr(const std::vector<QVObjectManipulator*>& objects);
    ~QVProjectHUDCtlr() override;
    const char* moduleClassName() const override { return "QVProjectHUDCtlr"; }

    /// Builds no automatic rows.
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    void notify(std::uint32_t flags) override;
    /// The well's action.
    void setBackgroundColor(QVColorWell& sender);
    /// The well shows the scene's background colour in its colour space.
    void update() override;

    QVColorWell* colorWell() const { return _pColorWell.get(); }
    QVLabelText* label() const { return _label.get(); }

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    std::shared_ptr<QVColorWell> _pColorWell;
    /// A colour-panel drag's undo group is open.
    bool _dragGroupOpen = false;
    std::shared_ptr<QVLabelText> _label;
};
