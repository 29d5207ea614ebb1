#pragma once

// Nodes whose element bodies tell them apart in a hash (a weight of their
// own), for the hash tests and benchmarks. Test-only.

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerWriteStream.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>

namespace qvhashtest {

/// Adds a weight to the node's body, and counts (and optionally slows) its
/// state-hash computations.
template <class Base>
class Weighted : public Base {
public:
    Weighted(const char* name, std::uint32_t weight, std::uint32_t id = 0)
        : Base(nullptr, KWString(name), id), weight(weight)
    {
    }

    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override
    {
        stream.startElement(1);
        stream.writeValue(weight);
        stream.endElement();
        Base::writeBody(stream, a, b, c);
    }
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params, QVObjectList& visited,
                          bool withEffects) override
    {
        stateComputations.fetch_add(1);
        if (delayMilliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMilliseconds));
        Base::calcHashForState(stream, params, visited, withEffects);
    }

    std::uint32_t weight;
    int delayMilliseconds = 0;
    std::atomic<int> stateComputations{0};
};

using HashElement = Weighted<QVElement>;
using HashGroup = Weighted<QVGroup>;
using HashLight = Weighted<QVLight>;
using HashCamera = Weighted<QVCamera>;

/// A write stream that is not a hash stream and keeps nothing.
class NullWriteStream : public KWSerializerWriteStream {
public:
    void startElement(std::uint32_t) override {}
    void endElement() override {}
    void writeBlankLine() override {}
    void close() override {}

protected:
    void writeValueText(std::string_view) override {}
    void writeAttributeText(std::uint32_t, std::string_view) override {}
};

/// An object's static hash with a stream and list of its own.
inline KWHash128 staticHashOf(QVObjectManipulator& object)
{
    KWHashWriteStream stream;
    QVObjectList visited;
    return object.getStaticHash(stream, visited);
}

inline KWHash128 stateHashOf(QVObjectManipulator& object, const QVRenderParams& params)
{
    KWHashWriteStream stream;
    QVObjectList visited;
    return object.getHashForState(stream, params, visited);
}

inline QVRenderParams paramsAt(double seconds)
{
    return QVRenderParams(QVRenderState(CMTimeMakeWithSeconds(seconds, 600)));
}

} // namespace qvhashtest
