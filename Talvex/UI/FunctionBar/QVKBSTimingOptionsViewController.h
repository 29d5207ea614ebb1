#pragma once

#include <Talvex/UI/FunctionBar/QVKBSAbstractBaseViewController.h>

/// The timing panel of one selected object: go to its in or out point,
/// mark in and out, play the selection. Going keeps playback going from
/// the new place; the panel stays open after each action.
class QV_EXPORT QVKBSTimingOptionsViewController : public QVKBSAbstractBaseViewController {
public:
    explicit QVKBSTimingOptionsViewController(QVDocument* document);
    const std::string& goToLabel() const { return _goTo; }
    void onGoToIn();
    void onGoToOut();
    void onMarkIn();
    void onMarkOut();
    void onPlaySelection();

private:
    void goTo(const char* shortIdentifier);
    std::string _goTo;
};
