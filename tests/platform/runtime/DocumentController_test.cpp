/*
 * Runs a document controller over a temporary folder and checks type lookup, the document list,
 * opening, closing, autosaving and termination. The fixture declares three document types and a
 * factory whose documents count their own destruction, so a test can tell when the controller lets
 * one go. Documents declared in a test stay owned by that test and are only listed, while opened
 * ones belong to the controller. A closed document leaves the list at once but is destroyed by a
 * later pass of the main loop, so that test installs one.
 */
#include <runtime/Document.h>
#include <runtime/DocumentController.h>
#include <runtime/ManualLoop.h>
#include <runtime/MainLoop.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

/// Counts destructions, reads any existing file.
class CountedDocument : public rt::Document {
public:
    explicit CountedDocument(int* destroyed) : _destroyed(destroyed) {}
    ~CountedDocument() override
    {
        // A null counter turns the counting off.
        if (_destroyed)
            ++*_destroyed;
    }
    bool readFromURL(const std::string& path, const std::string&, std::string* error) override
    {
        // Only existence matters, so the one-byte files made by touch are enough, and a path with
        // no file is a read that fails.
        if (std::filesystem::exists(path))
            return true;
        // The caller may pass null when it does not want the reason.
        if (error)
            *error = "missing";
        return false;
    }

private:
    int* _destroyed;
};

class DocumentControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so it needs a string of its own
        // that it may change.
        std::string pattern = (std::filesystem::temp_directory_path() / "rtctl-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
        rt::DocumentController::install(&_controller);
        // The last flag makes a type writable: project and package have it and view does not,
        // which is what writableTypes() is expected to show.
        _controller.registerDocumentType({"DocumentType", "com.example.project", {"plxn"}, false, true});
        _controller.registerDocumentType({"DocumentPackageType", "com.example.package", {"plxb"}, true, true});
        _controller.registerDocumentType({"Viewer", "com.example.view", {"view", "VW"}, false, false});
        _controller.setDocumentFactory([this](const std::string& type) -> std::unique_ptr<rt::Document> {
            // Stands for a declared type with no document class: the path has a type, but opening
            // it must fail.
            if (type == "com.example.view")
                return nullptr;
            return std::make_unique<CountedDocument>(&_destroyed);
        });
    }
    void TearDown() override
    {
        // The controller is a member and dies with the fixture, so it is uninstalled while it
        // still exists.
        rt::DocumentController::install(nullptr);
        std::filesystem::remove_all(_folder);
    }
    std::string touch(const std::string& name)
    {
        const std::string path = _folder + "/" + name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path) << "x";
        return path;
    }

    std::string _folder;
    // Declared before _controller and therefore destroyed after it: documents the controller still
    // holds at the end add to this counter as they die.
    int _destroyed = 0;
    rt::DocumentController _controller;
};

} // namespace

TEST_F(DocumentControllerTest, TypesByExtensionAndName)
{
    struct Case {
        const char* path;
        const char* type;
    };
    // Letter case is ignored both ways: PLXN matches the declared plxn, and vw the declared VW. A
    // trailing slash, usual for a package folder, is skipped. Only the last path component counts,
    // so "/a.plxn/b" has no type.
    const Case cases[] = {
        {"/a/b.plxn", "com.example.project"}, {"/a/b.PLXN", "com.example.project"},
        {"/a/b.plxb/", "com.example.package"}, {"/a/b.vw", "com.example.view"},
        {"/a/b.txt", ""},  {"/a.plxn/b", ""}, {"/a/b.", ""}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_controller.typeForPath(c.path), c.type) << c.path;
    EXPECT_EQ(_controller.writableTypes(), (std::vector<std::string>{"com.example.project", "com.example.package"}));
    EXPECT_EQ(_controller.writableExtensions(), (std::vector<std::string>{"plxn", "plxb"}));
    EXPECT_TRUE(_controller.isWritableType("com.example.package"));
    EXPECT_FALSE(_controller.isWritableType("com.example.view"));
    // The lookup takes the declared name as well as the identifier used in the next check, and
    // returns the extensions in the case they were declared with.
    EXPECT_EQ(_controller.fileExtensionsFromType("DocumentPackageType"), std::vector<std::string>{"plxb"});
    EXPECT_EQ(_controller.fileExtensionsFromType("com.example.view"), (std::vector<std::string>{"view", "VW"}));
    EXPECT_TRUE(_controller.fileExtensionsFromType("nothing").empty());
    // Declaring a type again replaces it.
    _controller.registerDocumentType({"DocumentType", "com.example.project", {"plxn", "plx"}, false, true});
    // The count stays at 3, so the new declaration took the place of the old one, and its added
    // extension works at once.
    EXPECT_EQ(_controller.documentTypes().size(), 3u);
    EXPECT_EQ(_controller.typeForExtension("plx"), "com.example.project");
}

TEST_F(DocumentControllerTest, ListCurrentAndLast)
{
    rt::Document a, b, c;
    EXPECT_EQ(_controller.lastDocument(), nullptr);
    _controller.addDocument(a);
    _controller.addDocument(b);
    // Adding a listed document again changes nothing; the list below holds b once.
    _controller.addDocument(b);
    _controller.addDocument(c);
    EXPECT_EQ(_controller.documents(), (std::vector<rt::Document*>{&a, &b, &c}));
    EXPECT_EQ(_controller.currentDocument(), nullptr);
    EXPECT_EQ(_controller.lastDocument(), &c) << "without a current one: the newest";

    _controller.setCurrentDocument(&a);
    EXPECT_EQ(_controller.currentDocument(), &a);
    _controller.setCurrentDocument(nullptr);
    EXPECT_EQ(_controller.currentDocument(), nullptr);
    EXPECT_EQ(_controller.lastDocument(), &a) << "the last current one while it is open";

    EXPECT_EQ(_controller.removeDocument(a), nullptr) << "the caller owns it";
    // With a gone from the list, the remembered document no longer counts and the newest one is
    // the answer again.
    EXPECT_EQ(_controller.lastDocument(), &c);
    EXPECT_EQ(_controller.documents(), (std::vector<rt::Document*>{&b, &c}));

    rt::Document stranger;
    _controller.setCurrentDocument(&stranger);
    EXPECT_EQ(_controller.currentDocument(), nullptr) << "only listed documents become current";

    // One changed document is enough for the controller to report edits.
    b.updateChangeCount(rt::Document::Change::done);
    EXPECT_TRUE(_controller.hasEditedDocuments());
    {
        // This document is destroyed while it is listed and current. The controller holds plain
        // pointers, so both places must drop it or they would dangle.
        rt::Document shortLived;
        _controller.addDocument(shortLived);
        _controller.setCurrentDocument(&shortLived);
    }
    EXPECT_EQ(_controller.documents(), (std::vector<rt::Document*>{&b, &c})) << "a destroyed document leaves the list";
    EXPECT_EQ(_controller.currentDocument(), nullptr);
}

TEST_F(DocumentControllerTest, OpeningAndReopening)
{
    const std::string one = touch("one.plxn");
    const std::string two = touch("two.plxn");
    std::string error;
    rt::Document* first = _controller.openDocumentWithContentsOfURL(one, true, &error);
    ASSERT_NE(first, nullptr) << error;
    EXPECT_EQ(first->fileURL(), one);
    EXPECT_EQ(first->fileType(), "com.example.project");
    EXPECT_EQ(first->fileModificationDate(), rt::Document::modificationDateOfFile(one));
    // The same pointer comes back, and the two files in the folder still give two open paths
    // further down.
    EXPECT_EQ(_controller.openDocumentWithContentsOfURL(one, true, &error), first) << "an open file is not opened twice";

    EXPECT_EQ(_controller.openDocumentWithContentsOfURL(_folder + "/gone.plxn", true, &error), nullptr);
    EXPECT_EQ(error, "missing");
    EXPECT_EQ(_controller.openDocumentWithContentsOfURL(touch("x.txt"), true, &error), nullptr);
    EXPECT_EQ(_controller.openDocumentWithContentsOfURL(touch("x.view"), true, &error), nullptr)
        << "no document class for a read-only type";
    // Of the three failures only gone.plxn got as far as a document: x.txt has no type, and the
    // factory returned null for x.view.
    EXPECT_EQ(_destroyed, 1) << "the document of the file that did not read is dropped";

    // The deleted file and the empty path are skipped without stopping the rest. The file that is
    // already open is still reported. The result follows the order of the request, two then one,
    // while pathsOfOpenDocuments() follows the order of opening.
    const std::vector<std::string> opened =
        _controller.openDocumentsAtPaths({two, _folder + "/deleted.plxn", "", one});
    EXPECT_EQ(opened, (std::vector<std::string>{two, one}));
    EXPECT_EQ(_controller.pathsOfOpenDocuments(), (std::vector<std::string>{one, two}));

    rt::Document* untitled = _controller.openUntitledDocumentAndDisplay(false, &error);
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(untitled->displayName(), "Untitled");
    // The first untitled document has no number, and the second starts at 2.
    EXPECT_EQ(_controller.openUntitledDocumentAndDisplay(false, &error)->displayName(), "Untitled 2");
    EXPECT_EQ(_controller.pathsOfOpenDocuments().size(), 2u) << "untitled documents have no path";
}

TEST_F(DocumentControllerTest, ClosedDocumentsDieOnTheNextPass)
{
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    std::string error;
    rt::Document* document = _controller.openDocumentWithContentsOfURL(touch("c.plxn"), false, &error);
    ASSERT_NE(document, nullptr);
    int removed = 0;
    // The second hook is told of each removal; the third, used in the termination test, receives
    // the reply.
    _controller.setHooks({nullptr, [&](rt::Document&) { ++removed; }, nullptr});
    document->close();
    EXPECT_TRUE(document->isClosed()) << "still alive during the pass that closed it";
    EXPECT_EQ(_destroyed, 0);
    EXPECT_TRUE(_controller.documents().empty());
    EXPECT_EQ(removed, 1);
    // The pass destroys the document, so the document pointer must not be used after this line.
    loop.runUntilIdle();
    EXPECT_EQ(_destroyed, 1);
    // The loop is local and gone before TearDown runs, so it has to be uninstalled here.
    rt::MainLoop::install(nullptr);
}

TEST_F(DocumentControllerTest, AutosaveAndTermination)
{
    struct Autosaving : rt::Document {
        std::vector<bool>* log;
        explicit Autosaving(std::vector<bool>* l) : log(l) {}
        // Records the flag instead of saving, so the log shows one call per document and the value
        // each was given.
        void autosaveIfNeeded(bool force) override { log->push_back(force); }
    };
    std::vector<bool> log;
    Autosaving a(&log), b(&log);
    _controller.addDocument(a);
    _controller.addDocument(b);
    // Neither document was changed, yet both are called: whether a save is needed is left to the
    // document.
    _controller.autosaveAllDocuments(true);
    EXPECT_EQ(log, (std::vector<bool>{true, true}));

    std::vector<bool> replies;
    _controller.setHooks({nullptr, nullptr, [&](bool terminate) { replies.push_back(terminate); }});
    _controller.setTerminating(true);
    // A refusal ends the terminating state and is also passed to the hook, so replies holds a
    // single false.
    _controller.replyToApplicationShouldTerminate(false);
    EXPECT_FALSE(_controller.isTerminating());
    EXPECT_EQ(replies, std::vector<bool>{false});
}
