#include "eval/numberformat.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// General format with `digits` significant digits. std::to_chars is exact and
// ignores the C locale (which QCoreApplication sets from the environment).
QString formatGeneral(double v, int digits)
{
    // Also catches negative zero, so a tiny negative result that was rounded away prints as "0"
    // and not "-0".
    if (v == 0)
        return QStringLiteral("0");
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");

    // "[-]d.ddde[+-]xx", already rounded to `digits` significant digits.
    char buf[64];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
    const char *p = buf;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    std::string mantissa;
    for (; p < res.ptr && *p != 'e'; ++p) {
        if (*p != '.')
            mantissa += *p;
    }
    int exponent = 0;
    const char *e = p + 1;
    if (e < res.ptr && *e == '+')
        ++e; // from_chars takes no plus sign
    std::from_chars(e, res.ptr, exponent);
    // At least one digit stays, because mantissa[0] is read below.
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();

    std::string out;
    if (negative)
        out += '-';
    const int count = static_cast<int>(mantissa.size());
    // The exponent picks the layout. With 7 digits, 9999999 (exponent 6) prints in full and
    // 10000000 (exponent 7) as "1E+07"; 0.0001 stays plain and 0.00001 becomes "1E-05".
    if (exponent < -4 || exponent >= digits) {
        out += mantissa[0];
        if (count > 1) {
            out += '.';
            out.append(mantissa, 1);
        }
        out += exponent < 0 ? "E-" : "E+";
        const int magnitude = std::abs(exponent);
        if (magnitude < 10)
            out += '0';
        out += std::to_string(magnitude);
    } else if (exponent >= 0) {
        // 1234.5 has mantissa "12345" and exponent 3, so four digits go before the point; 1200 has
        // only "12" left after trimming and gets two zeros back.
        const int whole = exponent + 1;
        if (count <= whole) {
            out += mantissa;
            out.append(static_cast<std::size_t>(whole - count), '0');
        } else {
            out.append(mantissa, 0, static_cast<std::size_t>(whole));
            out += '.';
            out.append(mantissa, static_cast<std::size_t>(whole));
        }
    } else {
        // For 0.00123 the exponent is -3, which gives two zeros between the point and "123".
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += mantissa;
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

// ASCII digits only. QChar::isDigit also takes digits of other scripts, which would break the
// casts to char and the subtraction of '0' in the readers.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads the IsNumeric grammar; on success `clean` holds the number in the
// form std::from_chars reads ("," dropped, exponent as "e") and
// `magnitude` the decimal exponent of its leading digit (saturating), to
// tell overflow from underflow.
bool readNumeric(const QString &text, std::string *clean, long long *magnitude)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = t.size();
    std::string out;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        if (t[i] == u'-')
            out += '-';
        ++i;
    }
    int digits = 0;
    long long lead = 0; // decimal exponent of the first non-zero digit
    bool nonZero = false;
    long long wholeDigits = 0;
    // Whole part: digits, with single "," between digits.
    while (i < n) {
        if (isDigit(t[i])) {
            out += static_cast<char>(t[i].unicode());
            ++digits;
            if (nonZero || t[i] != u'0') {
                nonZero = true;
                ++wholeDigits;
            }
            ++i;
        } else if (t[i] == u',' && digits > 0 && i + 1 < n && isDigit(t[i + 1])) {
            // Only the comma is skipped; the digit after it is taken on the next round. A doubled
            // or trailing comma ends the whole part, and the final end-of-text check then refuses
            // the text.
            ++i;
        } else {
            break;
        }
    }
    // "1,234" gives 3. With no non-zero whole digit this is -1 for now, and the fraction loop
    // replaces it: "0.005" ends with -3.
    lead = wholeDigits - 1;
    if (i < n && t[i] == u'.') {
        out += '.';
        ++i;
        long long place = -1;
        while (i < n && isDigit(t[i])) {
            if (!nonZero && t[i] != u'0') {
                nonZero = true;
                lead = place;
            }
            --place;
            out += static_cast<char>(t[i].unicode());
            ++digits;
            ++i;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (t[i] == u'E' || t[i] == u'e' || t[i] == u'D' || t[i] == u'd')) {
        out += 'e';
        ++i;
        bool minus = false;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) {
            minus = t[i] == u'-';
            out += static_cast<char>(t[i].unicode());
            ++i;
        }
        long long exponent = 0;
        int expDigits = 0;
        while (i < n && isDigit(t[i])) {
            // Stops growing before it could overflow, while the loop still consumes and copies the
            // remaining digits.
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (t[i].unicode() - u'0');
            out += static_cast<char>(t[i].unicode());
            ++expDigits;
            ++i;
        }
        if (expDigits == 0)
            return false;
        lead += minus ? -exponent : exponent;
    }
    if (i != n)
        return false;
    if (clean)
        *clean = std::move(out);
    // Zero has no leading digit; the lowest value keeps something like "0e999" from counting as an
    // overflow.
    if (magnitude)
        *magnitude = nonZero ? lead : LLONG_MIN;
    return true;
}

} // namespace

double RoundHalfEven(double value, int decimals)
{
    if (!std::isfinite(value) || std::fabs(value) >= 0x1p52)
        return value; // no fraction left to round
    if (decimals < 0)
        decimals = 0;
    if (decimals > 340)
        return value; // beyond the last binary digit of any double
    // The fixed form is the exact value rounded half-to-even at `decimals`.
    char buf[400];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    double rounded = value;
    std::from_chars(buf, res.ptr, rounded);
    return rounded;
}

QString FormatGeneralDouble(double v)
{
    return formatGeneral(v, 15);
}

QString FormatGeneralSingle(float v)
{
    return formatGeneral(static_cast<double>(v), 7);
}

// The single is widened before rounding, so its own error can show: 0.1f prints as
// "0.10000000149". Magnitudes below half of 1E-12 print as "0".
QString FormatCalcResult(float r)
{
    return FormatGeneralDouble(RoundHalfEven(static_cast<double>(r), 12));
}

QString FormatCalcResult(double r)
{
    return FormatGeneralDouble(RoundHalfEven(r, 12));
}

QString FormatConvertResult(float r)
{
    return FormatGeneralSingle(static_cast<float>(RoundHalfEven(static_cast<double>(r), 6)));
}

// Stricter than IsNumeric, since a comma stops the digit loop and makes the result empty. The sign
// is kept as typed, including a plus.
std::optional<QString> PlainDecimalText(const QString &text)
{
    constexpr long long kLimit = 400;
    const QString t = text.trimmed();
    const qsizetype n = t.size();
    qsizetype i = 0;
    QString sign;
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        sign = t[i++];
    QString digits;      // the whole and fractional digits, without the point
    long long point = 0; // digits before the point
    while (i < n && isDigit(t[i])) {
        digits += t[i++];
        ++point;
    }
    if (i < n && t[i] == u'.') {
        ++i;
        while (i < n && isDigit(t[i]))
            digits += t[i++];
    }
    if (digits.isEmpty())
        return std::nullopt;
    long long exponent = 0;
    const bool hasExponent =
        i < n && (t[i] == u'E' || t[i] == u'e' || t[i] == u'D' || t[i] == u'd');
    if (hasExponent) {
        ++i;
        bool minus = false;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            minus = t[i++] == u'-';
        const qsizetype first = i;
        while (i < n && isDigit(t[i])) {
            if (exponent < 1'000'000)
                exponent = exponent * 10 + (t[i].unicode() - u'0');
            ++i;
        }
        if (i == first)
            return std::nullopt;
        if (minus)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;

    if (!hasExponent) {
        // As typed, but with a digit before a leading point.
        QString plain = t;
        // The zero goes behind the sign: "+.5" becomes "+0.5".
        if (point == 0)
            plain.insert(sign.size(), u'0');
        return plain;
    }

    // Leading zeros carry no value; the point moves with them.
    qsizetype lead = 0;
    // For "0.05E3" the digits "005" with the point at 1 become "5" with the point at -1; adding
    // the exponent gives 2, hence "50".
    while (lead + 1 < digits.size() && digits[lead] == u'0')
        ++lead;
    digits.remove(0, lead);
    point -= lead;
    if (digits == u"0")
        return sign + digits;
    point += exponent;
    // The value is below 10^-400, which even a double can only hold as zero.
    if (point < -kLimit)
        return sign + QStringLiteral("0");
    // Limits the padding to 400 zeros whatever the exponent. The number written is still at least
    // 10^400, so it remains out of range for a double when read.
    point = std::min(point, kLimit + static_cast<long long>(digits.size()));
    QString plain;
    // "1E-05" arrives here with the point at -4: "0." plus four zeros plus "1".
    if (point <= 0) {
        plain = QStringLiteral("0.") + QString(static_cast<qsizetype>(-point), u'0') + digits;
    } else if (point >= digits.size()) {
        plain = digits + QString(static_cast<qsizetype>(point - digits.size()), u'0');
    } else {
        plain = digits.left(static_cast<qsizetype>(point)) + u'.' +
                digits.mid(static_cast<qsizetype>(point));
    }
    return sign + plain;
}

bool IsNumeric(const QString &text)
{
    return readNumeric(text, nullptr, nullptr);
}

// Empty only for text that is not numeric. Overflow gives a signed infinity and underflow a signed
// zero.
std::optional<double> NumericValue(const QString &text)
{
    std::string clean;
    long long magnitude = 0;
    if (!readNumeric(text, &clean, &magnitude))
        return std::nullopt;
    const char *begin = clean.data();
    const bool negative = *begin == '-';
    double value = 0;
    const auto res = std::from_chars(begin, begin + clean.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // On a range error std::from_chars leaves `value` untouched and does not say which end was
        // passed; the magnitude does: 400 for "1e400", -400 for "1e-400".
        value = magnitude > 0 ? HUGE_VAL : 0.0;
        if (negative)
            value = -value;
    }
    return value;
}

// Strips only the space character, whereas QString::trimmed, used by the readers above, also
// removes tabs and line breaks. Text of spaces alone gives an empty string.
QString TrimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}
