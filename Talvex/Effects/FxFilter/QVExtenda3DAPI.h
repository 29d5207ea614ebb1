#pragma once

// The geometry of the render under way as a plug-in asks for it: camera,
// layer and world matrices with the focal length, and the transforms between
// the plug-in's image pixels and the render's. The instance sets them on the
// render thread just before it calls the plug-in; each thread keeps its own,
// so a plug-in reading them during its render reads exactly what was set for
// that render. No lock is taken.

#include <Talvex/Effects/FxFilter/QVExtendaAPIObject.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <atomic>

class VxAgent;

class QV_EXPORT QVExtenda3DAPI : public QVExtendaAPIObject, public Fx3DAPI, public Fx3DAPI_v2, public Fx3DAPI_v3 {
public:
    using Matrix = KWMatrix44Tmpl<double>;

    /// The calling thread's matrices: the identity and focal length 0 until
    /// the first render on the thread sets them; they keep the last render's
    /// values after it.
    struct ThreadData {
        Matrix camera;
        Matrix worldToFilm;
        Matrix layer;
        Matrix worldToLayer;
        Matrix worldToObject;
        Matrix worldToEye;
        double focalLength = 0.0;
    };
    static ThreadData& threadData();

    void* interfaceForProtocol(const char* name) override
    {
        return qvExtendaInterface<Fx3DAPI, Fx3DAPI_v2, Fx3DAPI_v3>(this, name);
    }
    /// The first protocol only, whatever the version, although the object
    /// serves all three.
    bool conformsToProtocol(const char* name, unsigned) const override { return qvExtendaSpeaks<Fx3DAPI>(name); }

    // --- Host side (the calling thread's record) ---
    void _setCameraMatrix(const Matrix* m);
    void _setWorldToFilmMatrix(const Matrix* m);
    void _setLayerMatrix(const Matrix* m);
    void _setWorldToLayerMatrix(const Matrix* m);
    void _setWorldToObjectMatrix(const Matrix* m);
    void _setWorldToEyeMatrix(const Matrix* m);
    void _setFocalLength(double focalLength);
    /// Whether the render being prepared has a camera; shared by the
    /// instance's threads.
    void _setIs3D(bool on) { _is3D.store(on, std::memory_order_relaxed); }

    // --- Plug-in side ---
    FxMatrix44 cameraMatrixAtTime(double) override;
    FxMatrix44 layerMatrixAtTime(double) override;
    double focalLengthAtTime(double) override;
    bool is3D() override { return _is3D.load(std::memory_order_relaxed); }
    FxMatrix44 worldToFilmMatrix() override;
    FxMatrix44 worldToObjectMatrix() override;
    FxMatrix44 worldToEyeMatrix() override;
    bool isUsingCamera() override { return true; }
    double focalLengthAtFxTime(FxTime) override { return focalLengthAtTime(0.0); }
    FxMatrix44 worldToLayerMatrix();

private:
    std::atomic<bool> _is3D{false};
};

class QV_EXPORT QVFxPixelTransformsHandler : public QVExtendaAPIObject, public FxPixelTransformsAPI {
public:
    using Matrix = KWMatrix44Tmpl<double>;

    /// The calling thread's record: no agent and identity transforms until
    /// set.
    struct QVFxPixelTransformsAPIData {
        const VxAgent* agent = nullptr;
        Matrix preTransform;
        Matrix postTransform;
    };
    static QVFxPixelTransformsAPIData& threadData();

    void* interfaceForProtocol(const char* name) override
    {
        return qvExtendaInterface<FxPixelTransformsAPI>(this, name);
    }
    /// Below version 2.
    bool conformsToProtocol(const char* name, unsigned version) const override
    {
        return qvExtendaSpeaks<FxPixelTransformsAPI>(name) && version < 2;
    }

    // --- Host side: before the render, then null and the identities after ---
    void setAgent(const VxAgent* agent) { threadData().agent = agent; }
    void setPreTransform(const Matrix* m) { threadData().preTransform = m ? *m : Matrix(); }
    void setPostTransform(const Matrix* m) { threadData().postTransform = m ? *m : Matrix(); }

    /// Post × A × Pre, A the agent's pixel transform (the identity without
    /// an agent).
    FxMatrix44 pixelTransform() override;
    /// Pre′ × A⁻¹ × Post′ with the planar inverses of Pre and Post.
    FxMatrix44 inversePixelTransform() override;
    /// Post × C × Pre, C the agent's client pixel transform.
    FxMatrix44 destinationPixelTransform() override;
    /// Pre′ × C⁻¹ × Post′.
    FxMatrix44 destinationInversePixelTransform() override;

    /// The inverse in the plane: the 3 × 3 of rows and columns 0, 1 and 3
    /// inverted by its adjugate, put back into those rows and columns of a
    /// matrix whose row and column 2 are zero. False (`out` untouched) when
    /// that determinant is exactly 0.
    static bool planarInverse(const Matrix& m, Matrix& out);
};
