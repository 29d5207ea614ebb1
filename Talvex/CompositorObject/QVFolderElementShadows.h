#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFolder.h>

#include <cstdint>

/// An element's shadow switches: whether it casts shadows (1, on), receives
/// them (2, on) and shows only shadows (3, off).
class QV_EXPORT QVFolderElementShadows : public QVChannelFolder {
public:
    enum ChildID : std::uint32_t { kCastID = 1, kReceiveID = 2, kOnlyID = 3 };

    QVFolderElementShadows(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                           std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVFolderElementShadows(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// With the class's factory, made on first use (what the element uses).
    QVFolderElementShadows(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVFolderElementShadows(const QVFolderElementShadows& other, QVChannelFolder* parent = nullptr);
    ~QVFolderElementShadows() override;

    QVChannelBase* clone() const override;

    // --- Operations overridden and added, in slot order ------------------------------------

    /// The channel library's reset of the folder.
    void reset() override;
    /// Exactly as a plain channel folder writes.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    /// Folder assignment; nothing for self-assignment.
    QVFolderElementShadows& operator=(const QVFolderElementShadows& other);
    /// Takes the other folder's three switches at `t` as plain values;
    /// nothing when `other` is this folder.
    using QVChannelFolder::copy;
    virtual QVFolderElementShadows& copy(const QVFolderElementShadows& other, const CMTime& t);

    QVChannelBool& cast() { return _cast; }
    const QVChannelBool& cast() const { return _cast; }
    QVChannelBool& receive() { return _receive; }
    const QVChannelBool& receive() const { return _receive; }
    QVChannelBool& only() { return _only; }
    const QVChannelBool& only() const { return _only; }

private:
    QVChannelBool _cast;
    QVChannelBool _receive;
    QVChannelBool _only;
};
