#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelFolder.h>

#include <cstdint>

/// A folder whose children are not fixed by its class: a stored child that
/// the folder lacks is made by the factory its element names and appended,
/// so a folder read from a file holds what was written.
class PL_EXPORT QVChannelVaryingFolder : public QVChannelFolder {
public:
    QVChannelVaryingFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                           std::uint64_t flags);
    /// A deep copy, appended to `parent` unless it is null.
    QVChannelVaryingFolder(const QVChannelVaryingFolder& other, QVChannelFolder* parent);
    ~QVChannelVaryingFolder() override;

    /// A deep copy of the same class without parent.
    QVChannelBase* clone() const override;
    /// A "parameter" element without a child of its ID makes one through the
    /// channel factory of its "factoryID"; the rest as in a folder.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
};
