#pragma once

#include <cstdint>
#include <set>
#include <tuple>

/// A snap candidate line in film space, offered by scene objects and
/// overlays to the viewer's snapping: a kind (bit set), the line's position
/// (x of a vertical line, y of a horizontal one) and the start and end of its
/// extent along the other axis. Built from doubles, kept as floats; ordered
/// by kind (signed), position, minimum and maximum, so that a set keeps one
/// of equal candidates.
struct QVSnap {
    QVSnap() = default;
    QVSnap(int kind_, double position_, double minimum_, double maximum_)
        : kind(kind_), position(static_cast<float>(position_)), minimum(static_cast<float>(minimum_)),
          maximum(static_cast<float>(maximum_))
    {
    }

    bool operator<(const QVSnap& other) const
    {
        return std::tie(kind, position, minimum, maximum) <
               std::tie(other.kind, other.position, other.minimum, other.maximum);
    }
    bool operator==(const QVSnap& other) const
    {
        return kind == other.kind && position == other.position && minimum == other.minimum &&
               maximum == other.maximum;
    }

    std::int32_t kind = 0;
    float position = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
};

/// Kinds of the lines an object's rectangle offers.
enum : std::int32_t {
    kQVSnapLeft = 0x101,
    kQVSnapCenterX = 0x102,
    kQVSnapRight = 0x104,
    kQVSnapBottom = 0x201,
    kQVSnapCenterY = 0x202,
    kQVSnapTop = 0x204,
};

using QVSnapSet = std::set<QVSnap>;
