#pragma once

// A library module over a private copy of the library fixture: the built-in
// factories registered, the four library roots pointed at the copy, the
// module's defaults in the copy and its tree built, under a manual main loop.
// Fixtures derive from it and add their views in their own SetUp.

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/UI/QVLibraryModule.h>

#include "platform/runtime/fixtures/TempFolder.h"
#include "support/LibraryRoots.h"

#include <paramlink/QVFactories.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <memory>

namespace plexatest {

class LibraryModuleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        registerBuiltInFactories(QVFactories::getInstance());
        LibraryRoots::copyFixtureTo(temp.path());
        defaults = std::make_unique<rt::UserDefaults>(temp / "defaults");
        module = std::make_unique<QVLibraryModule>();
        module->setDefaults(defaults.get());
        module->buildTree();
    }
    void TearDown() override
    {
        module.reset();
        rt::MainLoop::install(nullptr);
    }

    rt::ManualLoop loop;
    rt::test::TempFolder temp;
    LibraryRoots roots;
    std::unique_ptr<rt::UserDefaults> defaults;
    std::unique_ptr<QVLibraryModule> module;
};

} // namespace plexatest
