#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>

class Prompter;
class QWidget;
class TemplateDocument;

// The scan of the blank form in the window: 扫描参考图… through SANE, 校正参考图… of the stored
// picture, 识别填写位置… with its proposals ticked and added as one step.
class ScanController : public QObject {
    Q_OBJECT
public:
    ScanController(TemplateDocument& doc, Prompter& prompter, QWidget* window,
                   std::function<bool()> leaveItems);

    void scanBackground();
    void straightenBackground();
    void findFields();

private:
    bool ready();
    // The open template's reference picture becomes `bytes`: one undo step.
    void setBackground(const QByteArray& bytes);

    TemplateDocument& m_doc;
    Prompter& m_prompter;
    QWidget* m_window;
    std::function<bool()> m_leaveItems;
};
