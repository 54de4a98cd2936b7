/*
 * Keeps, for a front template, the id of the template printed behind it, as a row in 背面表. setBack
 * checks the pair against the template store and hands one statement to extra_tables::write, which
 * runs the transaction and makes the table. backOf checks the named template again when reading,
 * since it may have been deleted after the row was written. paperMismatch answers with the refusal
 * itself, an empty string meaning the papers agree.
 */
#include "store/BackSides.h"

#include "store/ExtraTables.h"
#include "store/Schema.h"
#include "store/TemplateStore.h"
#include "store/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>

namespace back_sides {

namespace {

const QString kTable = QStringLiteral("背面表");

// Any orientation other than 纵向 is shown as 横向, the same two-way split paperMismatch compares by.
QString paperText(const TemplateRow& t) {
    return QStringLiteral("%1×%2 mm %3")
        .arg(t.width)
        .arg(t.height)
        .arg(t.orientation == QStringLiteral("纵向") ? QStringLiteral("纵向")
                                                     : QStringLiteral("横向"));
}

} // namespace

QString backOf(TemplateStore& store, const QString& frontId) {
    if (!extra_tables::exists(store.database(), kTable))
        return QString();
    QSqlQuery q(store.database());
    q.prepare(QStringLiteral("SELECT 背面模板编号 FROM 背面表 WHERE 模板编号 = ?"));
    q.addBindValue(frontId);
    if (!q.exec() || !q.next())
        return QString();
    const QString back = q.value(0).toString();
    return store.templateExists(back) ? back : QString();
}

QString paperMismatch(const TemplateRow& front, const TemplateRow& back) {
    const bool frontPortrait = front.orientation == QStringLiteral("纵向");
    const bool backPortrait = back.orientation == QStringLiteral("纵向");
    // Sizes are compared without their fractions: 210.2 and 210.8 agree.
    if (int(front.width) == int(back.width) && int(front.height) == int(back.height) &&
        frontPortrait == backPortrait)
        return QString();
    // One arg() call with four values fills them in a single pass, so a % inside a template id is
    // not taken for a placeholder.
    return QStringLiteral("背面模板“%1”的纸张（%2）与正面模板“%3”的纸张（%4）不同，"
                          "不能作为它的背面。")
        .arg(back.id, paperText(back), front.id, paperText(front));
}

bool setBack(TemplateStore& store, const QString& frontId, const QString& backId,
             QString* error) {
    QSqlDatabase& db = store.database();
    const auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const auto front = store.readTemplate(frontId);
    if (!front)
        return failed(QStringLiteral("没有编号为“%1”的模板。").arg(frontId));
    // An empty backId skips these checks, but the front must exist even to lose its back.
    if (!backId.isEmpty()) {
        if (backId == frontId)
            return failed(QStringLiteral("模板不能作为自己的背面。"));
        const auto back = store.readTemplate(backId);
        if (!back)
            return failed(QStringLiteral("没有编号为“%1”的模板。").arg(backId));
        if (const QString bad = paperMismatch(*front, *back); !bad.isEmpty())
            return failed(bad);
    }
    // REPLACE drops the front's earlier row only through a unique key on 模板编号.
    const extra_tables::Statement s =
        backId.isEmpty()
            ? extra_tables::Statement{QStringLiteral("DELETE FROM 背面表 WHERE 模板编号 = ?"),
                                      {frontId}}
            : extra_tables::Statement{QStringLiteral("INSERT OR REPLACE INTO 背面表 (模板编号, "
                                                     "背面模板编号) VALUES (?, ?)"),
                                      {frontId, backId}};
    // No back named, none to take away.
    return extra_tables::write(db, kTable, {s}, backId.isEmpty(), error);
}

} // namespace back_sides
