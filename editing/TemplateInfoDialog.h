#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <memory>

struct TemplateRow;

class Prompter;
class QComboBox;
class TemplateDocument;
class TemplateStore;

namespace Ui {
class TemplateInfoDialog;
}

// 模板信息编辑: a new template (Add) or the open one's name and paper (Modify).
// Saving writes through the document and accepts; any refusal keeps the window open.
class TemplateInfoDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Add, Modify };

    TemplateInfoDialog(TemplateDocument& doc, Prompter& prompter, Mode mode,
                       QWidget* parent = nullptr);
    ~TemplateInfoDialog() override;

    // Whether a reference picture was chosen here; the main window makes it current.
    bool backgroundChosen() const { return m_backgroundChosen; }
    QByteArray chosenBackground() const { return m_background; }
    QString chosenBackgroundPath() const { return m_backgroundPath; }
    QString savedTemplateId() const { return m_savedId; }
    // Adds 背面 below the paper: 无, or another template of `store` to print behind this one,
    // saved with the template (a back on other paper is refused and the window stays open).
    void offerBacks(TemplateStore& store);

private:
    void loadTemplate();
    void chooseBackground();
    void save();
    bool takeBackgroundFromBox();
    // The back chosen for `row`: false, with the message said, when it cannot be its back.
    bool backFits(const TemplateRow& row);

    std::unique_ptr<Ui::TemplateInfoDialog> m_ui;
    TemplateDocument& m_doc;
    Prompter& m_prompter;
    Mode m_mode;
    QString m_currentId;
    bool m_backgroundChosen = false;
    QByteArray m_background;
    QString m_backgroundPath; // the file m_background was read from
    QString m_savedId;
    TemplateStore* m_store = nullptr; // set by offerBacks
    QComboBox* m_back = nullptr;      // 组合框_背面
};
