#include "document/Fields.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <array>

namespace fields {

namespace {

const QString kOpen = QStringLiteral("${");
const QString kEscaped = QStringLiteral("$${");

struct Piece {
    QString literal; // the text, when no field
    bool field = false;
    QString column;
    QString format;
};

// One line of a text in pieces. A `${` without its `}` on the line is plain text.
QList<Piece> parseLine(QStringView line) {
    QList<Piece> out;
    QString literal;
    const auto flush = [&] {
        if (!literal.isEmpty())
            out << Piece{literal, false, {}, {}};
        literal.clear();
    };
    qsizetype i = 0;
    while (i < line.size()) {
        if (line.mid(i).startsWith(kEscaped)) {
            literal += kOpen;
            i += 3;
            continue;
        }
        if (line.mid(i).startsWith(kOpen)) {
            const qsizetype close = line.indexOf(QLatin1Char('}'), i + 2);
            if (close > i + 2) {
                const QStringView inner = line.mid(i + 2, close - i - 2);
                const qsizetype bar = inner.indexOf(QLatin1Char('|'));
                Piece p;
                p.field = true;
                p.column = (bar < 0 ? inner : inner.left(bar)).trimmed().toString();
                p.format = bar < 0 ? QString() : inner.mid(bar + 1).trimmed().toString();
                if (!p.column.isEmpty()) {
                    flush();
                    out << p;
                    i = close + 1;
                    continue;
                }
            }
        }
        literal += line[i];
        ++i;
    }
    flush();
    return out;
}

// ---- numbers as decimal digits, so that rounding is exact ----

struct Decimal {
    bool negative = false;
    QString whole; // no leading zeros; "0" for none
    QString fraction;
    bool isZero() const {
        return whole == QLatin1String("0") &&
               std::all_of(fraction.begin(), fraction.end(),
                           [](QChar c) { return c == QLatin1Char('0'); });
    }
};

std::optional<Decimal> parseDecimal(const QString& cell) {
    static const QRegularExpression re(
        QStringLiteral("^([+-]?)\\s*[¥￥]?\\s*(\\d{1,3}(?:,\\d{3})+|\\d*)(?:\\.(\\d*))?$"));
    const auto m = re.match(cell.trimmed());
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0))
        return std::nullopt;
    Decimal d;
    d.negative = m.captured(1) == QLatin1String("-");
    d.whole = m.captured(2).remove(QLatin1Char(','));
    while (d.whole.size() > 1 && d.whole.front() == QLatin1Char('0'))
        d.whole.remove(0, 1);
    if (d.whole.isEmpty())
        d.whole = QStringLiteral("0");
    d.fraction = m.captured(3);
    return d;
}

// Adds one to a string of digits.
QString incremented(QString digits) {
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != QLatin1Char('9')) {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    return QLatin1Char('1') + digits;
}

// Rounded to `places` decimals, half away from zero.
Decimal rounded(Decimal d, int places) {
    if (d.fraction.size() <= places) {
        d.fraction = d.fraction.leftJustified(places, QLatin1Char('0'));
        return d;
    }
    const bool up = d.fraction[places] >= QLatin1Char('5');
    QString digits = d.whole + d.fraction.left(places);
    if (up)
        digits = incremented(digits);
    d.whole = digits.left(digits.size() - places);
    d.fraction = digits.right(places);
    while (d.whole.size() > 1 && d.whole.front() == QLatin1Char('0'))
        d.whole.remove(0, 1);
    if (d.whole.isEmpty())
        d.whole = QStringLiteral("0");
    return d;
}

std::optional<QString> numberPattern(const QString& cell, const QString& pattern) {
    const auto d = parseDecimal(cell);
    if (!d)
        return std::nullopt;
    static const QRegularExpression core(QStringLiteral("[0#][0#,]*(?:\\.[0#]*)?|\\.[0#]+"));
    const auto m = core.match(pattern);
    const QString prefix = pattern.left(m.capturedStart());
    const QString suffix = pattern.mid(m.capturedEnd());
    const QString body = m.captured();
    const qsizetype dot = body.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? body : body.left(dot);
    const QString fracPart = dot < 0 ? QString() : body.mid(dot + 1);
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const int minFrac = int(fracPart.count(QLatin1Char('0')));
    const int maxFrac = int(fracPart.size());

    Decimal r = rounded(*d, maxFrac);
    QString frac = r.fraction;
    while (frac.size() > minFrac && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    QString whole = r.whole;
    if (whole == QLatin1String("0") && minInt == 0)
        whole.clear();
    whole = whole.rightJustified(minInt, QLatin1Char('0'));
    if (intPart.contains(QLatin1Char(',')))
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, QLatin1Char(','));
    QString out = whole;
    if (!frac.isEmpty())
        out += QLatin1Char('.') + frac;
    r.fraction = frac;
    if (r.negative && !r.isZero())
        out.prepend(QLatin1Char('-'));
    return prefix + out + suffix;
}

// ---- numbers in Chinese characters ----

struct Numerals {
    std::array<QChar, 10> digits;
    std::array<QChar, 4> units; // ones, tens, hundreds, thousands
};

const Numerals kCapital{{u'零', u'壹', u'贰', u'叁', u'肆', u'伍', u'陆', u'柒', u'捌', u'玖'},
                        {QChar(), u'拾', u'佰', u'仟'}};
const Numerals kPlain{{u'零', u'一', u'二', u'三', u'四', u'五', u'六', u'七', u'八', u'九'},
                      {QChar(), u'十', u'百', u'千'}};

// A whole number of at most 16 digits (no leading zeros, not "0") in words: groups of four
// under 万 and 亿, one 零 for each run of zeros inside the number.
QString wholeInWords(const QString& digits, const Numerals& n) {
    static const QString groupUnits[] = {QString(), QStringLiteral("万"), QStringLiteral("亿"),
                                         QStringLiteral("万")};
    QString out;
    bool zero = false;
    bool groupHas = false;
    const qsizetype count = digits.size();
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype place = count - 1 - i;
        const int d = digits[i].digitValue();
        if (d == 0) {
            zero = !out.isEmpty();
        } else {
            if (zero)
                out += n.digits[0];
            zero = false;
            out += n.digits[d];
            if (const QChar unit = n.units[place % 4]; !unit.isNull())
                out += unit;
            groupHas = true;
        }
        if (place % 4 == 0 && place > 0) {
            const qsizetype group = place / 4;
            if (groupHas)
                out += groupUnits[group];
            else if (group == 2 && !out.isEmpty())
                out += groupUnits[2]; // 万亿
            groupHas = false;
        }
    }
    return out;
}

const QString kMissingLine = QStringLiteral("缺“%1”列");

} // namespace

bool hasFields(const QString& text) {
    return text.contains(kOpen);
}

QStringList columnsOf(const QString& text) {
    QStringList out;
    if (!hasFields(text))
        return out;
    for (const QString& line : text.split(QLatin1Char('\n')))
        for (const Piece& p : parseLine(line))
            if (p.field && !out.contains(p.column))
                out << p.column;
    return out;
}

namespace {

using Parsed = QList<QList<Piece>>; // lines of pieces

// A batch fills the same few texts on every page: each is parsed once.
const Parsed& parsed(const QString& text) {
    thread_local QHash<QString, Parsed> cache;
    if (auto it = cache.constFind(text); it != cache.constEnd())
        return *it;
    if (cache.size() > 512)
        cache.clear();
    Parsed lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines << parseLine(line);
    return *cache.insert(text, lines);
}

} // namespace

Filled fill(const QString& text, const Lookup& lookup, const DateLookup& dates) {
    Filled f;
    if (!hasFields(text)) {
        f.text = text;
        return f;
    }
    bool allEmpty = true;
    QStringList kept;
    for (const QList<Piece>& line : parsed(text)) {
        QString out;
        bool lineField = false, lineEmpty = true, onlyFields = true;
        for (const Piece& p : line) {
            if (!p.field) {
                out += p.literal;
                if (!p.literal.trimmed().isEmpty())
                    onlyFields = false;
                continue;
            }
            lineField = true;
            f.anyField = true;
            const std::optional<QString> cell = lookup(p.column);
            QString value;
            if (!cell) {
                f.problems << Problem{p.column, QString(), QString(), true};
            } else if (p.format.isEmpty()) {
                value = *cell;
            } else if (const auto formatted =
                           format(*cell, p.format, dates ? dates(p.column) : std::nullopt)) {
                value = *formatted;
            } else {
                value = *cell;
                f.problems << Problem{p.column, p.format, *cell, false};
            }
            if (!value.trimmed().isEmpty())
                lineEmpty = allEmpty = false;
            out += value;
        }
        if (!(lineField && lineEmpty && onlyFields))
            kept << out;
    }
    f.allEmpty = f.anyField && allEmpty;
    f.text = kept.join(QLatin1Char('\n'));
    return f;
}

std::optional<QString> chineseNumber(const QString& cell) {
    const auto d = parseDecimal(cell);
    if (!d || d->whole.size() > 16)
        return std::nullopt;
    QString frac = d->fraction;
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    QString out = d->whole == QLatin1String("0") ? QString(kPlain.digits[0])
                                                  : wholeInWords(d->whole, kPlain);
    if (out.startsWith(QStringLiteral("一十")))
        out.remove(0, 1);
    if (!frac.isEmpty()) {
        out += QStringLiteral("点");
        for (QChar c : frac)
            out += kPlain.digits[c.digitValue()];
    }
    if (d->negative && (d->whole != QLatin1String("0") || !frac.isEmpty()))
        out.prepend(QStringLiteral("负"));
    return out;
}

std::optional<QString> amountInWords(const QString& cell) {
    auto d = parseDecimal(cell);
    if (!d)
        return std::nullopt;
    while (d->fraction.endsWith(QLatin1Char('0')))
        d->fraction.chop(1);
    if (d->fraction.size() > 2 || d->whole.size() > 13)
        return std::nullopt;
    const QString frac = d->fraction.leftJustified(2, QLatin1Char('0'));
    const int jiao = frac[0].digitValue(), fen = frac[1].digitValue();
    const bool hasWhole = d->whole != QLatin1String("0");
    QString out;
    if (hasWhole)
        out = wholeInWords(d->whole, kCapital) + QStringLiteral("元");
    if (jiao == 0 && fen == 0) {
        if (!hasWhole)
            out = QStringLiteral("零元");
        out += QStringLiteral("整");
    } else {
        if (jiao > 0)
            out += kCapital.digits[jiao] + QStringLiteral("角");
        else if (hasWhole)
            out += kCapital.digits[0];
        if (fen > 0)
            out += kCapital.digits[fen] + QStringLiteral("分");
    }
    if (d->negative && !d->isZero())
        out.prepend(QStringLiteral("负"));
    return out;
}

namespace {

std::optional<QDate> parseDate(const QString& cell) {
    static const QRegularExpression forms[] = {
        QRegularExpression(QStringLiteral("^(\\d{4})\\s*[-/.]\\s*(\\d{1,2})\\s*[-/.]\\s*(\\d{1,2})"
                                          "(?:[ T]\\d{1,2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?)?$")),
        QRegularExpression(
            QStringLiteral("^(\\d{4})\\s*年\\s*(\\d{1,2})\\s*月\\s*(\\d{1,2})\\s*日$")),
    };
    const QString s = cell.trimmed();
    for (const QRegularExpression& re : forms) {
        const auto m = re.match(s);
        if (!m.hasMatch())
            continue;
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}

QString datePattern(const QDate& date, const QString& pattern) {
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        if (c == QLatin1Char('y'))
            out += run >= 3 ? QString::number(date.year())
                            : QString::number(date.year() % 100).rightJustified(2, u'0');
        else if (c == QLatin1Char('M'))
            out += QString::number(date.month()).rightJustified(run >= 2 ? 2 : 1, u'0');
        else if (c == QLatin1Char('d'))
            out += QString::number(date.day()).rightJustified(run >= 2 ? 2 : 1, u'0');
        else
            out += QString(run, c);
        i += run;
    }
    return out;
}

bool isNumberPattern(const QString& f) {
    return f.contains(QLatin1Char('0')) || f.contains(QLatin1Char('#'));
}

bool isDatePattern(const QString& f) {
    return f.contains(QLatin1Char('y')) || f.contains(QLatin1Char('M')) ||
           f.contains(QLatin1Char('d'));
}

// `date`: the cell's own date value, read before its text by the date formats.
std::optional<QString> oneFormat(const QString& cell, const QString& f,
                                 const std::optional<QDate>& date) {
    if (f == QStringLiteral("大写金额"))
        return amountInWords(cell);
    if (f == QStringLiteral("中文数字"))
        return chineseNumber(cell);
    if (f == QStringLiteral("大写日期"))
        return date ? dateInWords(*date) : dateInWords(cell);
    if (f == QStringLiteral("大写"))
        return cell.toUpper();
    if (f == QStringLiteral("小写"))
        return cell.toLower();
    if (f == QStringLiteral("去空格"))
        return cell.trimmed();
    if (isNumberPattern(f))
        return numberPattern(cell, f);
    if (isDatePattern(f)) {
        const auto read = date ? date : parseDate(cell);
        return read ? std::optional<QString>(datePattern(*read, f)) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> dateInWords(const QString& cell) {
    const auto date = parseDate(cell);
    return date ? std::optional<QString>(dateInWords(*date)) : std::nullopt;
}

QString dateInWords(const QDate& date) {
    QString out;
    for (QChar c : QString::number(date.year()))
        out += c == QLatin1Char('0') ? u'〇' : kPlain.digits[c.digitValue()];
    return out + QStringLiteral("年") + *chineseNumber(QString::number(date.month())) +
           QStringLiteral("月") + *chineseNumber(QString::number(date.day())) +
           QStringLiteral("日");
}

std::optional<QString> format(const QString& cell, const QString& formats,
                              const std::optional<QDate>& date) {
    if (cell.trimmed().isEmpty())
        return QString();
    QString value = cell;
    for (const QString& f : formats.split(QLatin1Char('|'))) {
        const QString name = f.trimmed();
        if (name.isEmpty())
            continue;
        // The date value stands for the cell only while a step has not changed its text.
        const auto next = oneFormat(value, name, value == cell ? date : std::nullopt);
        if (!next)
            return std::nullopt;
        value = *next;
    }
    return value;
}

QStringList namedFormats() {
    return {QStringLiteral("yyyy年M月d日"), QStringLiteral("yyyy-MM-dd"),
            QStringLiteral("yyyy.M.d"),     QStringLiteral("大写日期"),
            QStringLiteral("0000"),         QStringLiteral("#,##0.00"),
            QStringLiteral("0.0"),          QStringLiteral("大写金额"),
            QStringLiteral("中文数字"),     QStringLiteral("大写"),
            QStringLiteral("小写"),         QStringLiteral("去空格")};
}

QStringList problemLines(const QList<Problem>& problems) {
    QStringList lines;
    QSet<QString> seen;
    for (const Problem& p : problems) {
        const QString line =
            p.missingColumn ? kMissingLine.arg(p.column)
                            : QStringLiteral("“%1”列的“%2”无法按“%3”写出")
                                  .arg(p.column, p.cell, p.format);
        if (!seen.contains(line)) {
            seen.insert(line);
            lines << line;
        }
    }
    return lines;
}

} // namespace fields
