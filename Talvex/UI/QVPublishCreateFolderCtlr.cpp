/*
 * Lays out a one-row pane with a single button and hands its click to the scene's publish
 * settings, which make the folder. The pane keeps no folder state itself, so a caller learns the
 * result only from the pointer createFolder returns.
 */
#include <Talvex/UI/QVPublishCreateFolderCtlr.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVPublishSettings.h>

#include <paneline/QVLabeledParamController.h>
#include <paneline/YNBuildContext.h>
#include <widgetry/WGButton.h>

#include <ui/View.h>

QVPublishCreateFolderCtlr::QVPublishCreateFolderCtlr(QVScene* scene, YNBuildContext* context)
    : QVViewController(nullptr, context), _pScene(scene)
{
    const double height = QVLabeledParamController::kRowHeight;
    setView(std::make_shared<ui::View>(
        ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, height)));
    // The button starts 1 point down and is 2 points shorter than the row, leaving 1 point free
    // above and below.
    _button = std::make_shared<WGButton>(ui::Rect(3, 1, 90, height - 2));
    _button->setButtonType(WGButton::Type::push);
    _button->setTitle(QVLocalizedString("Publish Create Folder Controller New Folder").toUTF8());
    // The action holds a bare pointer to this controller, so it may run only while the controller
    // lives.
    _button->setAction([this](WGButton&) { createFolder(); });
    pView->addSubview(_button);
    _viewHeight = height;
    encloseViewInBox();
    setMinWidth(150);
}

QVPublishCreateFolderCtlr::~QVPublishCreateFolderCtlr() = default;

QVChannelFolder* QVPublishCreateFolderCtlr::createFolder()
{
    // A missing scene and missing settings both end in null, with nothing changed.
    QVPublishSettings* settings = _pScene ? _pScene->getPublishSettings() : nullptr;
    // The settings record the undo step and tell the document (0x80000).
    return settings ? settings->createFolder() : nullptr;
}

void QVPublishCreateFolderCtlr::enable()
{
    QVViewController::enable();
    _button->setEnabled(true);
}

void QVPublishCreateFolderCtlr::disable()
{
    QVViewController::disable();
    _button->setEnabled(false);
}
