#pragma once

// The fixture of the scene-command tests: an application with the built-in
// factories, a window document whose undo manager keeps the records, and its
// scene from 0 to 10 s at 30 frames a second. Test-only.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"
#include "Talvex/Document/DocumentTestSupport.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVFactories.h>
#include <runtime/Interaction.h>
#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qvcommandtest {

inline const KWUUID kGroupClass{0x44DA0700u, 0xF6AB11D6u, 0x8C240003u, 0x93670732u};
inline const KWUUID kLayerClass{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};
inline const KWUUID kFootageClass{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};
inline const KWUUID kImageElementClass{0x66FC0D6Au, 0xF6A911D6u, 0xA7A70003u, 0x93670732u};

/// Seconds on the frame grid of 30 frames a second.
inline CMTime frames(std::int64_t n) { return CMTimeMake(n, 30); }
inline CMTime secs(std::int64_t s) { return CMTimeMake(s * 30, 30); }

/// A time as a whole number of thirtieths (rounded).
inline std::int64_t frameOf(const CMTime& t)
{
    return static_cast<std::int64_t>(std::llround(CMTimeGetSeconds(t) * 30.0));
}

class SceneCommandTest : public ::testing::Test {
protected:
    // Declared first: the application outlives the document.
    SceneCommandTest()
    {
        _app.noUI = true;
        _app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*_app.factories);
        theApp = &_app;
        _app.setCurrentDoc(window.getDocument());
        scene = window.getDocument()->getScene();
        scene->getSettings().setFrameRate(30.0, false);
        scene->setTimeRange(KWTimeRange(secs(0), secs(10)));
        scene->setPlayRange(KWTimeRange(secs(0), secs(10)));
        scene->setCurrentTime(secs(0));
        undo().removeAllActions();
    }
    ~SceneCommandTest() override
    {
        _app.setCurrentDoc(nullptr);
        theApp = nullptr;
    }

    rt::UndoManager& undo() { return *window.undoManager(); }
    /// Closes the pending group and answers the name of the last step.
    std::string lastUndoName()
    {
        undo().closeEventGroup();
        return undo().undoActionName();
    }
    static std::string localized(const char* key) { return QVLocalizedString(key).toUTF8(); }

    template <class T>
    T* make(const KWUUID& classID, const char* name)
    {
        auto* node = dynamic_cast<T*>(_app.createSceneNode(classID, KWString(name), 0));
        EXPECT_NE(node, nullptr) << name;
        return node;
    }

    /// Gives the node the extent [start, start + duration) and the offset start.
    static void place(QVSceneNode* node, const CMTime& start, const CMTime& duration)
    {
        node->setTimeOffset(start, true);
        node->setTimeExtent(KWTimeRange(start, duration), true);
    }

    QVApplication _app;
    doctest::ScratchPreferences preferences;
    QVObjCDocument window;
    QVScene* scene = nullptr;
};

} // namespace qvcommandtest
