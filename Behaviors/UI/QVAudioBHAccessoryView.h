#pragma once

// The base of the Audio behaviour graph's small views (the two gutters and
// the value bar): it knows the behaviour only by its object ID in the scene
// of a document, looked up on every draw and mouse event, so a view outlives
// the behaviour it shows. Also the frequency axis the gutters and the lens
// share.

#include <Behaviors/BehaviorsExport.h>

#include <ui/Image.h>
#include <ui/View.h>

#include <cstdint>
#include <string>

class QVAudioBehavior;
class QVDocument;
class QVScene;

/// The base-2 logarithmic frequency axis of the graph: from the Low
/// Frequency channel's slider minimum to the High Frequency channel's slider
/// maximum.
struct BH_EXPORT QVAudioBHFrequencyAxis {
    double l0 = 0;
    double l1 = 0;

    static QVAudioBHFrequencyAxis of(const QVAudioBehavior& behavior);
    /// Points per octave over `width`; an empty axis (L1 = L0) answers 1 for
    /// the gutters and 0 for the lens.
    double scale(double width, bool forLens) const;
    /// The offset of frequency f from the left edge.
    double x(double f, double s) const;
    /// The frequency at offset `offset` (the inverse of x).
    double frequencyAt(double offset, double s) const;
};

class BH_EXPORT QVAudioBHAccessoryView : public ui::View {
public:
    using ui::View::View;
    ~QVAudioBHAccessoryView() override;

    /// Drawn in the graph's own orientation: y up from the bottom edge.
    bool isFlipped() const override { return false; }

    void setBehaviorID(std::uint32_t id) { _behaviorID = id; }
    std::uint32_t behaviorID() const { return _behaviorID; }
    void setDocument(QVDocument* document) { _pDocument = document; }
    QVDocument* document() const { return _pDocument; }
    /// The document's scene, or null.
    QVScene* scene() const;
    /// Asks for a redraw.
    virtual void update();

    /// The Audio behaviour of `id` in the scene of `document`, or null.
    static QVAudioBehavior* findBehavior(QVDocument* document, std::uint32_t id);
    QVAudioBehavior* behavior() const { return findBehavior(_pDocument, _behaviorID); }
    /// One of the graph's pictures by name (the core framework's
    /// resources).
    static ui::Image graphImage(const std::string& name);
    /// The smallest rectangle of whole points holding r.
    static ui::Rect integral(const ui::Rect& r);
    /// Draws `image` into `to` upright in a view whose y runs up.
    static void drawUpright(ui::Painter& painter, const ui::Image& image, const ui::Rect& to, double fraction = 1);

protected:
    std::uint32_t _behaviorID = 0;
    QVDocument* _pDocument = nullptr;
};
