#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/Nodes/NbcWrapRepeat.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

/// The wrap node an image mask's render builds: it keeps the mask
/// rectangle, the matrix into the rectangle's plane and its inverse, and
/// sets the shader parameters from them. It fills the plane wherever its
/// input has anything, and reads the input only inside the rectangle mapped
/// back by the inverse matrix, grown by 1.1 pixels. An empty rectangle
/// draws nothing.
class QV_EXPORT NbWrapRepeat : public NbcWrapRepeat {
public:
    NbWrapRepeat();
    ~NbWrapRepeat() override;

    virtual void setMaskRect(const KWRect<double>& rect);
    virtual void setMatrix(const KWMatrix44Tmpl<double>& m);
    virtual void setInvMatrix(const KWMatrix44Tmpl<double>& m);
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

    const KWRect<double>& getMaskRect() const { return _rect; }

private:
    KWRect<double> _rect;
    KWMatrix44Tmpl<double> _matrix;
    KWMatrix44Tmpl<double> _inverse;
};
