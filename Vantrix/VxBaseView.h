#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxView.h>

#include <kernwell/KWPtr.h>

/// A view whose matrices come from a camera. Every map from a rectangle A
/// onto a rectangle B is axis-wise affine: q = (p − A.origin) · B.size /
/// A.size + B.origin. The device and display filmbacks are the parts of the
/// bounds that show the filmback: the bounds' height, the filmback's aspect,
/// centred horizontally.
///
/// Every operation that reads the camera throws KWNullPointerException while
/// the view has none.
class VX_EXPORT VxBaseView : public VxView {
public:
    /// Device units per display unit: 100 / 2.54 in single precision.
    static constexpr double kDisplayPitch = double(float(100.0 / 2.54));

    VxBaseView() = default;
    ~VxBaseView() override;

    KWPtr<VxCamera> camera() const { return _camera; }
    /// The camera the view looks through (may be empty).
    void setCamera(const KWPtr<VxCamera>& camera) { _camera = camera; }

    /// Projection: projectionMatrix times modelviewMatrix; model-view: the
    /// identity.
    void loadWorld() override;
    /// Projection: the identity; model-view: deviceMatrix.
    void loadDevice() override;
    /// Projection: the identity; model-view: displayMatrix.
    void loadDisplay() override;
    KWRect<double> displayBounds() const override;
    double aspect() const override;
    /// The camera's world-to-eye matrix.
    void modelviewMatrix(KWMatrix44Tmpl<double>& m) const override;
    /// The display bounds onto −1…1, after the filmback onto the display
    /// filmback, after the camera's eye-to-film matrix.
    void projectionMatrix(KWMatrix44Tmpl<double>& m) const override;
    /// The filmback onto the device filmback after world-to-film.
    void worldDeviceMatrix(KWMatrix44Tmpl<double>& m) const override;
    /// The device bounds onto −1…1 (depth negated: near −1, far 1).
    void deviceMatrix(KWMatrix44Tmpl<double>& m) const override;
    /// The filmback onto the display filmback after world-to-film.
    void worldDisplayMatrix(KWMatrix44Tmpl<double>& m) const override;
    void displayMatrix(KWMatrix44Tmpl<double>& m) const override;
    KWVector2<double> displayPitch() const override;
    /// The camera's ray through deviceToFilmback(p).
    void deviceRay(const KWVector2<double>& p, KWRay3<double>& r) const override;
    void deviceProject(const KWVector3<double>& v, KWVector3<double>& out) const override;
    void displayProject(const KWVector3<double>& v, KWVector3<double>& out) const override;

    /// The camera's filmback rectangle.
    virtual KWRect<double> filmbackBounds() const;
    virtual KWRect<double> displayFilmback() const;
    virtual KWRect<double> deviceFilmback() const;
    virtual KWVector2<double> deviceToDisplay(const KWVector2<double>& p) const;
    virtual KWVector2<double> displayToDevice(const KWVector2<double>& p) const;
    /// From the device filmback (not the whole bounds) onto the filmback.
    virtual KWVector2<double> deviceToFilmback(const KWVector2<double>& p) const;
    /// From the whole display bounds onto the filmback.
    virtual KWVector2<double> displayToFilmback(const KWVector2<double>& p) const;
    /// From the filmback onto the whole device bounds.
    virtual KWVector2<double> filmbackToDevice(const KWVector2<double>& p) const;
    virtual KWVector2<double> filmbackToDisplay(const KWVector2<double>& p) const;
    /// The camera's ray through displayToFilmback(p).
    virtual void displayRay(const KWVector2<double>& p, KWRay3<double>& r) const;
    /// (x/w, y/w, z/w) of m × (v, 1).
    virtual void project(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& v, KWVector3<double>& out) const;

private:
    const VxCamera& cam() const;
    KWRect<double> filmbackPart(const KWRect<double>& bounds) const;

    KWPtr<VxCamera> _camera;
};
