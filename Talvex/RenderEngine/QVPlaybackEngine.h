#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>

/// The kinds of engine a render request comes from.
enum QVPlaybackEngineType : std::uint32_t {
    /// Every render of the application itself.
    kQVPlaybackEngineTypeDefault = 0,
    /// The host editing application's render of an effect with input images.
    kQVPlaybackEngineTypeHost = 1,
};

/// Names the kind of playback engine a render request comes from: the type
/// and a second word, 0 for every value made here. A plain value.
class QV_EXPORT QVPlaybackEngine {
public:
    QVPlaybackEngine() = default;
    explicit QVPlaybackEngine(QVPlaybackEngineType type) : _type(type) {}
    QVPlaybackEngine(const QVPlaybackEngine&) = default;
    QVPlaybackEngine& operator=(const QVPlaybackEngine&) = default;

    QVPlaybackEngineType getType() const { return _type; }
    std::uint32_t getSecond() const { return _second; }

    /// Compares both words.
    bool operator==(const QVPlaybackEngine& other) const
    {
        return _type == other._type && _second == other._second;
    }
    bool operator!=(const QVPlaybackEngine& other) const { return !(*this == other); }

private:
    QVPlaybackEngineType _type = kQVPlaybackEngineTypeDefault;
    std::uint32_t _second = 0;
};
