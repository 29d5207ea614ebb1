#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>

#include <cstdint>

/// The old folder of an element's highlight switch and shininess, kept
/// hidden inside every lighting folder so that files older than 5.6 can be
/// read: its enabled state was the highlight switch, its one channel (ID 8,
/// 0 to 100, default 50) the shininess. A new folder is disabled, and that
/// state is its default.
class QV_EXPORT QVFolderMaterialProperties : public QVChannelFolder {
public:
    static constexpr std::uint32_t kShininessID = 8;

    QVFolderMaterialProperties(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                               std::uint64_t flags);
    /// With the class's factory.
    QVFolderMaterialProperties(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                               std::uint64_t flags);
    /// No parent folder, flags 0.
    QVFolderMaterialProperties(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVFolderMaterialProperties(const QVFolderMaterialProperties& other, QVChannelFolder* parent);
    ~QVFolderMaterialProperties() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;

    /// The other folder's enabled state and its shininess at `t` (set at
    /// `t`); nothing when `other` is this folder.
    using QVChannelFolder::copy;
    QVFolderMaterialProperties& copy(const QVFolderMaterialProperties& other, const CMTime& t);
    /// Folder assignment; nothing for self-assignment.
    QVFolderMaterialProperties& operator=(const QVFolderMaterialProperties& other);

    /// Disables the folder and saves that as its default.
    void initChannels();

    QVChannelDouble& shininess() { return _shininess; }
    const QVChannelDouble& shininess() const { return _shininess; }

private:
    QVChannelDouble _shininess;
};
