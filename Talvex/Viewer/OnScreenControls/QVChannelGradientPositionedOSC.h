#pragma once

#include <Talvex/TalvexExport.h>

#include <handlewick/HKChannel.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>

#include <memory>
#include <vector>

class QVChannelGradientPositioned;
class QVChannelRef;
class QVOSCObjectDelegate;

/// The control that places the placed gradients of a folder (a behaviour's,
/// an effect's or a generator's parameters): for gradient i a line from its
/// start point (part 2i + 1) to its end point (part 2i + 2), drawn on the
/// element's plane in film space. The points are points of the element's
/// own space. A drag moves one end of one gradient (that gradient becomes
/// _movingIndex, the one being edited); each drag is one undo capture.
///
/// The gradients are found when the control is made (_pPositions, depth
/// first, hidden channels left out) and found again through the edited
/// object at every use, so a control never holds a channel that has gone.
class QV_EXPORT QVChannelGradientPositionedOSC : public HKChannel {
public:
    QVChannelGradientPositionedOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                   QVChannelBase* channel);
    ~QVChannelGradientPositionedOSC() override;

    /// Appends a reference (under root, the folder itself when null) to
    /// every shown placed gradient of folder, depth first.
    static void findChannelGradientPositioned(QVChannelBase* folder,
                                              std::vector<std::unique_ptr<QVChannelRef>>& foundChannels,
                                              QVChannelBase* root = nullptr);
    static bool hasChannelGradientPositioned(QVChannelBase* folder);
    /// A folder holding a shown placed gradient.
    static bool validate(QVChannelBase* channel);

    std::size_t numberOfGradients() const { return _pPositions.size(); }
    /// Gradient index as the edited object holds it now; null when gone.
    QVChannelGradientPositioned* gradientAt(int index) const;
    int movingIndex() const { return _movingIndex; }
    bool isMoving() const { return _moving; }

    /// Whether the handles show: the gradient being edited is still there.
    virtual bool shouldShowOSC();
    /// The drawing of the handles (the kit's render entry lands here).
    virtual void drawWithDrawProperties(const HKDrawProperties* props);
    void renderWithDrawProperties(const HKDrawProperties* props) override;

    /// A gradient point of the element's own space in film space, and back
    /// (on the plane as it stood at the press while a drag goes on).
    bool pointToFilm(const KWVector2<double>& p, KWVector2<double>& film);
    bool filmToPoint(const KWVector2<double>& film, KWVector2<double>& p);

    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// Over a gradient's point: the library's gradient presets, one item
    /// each (folders as submenus), the choice loaded into that gradient;
    /// none elsewhere or when the library holds no gradient preset.
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e) override;
    bool postRedisplayOnActivePartChange() override { return true; }
    bool handleRecordWhilePlayback() override { return true; }

protected:
    QVOSCObjectDelegate* delegate() const;
    /// The root the references resolve under: the edited object's root.
    QVChannelBase* referenceRoot() const;

    std::vector<std::unique_ptr<QVChannelRef>> _pPositions;
    int _movingIndex = 0;

private:
    bool _moving = false;
    /// 0 the start point, 1 the end point.
    int _movingEnd = 0;
    bool _capturing = false;
    KWVector2<double> _pressPointer;
    KWVector2<double> _pressPoint;
    KWMatrix44Tmpl<double> _startLocalToFilm;
};
