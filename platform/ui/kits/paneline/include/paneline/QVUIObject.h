#pragma once

#include <paneline/PanelineExport.h>

/// The root of every interface object a component makes (tools, onscreen
/// controls, overlays, HUD and inspector controllers, cells). The caller of
/// a component's `create` owns what it gets.
class PN_EXPORT QVUIObject {
public:
    QVUIObject() = default;
    virtual ~QVUIObject();
    QVUIObject(const QVUIObject&) = delete;
    QVUIObject& operator=(const QVUIObject&) = delete;
};
