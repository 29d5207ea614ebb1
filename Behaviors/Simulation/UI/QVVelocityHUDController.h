#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVVelocityView.h>

#include <memory>
#include <vector>

class QVChannel3D;
class QVDocument;

/// The controller of the velocity dial of the throw and wind HUDs: it shows
/// the behaviours' velocity channels on the dial and turns every gesture of
/// the dial into one undoable change of all of them. (The HUD's sliders and
/// texts belong to the full HUD.)
class BH_EXPORT QVVelocityHUDController : public QVVelocityController {
public:
    /// The velocity channels of the edited behaviours, first one shown.
    QVVelocityHUDController(std::vector<QVChannel3D*> channels, QVDocument* document);
    ~QVVelocityHUDController() override;

    QVVelocityView& view() { return *_view; }
    const std::shared_ptr<QVVelocityView>& sharedView() const { return _view; }
    /// The dial shows the first channel's value at time zero.
    void update();

    void setVelocity(const KWVector3<double>* velocity, bool isOnce) override;
    void beginChanges() override;
    void endChanges() override;

private:
    std::vector<QVChannel3D*> _channels;
    QVDocument* _document;
    std::shared_ptr<QVVelocityView> _view;
    int _depth = 0;
};
