#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVFolderMaterialProperties.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <cstdint>

class VxMaterialProperties;

/// An element's lighting options: whether it is lit (0 as its parent, 1 on,
/// anything else off), whether it shows specular highlights, and how shiny
/// it is (0 to 100). It also holds the old material-properties folder (231),
/// always hidden and never saved, from which files older than 5.6 are
/// converted when read.
class QV_EXPORT QVLightingFolder : public QVChannelFolder {
public:
    static constexpr std::uint32_t kLightingID = 230;
    static constexpr std::uint32_t kOldFolderID = 231;
    static constexpr std::uint32_t kSpecularityID = 232;
    static constexpr std::uint32_t kShininessID = 233;

    QVLightingFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                     std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVLightingFolder(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// With the class's factory (what the element uses).
    QVLightingFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// Copies the four channels, the old folder with its channel.
    QVLightingFolder(const QVLightingFolder& other, QVChannelFolder* parent = nullptr);
    ~QVLightingFolder() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;

    // --- Operations overridden and added, in slot order ------------------------------------

    /// The channel library's reset of the folder.
    void reset() override;
    /// The folder's body, nothing added (the old folder is never written).
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    /// Ends the folder's reading; for files older than 5.6 moves the old
    /// folder's values into the lighting channels when they were set; then
    /// resets the old folder and hides it unsaved. False only when the
    /// folder's own reading fails.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Takes `other`'s lighting and highlight switch at time zero, its
    /// shininess at `t`, its old folder's state and shininess at `t`.
    /// Nothing when `other` is this folder.
    using QVChannelFolder::copy;
    virtual QVLightingFolder& copy(const QVLightingFolder& other, const CMTime& t);
    /// Folder assignment; nothing for self-assignment.
    QVLightingFolder& operator=(const QVLightingFolder& other);

    /// Nothing to do.
    void init() {}

    /// New renderer material properties for `t`: white colours but the third
    /// (clear), the shininess as it stands, the highlight switch, lit.
    /// The caller owns the answer.
    VxMaterialProperties* buildVxMaterialProperties(const CMTime& t) const;

    QVChannelEnum& lighting() { return _lighting; }
    const QVChannelEnum& lighting() const { return _lighting; }
    QVChannelBool& specularity() { return _specularity; }
    const QVChannelBool& specularity() const { return _specularity; }
    QVChannelDouble& shininess() { return _shininess; }
    const QVChannelDouble& shininess() const { return _shininess; }
    QVFolderMaterialProperties& oldFolder() { return _oldFolder; }
    const QVFolderMaterialProperties& oldFolder() const { return _oldFolder; }

private:
    QVChannelEnum _lighting;
    QVChannelBool _specularity;
    QVChannelDouble _shininess;
    QVFolderMaterialProperties _oldFolder;
};
