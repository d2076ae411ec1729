// The explorer's dialogs and message boxes, behind one seam. The windows ask
// prompts() for every box, file dialog, font dialog and modal run; the
// program uses the real Qt dialogs, tests install answers of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include <QFont>
#include <QString>

class QWidget;

namespace ondrel {

enum class MessageIcon { None, Information, Exclamation, Stop };

// A progress box over a long command, closed when the object goes.
class ProgressBox {
public:
    virtual ~ProgressBox() = default;
    // Shows that done of total steps are done, with a line about the last
    // one; false once the user has asked to stop.
    virtual bool update(std::size_t done, std::size_t total, const QString& text) = 0;
    // The line of counts shown above that one ("N of M files, X of Y MB").
    virtual void setCounts(const QString& counts) { (void)counts; }
    // Within a step: lets the box's events in when due, with no news; false
    // once the user has asked to stop.
    virtual bool keepGoing() { return true; }
};

// The question about a name that exists, and its answers' captions; an
// empty applyToAll offers no "Apply to all".
struct ReplaceQuestion {
    QString caption;
    QString question;
    QString replace;
    QString skip;
    QString cancel;
    QString applyToAll;
};
enum class ReplaceButton { Replace, Skip, Cancel };
struct ReplaceChoice {
    ReplaceButton button = ReplaceButton::Cancel;
    bool applyToAll = false;
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // The open-file dialog (no title; the filters of every medium, then
    // all files, OpenMediumFilters; the name may be typed).
    // Nothing when the user cancels.
    virtual std::optional<QString> openFile(QWidget* parent) = 0;
    // The save-file dialog with proposedName filled in. The chosen folder
    // must exist; an existing file is not questioned. Nothing on cancel.
    virtual std::optional<QString> saveFile(QWidget* parent, const QString& proposedName) = 0;
    // The font dialog, starting from initial. Nothing on cancel.
    virtual std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial) = 0;
    // The folder dialog (a new folder may be made in it). Nothing on cancel.
    virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& caption) = 0;
    // A progress box with a cancel button, window-modal over parent.
    virtual std::unique_ptr<ProgressBox> progress(QWidget* parent, const QString& caption,
                                                  const QString& cancelText) = 0;
    // A message box with an OK button; informative, when given, stands
    // under the text in the toolkit's informative-text place.
    virtual void message(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon,
                         const QString& informative = {}) = 0;
    // Shows window modally and returns when it closes: a dialog's result,
    // or 0 for any other window.
    virtual int runModal(QWidget& window) = 0;
    // Asks whether to replace what exists; closing the box cancels.
    virtual ReplaceChoice askReplace(QWidget* parent, const ReplaceQuestion& question) = 0;
    // The exclamation sound.
    virtual void beep() = 0;
};

// The real dialogs. The file and folder dialogs are the toolkit's own (in
// the language in force), start in the folder used last, which the settings
// keep between runs, and show their columns wide enough to read.
class QtPrompts : public Prompts {
public:
    // settingsFile: where the last folder is kept (an INI file); empty for
    // the user's own settings of the program.
    explicit QtPrompts(QString settingsFile = {});
    // The folder the next file dialog starts in: the last one used while it
    // still exists, else the home folder.
    QString startFolder() const;

    std::optional<QString> openFile(QWidget* parent) override;
    std::optional<QString> saveFile(QWidget* parent, const QString& proposedName) override;
    std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& caption) override;
    std::unique_ptr<ProgressBox> progress(QWidget* parent, const QString& caption, const QString& cancelText) override;
    void message(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon,
                 const QString& informative = {}) override;
    int runModal(QWidget& window) override;
    ReplaceChoice askReplace(QWidget* parent, const ReplaceQuestion& question) override;
    void beep() override;

private:
    void remember(const QString& folder) const;
    QString settingsFile_;
};

// Installs the toolkit's translation for language (French), or removes it
// (English), so that its dialogs and standard buttons speak the language in
// force, and makes the language's locale the default, so that the toolkit's
// widgets write numbers, sizes and dates its way.
void ApplyToolkitLanguage(std::uint8_t language);

// Makes window no larger than the free area of its screen (the one of the
// main window before it is shown), and moves it inside that area.
void FitToScreen(QWidget& window);

// The prompts in use: those installed last, else the real dialogs.
Prompts& prompts();
// Installs prompts (not owned) for every later dialog; nullptr puts the real
// dialogs back.
void setPrompts(Prompts* replacement);

}  // namespace ondrel
