#include <runtime/Document.h>
#include <runtime/Interaction.h>
#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

TEST(Document, ChangeCountAndUndoManager)
{
    rt::Document document;
    EXPECT_FALSE(document.isDocumentEdited());
    ASSERT_NE(document.undoManager(), nullptr);
    document.updateChangeCount(rt::Document::Change::done);
    document.updateChangeCount(rt::Document::Change::done);
    document.updateChangeCount(rt::Document::Change::undone);
    EXPECT_EQ(document.changeCount(), 1);
    document.updateChangeCount(rt::Document::Change::cleared);
    EXPECT_FALSE(document.isDocumentEdited());
    document.setFileURL("/tmp/a.plxn");
    EXPECT_EQ(document.fileURL(), "/tmp/a.plxn");
}

TEST(Interaction, ScriptedAnswersThenTheDefaultButton)
{
    rt::ScriptedInteraction scripted;
    rt::Interaction::install(&scripted);
    scripted.queueAnswer(rt::kAlertSecondButton);
    rt::Alert alert;
    alert.message = "m";
    EXPECT_EQ(rt::Interaction::current().runAlert(alert), rt::kAlertSecondButton);
    EXPECT_EQ(rt::Interaction::current().runAlert(alert), rt::kAlertFirstButton);
    EXPECT_EQ(scripted.alerts().size(), 2u);
    rt::Interaction::install(nullptr);
    EXPECT_NE(&rt::Interaction::current(), &scripted);
}
