#pragma once

#include "document/MergeJob.h"
#include "document/TwoSided.h"
#include "render/Calibration.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The check before paper: every sheet of a print looked at before a page is sent, each fault
// found named by its row and item, so the stationery is never the first to show it.
namespace print_check {

enum class Kind {
    MissingGlyph,  // 缺字: a character no face we print with can draw
    Overflow,      // 超出: text runs out of its box at the size the print uses
    EmptyField,    // 空字段: a linked column or a field whose cell is empty
    Format,        // 格式: a cell a field's format cannot read; a heading the sheet lacks
    Code,          // 条码: content its code cannot encode
    Picture,       // 图片: a linked picture file missing or undrawable
    Number,        // 编号: a running number an earlier print put on paper
    PrintableArea, // 可打印区: outside what the printer can reach, or off the paper
    Encoding,      // 可疑编码: a cell that looks decoded in the wrong encoding
};

QString kindName(Kind kind);

// What the command line's print refuses unless --force: faults the sheet would carry on
// paper. Codes and numbers already printed are refused by the print's own stages before it.
bool refusedUnforced(Kind kind);
// The command line's line after the findings that stopped its print.
QString refusedLine();

struct Finding {
    Kind kind = Kind::Overflow;
    int page = 0;      // the sheet's first page in the job
    int dataRow = -1;  // 0-based; -1 without data
    int sheetRow = -1; // the sheet's own row number; -1 without data
    QString itemId;
    QString name; // the item's name, its id when unnamed
    QString detail;
    QRectF rect; // the item on the canvas (pixels), to frame it on a small picture
    // A finding on the back that prints behind the sheet: the back's job, which draws it.
    MergeJob* back = nullptr;
};

// `第 3 条（表格第 4 行） 姓名：缺字：“𰻞”（U+30EDE）…`; without data `本页 姓名：…`.
QString line(const Finding& f);
QStringList lines(const QList<Finding>& findings);
// How many findings of each kind, for a summary line: "缺字 1，超出 2".
QString summary(const QList<Finding>& findings);

// What the check knows of the target beyond the job.
struct Target {
    // The part of the paper the printer can reach, in millimetres from the paper's top-left
    // corner; none: the whole paper (a PDF file).
    std::optional<QRectF> printableMm;
    QString printerName;
    // Where the printer's saved calibration moves each point before it reaches the paper.
    Calibration calibration;
    // The numbers earlier prints put on paper, of a counter's item; null: no number is looked
    // up (the pages are drafts).
    std::function<QList<IssuedEarlier>(const QString& itemId)> issued;
};

// Every finding of the sheets of `job`, in sheet order, each sheet's in item order. Reuses the
// layouts the pages are printed with.
QList<Finding> run(const MergeJob& job, const Target& target);
// The back's findings, marked as the back's, after the front's: the back prints behind the
// same sheets, through the printer by its own path (its own calibration in `target`).
void addBack(QList<Finding>& findings, MergeJob& back, const Target& target);
// The same for the back of `front`: laid out on sheets, each record's back is held where it
// prints, in the cell behind its front's once the sheet is turned by `flip`, against the whole
// sheet; the back takes the front's copies, as its print does.
void addBack(QList<Finding>& findings, MergeJob& back, const Target& target, const MergeJob& front,
             two_sided::Flip flip);

// A cell that looks mis-decoded: U+FFFD, GBK or UTF-8 bytes read as Latin-1, UTF-8 read as GBK.
// The reason, empty when the text looks right.
QString suspectEncoding(const QString& cell);

} // namespace print_check
