#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewController.h>

#include <ui/Color.h>
#include <ui/View.h>

#include <memory>
#include <vector>

class QVChannelHistogram;
class QVHistogramEditor;
class QVHistogramView;
class WGPopUpButton;

/// What the gradient strip and the two gutters read: the editor whose
/// channel and colour channel they show.
class QV_EXPORT QVHistogramEditorPart : public ui::View {
public:
    using ui::View::View;
    void setHistogramManager(QVHistogramEditor* editor) { _editor = editor; }
    QVHistogramEditor* histogramManager() const { return _editor; }
    /// The inspector controller the gutters edit the levels through.
    void setViewController(QVViewController* controller) { _controller = controller; }
    QVViewController* viewController() const { return _controller; }
    virtual void update() { setNeedsDisplay(); }

protected:
    QVHistogramEditor* _editor = nullptr;
    QVViewController* _controller = nullptr;
};

/// The strip under the histogram: from black to the chosen colour channel's
/// colour (white for the three together).
class QV_EXPORT QVHistogramGradientView : public QVHistogramEditorPart {
public:
    using QVHistogramEditorPart::QVHistogramEditorPart;
    /// The colour at the strip's right end.
    ui::Color endColor() const;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
};

/// A gutter of level handles: a triangle for the black and the white point
/// of the chosen colour channel, at their places across the gutter. A
/// handle pressed within 6 points follows the pointer (black never past
/// white), through the view controller: one undo step per drag, on every
/// associated histogram too.
class QV_EXPORT QVHistogramGutter : public QVHistogramEditorPart {
public:
    using QVHistogramEditorPart::QVHistogramEditorPart;
    /// The handles' x positions in the gutter (black, then white).
    std::vector<double> handlePositions() const;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void mouseDown(const ui::Event& event) override;
    void mouseDragged(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;
    /// The handle a press at x takes (0 black, 1 white), -1 none.
    int handleAt(double x) const;
    /// Moves handle (0 black, 1 white) to x, within the gutter.
    void moveHandle(int handle, double x);

protected:
    virtual double blackValue() const = 0;
    virtual double whiteValue() const = 0;
    /// The levels the handles stand for (black, white).
    virtual int blackIndex() const = 0;
    virtual int whiteIndex() const = 0;

private:
    int _dragged = -1;
};

/// The input levels (black in, white in).
class QV_EXPORT QVHistogramGutterIn : public QVHistogramGutter {
public:
    using QVHistogramGutter::QVHistogramGutter;

protected:
    double blackValue() const override;
    double whiteValue() const override;
    int blackIndex() const override;
    int whiteIndex() const override;
};

/// The output levels (black out, white out).
class QV_EXPORT QVHistogramGutterOut : public QVHistogramGutter {
public:
    using QVHistogramGutter::QVHistogramGutter;

protected:
    double blackValue() const override;
    double whiteValue() const override;
    int blackIndex() const override;
    int whiteIndex() const override;
};

/// The editors that show one histogram channel (an editor given the
/// channel twice is listed twice). One per channel, made by the first
/// editor given it.
class QV_EXPORT QVHistogramDelegate {
public:
    explicit QVHistogramDelegate(QVChannelHistogram* channel) : _channel(channel) {}
    virtual ~QVHistogramDelegate();
    QVChannelHistogram* channel() const { return _channel; }
    const std::vector<QVHistogramEditor*>& editors() const { return _editors; }
    void addEditor(QVHistogramEditor* editor) { _editors.push_back(editor); }
    void removeEditor(QVHistogramEditor* editor);

    /// The channel's delegate (null: none yet).
    static QVHistogramDelegate* delegateOf(const QVChannelHistogram* channel);
    /// The channel's delegate, made when it has none.
    static QVHistogramDelegate* attach(QVChannelHistogram* channel);
    /// The channel ends: its delegate goes and its editors forget it.
    static void channelWillEnd(QVChannelHistogram* channel);

private:
    QVChannelHistogram* _channel;
    std::vector<QVHistogramEditor*> _editors;
};

/// The levels editor of a histogram channel: the colour-channel pop-up,
/// the histogram, the gradient strip and the input and output gutters.
class QV_EXPORT QVHistogramEditor : public ui::View {
public:
    explicit QVHistogramEditor(const ui::Rect& frame);
    ~QVHistogramEditor() override;

    void awakeFromNib();
    void setHistogramChannel(QVChannelHistogram* channel);
    QVChannelHistogram* histogramChannel() const { return _histogramChannel; }
    /// The colour channel shown: 0 the three together, 1 red … 4 alpha
    /// (the channel's colour-channel enumeration; 0 without a channel).
    int histogramColorChannel() const;
    void setViewController(QVViewController* controller);
    void update();
    /// The pop-up's action: the chosen item becomes the channel's colour
    /// channel at time zero and is shown (no undo step: it is a way of
    /// looking, not an edit of the levels).
    void setChannelValue(WGPopUpButton& popUp);
    void removeReference(QVChannelHistogram* channel);

    WGPopUpButton* popUp() const { return _popUp.get(); }
    QVHistogramView* histogramView() const { return _histogramView.get(); }
    QVHistogramGradientView* gradientView() const { return _gradientView.get(); }
    QVHistogramGutterIn* gutterIn() const { return _gutterIn.get(); }
    QVHistogramGutterOut* gutterOut() const { return _gutterOut.get(); }

    // Outlets the nib's builder sets.
    std::shared_ptr<WGPopUpButton> _popUp;
    std::shared_ptr<ui::View> _masterView;
    std::shared_ptr<QVHistogramView> _histogramView;
    std::shared_ptr<QVHistogramGradientView> _gradientView;
    std::shared_ptr<QVHistogramGutterIn> _gutterIn;
    std::shared_ptr<QVHistogramGutterOut> _gutterOut;

private:
    class Manager;
    void fillPopUp();
    QVChannelHistogram* _histogramChannel = nullptr;
    std::shared_ptr<Manager> _manager;
};

/// The row of a histogram channel: one levels editor (none in a HUD).
class QV_EXPORT QVChanHistogramController : public QVViewController {
public:
    QVChanHistogramController(QVChannelBase* channel, YNBuildContext* context);
    ~QVChanHistogramController() override;
    /// Null in a heads-up display.
    static std::unique_ptr<QVChanHistogramController> make(QVChannelBase* channel, YNBuildContext* context);
    QVHistogramEditor* editor() const { return _histogramEditor.get(); }
    void update() override;

private:
    std::shared_ptr<QVHistogramEditor> _histogramEditor;
};
