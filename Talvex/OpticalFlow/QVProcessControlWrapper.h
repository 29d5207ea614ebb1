#pragma once

#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/TalvexExport.h>

/// Answers another control's abort state (false while none is set).
class QV_EXPORT QVProcessControlWrapper : public QVProcessControl {
public:
    explicit QVProcessControlWrapper(const QVProcessControl* control = nullptr) : _control(control) {}
    bool isAborted() const override { return _control && _control->isAborted(); }
    void setControl(const QVProcessControl* control) { _control = control; }

private:
    const QVProcessControl* _control;
};
