#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class QSqlDatabase;
class TemplateStore;

// One unbroken run of a counter's numbers on the sheets of a print (first, then each step up
// to last), as 打印编号表 keeps it.
struct IssuedNumbers {
    QString itemId;
    QString itemName;
    qint64 first = 0;
    qint64 last = 0;
    qint64 step = 1;   // the counter's step when printed
    QString firstText; // as printed: prefix, padded number, suffix
    QString lastText;
    bool operator==(const IssuedNumbers&) const = default;
};

// One print as 打印记录表 keeps it.
struct PrintRecord {
    enum class Outcome { Done, Cancelled, Failed };

    qint64 id = 0;
    QDateTime time; // local time, to the second
    QString source; // 单个打印, 批量打印, 重新打印 or 命令行
    QString templateId;
    QString templateName;
    QString dataFile; // full path; empty when no data was used
    QString sheet;
    int headerRow = 1; // 0: the sheet had no header row
    QString rows;      // data rows as the user numbers them (1-based), "3,5,9-12"
    int copies = 1;
    bool collate = true;
    QString output; // 打印机 or PDF文件
    QString target; // the printer's name or the PDF file's path
    int pages = 0;  // pages sent
    Outcome outcome = Outcome::Done;
    int stopRow = 0; // cancelled: the last row sent; failed: the row that failed; else 0
    QString message; // why it failed
    // The sides put on paper: empty for a template without a back (one side), else
    // two_sided::sidesText's words (双面（长边翻转）, 手动双面, 仅正面, 仅背面), kept in 打印面表.
    QString sides;
    // The running numbers the print put on paper, in print order; none for a PDF file.
    QList<IssuedNumbers> numbers;
    // How the pages went out, kept in 打印记录详情表 (no row there: all three empty). The
    // printer's calibration as applied ("偏移 X +2.0 mm，…"; empty: none, as for a PDF file or
    // --no-calibration), whether the reference picture was printed with the pages, and the
    // pages whose texts ran over their boxes, in the words of the overflow message.
    QString calibration;
    bool background = false;
    QString overflows;
    // Laid out several to a sheet (打印格位表): the cells of a sheet, and the cell of each page
    // of the job in order, from 1 and counted over the sheets ("4-26"). 0 and empty otherwise.
    int cellsPerSheet = 0;
    QString cells;
};

// A run of numbers an earlier print put on paper, with when.
struct IssuedEarlier {
    IssuedNumbers numbers;
    qint64 recordId = 0;
    QDateTime time;
    // Whether the run holds `value`.
    bool holds(qint64 value) const;
};

// The print history in 打印记录表, made on the first print. It lives in the template database,
// so backup and restore take it along.
class PrintHistory {
public:
    // The record and its numbers, in one transaction.
    static bool append(TemplateStore& store, const PrintRecord& record, QString* error);
    // The same inside a transaction the caller holds, so that what goes with the record (a
    // counter moved on) is written with it or not at all.
    static bool insert(QSqlDatabase& db, const PrintRecord& record, QString* error);
    // Every run of a counter's numbers put on paper, oldest first.
    static QList<IssuedEarlier> issued(TemplateStore& store, const QString& itemId);
    // "证书编号 ZS2027-0010–ZS2027-0012" for each counter, "; " between them.
    static QString numbersText(const PrintRecord& record);
    // Newest first; at most `last` records when last > 0. None before the first print.
    static QList<PrintRecord> newestFirst(TemplateStore& store, int last = 0);
    static std::optional<PrintRecord> record(TemplateStore& store, qint64 id);

    // The pages sent, with the sides of a two-sided print: "3", "3（双面（长边翻转））".
    static QString pagesText(const PrintRecord& record);
    // 完成 / 已取消（第 n 条） / 失败（第 n 条）：message
    static QString outcomeText(const PrintRecord& record);
};
