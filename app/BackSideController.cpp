/*
 * Swaps the open template between a front and its paired back within one document. The remembered
 * front id is the state: while it is non-empty, a back is open. Both buttons and the document's
 * opened signal end in follow(), which drops a pairing that no longer fits and sets the buttons
 * from the state.
 */
#include "app/BackSideController.h"

#include "document/TemplateDocument.h"
#include "store/BackSides.h"
#include "widgets/Prompter.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QToolButton>

namespace {

// The row under the page, its readout line, where the switch stands.
QBoxLayout* readoutRow(QWidget* over) {
    auto* readout = over->findChild<QWidget*>(QStringLiteral("外形框_页面读数"));
    return readout ? qobject_cast<QBoxLayout*>(readout->layout()) : nullptr;
}

// At the start of `row`, else at the top-left of `over`.
void standIn(QWidget* b, QBoxLayout* row, QWidget* over, int index) {
    if (row) {
        b->setParent(row->parentWidget());
        row->insertWidget(index, b);
    } else {
        b->setParent(over);
        // Index 1 lands at x = 6 + 44 = 50, flush against the first button, which is 44 wide.
        b->move(6 + index * 44, 6);
    }
}

QToolButton* sideButton(QWidget* over, const char* name, const QString& caption, int index) {
    auto* b = new QToolButton(over);
    b->setObjectName(QString::fromUtf8(name));
    b->setText(caption);
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setFixedSize(44, 22);
    standIn(b, readoutRow(over), over, index);
    b->setStyleSheet(QStringLiteral(
        "QToolButton { background: #f4f4f4; border: 1px solid #8a8a8a; }"
        "QToolButton:checked { background: #2f6fb7; color: white; border-color: #2f6fb7; }"));
    // Stays hidden until follow() finds that the open template has a back.
    b->hide();
    return b;
}

} // namespace

BackSideController::BackSideController(TemplateDocument& doc, TemplateStore& store,
                                       Prompter& prompter, QWidget* over,
                                       std::function<bool()> leaveItems)
    : QObject(over), m_doc(doc), m_store(store), m_prompter(prompter), m_over(over),
      m_leaveItems(std::move(leaveItems)),
      m_frontButton(sideButton(over, "按钮_正面", QStringLiteral("正面"), 0)),
      m_backButton(sideButton(over, "按钮_背面", QStringLiteral("背面"), 1)) {
    // The group is exclusive by default, so checking one button unchecks the other; follow()
    // relies on this.
    auto* group = new QButtonGroup(this);
    group->addButton(m_frontButton);
    group->addButton(m_backButton);
    m_frontButton->setChecked(true);
    m_frontButton->setToolTip(QStringLiteral("显示和编辑正面"));
    m_backButton->setToolTip(QStringLiteral("显示和编辑背面模板"));
    connect(m_frontButton, &QAbstractButton::clicked, this, &BackSideController::showFront);
    connect(m_backButton, &QAbstractButton::clicked, this, &BackSideController::showBack);
    connect(&m_doc, &TemplateDocument::opened, this, &BackSideController::follow);
}

QString BackSideController::shownFront() const {
    // Until follow() has run, another template opened from the list still reads as the back.
    return showingBack() && m_doc.templateId() == m_backShown ? m_front : QString();
}

void BackSideController::placeSwitchIn(QBoxLayout* row) {
    QBoxLayout* to = row ? row : readoutRow(m_over);
    // indexOf() is -1 while the buttons are not in the target row; once there they are left in
    // place.
    if (!to || to->indexOf(m_frontButton) < 0) {
        int index = 0;
        for (QWidget* b :
             {static_cast<QWidget*>(m_frontButton), static_cast<QWidget*>(m_backButton)}) {
            if (QLayout* from = b->parentWidget()->layout())
                from->removeWidget(b);
            standIn(b, to, m_over, index++);
        }
    }
    // Shown or hidden as the open template is (a new parent hides them), before the row takes
    // its size from them.
    follow();
}

void BackSideController::showBack() {
    if (showingBack())
        return follow();
    const QString front = m_doc.templateId();
    const QString back = back_sides::backOf(m_store, front);
    // The click has already moved the check mark, so a missing back or a refusal goes through
    // follow(), which returns it to the side still shown.
    if (back.isEmpty() || !m_leaveItems())
        return follow();
    // Both ids are set before open(), so that a follow() run by the opened signal finds them
    // matching the new template.
    m_front = front;
    m_backShown = back;
    if (!m_doc.open(back)) {
        // Clearing the front is enough to end the back state: m_backShown is read only after
        // showingBack() holds.
        m_front.clear();
        m_prompter.message(m_over->window(), QStringLiteral("读取模板“%1”失败。").arg(back));
    }
    follow();
}

void BackSideController::showFront() {
    if (!showingBack())
        return follow();
    if (!m_leaveItems())
        return follow();
    const QString front = m_front;
    m_front.clear();
    m_doc.open(front);
    follow();
}

void BackSideController::follow() {
    // Another template opened from the list: its own front.
    if (showingBack() && m_doc.templateId() != m_backShown)
        m_front.clear();
    const bool paired =
        showingBack() || (m_doc.isOpen() && !back_sides::backOf(m_store, m_doc.templateId()).isEmpty());
    m_frontButton->setVisible(paired);
    m_backButton->setVisible(paired);
    // Without a readout row the buttons lie directly on the preview box and must stay above its
    // other children.
    m_frontButton->raise();
    m_backButton->raise();
    (showingBack() ? m_backButton : m_frontButton)->setChecked(true);
}
