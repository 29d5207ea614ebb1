#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVFolderLightShadow.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWVector3.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

#include <cstdint>

template <class T> class KWRect;
template <class T> class KWMatrix44Tmpl;
class QVRenderParams;
class VxLight;

/// A scene light: a transform node whose object folder carries the light
/// type (0 ambient, 1 directional, 2 point, 3 spot), colour, intensity,
/// attenuation, spot angles, shadow folder and source diameter. The type
/// decides which channels are shown.
class QV_EXPORT QVLight : public QVTransformNode {
public:
    enum ChannelID : std::uint32_t {
        kTypeID = 100,
        kColorID = 101,
        kIntensityID = 102,
        kAttenuationDistanceID = 103,
        kAttenuationValueID = 104,
        kSpotFolderID = 105,
        kSpotAngleID = 106,
        kPenumbraAngleID = 107,
        kShadowFolderID = 109,
        kDiameterID = 110,
        kDiameterMarkerID = 111,
    };
    enum Type : std::int32_t { kAmbient = 0, kDirectional = 1, kPoint = 2, kSpot = 3 };

    QVLight(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVLight(const QVLight& source, std::uint32_t copyFlags);
    ~QVLight() override;

    /// Assigns only from another light; any other node leaves this one as
    /// it is.
    QVSceneNode& operator=(const QVSceneNode& other) override;
    QVLight& operator=(const QVLight& other);

    bool canHaveEffects() override;
    bool getSolo() const override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    void getLocalVolume(KWBox<double>& box, const QVRenderState& state) override;
    KWVector3<double> calcTranslationRelativeToCamera(const KWVector3<double>& start, const KWVector3<double>& current,
                                                      const VxCamera* camera, const QVRenderState& state) override;

    /// A new light made by the application through the light factory; null
    /// without a running application or when the factory makes none.
    static QVLight* create(const KWString& name, std::uint32_t objectID);

    /// Shows and hides the channels for a light type.
    void refreshChannels(std::int32_t type);
    void refreshChannels(const CMTime& time);
    void showAllLightChannels();
    /// The renderer light at the state's time. Reads channel values only and
    /// keeps no state, so render threads may call it while the main thread
    /// edits the light.
    VxLight buildVxLight(const QVRenderState& state) const;
    /// Colours convert into this space instead of the scene's; not copied,
    /// never saved (lights used outside a scene set it).
    void setLightWorkingColorSpace(const KWColorSpaceHandle& space) { _workingColorSpace = space; }
    /// The override when set, else the scene's working colour space.
    KWColorSpaceHandle getWorkingColorSpace() const;
    /// The render model's default blending gamma, whatever the scene's.
    double getBlendingGamma() const;
    /// (constant, linear, quadratic) attenuation at a time.
    KWVector3<double> buildAttenuation(const CMTime& time) const;
    /// The attenuation terms of an attenuation value.
    static KWVector3<double> attenuationFor(double value);
    /// An intensity of files of major version 4 and below in today's terms.
    static double convertLegacyIntensity(double x);
    /// The 100 × 100 square around the origin, whatever the type.
    void getBounds(KWRect<double>& rect, const QVRenderState& state);
    /// Sum of the X, Y and Z rotations of the light and its consecutive
    /// transform-node ancestors.
    double getRotationRecurs(const QVRenderState& state) const;

    /// A light draws no image of its own: 0, whatever the parameters.
    virtual std::int64_t draw(QVRenderParams& params);
    /// Draws the light for a render request, timed under "QVScene::render"
    /// while profiling is on: 1 when the request's process control reports
    /// an abort afterwards, else what draw answered.
    virtual std::int64_t render(QVRenderParams& params);

    // --- Canvas outline --------------------------------------------------------------------------
    // Immediate-mode drawing on the main thread inside the canvas's context;
    // the caller sets the colour and pick names (filled while picking).

    /// The outline by type: spot cone, point sphere, directional tube; false
    /// (nothing drawn) when the light is not active at the state's time.
    /// The matrix is not used: the light's own transform is.
    virtual bool drawGeometry(bool filled, const QVRenderState& state, const KWMatrix44Tmpl<double>& matrix);
    using QVSceneNode::drawGeometry;
    bool draw(bool filled, const QVRenderState& state, const KWMatrix44Tmpl<double>& matrix);

    /// Draws the outline of one renderer light around a point, its points
    /// carried by a matrix. Constructing one draws at once.
    class QV_EXPORT OverlayRender {
    public:
        enum eDrawPlane { kPlaneXY = 1, kPlaneYZ = 2, kPlaneXZ = 3 };

        OverlayRender(const KWVector3<double>* origin, const KWMatrix44Tmpl<double>* matrix, const VxLight* light,
                      bool filled);
        /// By the light's type; ambient and unknown types draw nothing.
        void draw();
        void drawBody();
        void drawAmbient();
        /// The sphere of radius 20.
        void drawPoint();
        /// The cone of radius 25 and length 25.
        void drawSpot();
        /// The tube of radius 20 and length 40 along −Z with its end circle.
        void drawDirectional();
        /// A cone of base radius r and height L for spot angles up to 45°;
        /// wider angles keep the radius and shorten the height.
        void drawCone(double radius, double length);
        /// Three circles of 25 segments in the XY, YZ and XZ planes.
        void drawSphere(double radius);
        void drawCircleInPlane(const KWVector3<double>& center, double radius, int segments, int plane);

    private:
        void vertex(const KWVector3<double>& point) const;

        const KWVector3<double>* _origin;
        const KWMatrix44Tmpl<double>* _matrix;
        const VxLight* _light;
        bool _filled;
    };

    QVChannelEnum& getTypeChannel() { return _type; }
    QVChannelColorNoAlpha& getColorChannel() { return _color; }
    QVChannelDouble& getIntensityChannel() { return _intensity; }
    QVChannelDouble& getAttenuationDistanceChannel() { return _attenuationDistance; }
    QVChannelPercent& getAttenuationValueChannel() { return _attenuationValue; }
    QVChannelFolder& getSpotFolder() { return _spotFolder; }
    QVChannelAngle& getSpotAngleChannel() { return _spotAngle; }
    QVChannelAngle& getPenumbraAngleChannel() { return _penumbraAngle; }
    QVFolderLightShadow& getShadowFolder() { return _shadowFolder; }
    QVChannelDouble& getDiameterChannel() { return _diameter; }
    QVChannelDouble& getDiameterMarkerChannel() { return _diameterMarker; }

private:
    void initChannels();

    double _attenuationScale = 0.1;
    double _attenuationExtra = 0.001;
    KWVector3<double> _localDirection{0, 0, 1};
    KWVector3<double> _localOrigin{0, 0, 0};
    KWColorSpaceHandle _workingColorSpace;

    QVChannelEnum _type;
    QVChannelColorNoAlpha _color;
    QVChannelDouble _intensity;
    QVChannelDouble _attenuationDistance;
    QVChannelPercent _attenuationValue;
    QVChannelFolder _spotFolder;
    QVChannelAngle _spotAngle;
    QVChannelAngle _penumbraAngle;
    QVFolderLightShadow _shadowFolder;
    QVChannelDouble _diameter;
    QVChannelDouble _diameterMarker;
};
