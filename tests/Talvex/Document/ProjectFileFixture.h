#pragma once

// A test fixture for code that reads and writes whole project files: the
// application with its built-in factories, scratch preferences, a scripted
// interaction, a silenced log, a scratch folder, and documents read from
// text that live as long as the test.

#include "DocumentTestSupport.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Document/QVDocument.h>

#include <kernwell/KWURL.h>
#include <paramlink/QVFactories.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace doctest {

class ProjectFileFixture : public ::testing::Test {
protected:
    /// `folderPrefix` names the scratch folder ("prefix-XXXXXX" in the
    /// system's temporary folder).
    explicit ProjectFileFixture(const char* folderPrefix)
    {
        _app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*_app.factories);
        _previousApp = theApp;
        theApp = &_app;
        rt::Interaction::install(&_interaction);
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(folderPrefix) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()))
            _folder = pattern;
    }
    /// Drops the documents read so far (for a test whose factories go
    /// before the fixture does).
    void dropReadDocuments() { _documents.clear(); }

    ~ProjectFileFixture() override
    {
        _documents.clear();
        theApp = _previousApp;
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
        std::error_code error;
        std::filesystem::remove_all(_folder, error);
    }

    /// Saves the document into a new file of the scratch folder and gives
    /// back the file's text.
    std::string save(QVDocument& document)
    {
        const std::string path = _folder + "/p" + std::to_string(_saves++) + ".plxn";
        document.save(KWURL(KWString(path)), KWURL(KWString(path)));
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /// Reads xml into a new document (kept by the fixture); a reading that
    /// does not end as expected fails the test with the reader's error.
    QVDocument& read(const std::string& xml, bool expectSuccess = true)
    {
        _documents.push_back(std::make_unique<QVDocument>(false));
        QVDocument& document = *_documents.back();
        EXPECT_EQ(readXML(document, xml), expectSuccess) << document.getReadError().toUTF8() << "\n" << xml;
        return document;
    }

    QVApplication _app;
    QVApplication* _previousApp = nullptr;
    ScratchPreferences _preferences;
    rt::ScriptedInteraction _interaction;
    rt::Log::Sink _sink;
    std::string _folder;
    int _saves = 0;
    std::vector<std::unique_ptr<QVDocument>> _documents;
};

} // namespace doctest
