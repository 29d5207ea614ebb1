#pragma once

#include "QVCameraBehavior.h"

class QVChannelDouble;
class QVChannelEnum;
class QVChannelPosition3D;

/// Moves a transform node between the position its own animation gives it
/// and a fixed world position over the behaviour's span (direction 0
/// towards it, 1 back from it), scaled by an influence. The move runs in
/// world space and is taken back into the parent's space; the position
/// reached is held after the end, moved by the input delta.
class BH_EXPORT QVMoveToBehavior : public QVCameraBehavior {
public:
    static constexpr std::uint32_t kPositionID = 200;
    static constexpr std::uint32_t kInfluenceID = 201;
    static constexpr std::uint32_t kDirectionID = 202;
    static constexpr std::uint32_t kSpeedID = 203;

    QVMoveToBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVMoveToBehavior(const QVMoveToBehavior& source, std::uint32_t copyFlags);
    ~QVMoveToBehavior() override;

    /// std::bad_cast unless `other` is a Move To behaviour.
    QVMoveToBehavior& operator=(const QVBehavior& other) override;
    unsigned addCurveNodesToChannels(QVSceneNode* node) override;
    double solveNode(unsigned index, const CMTime& t, double evalArg, double input) override;
    using QVCameraBehavior::solveNode;

    QVChannelPosition3D* getPositionParam() const { return _position; }
    QVChannelDouble* getInfluenceChannel() const { return _influence; }
    QVChannelEnum* getDirectionChannel() const { return _direction; }
    QVChannelEnum* getSpeedChannel() const { return _speed; }

private:
    void bindChannels();

    QVChannelPosition3D* _position = nullptr;
    QVChannelDouble* _influence = nullptr;
    QVChannelEnum* _direction = nullptr;
    QVChannelEnum* _speed = nullptr;
    QVTransformNode* _node = nullptr;
};
