#pragma once

#include <QList>
#include <QString>
#include <optional>

// Which data rows a batch prints and how many copies of each sheet. Rows here are numbered as
// the user counts them (第 n 条, 1-based), like the label beside 上一条 / 下一条.
struct BatchChoice {
    enum class Range { FromCurrent, All, FromTo, Checked };
    static constexpr int kMaxCopies = 99;

    Range range = Range::FromCurrent;
    int from = 1; // FromTo, both ends included
    int to = 1;
    QList<int> checked; // Checked, in data order
    int copies = 1;
    bool collate = true; // whole sets one after another (1 2 3 1 2 3), else 1 1 2 2 3 3
};

// A batch of more pages than this asks before it starts.
constexpr int kPagesToAskAbout = 1000;

// The 0-based data rows of a choice, in print order; `current` is the current row (0-based).
// Rows past the data are left out.
QList<int> batchRows(const BatchChoice& choice, int current, int total);

// One piece of a row list: rows first..last (1-based, both ends included). A list is held as
// its pieces so that a long range costs nothing until it has been checked against the data.
struct RowSpan {
    int first = 1;
    int last = 1;
    bool operator==(const RowSpan&) const = default;
};

// A row list never names more rows than a sheet can hold.
constexpr qint64 kMaxListedRows = 1048576;

// "3,5,9-12" as its pieces in the order given; nullopt for text that is not such a list (a
// range the wrong way round, a row past the largest whole number, a range longer than a sheet).
std::optional<QList<RowSpan>> parseRowSpans(const QString& text);
// How many rows the pieces name, counted without expanding them.
qint64 rowCount(const QList<RowSpan>& spans);
// The 1-based rows of the pieces in order.
QList<int> expandRows(const QList<RowSpan>& spans);
// "3,5,9-12" as 1-based rows in the order given; nullopt for text that is not such a list, or
// one naming more than kMaxListedRows rows.
std::optional<QList<int>> parseRowList(const QString& text);
// The first row of `rows` (1-based) outside 1..total, or 0 when all are inside.
int firstRowOutside(const QList<int>& rows, int total);
int firstRowOutside(const QList<RowSpan>& spans, int total);
// 1-based rows as "3,5,9-12": runs of following rows joined.
QString formatRowList(const QList<int>& rows);

// The choice that prints `rows` (1-based) again, as a reprint offers it: a range when they run
// on from one to the next, otherwise those rows checked.
BatchChoice choiceFor(const QList<int>& rows, int copies, bool collate);
