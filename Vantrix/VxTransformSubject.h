#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxSubject.h>

#include <kernwell/KWQuat.h>
#include <kernwell/KWVector3.h>

/// A subject that can also be moved, turned and scaled.
class VX_EXPORT VxTransformSubject : public VxSubject {
public:
    VxTransformSubject() = default;
    VxTransformSubject(const VxTransformSubject&) = default;
    VxTransformSubject& operator=(const VxTransformSubject&) = default;
    ~VxTransformSubject() override;

    // --- Virtual operations after those of VxSubject, in slot order -------------
    virtual void localMatrix(KWMatrix44Tmpl<double>& m) const = 0;
    virtual void setTranslation(const KWVector3<double>& t) = 0;
    virtual KWVector3<double> getTranslation() const = 0;
    virtual void setRotation(const KWQuat<double>& q) = 0;
    virtual KWQuat<double> getRotation() const = 0;
    virtual void setScale(const KWVector3<double>& s) = 0;
    virtual KWVector3<double> getScale() const = 0;
};
