// The explorer's application object and its top level: the one place where
// the errors of commands are shown, the windows created at start-up, and the
// start-up itself.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QStringList>


namespace ondrel {

class TForm1;
class TFormInfo;
class TFormQuillView;
class TformExtract;

class TApplication : public QApplication {
    Q_OBJECT
public:
    // Sets the application's title, "Ondrel Explorer".
    TApplication(int& argc, char** argv);

    // Delivers an event; an error that escapes its handler is shown and the
    // program carries on.
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows an error the way the top level does: its text and a full stop (unless
// it ends with one, "!" or "?"), the application's title as caption, a stop
// icon, OK; under the text, what the error concerns (the context recorded
// by ErrorContextScope), when known.
void ShowError(const std::string& text);
// The same with the lines under the text given.
void ShowError(const std::string& text, const std::string& informative);

// Runs one command; an error it raises abandons it and is shown.
void RunCommand(const std::function<void()>& command);

// The windows of the program, created hidden at start-up in this order and
// kept until the end.
struct ExplorerWindows {
    ExplorerWindows();
    ~ExplorerWindows();
    ExplorerWindows(ExplorerWindows&&) noexcept;
    ExplorerWindows& operator=(ExplorerWindows&&) noexcept;

    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TFormInfo> FormInfo;
    std::unique_ptr<TFormQuillView> FormQuillView;
    // Holds the options the main window and the viewer extract with.
    std::unique_ptr<TformExtract> formExtract;
};

// Creates the windows: the main window first (which sets CurrentLanguage to
// English), then the information window, and wires them together.
ExplorerWindows CreateExplorerWindows();

// The program: parses the command line (ondrel [IMAGE...]), creates the
// windows, shows the main window, opens each image given, and runs the
// message loop until the main window closes. An error during start-up is
// shown and ends the program with status 1.
int RunExplorer(TApplication& app);

}  // namespace ondrel
