// Answers for the explorer's dialogs in tests: records every box and modal
// run, answers file dialogs from queues, and never blocks.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include <QWidget>

#include "browser/prompts.h"

// Test failures print texts as texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace ondrel::test {

class FakePrompts : public Prompts {
public:
    struct Box {
        QString caption;
        QString text;
        MessageIcon icon;
        QString informative;
    };

    std::vector<Box> boxes;
    // Answers of the file dialogs in turn; a null text, or none left, cancels.
    std::deque<QString> openAnswers;
    std::deque<QString> saveAnswers;
    std::vector<QString> saveProposals;
    std::vector<QString> modalRuns;         // object names of the windows run
    std::function<void(QWidget&)> onModal;  // sees the window while it "runs"
    std::optional<QFont> fontAnswer;
    int beeps = 0;
    // Answers of the folder dialog in turn, as for the file dialogs.
    std::deque<QString> folderAnswers;
    std::vector<QString> folderCaptions;
    // Each progress update as "done/total text"; the box answers "stop"
    // from the update whose done count reaches stopAt.
    std::vector<QString> progressUpdates;
    std::size_t stopAt = SIZE_MAX;
    // Answers of the replace question in turn; none left cancels.
    std::deque<ReplaceChoice> replaceAnswers;
    std::vector<QString> replaceQuestions;

    std::optional<QString> openFile(QWidget*) override { return take(openAnswers); }
    std::optional<QString> saveFile(QWidget*, const QString& proposedName) override {
        saveProposals.push_back(proposedName);
        return take(saveAnswers);
    }
    std::optional<QFont> chooseFont(QWidget*, const QFont&) override { return fontAnswer; }
    std::optional<QString> chooseFolder(QWidget*, const QString& caption) override {
        folderCaptions.push_back(caption);
        return take(folderAnswers);
    }
    std::unique_ptr<ProgressBox> progress(QWidget*, const QString&, const QString&) override {
        return std::make_unique<Progress>(*this);
    }
    void message(QWidget*, const QString& caption, const QString& text, MessageIcon icon,
                 const QString& informative = {}) override {
        boxes.push_back({caption, text, icon, informative});
    }
    int runModal(QWidget& window) override {
        modalRuns.push_back(window.objectName());
        if (onModal) onModal(window);
        return 0;
    }
    ReplaceChoice askReplace(QWidget*, const ReplaceQuestion& question) override {
        replaceQuestions.push_back(question.question);
        if (replaceAnswers.empty()) return {};
        const ReplaceChoice answer = replaceAnswers.front();
        replaceAnswers.pop_front();
        return answer;
    }
    void beep() override { ++beeps; }

private:
    class Progress : public ProgressBox {
    public:
        explicit Progress(FakePrompts& owner) : owner_(owner) {}
        bool update(std::size_t done, std::size_t total, const QString& text) override {
            owner_.progressUpdates.push_back(QString("%1/%2 %3").arg(done).arg(total).arg(text));
            return done < owner_.stopAt;
        }

    private:
        FakePrompts& owner_;
    };

    static std::optional<QString> take(std::deque<QString>& answers) {
        if (answers.empty()) return std::nullopt;
        const QString answer = answers.front();
        answers.pop_front();
        if (answer.isNull()) return std::nullopt;
        return answer;
    }
};

// Installs prompts for the lifetime of the scope.
class PromptsScope {
public:
    explicit PromptsScope(Prompts& p) { setPrompts(&p); }
    ~PromptsScope() { setPrompts(nullptr); }
    PromptsScope(const PromptsScope&) = delete;
    PromptsScope& operator=(const PromptsScope&) = delete;
};

}  // namespace ondrel::test
