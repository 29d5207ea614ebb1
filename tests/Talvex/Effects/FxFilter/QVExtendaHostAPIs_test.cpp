// The small host API objects: the host properties' values and the shared
// progress object.

#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>

#include <kernwell/KWRenderModel.h>
#include <runtime/Bundle.h>

#include <Talvex/UI/ContextSpecificAdditions.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace hostapistest {

// Exercises the small objects through which the host answers plug-in queries: property tables,
// render progress, theme appearance and resource lookup. The property and progress objects come
// from static accessors that hand out one object until it is released, and a released object stays
// usable for those who still refer to it. Cancellation state belongs to the calling thread, so a
// control set on one thread is not seen by another. The lookup test builds a bundle on disk and
// changes the bundle registry and the main bundle, both shared by the process, so it has to undo
// those changes before it ends.
TEST(QVExtendaHostAPIs, HostPropertiesValues)
{
    const QVExtendaHostPropertiesAPI& api = QVExtendaHostPropertiesAPI::sharedHostPropertiesAPI();
    struct Case {
        const char* key;
        double value;
    };
    const Case cases[] = {
        {"FormatsFloatRGBABitmapsAsARGB", 0}, {"SupportsHiddenParameters", 1}, {"SupportsDisabledParameters", 1},
        {"SupportsGroupParameters", 1}, {"NotifiesParameterChangedForGenerators", 1},
        {"ParameterChangedUsableForAllParameters", 1}, {"UpscalesFields", 1}, {"UsingPlexaRendering", 1},
        {"SupportsTemporalBitmaps", 1}, {"TimeBase", 0}, {"HostVersion", 0x5308000},
    };
    for (const Case& c : cases) {
        // -1 is none of the expected values, so a call that returned true without writing would be
        // caught.
        double value = -1;
        ASSERT_TRUE(api.numberProperty(c.key, &value)) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    double unknown = -1;
    // An unknown key is reported by the return value, and the caller's variable keeps what it
    // held.
    EXPECT_FALSE(api.numberProperty("NoSuchKey", &unknown));
    EXPECT_EQ(unknown, -1);
    double attributes[8] = {};
    // The return value is the number of entries written, not the capacity: with room for 8 the
    // list fills 4, and only those 4 are compared.
    ASSERT_EQ(api.numberListProperty("kFxHostPropertiesKey_GLContextPixelFormatAttributes", attributes, 8), 4u);
    EXPECT_EQ(std::vector<double>(attributes, attributes + 4), (std::vector<double>{72, 73, 80, 96}));
    EXPECT_TRUE(api.conformsToProtocol("FxHostPropertiesAPI", 7));
    EXPECT_FALSE(api.conformsToProtocol("FxTimingAPI", 1));
    QVFxAppearanceAPI appearance;
    EXPECT_TRUE(appearance.conformsToProtocol("FxAppearanceAPI", 1));
    // The version matters as well as the name: the appearance protocol is answered at 1 and
    // refused at 2.
    EXPECT_FALSE(appearance.conformsToProtocol("FxAppearanceAPI", 2));
}

TEST(QVExtendaHostAPIs, OneProgressObjectAndAControlPerThread)
{
    // A starting gate: both threads spin until it opens, so that they ask for the shared object as
    // nearly together as possible.
    std::atomic<bool> go{false};
    QVExtendaProgressAPI* seen[2] = {};
    // The flag is true from the start, so the thread that installs it sees a cancellation at once,
    // without waiting for another thread to set it.
    std::atomic<bool> aborted{true};
    bool cancelled[2] = {};
    // The lambda works on the test's locals by reference, which is sound because both threads are
    // joined before those go out of scope. Each thread writes only its own index of the two
    // arrays, so they need no lock.
    auto asker = [&](int i) {
        while (!go.load())
            std::this_thread::yield();
        QVExtendaProgressAPI& api = QVExtendaProgressAPI::sharedProgressAPI();
        seen[i] = &api;
        // Only the first thread installs a control. The second asks the same object without one
        // and must hear that nothing was cancelled.
        if (i == 0)
            api.setControl(&aborted);
        cancelled[i] = api.userHasCancelled();
        // The control is a pointer to a local of the test, so it is taken away before the thread
        // ends.
        api.setControl(nullptr);
    };
    std::thread first(asker, 0);
    std::thread second(asker, 1);
    go = true;
    // Joining also makes the plain writes to seen and cancelled visible here; reading them earlier
    // would be a data race.
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_TRUE(cancelled[0]);
    EXPECT_FALSE(cancelled[1]);
    EXPECT_FALSE(QVExtendaProgressAPI::sharedProgressAPI().updateProgress(0.5));
}

TEST(QVExtendaHostAPIs, ReleasedSharedObjectsAreMadeAgainAndTheOldOnesStayForTheirHolders)
{
    // These references are taken before the release and used after it, which is what a plug-in
    // holding on to the API object would do.
    QVExtendaHostPropertiesAPI& properties = QVExtendaHostPropertiesAPI::sharedHostPropertiesAPI();
    QVExtendaProgressAPI& progress = QVExtendaProgressAPI::sharedProgressAPI();
    EXPECT_EQ(&QVExtendaHostPropertiesAPI::sharedHostPropertiesAPI(), &properties) << "one until released";
    EXPECT_EQ(&QVExtendaProgressAPI::sharedProgressAPI(), &progress);
    QVExtendaHostPropertiesAPI::releaseSharedHostPropertiesAPI();
    QVExtendaProgressAPI::releaseSharedProgressAPI();
    QVExtendaHostPropertiesAPI& again = QVExtendaHostPropertiesAPI::sharedHostPropertiesAPI();
    QVExtendaProgressAPI& progressAgain = QVExtendaProgressAPI::sharedProgressAPI();
    // Comparing addresses proves something because the old objects are still alive: a freed block
    // could be handed out again at the same address.
    EXPECT_NE(&again, &properties);
    EXPECT_NE(&progressAgain, &progress);
    EXPECT_EQ(&QVExtendaHostPropertiesAPI::sharedHostPropertiesAPI(), &again);
    // A holder of the old object still reads it; the new one answers alike.
    EXPECT_EQ(properties.hostProperties(), again.hostProperties());
    std::atomic<bool> aborted{true};
    // The control is set through the released object and then read through both. It is found by
    // thread, so replacing the shared object in the middle of a render does not lose the
    // cancellation.
    progress.setControl(&aborted);
    EXPECT_TRUE(progress.userHasCancelled());
    EXPECT_TRUE(progressAgain.userHasCancelled()) << "a render's control is its thread's, whichever object asks";
    // Clears this thread's control before the local flag it points to is destroyed.
    progress.setControl(nullptr);
}

} // namespace hostapistest

namespace hostapistest {

TEST(QVExtendaHostAPIs, AppearanceHasNoColoursAndTheLabelFontsByID)
{
    QVFxAppearanceAPI appearance;
    double r = -1, g = -1, b = -1, a = -1;
    // No theme colour is offered for these IDs, and the refusal leaves the output at its -1, so a
    // plug-in's own default survives.
    for (std::uint32_t id : {0u, 1u, 7u})
        EXPECT_FALSE(appearance.getThemeColor(&r, &g, &b, &a, id)) << id;
    EXPECT_EQ(r, -1);

    struct Case {
        std::uint32_t id;
        QVTextAttributeSet expected;
    };
    // The expected attributes come from the same source the host's interface uses, so the test
    // follows a change of label font instead of fixing names and sizes here.
    const Case cases[] = {
        {kFxHeaderTextAttributes, ContextSpecificAdditions::labelTextAttributes()},
        {kFxSelectedLabelTextAttributes, ContextSpecificAdditions::selectedLabelTextAttributes()},
        {kFxItalicizedLabelTextAttributes, ContextSpecificAdditions::italicizedLabelTextAttributes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        FxTextAttributes got{};
        ASSERT_TRUE(appearance.getThemeFontDictionary(&got, c.id));
        const ui::TextAttributes want = c.expected.textAttributes();
        // The family is turned into a string so that its characters are compared and not the
        // pointer.
        EXPECT_EQ(std::string(got.fontFamily), want.font.family);
        EXPECT_EQ(got.fontSize, want.font.size);
        EXPECT_EQ(got.italic, want.font.italic);
        EXPECT_EQ(got.red, want.color.red);
        EXPECT_EQ(got.alpha, want.color.alpha);
        EXPECT_EQ(got.kern, want.kern);
    }
    FxTextAttributes untouched{};
    // A size no real font has marks the structure, so that writing to it for the unknown ID 99
    // would show.
    untouched.fontSize = -3;
    EXPECT_FALSE(appearance.getThemeFontDictionary(&untouched, 99));
    EXPECT_EQ(untouched.fontSize, -3);
}

TEST(QVExtendaHostAPIs, PrivateHostCallsWithoutAFilterAndResourcesOfABundle)
{
    // This object has no filter behind it, so moving the time and taking the focus have nothing to
    // act on and answer false, while the blending gamma still comes from the render model's
    // default.
    QVExtendaHostPrivateAPI host;
    EXPECT_FALSE(host.navigateToTime(FxTime{10.0}));
    EXPECT_FALSE(host.giveEffectUIFocus());
    EXPECT_EQ(host.blendingGamma(), KWRenderModel::getDefaultBlendingGamma());

    namespace fs = std::filesystem;
    // The process ID in the folder name keeps test processes running at the same time from sharing
    // or deleting each other's files.
    const fs::path folder = fs::temp_directory_path() / ("plexa-host-resources-" + std::to_string(::getpid()));
    fs::create_directories(folder / "Bundle.qvb" / "Resources" / "Shaders");
    // Each stream is a temporary, destroyed at the end of its statement, so the file is written
    // out and closed before a lookup reads it.
    std::ofstream(folder / "Bundle.qvb" / "Info.json") << R"({"Identifier": "com.orvane.plexa.test.resources"})";
    std::ofstream(folder / "Bundle.qvb" / "Resources" / "Shaders" / "blur.frag") << "void main() {}";
    // Lies beside the bundle, two levels above its Resources folder, so the subfolder "../.." with
    // the name "secret" would reach it if parent steps were followed.
    std::ofstream(folder / "secret.txt") << "outside";
    const std::string bundle = (folder / "Bundle.qvb").string();

    char path[512] = {};
    ASSERT_TRUE(host.URLForHostResource("blur", "frag", "Shaders", bundle.c_str(), path, sizeof path));
    // The expected path is made canonical because the temporary folder may itself be reached
    // through a symbolic link.
    EXPECT_EQ(fs::path(path), fs::canonical(folder / "Bundle.qvb" / "Resources" / "Shaders" / "blur.frag"));
    // Filled with x and without a terminator, so strlen can only stop at one the call wrote. Four
    // bytes leave room for 3 characters and the terminator, and the call still reports success: a
    // caller can't tell from the result that the path was cut.
    char small[4] = {'x', 'x', 'x', 'x'};
    ASSERT_TRUE(host.URLForHostResource("blur", "frag", "Shaders", bundle.c_str(), small, sizeof small));
    EXPECT_EQ(std::strlen(small), 3u) << "cut to the buffer";
    struct Refused {
        const char* name;
        const char* sub;
    };
    // A file is looked for just where it is asked for: "blur" without its subfolder isn't found,
    // and "Shaders/blur" is refused although that file exists, because a folder belongs in the
    // subfolder argument and not in the name.
    for (const Refused r : {Refused{"blur", nullptr}, Refused{"../../secret", nullptr}, Refused{"secret", "../.."},
                            Refused{"Shaders/blur", nullptr}, Refused{"", "Shaders"}})
        EXPECT_FALSE(host.URLForHostResource(r.name, r.sub ? "txt" : "frag", r.sub, bundle.c_str(), path,
                                              sizeof path))
            << r.name;
    EXPECT_FALSE(host.URLForHostResource("blur", "frag", "Shaders", (folder / "None.qvb").c_str(), path,
                                          sizeof path));

    // By the bundle's identifier: once it is registered, else the host's
    // own resources are searched (which have no such file).
    std::shared_ptr<rt::Bundle> opened = rt::Bundle::open(bundle);
    ASSERT_NE(opened, nullptr);
    struct ByIdentifier {
        const char* identifier;
        bool registered, found;
    };
    // The order counts. The first case asks while the identifier is unknown, the second registers
    // the bundle and repeats the question, and the last two run with it still registered, so that
    // finding it there would mean the identifier was ignored.
    for (const ByIdentifier c : {ByIdentifier{"com.orvane.plexa.test.resources", false, false},
                                 ByIdentifier{"com.orvane.plexa.test.resources", true, true},
                                 ByIdentifier{"com.orvane.plexa.test.other", true, false},
                                 ByIdentifier{nullptr, true, false}}) {
        if (c.registered)
            rt::Bundle::registerBundle(opened);
        // Emptied so that a path left by an earlier lookup can't pass for this one's answer.
        path[0] = '\0';
        EXPECT_EQ(host.URLForHostResourceInBundleWithIdentifier("blur", "frag", "Shaders", c.identifier, path,
                                                                sizeof path),
                  c.found)
            << (c.identifier ? c.identifier : "null");
        if (c.found) {
            EXPECT_EQ(fs::path(path), fs::canonical(folder / "Bundle.qvb" / "Resources" / "Shaders" / "blur.frag"));
        }
        EXPECT_FALSE(host.URLForHostResourceInBundleWithIdentifier("../secret", "txt", nullptr, c.identifier, path,
                                                                   sizeof path));
    }
    // The registry outlives the test, so the entry is taken out. It also leaves the main bundle as
    // the one route to the file in the checks that follow.
    rt::Bundle::unregisterBundle("com.orvane.plexa.test.resources");

    // Without a bundle, a bundle identifier or a known one: the main
    // bundle's resources.
    const std::shared_ptr<rt::Bundle> main = rt::Bundle::mainBundle();
    // Making the test bundle the main one lets the fallback be seen: lookups that found nothing a
    // moment ago now find the shader.
    rt::Bundle::setMainBundle(opened);
    const std::string want = fs::canonical(folder / "Bundle.qvb" / "Resources" / "Shaders" / "blur.frag").string();
    path[0] = '\0';
    EXPECT_TRUE(host.URLForHostResource("blur", "frag", "Shaders", nullptr, path, sizeof path));
    EXPECT_EQ(std::string(path), want);
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would leave the list's type undeducible.
    for (const char* identifier : {static_cast<const char*>(nullptr), "com.orvane.plexa.test.unknown"}) {
        path[0] = '\0';
        EXPECT_TRUE(host.URLForHostResourceInBundleWithIdentifier("blur", "frag", "Shaders", identifier, path,
                                                                  sizeof path))
            << (identifier ? identifier : "null");
        EXPECT_EQ(std::string(path), want);
    }
    EXPECT_FALSE(host.URLForHostResource("../secret", "txt", nullptr, nullptr, path, sizeof path));
    // The saved main bundle goes back before the folder is deleted, so the process is not left
    // with a main bundle whose files are gone.
    rt::Bundle::setMainBundle(main);
    fs::remove_all(folder);
}

} // namespace hostapistest
