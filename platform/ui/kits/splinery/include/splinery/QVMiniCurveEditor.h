#pragma once

#include <splinery/QVCurveEditorCtrlBase.h>
#include <splinery/SplineryExport.h>

#include <ui/View.h>

#include <functional>
#include <memory>

class QVChannel;
class QVCurveEditorAppDelegate;
class QVCurveEditorViewBase;

/// The controller of the small single-channel curve editor: it shows one
/// channel in its view over the delegate's display range. Its application
/// delegate is made by allocAppDelegate (the application's knows the
/// channel's document) when the controller starts, and owned by it.
class SP_EXPORT QVMiniCurveEditorCtrl : public QVCurveEditorCtrlBase {
public:
    QVMiniCurveEditorCtrl(QVCurveEditorViewBase* view, QVChannel* channel);
    ~QVMiniCurveEditorCtrl() override;

    QVChannel* channel() const { return _channel; }
    /// A new delegate for the controller (the plain one here).
    virtual std::unique_ptr<QVCurveEditorAppDelegate> allocAppDelegate();
    /// Makes the delegate, the one-channel set and shows it.
    void start();

private:
    QVChannel* _channel;
    std::unique_ptr<QVCurveEditorAppDelegate> _ownDelegate;
};

/// The small curve editor: a curve view of one channel. Its controller comes
/// from allocCurveEditorController, which the application replaces to give
/// the editor its own controller kind.
class SP_EXPORT QVMiniCurveEditor : public ui::View {
public:
    using ControllerAllocator =
        std::function<std::unique_ptr<QVMiniCurveEditorCtrl>(QVCurveEditorViewBase* view, QVChannel* channel)>;

    explicit QVMiniCurveEditor(const ui::Rect& frame = ui::Rect());
    ~QVMiniCurveEditor() override;

    /// Shows a channel (null: none), with a new controller.
    void setChannel(QVChannel* channel);
    QVChannel* channel() const { return _controller ? _controller->channel() : nullptr; }
    QVMiniCurveEditorCtrl* controller() const { return _controller.get(); }
    QVCurveEditorViewBase* curveEditorView() const { return _curveEditorView.get(); }

    /// A new controller for a channel, owned by the editor.
    std::unique_ptr<QVMiniCurveEditorCtrl> allocCurveEditorController(QVChannel* channel);
    /// The application's maker of controllers (none: the plain controller).
    static void setControllerAllocator(ControllerAllocator allocator);

    void frameDidChange(const ui::Rect& old) override;

private:
    std::shared_ptr<QVCurveEditorViewBase> _curveEditorView;
    std::unique_ptr<QVMiniCurveEditorCtrl> _controller;
};
