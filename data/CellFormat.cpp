#include "data/CellFormat.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace cellformat {

namespace {

// 9999-12-31 in the 1900 system: larger serials are not dates.
constexpr double kMaxSerial = 2958465.0;

QString timeText(qint64 secondsOfDay) {
    return QStringLiteral("%1:%2:%3")
        .arg(secondsOfDay / 3600, 2, 10, QLatin1Char('0'))
        .arg(secondsOfDay / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(secondsOfDay % 60, 2, 10, QLatin1Char('0'));
}

struct Ymd {
    int year = 1900;
    int month = 1;
    int day = 0;
    int weekday = 0; // 0 = Sunday
};

// The calendar date of a serial day. The 1900 system counts a 29 February 1900 that never
// was (serial 60) and a day 0, and so believes 1900-01-01 was a Sunday.
Ymd civilDate(qint64 days, bool date1904) {
    Ymd ymd;
    if (date1904) {
        const QDate date = QDate(1904, 1, 1).addDays(days);
        return {date.year(), date.month(), date.day(), int((days + 5) % 7)};
    }
    ymd.weekday = int((days + 6) % 7);
    if (days == 0)
        return ymd;
    if (days == 60) {
        ymd.month = 2;
        ymd.day = 29;
        return ymd;
    }
    const QDate date = (days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30)).addDays(days);
    ymd.year = date.year();
    ymd.month = date.month();
    ymd.day = date.day();
    return ymd;
}

QString dayText(qint64 days, bool date1904) {
    const Ymd d = civilDate(days, date1904);
    return QStringLiteral("%1-%2-%3")
        .arg(d.year, 4, 10, QLatin1Char('0'))
        .arg(d.month, 2, 10, QLatin1Char('0'))
        .arg(d.day, 2, 10, QLatin1Char('0'));
}

// A number as the decimal digits a spreadsheet keeps (15 significant), so that 2.675 is
// rounded as 2.675 and not as the binary 2.67499999...: value = 0.digits × 10^point.
struct Decimal {
    std::string digits; // no trailing zeros; empty for zero
    int point = 0;

    explicit Decimal(double magnitude) {
        if (!(magnitude > 0) || !std::isfinite(magnitude))
            return;
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.14e", magnitude);
        const char* p = buffer;
        for (; *p != 'e'; ++p) {
            if (*p != '.')
                digits.push_back(*p);
        }
        point = std::atoi(p + 1) + 1;
        trim();
    }
    void trim() {
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        if (digits.empty())
            point = 0;
    }
    bool isZero() const { return digits.empty(); }
    // Half away from zero at `decimals` places after the point.
    void roundTo(int decimals) {
        const int keep = point + decimals;
        if (keep >= int(digits.size()))
            return;
        if (keep < 0) {
            digits.clear();
            point = 0;
            return;
        }
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i < 0) {
                digits.insert(digits.begin(), '1');
                ++point;
            } else {
                ++digits[i];
            }
        }
        trim();
    }
    std::string integerDigits() const {
        if (point <= 0)
            return {};
        std::string out = digits.substr(0, std::min<size_t>(point, digits.size()));
        out.resize(point, '0');
        return out;
    }
    char fractionDigit(int j) const {
        const int pos = point + j;
        return pos >= 0 && pos < int(digits.size()) ? digits[pos] : '0';
    }
};

enum class Tok {
    Literal,
    Digit,    // 0 # ?
    Point,    // .
    Comma,    // ,
    Percent,  // %
    Exponent, // E+ E- e+ e-: text holds "E+" and count the exponent's zeros
    DatePart, // y m d h s e g b aaa: text holds the lower-case run
    AmPm,     // AM/PM, A/P, 上午/下午: text holds the code as written
    Elapsed,  // [h] [mm] [ss]: text holds the lower-case letters
    General,
    Text, // @
};

struct Token {
    Tok type;
    QString text;
    int count = 0;
};

struct Condition {
    enum Op { None, Less, LessEq, Greater, GreaterEq, Equal, NotEqual } op = None;
    double operand = 0;
    bool test(double v) const {
        switch (op) {
        case Less:
            return v < operand;
        case LessEq:
            return v <= operand;
        case Greater:
            return v > operand;
        case GreaterEq:
            return v >= operand;
        case Equal:
            return v == operand;
        case NotEqual:
            return v != operand;
        case None:
            break;
        }
        return true;
    }
};

struct Section {
    QList<Token> tokens;
    Condition condition;
    bool isDate = false;
    bool hasText = false; // holds @
    int dbNum = 0;        // [DBNum1] to [DBNum3]: Chinese numerals, as Excel shows them for zh-CN
    // From the locale tag ([$-1030411], [$-2000401], [$-ja-JP-x-gannen]): the calendar the
    // years and eras (e, g, b) are counted in, and the digits numbers are written with.
    enum class Calendar {
        Gregorian,
        JapaneseEra,
        TaiwanEra,
        Thai,
        Korean
    } calendar = Calendar::Gregorian;
    bool gannen = false;    // the first year of a Japanese era written 元
    char16_t digitZero = 0; // the zero of the native digits, 0 for ASCII ones
    // Whether the condition holds for negative numbers only: such a section writes its own
    // minus sign, as the plain second section does.
    bool negativeOnly() const {
        return (condition.op == Condition::Less && condition.operand <= 0) ||
               (condition.op == Condition::LessEq && condition.operand <= 0);
    }
};

} // namespace

struct ParsedCode {
    QList<Section> numbers; // positive; negative; zero, as many as the code has
    Section text;           // the section for text cells, when hasTextSection
    bool hasTextSection = false;
};

namespace {

// The system's long date and time, as a zh-CN system writes them.
constexpr const char16_t* kSystemLongDate = u"yyyy\"年\"m\"月\"d\"日\"";
constexpr const char16_t* kSystemTime = u"h:mm:ss";

bool parseCondition(QStringView inner, Condition* condition) {
    static const struct {
        const char16_t* text;
        Condition::Op op;
    } ops[] = {{u"<=", Condition::LessEq},   {u">=", Condition::GreaterEq},
               {u"<>", Condition::NotEqual}, {u"<", Condition::Less},
               {u">", Condition::Greater},   {u"=", Condition::Equal}};
    for (const auto& o : ops) {
        const QStringView op(o.text);
        if (inner.startsWith(op)) {
            bool ok = false;
            const double operand = inner.mid(op.size()).trimmed().toDouble(&ok);
            if (!ok)
                return false;
            condition->op = o.op;
            condition->operand = operand;
            return true;
        }
    }
    return false;
}

void appendLiteral(QList<Token>& tokens, QStringView text) {
    if (!tokens.isEmpty() && tokens.last().type == Tok::Literal)
        tokens.last().text += text;
    else
        tokens.append({Tok::Literal, text.toString()});
}

// Literal digits of a code with native digits, held apart from the number's until the end.
constexpr char16_t kKeptDigit = 0xE000;

// A locale tag's calendar and digits. Windows writes them as hex NNCCLLLL (digits, calendar,
// language); newer files as a name with ",NNCC". Calendars without a plain year count
// (Hijri, Hebrew) are shown in the Gregorian one.
void applyLocaleTag(QStringView tag, Section* section) {
    using Calendar = Section::Calendar;
    int digits = 0, calendar = 0, language = 0;
    bool ok = false;
    const uint value = tag.toUInt(&ok, 16);
    if (ok && tag.size() <= 8) {
        digits = int(value >> 24);
        calendar = int(value >> 16 & 0xFF);
        language = int(value & 0xFFFF);
    } else {
        const qsizetype comma = tag.indexOf(u',');
        const QStringView name = comma < 0 ? tag : tag.left(comma);
        if (comma >= 0) {
            const uint extra = tag.mid(comma + 1).toUInt(&ok, 16);
            if (ok) {
                digits = int(extra >> 8 & 0xFF);
                calendar = int(extra & 0xFF);
            }
        }
        if (name.startsWith(u"ja-JP", Qt::CaseInsensitive)) {
            language = 0x411;
            section->gannen = name.endsWith(u"-x-gannen", Qt::CaseInsensitive);
        } else if (name.startsWith(u"zh-TW", Qt::CaseInsensitive)) {
            language = 0x404;
        }
    }
    if (calendar == 3 || (calendar == 0 && language == 0x411))
        section->calendar = Calendar::JapaneseEra;
    else if (calendar == 4)
        section->calendar = Calendar::TaiwanEra;
    else if (calendar == 7)
        section->calendar = Calendar::Thai;
    else if (calendar == 5)
        section->calendar = Calendar::Korean;
    // The native digits of the scripts whose shapes are settled; others stay ASCII.
    static const struct {
        int system;
        char16_t zero;
    } systems[] = {{0x02, u'\u0660'}, {0x03, u'\u06F0'}, {0x0D, u'\u0E50'}};
    for (const auto& s : systems) {
        if (s.system == digits)
            section->digitZero = s.zero;
    }
    if (digits == 0x1B)
        section->dbNum = 1; // Japanese numerals: 十一 as [DBNum1] writes them
}

Section parseSection(QStringView code) {
    Section section;
    QList<Token>& tokens = section.tokens;
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = code[i];
        const char16_t lower = c.toLower().unicode();
        if (c == u'"') {
            qsizetype end = code.indexOf(u'"', i + 1);
            if (end < 0)
                end = n;
            appendLiteral(tokens, code.mid(i + 1, end - i - 1));
            i = end;
        } else if (c == u'\\') {
            if (i + 1 < n)
                appendLiteral(tokens, code.mid(++i, 1));
        } else if (c == u'_') {
            // Padding as wide as the next character: one space in text.
            if (i + 1 < n)
                appendLiteral(tokens, u" ");
            ++i;
        } else if (c == u'*') {
            ++i; // a fill repeats a character across the cell: no text of its own
        } else if (c == u'/' && !tokens.isEmpty() && tokens.last().type == Tok::Digit) {
            // A fraction's slash; digits right after it are a fixed denominator ("?/100").
            qsizetype end = i + 1;
            while (end < n && code[end] >= u'0' && code[end] <= u'9')
                ++end;
            tokens.append({Tok::Literal, code.mid(i, end - i).toString()});
            i = end - 1;
        } else if (c == u'[') {
            qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                end = n;
            const QStringView inner = code.mid(i + 1, end - i - 1);
            const QString letters = inner.toString().toLower();
            if (inner.compare(u"$-F800", Qt::CaseInsensitive) == 0 ||
                inner.compare(u"$-x-sysdate", Qt::CaseInsensitive) == 0) {
                return parseSection(kSystemLongDate); // what follows is the writer's own form
            } else if (inner.compare(u"$-F400", Qt::CaseInsensitive) == 0 ||
                       inner.compare(u"$-x-systime", Qt::CaseInsensitive) == 0) {
                return parseSection(kSystemTime);
            } else if (letters.size() == 6 && letters.startsWith(u"dbnum") && letters[5] >= u'1' &&
                       letters[5] <= u'3') {
                section.dbNum = letters[5].unicode() - u'0';
            } else if (inner.startsWith(u'$')) {
                // [$¥-804]: a currency symbol, then the locale
                const qsizetype dash = inner.indexOf(u'-');
                appendLiteral(tokens, inner.mid(1, dash < 0 ? -1 : dash - 1));
                if (dash >= 0)
                    applyLocaleTag(inner.mid(dash + 1), &section);
            } else if (!letters.isEmpty() && (letters.count(u'h') == letters.size() ||
                                              letters.count(u'm') == letters.size() ||
                                              letters.count(u's') == letters.size())) {
                tokens.append({Tok::Elapsed, letters.left(1), int(letters.size())});
                section.isDate = true;
            } else {
                parseCondition(inner, &section.condition); // otherwise a colour
            }
            i = end;
        } else if (code.mid(i, 7).compare(u"General", Qt::CaseInsensitive) == 0) {
            tokens.append({Tok::General, {}});
            i += 6;
        } else if (c == u'@') {
            tokens.append({Tok::Text, {}});
            section.hasText = true;
        } else if (c == u'0' || c == u'#' || c == u'?') {
            tokens.append({Tok::Digit, QString(c)});
        } else if (c == u'.') {
            tokens.append({Tok::Point, {}});
        } else if (c == u',') {
            tokens.append({Tok::Comma, {}});
        } else if (c == u'%') {
            tokens.append({Tok::Percent, {}});
        } else if (lower == u'e' && i + 1 < n && (code[i + 1] == u'+' || code[i + 1] == u'-')) {
            Token exponent{Tok::Exponent, code.mid(i, 2).toString()};
            i += 2;
            while (i < n && (code[i] == u'0' || code[i] == u'#' || code[i] == u'?')) {
                ++exponent.count;
                ++i;
            }
            --i;
            tokens.append(exponent);
        } else if (code.mid(i, 5).compare(u"AM/PM", Qt::CaseInsensitive) == 0) {
            tokens.append({Tok::AmPm, code.mid(i, 5).toString()});
            i += 4;
            section.isDate = true;
        } else if (code.mid(i, 3).compare(u"A/P", Qt::CaseInsensitive) == 0) {
            tokens.append({Tok::AmPm, code.mid(i, 3).toString()});
            i += 2;
            section.isDate = true;
        } else if (code.mid(i, 5) == u"上午/下午") {
            tokens.append({Tok::AmPm, code.mid(i, 5).toString()});
            i += 4;
            section.isDate = true;
        } else if (lower == u'y' || lower == u'm' || lower == u'd' || lower == u'h' ||
                   lower == u's' || lower == u'e' || lower == u'g' || lower == u'b' ||
                   (lower == u'a' && i + 2 < n &&
                    code.mid(i, 3).compare(u"aaa", Qt::CaseInsensitive) == 0)) {
            qsizetype end = i;
            while (end < n && code[end].toLower() == lower)
                ++end;
            tokens.append({Tok::DatePart, QString(end - i, QChar(lower)), int(end - i)});
            i = end - 1;
            section.isDate = true;
        } else {
            appendLiteral(tokens, code.mid(i, 1));
        }
    }
    if (section.digitZero) {
        // The code's own text keeps its digits; only the number's are substituted.
        for (Token& t : tokens) {
            if (t.type != Tok::Literal || t.text.startsWith(u'/'))
                continue;
            for (QChar& c : t.text) {
                if (c >= u'0' && c <= u'9')
                    c = QChar(kKeptDigit + (c.unicode() - u'0'));
            }
        }
    }
    return section;
}

QList<Section> parseSections(QStringView code) {
    QList<Section> sections;
    qsizetype start = 0;
    bool inQuote = false, inBracket = false;
    for (qsizetype i = 0; i <= code.size(); ++i) {
        if (i == code.size() || (code[i] == u';' && !inQuote && !inBracket)) {
            sections.append(parseSection(code.mid(start, i - start)));
            start = i + 1;
            continue;
        }
        const QChar c = code[i];
        if (c == u'"' && !inBracket)
            inQuote = !inQuote;
        else if (!inQuote && c == u'[')
            inBracket = true;
        else if (!inQuote && c == u']')
            inBracket = false;
        else if (!inQuote && !inBracket && (c == u'\\' || c == u'_' || c == u'*') &&
                 i + 1 < code.size())
            ++i; // the character it escapes, pads with or fills with; none at the very end
    }
    return sections;
}

// The fraction nearest to x (0 <= x < 1e15) whose denominator is
// at most maxDenominator, the smaller denominator on a tie. The nearest is the last
// convergent of x's continued fraction within the bound or the best semiconvergent after it,
// so a few steps do what trying every denominator would.
std::pair<qint64, qint64> nearestFraction(double x, qint64 maxDenominator) {
    qint64 p0 = 0, q0 = 1, p1 = 1, q1 = 0; // the convergents before the current one
    double rest = x;
    for (int step = 0; step < 64; ++step) {
        const double a = std::floor(rest);
        if (q1 > 0 && a > double(maxDenominator))
            break; // the next denominator, at least a, is past the bound
        const qint64 whole = qint64(a);
        const qint64 q2 = q0 + whole * q1;
        if (q2 > maxDenominator)
            break;
        const qint64 p2 = p0 + whole * p1;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        const double fraction = rest - a;
        if (fraction < 1e-12)
            break;
        rest = 1 / fraction;
    }
    const qint64 k = (maxDenominator - q0) / q1;
    const qint64 ps = p0 + k * p1, qs = q0 + k * q1; // the best semiconvergent
    const double errorConvergent = std::fabs(x - double(p1) / double(q1));
    const double errorSemi = std::fabs(x - double(ps) / double(qs));
    if (k > 0 && errorSemi < errorConvergent - 1e-12) // nearly as near: the smaller one
        return {ps, qs};
    return {p1, q1};
}

// "# ?/?", "?/4", "# ??/??": the nearest fraction whose denominator has as many digits as
// the code has placeholders for it (or the code's own denominator).
QString fractionSection(const QList<Token>& tokens, qsizetype slash, double magnitude,
                        bool negative) {
    qsizetype numeratorStart = slash;
    while (numeratorStart > 0 && tokens[numeratorStart - 1].type == Tok::Digit)
        --numeratorStart;
    const bool hasWhole = std::any_of(tokens.begin(), tokens.begin() + numeratorStart,
                                      [](const Token& t) { return t.type == Tok::Digit; });
    qsizetype end = slash + 1;
    int denominatorDigits = 0;
    qint64 fixedDenominator = 0;
    const QString afterSlash = tokens[slash].text.mid(1);
    qsizetype fixedLength = 0;
    while (fixedLength < afterSlash.size() && afterSlash[fixedLength].isDigit())
        ++fixedLength;
    if (fixedLength > 0) {
        fixedDenominator = afterSlash.left(fixedLength).toLongLong();
    } else {
        while (end < tokens.size() && tokens[end].type == Tok::Digit) {
            ++denominatorDigits;
            ++end;
        }
    }
    // Past 15 digits a whole part or numerator is no longer exact (and past 2^63 it no
    // longer fits an integer): such numbers show as General does.
    const double largestDenominator = fixedDenominator > 0
                                          ? double(fixedDenominator)
                                          : std::pow(10, std::clamp(denominatorDigits, 1, 4));
    if (largestDenominator > 1e15 || !(magnitude < (hasWhole ? 1e15 : 1e15 / largestDenominator)))
        return numberText(negative ? -magnitude : magnitude);
    double whole = hasWhole ? std::floor(magnitude) : 0;
    const double part = magnitude - whole;
    qint64 numerator = 0, denominator = 1;
    if (fixedDenominator > 0) {
        denominator = fixedDenominator;
        numerator = std::llround(part * double(denominator));
    } else {
        const qint64 maxDenominator = qint64(std::pow(10, std::clamp(denominatorDigits, 1, 4))) - 1;
        std::tie(numerator, denominator) = nearestFraction(part, maxDenominator);
    }
    if (hasWhole && numerator == denominator) {
        whole += 1;
        numerator = 0;
    }
    QString out;
    for (qsizetype i = 0; i < numeratorStart; ++i) {
        if (tokens[i].type == Tok::Literal &&
            (i + 1 < numeratorStart || numerator > 0 || !hasWhole))
            out += tokens[i].text; // the space before the fraction only with a fraction
        else if (tokens[i].type == Tok::Digit && (i == 0 || tokens[i - 1].type != Tok::Digit))
            out += whole > 0 || numerator == 0 ? QString::number(qint64(whole)) : QString();
    }
    if (numerator > 0 || !hasWhole) {
        out += QString::number(numerator) + u'/';
        out += fixedDenominator > 0 ? tokens[slash].text.mid(1) : QString::number(denominator);
    }
    for (qsizetype i = end; i < tokens.size(); ++i) {
        if (tokens[i].type == Tok::Literal)
            out += tokens[i].text;
    }
    out = out.trimmed();
    const bool zero = whole == 0 && numerator == 0;
    return negative && !zero ? u'-' + out : out;
}

QString numberSection(const Section& section, double magnitude, bool negative) {
    const QList<Token>& tokens = section.tokens;
    for (qsizetype i = 1; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.type != Tok::Literal || !t.text.startsWith(u'/') || tokens[i - 1].type != Tok::Digit)
            continue;
        if (t.text.size() > 1 ? t.text[1].isDigit()
                              : i + 1 < tokens.size() && tokens[i + 1].type == Tok::Digit)
            return fractionSection(tokens, i, magnitude, negative);
    }
    int percents = 0;
    qsizetype exponentAt = -1;
    qsizetype pointAt = -1;
    qsizetype lastDigit = -1;
    bool general = false;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Tok t = tokens[i].type;
        if (t == Tok::Percent)
            ++percents;
        else if (t == Tok::Exponent && exponentAt < 0)
            exponentAt = i;
        else if (t == Tok::Point && pointAt < 0 && exponentAt < 0)
            pointAt = i;
        else if (t == Tok::Digit && exponentAt < 0)
            lastDigit = i;
        else if (t == Tok::General || t == Tok::Text)
            general = true;
    }
    const qsizetype mantissaEnd = exponentAt >= 0 ? exponentAt : tokens.size();
    const qsizetype integerEnd = pointAt >= 0 ? pointAt : mantissaEnd;
    // Placeholders of the integer part, and whether a comma between them groups thousands;
    // commas right after the last placeholder divide by 1000 each.
    QString integerSlots, fractionSlots;
    bool grouping = false;
    int scaleCommas = 0;
    QList<bool> commaTaken(tokens.size(), false); // commas that are not text
    for (qsizetype i = 0; i < mantissaEnd; ++i) {
        const Token& t = tokens[i];
        if (t.type == Tok::Digit) {
            (i < integerEnd ? integerSlots : fractionSlots) += t.text;
        } else if (t.type == Tok::Comma && lastDigit >= 0 && i > lastDigit) {
            ++scaleCommas;
            commaTaken[i] = true;
        } else if (t.type == Tok::Comma && i < integerEnd && !integerSlots.isEmpty()) {
            grouping = true;
            commaTaken[i] = true;
        }
    }

    double shown = magnitude * std::pow(100.0, percents) / std::pow(1000.0, scaleCommas);
    Decimal d(shown);
    int exponent = 0;
    if (exponentAt >= 0) {
        const int places = std::max<int>(1, integerSlots.size());
        const bool engineering = places > 1 && integerSlots.contains(u'#');
        if (!d.isZero()) {
            const int e = d.point - 1;
            exponent =
                engineering ? int(std::floor(double(e) / places)) * places : e - (places - 1);
            d.point -= exponent;
            d.roundTo(fractionSlots.size());
            const int step = engineering ? places : 1;
            if (d.point > places) { // 9.96 became 10.0
                d.point -= step;
                exponent += step;
            }
        }
    } else {
        d.roundTo(fractionSlots.size());
    }
    const bool showMinus = negative && (!d.isZero() || (general && magnitude != 0));

    const std::string digits = d.integerDigits();
    const int total = int(digits.size());
    const int slotCount = int(integerSlots.size());
    // Trailing fraction zeros under # and ? are not shown.
    int lastShown = int(fractionSlots.size()) - 1;
    while (lastShown >= 0 && d.fractionDigit(lastShown) == '0' && fractionSlots[lastShown] != u'0')
        --lastShown;

    QString out;
    auto emitDigit = [&](char digit, int fromRight) {
        out += QLatin1Char(digit);
        if (grouping && fromRight > 0 && fromRight % 3 == 0)
            out += u',';
    };
    int integerIndex = 0, fractionIndex = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        switch (t.type) {
        case Tok::Literal:
            out += t.text;
            break;
        case Tok::Digit:
            if (i > exponentAt && exponentAt >= 0)
                break; // taken by the exponent
            if (i < integerEnd) {
                if (integerIndex == 0) {
                    for (int k = 0; k < total - slotCount; ++k)
                        emitDigit(digits[k], total - 1 - k);
                }
                const int fromRight = slotCount - 1 - integerIndex++;
                if (fromRight < total)
                    emitDigit(digits[total - 1 - fromRight], fromRight);
                else if (t.text == u"0")
                    emitDigit('0', fromRight);
                else if (t.text == u"?")
                    out += u' ';
            } else {
                const int j = fractionIndex++;
                if (j <= lastShown)
                    out += QLatin1Char(d.fractionDigit(j));
                else if (t.text == u"?")
                    out += u' ';
            }
            break;
        case Tok::Point:
            if (i == pointAt && slotCount == 0) { // ".00": the whole part still shows
                for (int k = 0; k < total; ++k)
                    emitDigit(digits[k], total - 1 - k);
            }
            // "#.##" shows 1 as "1", not "1."
            if (i != pointAt || lastShown >= 0 || fractionSlots.contains(u'?') ||
                fractionSlots.contains(u'0'))
                out += u'.';
            break;
        case Tok::Comma:
            if (!commaTaken[i])
                out += u',';
            break;
        case Tok::Percent:
            out += u'%';
            break;
        case Tok::Exponent:
            if (i == exponentAt) {
                out += t.text[0];
                if (exponent < 0)
                    out += u'-';
                else if (t.text[1] == u'+')
                    out += u'+';
                out +=
                    QString::number(std::abs(exponent)).rightJustified(std::max(1, t.count), u'0');
            }
            break;
        case Tok::General:
        case Tok::Text:
            out += numberText(shown);
            break;
        case Tok::DatePart:
        case Tok::AmPm:
        case Tok::Elapsed:
            out += t.text;
            break;
        }
    }
    return showMinus ? u'-' + out : out;
}

// Chinese numerals of [DBNum1] (一二三, 十百千), [DBNum2] (壹贰叁, 拾佰仟) and [DBNum3]
// (full-width digits with 十百千) as Excel writes them for zh-CN.
struct Numerals {
    const char16_t* digits; // 0-9; the zero digit of digit-by-digit text (years, decimals)
    const char16_t* units;  // 十百千 or 拾佰仟
    char16_t zero;          // the zero that stands for a gap between units
};
const Numerals& numeralsOf(int dbNum) {
    static const Numerals lower{u"〇一二三四五六七八九", u"十百千", u'零'};
    static const Numerals upper{u"零壹贰叁肆伍陆柒捌玖", u"拾佰仟", u'零'};
    static const Numerals wide{u"０１２３４５６７８９", u"十百千", u'０'};
    return dbNum == 2 ? upper : dbNum == 3 ? wide : lower;
}

// Each digit on its own: 2026 as 二〇二六.
QString numeralDigits(QStringView digits, int dbNum) {
    const Numerals& n = numeralsOf(dbNum);
    QString out;
    for (QChar c : digits)
        out += c.isDigit() ? QChar(n.digits[c.unicode() - u'0']) : c;
    return out;
}

// A whole number with its units: 12323 as 一万二千三百二十三, 10203 as 一万零二百零三.
QString numeralUnits(quint64 value, int dbNum) {
    const Numerals& n = numeralsOf(dbNum);
    if (value == 0)
        return QString(QChar(n.digits[0]));
    static const char16_t* const groupUnits[] = {u"", u"万", u"亿", u"万亿"};
    QList<int> groups; // four digits each, lowest first
    for (quint64 v = value; v > 0; v /= 10000)
        groups.append(int(v % 10000));
    QString out;
    bool gap = false; // a zero between written digits
    for (qsizetype g = groups.size() - 1; g >= 0; --g) {
        const int group = groups[g];
        if (group == 0) {
            gap = !out.isEmpty();
            continue;
        }
        static const int places[] = {1000, 100, 10, 1};
        for (int p = 0; p < 4; ++p) {
            const int digit = group / places[p] % 10;
            if (digit == 0) {
                gap = gap || !out.isEmpty();
                continue;
            }
            if (gap)
                out += QChar(n.zero);
            gap = false;
            out += QChar(n.digits[digit]);
            if (p < 3)
                out += QChar(n.units[2 - p]);
        }
        if (g < qsizetype(std::size(groupUnits)))
            out += QStringView(groupUnits[g]);
    }
    // 十二 rather than 一十二 at the start, in the everyday numerals only.
    if (dbNum == 1 && out.startsWith(u"一十"))
        out.remove(0, 1);
    return out;
}

// A number as a section wrote it, in numerals: whole digits with units, decimals each on
// their own; other characters stay.
QString numeralText(const QString& text, int dbNum) {
    QString out;
    bool decimals = false;
    for (qsizetype i = 0; i < text.size();) {
        if (!text[i].isDigit() || text[i].unicode() > 0x7F) {
            decimals = text[i] == u'.' || (decimals && text[i] != u' ');
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end].unicode() >= u'0' && text[end].unicode() <= u'9')
            ++end;
        const QStringView run = QStringView(text).mid(i, end - i);
        if (decimals || run.size() > 19)
            out += numeralDigits(run, dbNum);
        else
            out += numeralUnits(run.toULongLong(), dbNum);
        i = end;
    }
    return out;
}

// A date's year in the section's calendar, and its era where the calendar has them.
struct Era {
    int year = 0; // y: Gregorian, or the Buddhist and Tangun counts
    bool named = false;
    int eraYear = 0;                 // e under an era
    QString letter, shortName, name; // g, gg, ggg: empty without an era
};

Era eraOf(Section::Calendar calendar, const Ymd& date) {
    using Calendar = Section::Calendar;
    Era era;
    era.year = date.year + (calendar == Calendar::Thai     ? 543
                            : calendar == Calendar::Korean ? 2333
                                                           : 0);
    if (calendar == Calendar::JapaneseEra) {
        // Each era from its first day; serial dates start in Meiji.
        static const struct {
            int year, month, day;
            const char16_t *letter, *shortName, *name;
        } eras[] = {{2019, 5, 1, u"R", u"令", u"令和"},
                    {1989, 1, 8, u"H", u"平", u"平成"},
                    {1926, 12, 25, u"S", u"昭", u"昭和"},
                    {1912, 7, 30, u"T", u"大", u"大正"},
                    {1868, 1, 1, u"M", u"明", u"明治"}};
        const int key = date.year * 10000 + date.month * 100 + date.day;
        for (const auto& e : eras) {
            if (key >= e.year * 10000 + e.month * 100 + e.day) {
                era.named = true;
                era.eraYear = date.year - e.year + 1;
                era.letter = QString::fromUtf16(e.letter);
                era.shortName = QString::fromUtf16(e.shortName);
                era.name = QString::fromUtf16(e.name);
                break;
            }
        }
    } else if (calendar == Calendar::TaiwanEra && date.year > 1911) {
        era.named = true;
        era.eraYear = date.year - 1911;
        era.letter = era.shortName = era.name = QStringLiteral("民國");
    }
    return era;
}

// Digits written in a script of their own: ١٢٣ for 123; the code's own digits come back.
QString nativeDigits(QString text, char16_t zero) {
    for (QChar& c : text) {
        if (c >= u'0' && c <= u'9')
            c = QChar(zero + (c.unicode() - u'0'));
        else if (c.unicode() >= kKeptDigit && c.unicode() <= kKeptDigit + 9)
            c = QChar(u'0' + (c.unicode() - kKeptDigit));
    }
    return text;
}

QString dateSection(const Section& section, double value, bool date1904) {
    const QList<Token>& tokens = section.tokens;
    bool twelveHour = false;
    int subDigits = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i].type == Tok::AmPm)
            twelveHour = true;
        if (tokens[i].type == Tok::Point && i > 0 && tokens[i - 1].type == Tok::DatePart &&
            tokens[i - 1].text.startsWith(u's')) {
            int k = 0;
            while (i + 1 + k < tokens.size() && tokens[i + 1 + k].type == Tok::Digit &&
                   tokens[i + 1 + k].text == u"0")
                ++k;
            subDigits = std::max(subDigits, std::min(k, 3));
        }
    }
    const bool negative = value < 0;
    const qint64 unit = qint64(std::pow(10, subDigits));
    // Rounded to the smallest shown part of a second before the day is taken.
    const qint64 ticks = std::llround(std::fabs(value) * 86400.0 * double(unit));
    const qint64 seconds = ticks / unit;
    const qint64 subSecond = ticks % unit;
    const qint64 days = seconds / 86400;
    const qint64 ofDay = seconds % 86400;
    const Ymd date = civilDate(days, date1904);
    const int hour = int(ofDay / 3600);
    const int minute = int(ofDay / 60 % 60);
    const int second = int(ofDay % 60);

    // An m is minutes right after an hour or right before a second, otherwise the month.
    auto isMinute = [&tokens](qsizetype at) {
        for (qsizetype i = at - 1; i >= 0; --i) {
            const Token& t = tokens[i];
            if (t.type == Tok::DatePart || t.type == Tok::Elapsed) {
                if (t.text.startsWith(u'h'))
                    return true;
                break;
            }
        }
        for (qsizetype i = at + 1; i < tokens.size(); ++i) {
            const Token& t = tokens[i];
            if (t.type == Tok::DatePart || t.type == Tok::Elapsed)
                return t.text.startsWith(u's');
        }
        return false;
    };
    static const char* const months[] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
    static const char* const weekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
    static const char16_t* const chineseDays[] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
    // Under [DBNum] a year is written digit by digit, the other parts as numbers with units.
    const int dbNum = section.dbNum;
    auto two = [dbNum](qint64 n) {
        return dbNum ? numeralUnits(quint64(n), dbNum)
                     : QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    };
    auto one = [dbNum](qint64 n) {
        return dbNum ? numeralUnits(quint64(n), dbNum) : QString::number(n);
    };
    auto year = [dbNum](const QString& digits) {
        return dbNum ? numeralDigits(digits, dbNum) : digits;
    };

    const Era era = eraOf(section.calendar, date);

    QString out;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        switch (t.type) {
        case Tok::DatePart: {
            const QChar kind = t.text[0];
            const int len = t.count;
            if (kind == u'y' || kind == u'b' || (kind == u'e' && !era.named)) {
                // b is the Buddhist year whatever the calendar; e without an era the year
                const int shown = kind == u'b' ? date.year + 543 : era.year;
                out += year(len <= 2 && kind != u'e'
                                ? QStringLiteral("%1").arg(shown % 100, 2, 10, QLatin1Char('0'))
                                : QString::number(shown));
            } else if (kind == u'e') {
                out += section.gannen && era.eraYear == 1 ? QStringLiteral("元")
                       : len >= 2                         ? two(era.eraYear)
                                                          : one(era.eraYear);
            } else if (kind == u'g') {
                out += len == 1 ? era.letter : len == 2 ? era.shortName : era.name;
            } else if (kind == u'm' && len <= 2 && isMinute(i)) {
                out += len == 1 ? one(minute) : two(minute);
            } else if (kind == u'm') {
                const QString name = QString::fromLatin1(months[date.month - 1]);
                out += len == 1   ? one(date.month)
                       : len == 2 ? two(date.month)
                       : len == 3 ? name.left(3)
                       : len == 4 ? name
                                  : name.left(1);
            } else if (kind == u'd') {
                const QString name = QString::fromLatin1(weekdays[date.weekday]);
                out += len == 1   ? one(date.day)
                       : len == 2 ? two(date.day)
                       : len == 3 ? name.left(3)
                                  : name;
            } else if (kind == u'h') {
                const int h = twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
                out += len == 1 ? one(h) : two(h);
            } else if (kind == u's') {
                out += len == 1 ? one(second) : two(second);
            } else if (kind == u'a') {
                const QString name = QString::fromUtf16(chineseDays[date.weekday]);
                out += len == 3 ? name : QStringLiteral("星期") + name;
            }
            break;
        }
        case Tok::Elapsed: {
            const qint64 whole = t.text == u"h"   ? seconds / 3600
                                 : t.text == u"m" ? seconds / 60
                                                  : seconds;
            out += QString::number(whole).rightJustified(t.count, u'0');
            break;
        }
        case Tok::AmPm: {
            const bool pm = hour >= 12;
            if (t.text == u"上午/下午")
                out += pm ? u"下午" : u"上午";
            else if (t.text.size() == 3) // A/P keeps the case it is written in
                out += pm ? t.text[2] : t.text[0];
            else
                out += pm ? t.text.mid(3, 2) : t.text.left(2);
            break;
        }
        case Tok::Point:
            if (subDigits > 0 && i > 0 && tokens[i - 1].type == Tok::DatePart &&
                tokens[i - 1].text.startsWith(u's')) {
                out += u'.';
                int k = 0;
                const QString sub = QString::number(subSecond).rightJustified(subDigits, u'0');
                while (i + 1 < tokens.size() && tokens[i + 1].type == Tok::Digit &&
                       tokens[i + 1].text == u"0") {
                    if (k < subDigits)
                        out += sub[k];
                    ++k;
                    ++i;
                }
            } else {
                out += u'.';
            }
            break;
        case Tok::Literal:
        case Tok::Digit:
            out += t.text;
            break;
        case Tok::Comma:
            out += u',';
            break;
        case Tok::Percent:
            out += u'%';
            break;
        case Tok::Exponent:
            out += t.text;
            break;
        case Tok::General:
        case Tok::Text:
            out += numberText(value);
            break;
        }
    }
    return negative ? u'-' + out : out;
}

bool hasElapsed(const Section& section) {
    return std::any_of(section.tokens.begin(), section.tokens.end(),
                       [](const Token& t) { return t.type == Tok::Elapsed; });
}

// The text section is the fourth; with fewer, the last one when it holds @ (so "0;@"
// has one number section). A lone section with @ serves text and numbers alike.
std::shared_ptr<const ParsedCode> parseCode(QStringView code) {
    auto parsed = std::make_shared<ParsedCode>();
    QList<Section> sections = parseSections(code);
    if (sections.size() >= 4) {
        parsed->text = sections[3];
        parsed->hasTextSection = true;
        sections.resize(3);
    } else if (sections.size() >= 2 && sections.last().hasText) {
        parsed->text = sections.takeLast();
        parsed->hasTextSection = true;
    } else if (sections.size() == 1 && sections.first().hasText) {
        parsed->text = sections.first();
        parsed->hasTextSection = true;
    }
    parsed->numbers = std::move(sections);
    return parsed;
}

// Codes met through formatCodeText: a sheet uses few codes for many cells.
std::shared_ptr<const ParsedCode> cachedCode(QStringView code) {
    thread_local QHash<QString, std::shared_ptr<const ParsedCode>> cache;
    const QString key = code.toString();
    auto found = cache.constFind(key);
    if (found == cache.constEnd()) {
        if (cache.size() >= 256)
            cache.clear();
        found = cache.insert(key, parseCode(code));
    }
    return *found;
}

QString numberWithCode(double value, const ParsedCode& code, bool date1904) {
    if (!std::isfinite(value))
        return numberText(value);
    const QList<Section>& sections = code.numbers;
    // Without conditions: positive;negative;zero, the negative one shown without its sign.
    qsizetype chosen = 0;
    bool keepSign = true;
    const bool conditional = sections[0].condition.op != Condition::None ||
                             (sections.size() > 1 && sections[1].condition.op != Condition::None);
    if (conditional) {
        if (sections[0].condition.test(value))
            chosen = 0;
        else if (sections.size() > 1 && sections[1].condition.test(value))
            chosen = 1;
        else if (sections.size() > 2)
            chosen = 2;
        else
            return numberText(value);
        // A section for negatives only ([<0]) writes its own minus sign, as the plain
        // second section does; any other condition ([<=9999999]) keeps the sign.
        const Section& section = sections[chosen];
        keepSign = section.condition.op == Condition::None ? chosen != 1 : !section.negativeOnly();
    } else if (value < 0 && sections.size() > 1) {
        chosen = 1;
        keepSign = false;
    } else if (value == 0 && sections.size() > 2) {
        chosen = 2;
    }
    const Section& section = sections[chosen];
    if (section.isDate) {
        // Negative or huge serials are shown as numbers rather than as made-up dates.
        const double serial = keepSign ? value : std::fabs(value);
        if (!(std::fabs(serial) <= kMaxSerial) || (serial < 0 && !hasElapsed(section)))
            return numberText(value);
        const QString text = dateSection(section, serial, date1904);
        return section.digitZero ? nativeDigits(text, section.digitZero) : text;
    }
    QString text = section.tokens.isEmpty() && chosen == 0 && sections.size() == 1
                       ? numberText(value)
                       : numberSection(section, std::fabs(value), keepSign && value < 0);
    if (section.digitZero)
        text = nativeDigits(text, section.digitZero);
    return section.dbNum ? numeralText(text, section.dbNum) : text;
}

QString textWithCode(const QString& text, const ParsedCode& code) {
    if (!code.hasTextSection)
        return text;
    QString out;
    for (const Token& t : code.text.tokens) {
        switch (t.type) {
        case Tok::Text:
        case Tok::General:
            out += text;
            break;
        case Tok::Point:
            out += u'.';
            break;
        case Tok::Comma:
            out += u',';
            break;
        case Tok::Percent:
            out += u'%';
            break;
        default:
            out += t.text; // literals; placeholders and date letters stand for themselves
            break;
        }
    }
    return code.text.digitZero ? nativeDigits(out, u'0') : out;
}

// A decimal in fixed notation with every digit it keeps.
QString fixedText(const Decimal& d) {
    QString out = QString::fromStdString(d.integerDigits());
    if (out.isEmpty())
        out = QStringLiteral("0");
    const int decimals = int(d.digits.size()) - d.point;
    if (decimals > 0) {
        out += u'.';
        for (int j = 0; j < decimals; ++j)
            out += QLatin1Char(d.fractionDigit(j));
    }
    return out;
}

QString scientificText(Decimal d) {
    const int exponentDigits = std::abs(d.point - 1) >= 100 ? 3 : 2;
    const int significant = exponentDigits == 3 ? 5 : 6; // "1.23457E-05" fills the 11
    d.roundTo(significant - d.point);
    const int exponent = d.point - 1;
    QString out(QLatin1Char(d.digits.empty() ? '0' : d.digits[0]));
    if (d.digits.size() > 1) {
        out += u'.';
        out += QString::fromStdString(d.digits.substr(1));
    }
    out += exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
    return out + QString::number(std::abs(exponent)).rightJustified(2, u'0');
}

} // namespace

Style classifyFormatCode(QStringView code) {
    bool y = false, d = false, m = false, h = false, s = false, percent = false;
    bool elapsed = false, afterPoint = false;
    int decimals = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u';')
            break; // the first section decides
        if (c == u'"') {
            i = code.indexOf(u'"', i + 1);
            if (i < 0)
                break;
            continue;
        }
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // escaped or padding character
            continue;
        }
        if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                break;
            const QString inner = code.mid(i + 1, end - i - 1).toString().toLower();
            if (!inner.isEmpty() &&
                (inner.count(u'h') == inner.size() || inner.count(u'm') == inner.size() ||
                 inner.count(u's') == inner.size()))
                elapsed = true;
            i = end; // colour, locale or condition otherwise
            continue;
        }
        if (code.mid(i, 7).compare(u"General", Qt::CaseInsensitive) == 0) {
            i += 6;
            continue;
        }
        if (code.mid(i, 5) == u"上午/下午")
            h = true;
        switch (c.toLower().unicode()) {
        case u'y':
        case u'g':
        case u'b':
            y = true;
            break;
        case u'e': // an era's year, unless the exponent of "0.00E+00"
            if (i + 1 >= code.size() || (code[i + 1] != u'+' && code[i + 1] != u'-'))
                y = true;
            break;
        case u'd':
            d = true;
            break;
        case u'a': // aaa, aaaa: the day of the week
            if (code.mid(i, 3).compare(u"aaa", Qt::CaseInsensitive) == 0)
                d = true;
            break;
        case u'm':
            m = true;
            break;
        case u'h':
            h = true;
            break;
        case u's':
            s = true;
            break;
        case u'%':
            percent = true;
            break;
        case u'.':
            afterPoint = true;
            break;
        case u'0':
        case u'#':
            if (afterPoint)
                ++decimals;
            break;
        default:
            break;
        }
    }
    Style style;
    const bool hasTime = h || s;
    if (elapsed)
        style.kind = Kind::Duration;
    else if (y || d || (m && !hasTime))
        style.kind = hasTime ? Kind::DateTime : Kind::Date;
    else if (hasTime)
        style.kind = Kind::Time;
    else if (percent)
        style = {Kind::Percent, decimals, {}};
    if (code.compare(u"General", Qt::CaseInsensitive) != 0) {
        style.code = code.toString();
        style.parsed = parseCode(code);
    }
    return style;
}

namespace {

Style builtinStyleOf(int id, bool chineseWorkbook) {
    // 5-8, 27-36, 41-44 and 50-58 depend on the edition; these are the zh-CN ones.
    static const struct {
        int id;
        const char16_t* code;
    } codes[] = {
        {1, u"0"},
        {2, u"0.00"},
        {3, u"#,##0"},
        {4, u"#,##0.00"},
        {5, u"¥#,##0;¥-#,##0"},
        {6, u"¥#,##0;[Red]¥-#,##0"},
        {7, u"¥#,##0.00;¥-#,##0.00"},
        {8, u"¥#,##0.00;[Red]¥-#,##0.00"},
        {9, u"0%"},
        {10, u"0.00%"},
        {11, u"0.00E+00"},
        {12, u"# ?/?"},
        {13, u"# ?\?/?\?"},
        {15, u"d-mmm-yy"},
        {16, u"d-mmm"},
        {17, u"mmm-yy"},
        {18, u"h:mm AM/PM"},
        {19, u"h:mm:ss AM/PM"},
        {20, u"h:mm"},
        {21, u"h:mm:ss"},
        {27, u"yyyy\"年\"m\"月\""},
        {28, u"m\"月\"d\"日\""},
        {29, u"m\"月\"d\"日\""},
        {30, u"m-d-yy"},
        {31, u"yyyy\"年\"m\"月\"d\"日\""},
        {32, u"h\"时\"mm\"分\""},
        {33, u"h\"时\"mm\"分\"ss\"秒\""},
        {34, u"上午/下午h\"时\"mm\"分\""},
        {35, u"上午/下午h\"时\"mm\"分\"ss\"秒\""},
        {36, u"yyyy\"年\"m\"月\""},
        {37, u"#,##0 ;(#,##0)"},
        {38, u"#,##0 ;[Red](#,##0)"},
        {39, u"#,##0.00;(#,##0.00)"},
        {40, u"#,##0.00;[Red](#,##0.00)"},
        {41, u"_ * #,##0_ ;_ * -#,##0_ ;_ * \"-\"_ ;_ @_ "},
        {42, u"_ ¥* #,##0_ ;_ ¥* -#,##0_ ;_ ¥* \"-\"_ ;_ @_ "},
        {43, u"_ * #,##0.00_ ;_ * -#,##0.00_ ;_ * \"-\"??_ ;_ @_ "},
        {44, u"_ ¥* #,##0.00_ ;_ ¥* -#,##0.00_ ;_ ¥* \"-\"??_ ;_ @_ "},
        {45, u"mm:ss"},
        {46, u"[h]:mm:ss"},
        {47, u"mm:ss.0"},
        {48, u"##0.0E+0"},
        {49, u"@"},
        {50, u"yyyy\"年\"m\"月\""},
        {51, u"m\"月\"d\"日\""},
        {52, u"yyyy\"年\"m\"月\""},
        {53, u"m\"月\"d\"日\""},
        {54, u"m\"月\"d\"日\""},
        {55, u"上午/下午h\"时\"mm\"分\""},
        {56, u"上午/下午h\"时\"mm\"分\"ss\"秒\""},
        {57, u"yyyy\"年\"m\"月\""},
        {58, u"m\"月\"d\"日\""},
    };
    // 14 and 22 are the system's short date (and time): shown the one way for everyone.
    // So are the dates of other editions, whose codes a workbook not written in Chinese
    // would carry if it meant them.
    const bool editionDate = (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
    if (id == 14 || (editionDate && !chineseWorkbook))
        return {Kind::Date, 0, {}};
    if (id == 22)
        return {Kind::DateTime, 0, {}};
    for (const auto& c : codes) {
        if (c.id == id)
            return classifyFormatCode(QStringView(c.code));
    }
    return {};
}

} // namespace

Style builtinStyle(int id, bool chineseWorkbook) {
    constexpr int kIds = 60;
    // Parsed once for the process; every style record that names one shares it.
    static const auto table = [] {
        std::array<std::array<Style, kIds>, 2> styles;
        for (int chinese = 0; chinese < 2; ++chinese) {
            for (int i = 0; i < kIds; ++i)
                styles[chinese][i] = builtinStyleOf(i, chinese);
        }
        return styles;
    }();
    return id >= 0 && id < kIds ? table[chineseWorkbook][id] : Style();
}

QString numberText(double value) {
    if (value == 0)
        return QStringLiteral("0");
    if (!std::isfinite(value))
        return QString::number(value, 'g', 15).toUpper();
    // Long whole numbers (phone and account numbers) are data users print in full.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    constexpr int kWidth = 11;
    // Most numbers are short: when all 15 digits fit the width unrounded, that is the text.
    const QString shortest = QString::number(value, 'g', 15);
    if (shortest.size() - (value < 0) <= kWidth && !shortest.contains(u'e'))
        return shortest;
    const Decimal exact(std::fabs(value));
    Decimal d = exact;
    bool fits = false;
    if (d.point >= 1) {
        // The whole part and as many decimals as the width leaves after the point.
        d.roundTo(std::max(0, kWidth - 1 - d.point));
        fits = d.point <= kWidth;
    } else if (d.point >= -3) {
        d.roundTo(kWidth - 2); // 0.000123457: rounded within the width
        fits = true;
    } else {
        // Smaller ones in fixed form only when every digit fits ("0.00001", not "1.23457E-05").
        fits = 2 - d.point + int(d.digits.size()) <= kWidth;
    }
    const QString text = fits && !d.isZero() ? fixedText(d) : scientificText(exact);
    return value < 0 ? u'-' + text : text;
}

QString formatCodeText(double value, QStringView code, bool date1904) {
    return numberWithCode(value, *cachedCode(code), date1904);
}

QString styledText(const QString& text, const Style& style) {
    if (style.parsed)
        return textWithCode(text, *style.parsed);
    return style.code.isEmpty() ? text : textWithCode(text, *cachedCode(style.code));
}

QString styledText(double value, const Style& style, bool date1904) {
    if (style.parsed)
        return numberWithCode(value, *style.parsed, date1904);
    if (!style.code.isEmpty())
        return formatCodeText(value, style.code, date1904);
    switch (style.kind) {
    case Kind::General:
        return numberText(value);
    case Kind::Percent: {
        // Half away from zero, as spreadsheets round for display.
        const double scale = std::pow(10.0, style.decimals);
        const double shown = std::round(value * 100 * scale) / scale;
        return QString::number(shown == 0 ? 0.0 : shown, 'f', style.decimals) + QLatin1Char('%');
    }
    case Kind::Duration: {
        if (!(std::fabs(value) <= kMaxSerial))
            return numberText(value);
        const qint64 total = std::llround(std::fabs(value) * 86400);
        const QString text = QStringLiteral("%1:%2:%3")
                                 .arg(total / 3600)
                                 .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(total % 60, 2, 10, QLatin1Char('0'));
        return value < 0 ? QLatin1Char('-') + text : text;
    }
    case Kind::Date:
    case Kind::DateTime:
    case Kind::Time:
        break;
    }
    // Negative or huge serials are shown as numbers rather than as made-up dates.
    if (!(value >= 0 && value <= kMaxSerial))
        return numberText(value);
    const qint64 total = std::llround(value * 86400);
    const qint64 days = total / 86400;
    const qint64 seconds = total % 86400;
    if (style.kind == Kind::Time)
        return timeText(seconds);
    if (style.kind == Kind::Date)
        return dayText(days, date1904);
    return dayText(days, date1904) + QLatin1Char(' ') + timeText(seconds);
}

QString isoDateText(QStringView iso) {
    const QStringView datePart = iso.left(10);
    const QDate date = QDate::fromString(datePart.toString(), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return {};
    const QString dateText = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (iso.size() <= 11 || iso[10] != u'T')
        return dateText;
    const QStringView timePart = iso.mid(11, 8);
    const QTime time = QTime::fromString(timePart.toString(), QStringLiteral("HH:mm:ss"));
    if (!time.isValid() || time == QTime(0, 0))
        return dateText;
    return dateText + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

std::optional<QDateTime> isoDateTime(QStringView iso) {
    const QDate date = QDate::fromString(iso.left(10).toString(), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    QTime parsed(0, 0);
    if (iso.size() > 11 && iso[10] == u'T') {
        QStringView time = iso.sliced(11); // up to a zone: "Z", "+08:00", "-05:00"
        for (qsizetype k = 0; k < time.size(); ++k) {
            if (time[k] == u'Z' || time[k] == u'z' || time[k] == u'+' || time[k] == u'-') {
                time.truncate(k);
                break;
            }
        }
        parsed =
            QTime::fromString(time.toString(), time.contains(u'.') ? QStringLiteral("HH:mm:ss.z")
                                                                   : QStringLiteral("HH:mm:ss"));
        if (!parsed.isValid())
            return std::nullopt;
    }
    return QDateTime(date, parsed, Qt::UTC);
}

std::optional<double> isoDateSerial(QStringView iso, bool date1904) {
    const std::optional<QDateTime> dateTime = isoDateTime(iso);
    if (!dateTime)
        return std::nullopt;
    const QDate date = dateTime->date();
    double serial = 0;
    if (date1904) {
        serial = double(QDate(1904, 1, 1).daysTo(date));
    } else {
        // The 1900 system counts a 29 February 1900 that never was.
        serial = double(QDate(1899, 12, 30).daysTo(date));
        if (date < QDate(1900, 3, 1))
            serial -= 1;
    }
    if (serial < 0)
        return std::nullopt;
    return serial + dateTime->time().msecsSinceStartOfDay() / 86400000.0;
}

bool showsDate(const Style& style) {
    return style.kind == Kind::Date || style.kind == Kind::DateTime;
}

std::optional<QDateTime> serialDateTime(double serial, bool date1904) {
    if (!(serial >= 0 && serial <= kMaxSerial))
        return std::nullopt;
    // Rounded to the second before the day is taken, as a cell shows it.
    const qint64 total = std::llround(serial * 86400);
    const qint64 days = total / 86400;
    if (!date1904 && (days == 0 || days == 60))
        return std::nullopt;
    // Day 1 of the 1900 system is 1900-01-01; from its false 29 February on, one day less.
    static const QDate epoch1904(1904, 1, 1), before1900(1899, 12, 31), after1900(1899, 12, 30);
    const QDate day = (date1904 ? epoch1904 : days < 60 ? before1900 : after1900).addDays(days);
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(total % 86400) * 1000), Qt::UTC);
}

} // namespace cellformat
