#include "browser/application.h"

#include <csignal>
#include <exception>

#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include "browser/error_context.h"
#include "browser/infoform.h"
#include "browser/mainform.h"
#include "browser/messages.h"
#include "browser/node_commands.h"
#include "browser/prompts.h"
#include "browser/version.h"
#include "container/bilingual_error.h"
#include "extraction/extract.h"
#include "viewer/quill_vw.h"

namespace ondrel {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The name only: a display name would be appended by Qt to the caption
    // of every window.
    setApplicationName(kApplicationTitle);
    // Qt's --version prints the name and this number: VersionLine().
    setApplicationVersion(QString::fromLatin1(VersionNumber()));
    setDesktopFileName(QStringLiteral("ondrel"));
    // Icons come from the desktop's theme; where it lacks one (or no desktop
    // names a theme), from Adwaita when installed, else from the style.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    setWindowIcon(QIcon(QStringLiteral(":/ondrel.png")));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    TakeErrorContext();  // a context an earlier, handled error recorded is not this event's
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowError(ErrorTextIn(error, CurrentLanguage));
    } catch (...) {
        ShowError("unknown error");
    }
    return false;
}

void ShowError(const std::string& text) {
    const std::optional<ErrorContext> context = TakeErrorContext();
    ShowError(text, context ? ErrorContextText(*context) : std::string());
}

void ShowError(const std::string& text, const std::string& informative) {
    TakeErrorContext();  // what an earlier, handled error recorded is not this one's
    prompts().message(QApplication::activeWindow(), kApplicationTitle, QString::fromStdString(ErrorBoxText(text)),
                      MessageIcon::Stop, QString::fromStdString(informative));
}

void RunCommand(const std::function<void()>& command) {
    TakeErrorContext();
    try {
        command();
    } catch (const std::exception& error) {
        ShowError(ErrorTextIn(error, CurrentLanguage));
    } catch (...) {
        ShowError("unknown error");
    }
}

ExplorerWindows::ExplorerWindows() = default;
ExplorerWindows::~ExplorerWindows() = default;
ExplorerWindows::ExplorerWindows(ExplorerWindows&&) noexcept = default;
ExplorerWindows& ExplorerWindows::operator=(ExplorerWindows&& other) noexcept {
    if (this == &other) return *this;
    // The secondary windows go before the main window that is their parent.
    formExtract.reset();
    FormQuillView.reset();
    FormInfo.reset();
    Form1 = std::move(other.Form1);
    FormInfo = std::move(other.FormInfo);
    FormQuillView = std::move(other.FormQuillView);
    formExtract = std::move(other.formExtract);
    return *this;
}

ExplorerWindows CreateExplorerWindows() {
    ExplorerWindows windows;
    windows.Form1 = std::make_unique<TForm1>();
    // The main window is the others' parent: they open centred over it
    // wherever it is, and the window manager keeps them above it.
    TForm1* main = windows.Form1.get();
    windows.FormInfo = std::make_unique<TFormInfo>(main);
    windows.FormQuillView = std::make_unique<TFormQuillView>(main);
    windows.formExtract = std::make_unique<TformExtract>(main);
    windows.Form1->setSecondaryWindows(windows.FormInfo.get(), windows.FormQuillView.get(), windows.formExtract.get());
    return windows;
}

namespace {

// A termination request (SIGTERM, SIGINT, SIGHUP) closes every window, the
// main window last, from the message loop rather than inside the signal;
// while a LongListing runs, the signal ends the program itself.
int signalPipe[2] = {-1, -1};
bool terminating = false;
volatile std::sig_atomic_t longListings = 0;
volatile std::sig_atomic_t requestedSignal = 0;

// What RemoveOnTermination listed; read in the signal handler only while
// removalReady is set.
std::vector<std::string>& removals() {
    static std::vector<std::string> paths;
    return paths;
}
volatile std::sig_atomic_t removalReady = 0;

// The signal's own action: the program ends as killed by it, after
// removing what was listed (unlink and rmdir may be called in a handler).
void endBySignal(int signal) {
    if (removalReady != 0) {
        for (const std::string& path : removals()) {
            if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

extern "C" void onTerminationSignal(int signal) {
    requestedSignal = signal;
    if (longListings > 0) endBySignal(signal);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

bool Terminating() { return terminating; }

void RemoveOnTermination(std::vector<std::string> paths) {
    removalReady = 0;
    removals() = std::move(paths);
    removalReady = removals().empty() ? 0 : 1;
}

LongListing::LongListing() {
    longListings = longListings + 1;
    if (requestedSignal != 0) endBySignal(requestedSignal);
}

LongListing::~LongListing() { longListings = longListings - 1; }

void CloseOnTermination(TForm1& form) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
        terminating = true;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != &form) window->close();
        }
        form.close();
        // Every loop ends, those of boxes still open included, and none
        // starts again: the program leaves its message loop.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

int RunExplorer(TApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A read-only browser for QXL.WIN containers."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("IMAGE"), QStringLiteral("QXL.WIN container files to open."),
                                 QStringLiteral("[IMAGE...]"));
    parser.process(app);

    ExplorerWindows windows;
    try {
        windows = CreateExplorerWindows();
    } catch (const std::exception& error) {
        ShowError(ErrorTextIn(error, CurrentLanguage));
        return 1;
    }
    TForm1& form = *windows.Form1;
    CloseOnTermination(form);
    form.show();
    // The images given open from the message loop, each as File, Open would.
    const QStringList images = parser.positionalArguments();
    QTimer::singleShot(0, &form, [&form, images] {
        for (const QString& image : images) {
            if (terminating) break;
            RunCommand([&] { form.OpenContainer(QFileInfo(image).absoluteFilePath()); });
        }
    });
    return TApplication::exec();
}

}  // namespace ondrel
