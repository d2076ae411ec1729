// The explorer's windows, created as at start-up with the main window shown,
// under test answers for every box and dialog, with a temporary folder for
// the containers and files a test writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "browser/application.h"
#include "browser/charset_choice.h"
#include "browser/infoform.h"
#include "browser/mainform.h"
#include "browser/messages.h"
#include "tests/gui/fake_prompts.h"
#include "tests/support/image_builder.h"
#include "tests/support/language_scope.h"

namespace ondrel::test {

class ExplorerTest : public ::testing::Test {
protected:
    void SetUp() override {
        windows = CreateExplorerWindows();
        form().show();
    }
    void TearDown() override { CurrentCharset = Charset::Windows1252; }
    ~ExplorerTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    TForm1& form() { return *windows.Form1; }
    QTreeWidget* tree() { return form().tree(); }
    QAction* action(const char* name) { return form().findChild<QAction*>(name); }
    QMenu* menu(const char* name) { return form().findChild<QMenu*>(name); }

    // Opens the container at path through File, Open; returns its node.
    QTreeWidgetItem* openPath(const QString& path) {
        fake.openAnswers.push_back(path);
        action("mnuOpen")->trigger();
        return tree()->topLevelItem(tree()->topLevelItemCount() - 1);
    }
    // The lines of the information window's text.
    QStringList memoLines() {
        return windows.FormInfo->findChild<QPlainTextEdit*>("Memo1")->toPlainText().split(QLatin1Char('\n'));
    }
    // How many reads the container of node has made.
    static std::uint64_t reads(QTreeWidgetItem* container) {
        return NodeObjectOf(container)->ContainerMedium().Source().readCount();
    }

    FakePrompts fake;
    PromptsScope scope{fake};
    std::string dir = makeTempDir("ondrel-gui");
    ExplorerWindows windows;
    LanguageScope english{kEnglish};
};

}  // namespace ondrel::test
