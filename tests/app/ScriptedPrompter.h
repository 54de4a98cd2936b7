#pragma once

#include "widgets/Prompter.h"

#include <QDialog>
#include <QList>
#include <QListWidget>
#include <QStringList>
#include <functional>
#include <memory>

// A Prompter for tests: records what would have been shown and answers from queues, so that
// handlers run to completion without a modal loop. An empty queue answers "cancel".
class ScriptedPrompter : public Prompter {
public:
    QStringList messages;  // every message() text, in order
    QStringList questions; // every confirm() text, in order
    QStringList fileDialogTitles;
    QStringList fileDialogFilters;
    QStringList executed; // objectName of every dialog run through exec()

    QList<bool> confirmAnswers;
    QList<SaveAnswer> saveAnswers; // answers to askSave(); an empty queue answers 取消
    QStringList openFileAnswers;
    QStringList saveFileAnswers;
    QList<std::optional<QColor>> colorAnswers;
    bool printerAnswer = false;
    // Fills in and clicks the dialog; its return value is what exec() gives back. Without one,
    // exec() returns the dialog's own result (Rejected unless something accepted it).
    std::function<int(QDialog&)> onExec;
    // 打印前检查, which opens only when the check before paper finds something, is answered
    // apart from the other dialogs: by this when set, else 仍然打印.
    std::function<int(QDialog&)> onCheck;
    QStringList checkLines;       // every finding listed, in order
    QStringList progressTitles;   // every progress() window opened
    QStringList progressLabels;   // every update() label, across windows
    int cancelProgressAfter = -1; // update() answers true this many times, then false; -1 never

    void message(QWidget*, const QString& text) override { messages << text; }
    bool confirm(QWidget*, const QString& text) override {
        questions << text;
        return confirmAnswers.isEmpty() ? false : confirmAnswers.takeFirst();
    }
    SaveAnswer askSave(QWidget*, const QString& text) override {
        questions << text;
        return saveAnswers.isEmpty() ? SaveAnswer::Cancel : saveAnswers.takeFirst();
    }
    QString openFile(QWidget*, const QString& title, const QString& filter) override {
        fileDialogTitles << title;
        fileDialogFilters << filter;
        return openFileAnswers.isEmpty() ? QString() : openFileAnswers.takeFirst();
    }
    QString saveFile(QWidget*, const QString& title, const QString& filter,
                     const QString&) override {
        fileDialogTitles << title;
        fileDialogFilters << filter;
        return saveFileAnswers.isEmpty() ? QString() : saveFileAnswers.takeFirst();
    }
    std::optional<QColor> chooseColor(QWidget*, const QColor&) override {
        return colorAnswers.isEmpty() ? std::nullopt : colorAnswers.takeFirst();
    }
    bool choosePrinter(QWidget*, QPrinter&) override { return printerAnswer; }
    int exec(QDialog& dialog) override {
        if (dialog.objectName() == QStringLiteral("打印前检查")) {
            for (const QListWidget* list : dialog.findChildren<QListWidget*>())
                for (int i = 0; i < list->count(); ++i)
                    checkLines << list->item(i)->text();
            return onCheck ? onCheck(dialog) : int(QDialog::Accepted);
        }
        executed << dialog.objectName();
        if (onExec)
            return onExec(dialog);
        return dialog.result();
    }
    std::unique_ptr<Progress> progress(QWidget*, const QString& title, int) override {
        progressTitles << title;
        return std::make_unique<ScriptedProgress>(*this);
    }

private:
    class ScriptedProgress : public Progress {
    public:
        explicit ScriptedProgress(ScriptedPrompter& owner) : m_owner(owner) {}
        bool update(int, const QString& label) override {
            m_owner.progressLabels << label;
            return m_owner.cancelProgressAfter < 0 ||
                   m_owner.progressLabels.size() <= m_owner.cancelProgressAfter;
        }

    private:
        ScriptedPrompter& m_owner;
    };
};
