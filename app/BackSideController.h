#pragma once

#include <QObject>
#include <QString>
#include <functional>

class Prompter;
class QAbstractButton;
class QBoxLayout;
class QWidget;
class TemplateDocument;
class TemplateStore;

// The 正面 / 背面 switch over the preview, shown for a template with a back. 背面 opens the
// back in the window, so that the grids, the panels and the page editor work on it as on any
// template, with the data row of the front; 正面 opens the front again. The template list stays
// on the front, and choosing another template there leaves the switch.
class BackSideController : public QObject {
    Q_OBJECT
public:
    // `over`: the preview box; the buttons open the row of readouts under its page.
    BackSideController(TemplateDocument& doc, TemplateStore& store, Prompter& prompter,
                       QWidget* over, std::function<bool()> leaveItems);

    bool showingBack() const { return !m_front.isEmpty(); }
    // The front whose back the window shows; empty when it shows a front.
    QString shownFront() const;
    // Opens the front again when its back is shown.
    void showFront();
    void showBack();
    QAbstractButton* frontButton() const { return m_frontButton; }
    QAbstractButton* backButton() const { return m_backButton; }
    // Stands the switch at the start of `row` (the sheet bar of a laid-out template, so that
    // it stays in sight over the whole sheet), or back at the start of the page's readout line.
    void placeSwitchIn(QBoxLayout* row);

private:
    // After any template was opened: the switch follows it.
    void follow();

    TemplateDocument& m_doc;
    TemplateStore& m_store;
    Prompter& m_prompter;
    QWidget* m_over;
    std::function<bool()> m_leaveItems;
    QAbstractButton* m_frontButton;
    QAbstractButton* m_backButton;
    QString m_front;     // the front whose back is open; empty on a front
    QString m_backShown; // that back's id
};
