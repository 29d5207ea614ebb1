#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelFolder.h>

#include <cstdint>

class QVChannelDouble;

/// One coordinate of an outline's vertex: a folder holding the coordinate
/// of the vertex itself (channel ID 2) and the same coordinate of its two
/// tangents (IDs 4 and 5), as offsets from the vertex. A vertex of a plane
/// outline has two such folders, one for X and one for Y.
class PL_EXPORT QVChannelVertexFolder : public QVChannelFolder {
public:
    static constexpr std::uint32_t kValueID = 2;
    static constexpr std::uint32_t kInTangentID = 4;
    static constexpr std::uint32_t kOutTangentID = 5;

    /// Appended to `parent` unless it is null; the vertex at `value`, both
    /// tangents 0.
    QVChannelVertexFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, double value);
    /// A deep copy, appended to `parent` unless it is null.
    QVChannelVertexFolder(const QVChannelVertexFolder& other, QVChannelFolder* parent);
    ~QVChannelVertexFolder() override;

    /// A deep copy of the same class without parent.
    QVChannelBase* clone() const override;

    QVChannelDouble* getValueChannel() const;
    QVChannelDouble* getInTangentChannel() const;
    QVChannelDouble* getOutTangentChannel() const;
};
