// The explorer's application object and its top level: the one place where
// the errors of commands are shown, the windows created at start-up, and the
// start-up itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// Work that keeps the message loop waiting while it runs (listing
// directories, however many a container holds). While one is alive a
// termination signal (SIGTERM, SIGINT, SIGHUP) ends the program at once,
// as the signal's default does, instead of through the message loop that
// would see it only afterwards; a signal that came just before it started
// ends the program as it starts. The explorer writes nothing to a
// container, so nothing is left half done.
class LongListing {
public:
    LongListing();
    ~LongListing();
    LongListing(const LongListing&) = delete;
    LongListing& operator=(const LongListing&) = delete;
};

// Whether a termination signal came: the windows close, every event loop
// ends, and no box or dialog opens any more (each answers as cancelled at
// once), nor does a running job go on past its next step.
bool Terminating();

// Files and empty folders (each path a file or a folder, those inside a
// folder before it) that a termination signal ending the program at once,
// inside a LongListing, removes on its way out; the message loop's way out
// leaves their removal to their owners. Each call replaces the list.
void RemoveOnTermination(std::vector<std::string> paths);

// From now on a termination signal closes every window, the main window
// last, from the message loop (or at once while a LongListing runs).
void CloseOnTermination(TForm1& form);

// The windows of the program, created hidden at start-up in this order and
// kept until the end. The main window is the parent of the others, which are
// destroyed before it.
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
