#pragma once

// Behaviours under test: the element fixture (an application with the
// built-in factories and a document with a scene) set to 1920 × 1080 at 30
// frames a second, with helpers that make a behaviour through its factory,
// attach it to a node for a given extent, and evaluate channels. Test-only.

#include "../CompositorObject/ElementTestSupport.h"

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <paramlink/QVChannel.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <cmtime/CMTime.h>

#include <sstream>
#include <string>

namespace pathbehaviortest {

using elementtest::classOf;

inline CMTime frames(double n) { return CMTimeMakeWithSeconds(n / 30.0, 30000); }

/// The behaviour's element alone, in a file of format `major`.0.
inline std::string writeBehavior(QVBehavior& behavior, int major)
{
    std::ostringstream out;
    {
        KWXMLWriteStream stream(out, major, 0);
        behavior.writeHeader(stream, false);
        behavior.writeBody(stream, false, true, true);
        stream.endElement();
        stream.close();
    }
    return out.str();
}

/// Reads the first "behavior" element of `xml` into `behavior`.
inline bool readBehavior(QVBehavior& behavior, const std::string& xml)
{
    struct Reader : KWSerializer {
        QVBehavior* target = nullptr;
        void writeHeader(KWSerializerWriteStream&, bool) override {}
        void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
        void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
        bool parseBegin(KWSerializerReadStream&) override { return true; }
        bool parseEnd(KWSerializerReadStream&) override { return true; }
        bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
        {
            if (element.getName() == "behavior" && target) {
                stream.pushHandler(target);
                target = nullptr;
            }
            return true;
        }
    } reader;
    reader.target = &behavior;
    KWXMLReadStream stream(xml.data(), xml.size());
    stream.pushHandler(&reader);
    return stream.parse() && reader.target == nullptr;
}

class BehaviorFixture : public elementtest::ElementFixture {
protected:
    BehaviorFixture()
    {
        scene().getSettings().width = 1920;
        scene().getSettings().height = 1080;
        scene().getSettings().setFrameRate(30, false);
        scene().getSettings().pixelAspectRatio = 1.0;
    }

    template <class T>
    T* makeBehavior(const char* factoryName)
    {
        QVBehavior* made = _app.createBehavior(classOf(factoryName), KWString(factoryName), 0);
        auto* typed = dynamic_cast<T*>(made);
        EXPECT_NE(typed, nullptr) << factoryName;
        return typed;
    }

    /// Gives the node the extent (start and duration in frames), adds the
    /// behaviour to it, and gives the behaviour the same extent.
    void attach(QVSceneNode* node, QVBehavior* behavior, double startFrames, double durationFrames)
    {
        node->getRootChannel()->setTimeExtent(KWTimeRange(frames(startFrames), frames(durationFrames)), true);
        node->addBehavior(behavior, nullptr);
        behavior->getRootChannel()->setTimeExtent(KWTimeRange(frames(startFrames), frames(durationFrames)), true);
    }
};

} // namespace pathbehaviortest
