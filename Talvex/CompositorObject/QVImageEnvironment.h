#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>

#include <paramlink/QVChannelFolder.h>

#include <cstdint>

/// An environment map: the picture that surrounds a 3D scene and lights its
/// reflective surfaces. It behaves as an image generator whose position,
/// scale, shear and anchor point are hidden (only its rotation matters), is
/// never lit, has no 2D extent and lasts as long as the project the first
/// time it joins one.
///
/// Besides the generator's folder it has a folder of its own in the object
/// folder, named after the node and also with ID 1, created after the
/// generator's; the environment inspector builds its controls from it.
class QV_EXPORT QVImageEnvironment : public QVImageGenerator {
public:
    static constexpr std::uint32_t kEnvironmentFolderID = 1;

    QVImageEnvironment(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVImageEnvironment(const QVImageEnvironment& source, std::uint32_t copyFlags);
    ~QVImageEnvironment() override;

    // --- Operations overridden, in slot order -------------------------------------------

    /// The element's assignment, then the channels are hidden again.
    QVSceneNode& operator=(const QVSceneNode& other) override;
    long eval(const QVRenderParams& params) override;
    QVSceneNode* getInput() override;
    /// Marks the time extent as set (a stored extent is kept), then reads as
    /// an element.
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// The first time only, the time extent keeps its start and takes the
    /// project's full duration.
    void didAddToScene(QVScene* scene) override;
    bool hasDescendants() const override;
    std::uint32_t numberOfDescendants() const override;
    /// Width and height −1, the origin left alone: no 2D extent.
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState& state) override;
    bool variesOverTime() override;
    /// Never lit.
    bool isLit(const QVRenderParams& params) const override;
    /// The element's geode set-up, then the geode is marked as far away.
    void setGeodeProperties(const QVRenderParams& params, const QVRenderGraphState& state, VxGeode& geode) override;
    /// Renames the environment folder, then the object; the generator folder
    /// keeps its name.
    void setName(const KWString& name, bool withUndo = false) override;
    /// A copy of the factory's prototype names both its folders after
    /// itself, as a node built with its name does.
    void didCreateCopyForCopyOnWrite() override;
    CMTime getNaturalDuration() override;
    std::uint32_t getNaturalDurationFlags() override;
    void setTimeOffsetAndDuration(const CMTime& offset, const CMTime& duration) override;
    bool isPluginMissing(KWString* name) override;
    /// The element's answer for where features are available, after which
    /// the option folders an environment has no use for are hidden again:
    /// placing the environment in a group never shows them.
    bool updateHiddenChannels(bool announce) override;
    /// The element's lighting switches, with the lighting folder kept hidden.
    bool setLightChannels() override;

    // --- Not virtual ----------------------------------------------------------------------------

    /// Hides (0x8002, state saved as default) the transform channels an
    /// environment has no use for, and the element's option folders where
    /// they exist.
    void setupEnvironmentChannels();
    bool isTimeExtentSet() const { return _timeExtentSet; }
    QVChannelFolder& getEnvironmentFolder() { return _environmentFolder; }

private:
    /// Hides the element's reflection, lighting, drop-shadow, four-corner and
    /// crop channels (0x8002, state saved as default).
    void hideElementOptions();

    QVChannelFolder _environmentFolder;
    bool _timeExtentSet = false;
};
