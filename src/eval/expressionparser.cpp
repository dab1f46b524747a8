#include "eval/expressionparser.h"

#include "eval/functions.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

// Operator codes; 0 means no operator at the position.
enum : int { OpNone, OpPlus, OpMinus, OpTimes, OpDivide, OpPower, OpOpen, OpClose };

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The fast path for the everyday number (ASCII digits and at most one "."):
// up to 19 digits forming an integer m <= 2^53 with at most 22 decimals.
// m and 10^k are exact doubles, so m / 10^k is the nearest double.
std::optional<double> exactQuotient(const char16_t *text, std::int32_t length)
{
    if (length > 19)
        return std::nullopt;
    std::uint64_t m = 0;
    int decimals = 0;
    bool point = false;
    for (std::int32_t i = 0; i < length; ++i) {
        if (text[i] == u'.') {
            point = true;
            continue;
        }
        m = m * 10 + (text[i] - u'0');
        decimals += point;
    }
    if (m > (std::uint64_t(1) << 53) || decimals > 22)
        return std::nullopt;
    return static_cast<double>(m) / kPow10[decimals];
}

// The slow path: the library's converter gives the nearest T. False when
// the number is too large for T; a number too small to tell from 0 is 0.
template <typename T> bool convertDigits(const char16_t *text, std::int32_t length, T &value)
{
    // Narrowed for the converter, on the stack unless absurdly long.
    char small[64] = {};
    std::string large;
    char *digits = small;
    if (length > static_cast<std::int32_t>(sizeof small)) {
        large.resize(static_cast<std::size_t>(length));
        digits = large.data();
    }
    for (std::int32_t i = 0; i < length; ++i)
        digits[i] = static_cast<char>(text[i]);
    value = 0;
    const auto result = std::from_chars(digits, digits + length, value, std::chars_format::fixed);
    if (result.ec != std::errc::result_out_of_range)
        return true;
    // With no exponent, a number of magnitude below 1 has only zeros before
    // its point: that is the underflow case.
    for (std::int32_t i = 0; i < length && digits[i] != '.'; ++i) {
        if (digits[i] != '0')
            return false;
    }
    value = 0;
    return true;
}

// Converts a scanned number to the nearest single. False when it is too
// large for single precision; a number too small to tell from 0 is 0.
bool readNumber(const char16_t *text, std::int32_t length, float &value)
{
    // Rounding the nearest double to single is the nearest single too,
    // unless the double sits exactly on a midpoint between two singles (then
    // the true value may lie on either side: the slow path decides). The
    // quotient lies between 1e-22 and 2^53, well inside the normal range of
    // single, where a midpoint's low 29 significand bits are 1 then 28 zeros.
    if (const std::optional<double> d = exactQuotient(text, length);
        d && (std::bit_cast<std::uint64_t>(*d) & 0x1fffffff) != 0x10000000) {
        value = static_cast<float>(*d);
        return true;
    }
    return convertDigits(text, length, value);
}

// The same for the double arithmetic: the nearest double, false when the
// number is too large for double precision.
bool readNumber(const char16_t *text, std::int32_t length, double &value)
{
    if (const std::optional<double> d = exactQuotient(text, length)) {
        value = *d;
        return true;
    }
    return convertDigits(text, length, value);
}

std::optional<float> power(float base, float exponent)
{
    return builtin::power(base, exponent);
}

std::optional<double> power(double base, double exponent)
{
    return builtin::powerDouble(base, exponent);
}

std::optional<float> compute(int function, float x)
{
    return builtin::compute(function, x);
}

std::optional<double> compute(int function, double x)
{
    return builtin::computeDouble(function, x);
}

} // namespace

clsExpressionParser::clsExpressionParser(std::function<void()> report, Arithmetic arithmetic)
    : m_report(std::move(report)), m_arithmetic(arithmetic)
{
    FillOperators();
}

void clsExpressionParser::FillOperators()
{
    Operators = {QStringView(), u"+", u"-", u"*", u"/", u"^", u"(", u")"};
    m_firstOperator.fill(OpNone);
    for (int code = OpClose; code >= OpPlus; --code) {
        const char16_t first = Operators[code].utf16()[0];
        if (first < 128)
            m_firstOperator[first] = static_cast<std::uint8_t>(code);
    }
}

void clsExpressionParser::report()
{
    if (m_report)
        m_report();
}

double clsExpressionParser::Evaluate(const QString &expression)
{
    if (m_arithmetic == Arithmetic::Double)
        return parseWhole<double>(expression);
    return parseWhole<float>(expression);
}

float clsExpressionParser::ParseExpression(const QString &expression)
{
    if (m_arithmetic == Arithmetic::Double)
        return static_cast<float>(parseWhole<double>(expression));
    return parseWhole<float>(expression);
}

template <class T> T clsExpressionParser::parseWhole(const QString &expression)
{
    FillOperators();
    Expression = expression;
    m_text = reinterpret_cast<const char16_t *>(Expression.utf16());
    Position = 1;
    m_depth = 0;
    m_unwind = Unwind::None;
    // Position is a 32-bit index; a text it cannot address is not a formula.
    if (Expression.size() >= INT_MAX) {
        m_length = 0;
        report();
        return 0;
    }
    m_length = static_cast<std::int32_t>(Expression.size());

    SkipBlanks();
    const T r = ParseNumExp<T>();
    if (m_unwind != Unwind::None) {
        // A fault in the outermost sum or term, or nesting beyond reason.
        m_unwind = Unwind::None;
        report();
        return 0;
    }
    SkipBlanks();
    if (pastEnd())
        return r;
    report(); // text left over, for example a stray ")"
    return 0;
}

template <class T> T clsExpressionParser::checked(T value)
{
    // Operands are always finite, so infinity can only mean overflow.
    if (!(std::fabs(value) <= std::numeric_limits<T>::max()))
        m_unwind = Unwind::Fault;
    return value;
}

bool clsExpressionParser::enterNesting()
{
    if (m_depth >= kMaxNesting) {
        m_unwind = Unwind::TooDeep;
        return false;
    }
    ++m_depth;
    return true;
}

template <class T> T clsExpressionParser::ParseNumExp()
{
    T r = ParseTerm<T>();
    if (m_unwind != Unwind::None)
        return 0;
    for (;;) {
        if (pastEnd())
            return r;
        switch (GetOperator()) {
        case OpPlus: {
            SkipOperator();
            const T t = ParseTerm<T>();
            if (m_unwind != Unwind::None)
                return 0;
            r = checked(r + t);
            break;
        }
        case OpMinus: {
            SkipOperator();
            const T t = ParseTerm<T>();
            if (m_unwind != Unwind::None)
                return 0;
            r = checked(r - t);
            break;
        }
        case OpNone:
            report();
            return 0;
        default:
            return r; // the caller deals with this operator or bracket
        }
        if (m_unwind != Unwind::None)
            return 0;
    }
}

template <class T> T clsExpressionParser::ParseTerm()
{
    T r = ParsePower<T>();
    if (m_unwind != Unwind::None)
        return 0;
    for (;;) {
        if (pastEnd())
            return r;
        switch (GetOperator()) {
        case OpTimes: {
            SkipOperator();
            const T f = ParsePower<T>();
            if (m_unwind != Unwind::None)
                return 0;
            r = checked(r * f);
            break;
        }
        case OpDivide: {
            SkipOperator();
            const T d = ParsePower<T>();
            if (m_unwind != Unwind::None)
                return 0;
            if (d == 0) {
                report();
                return 0;
            }
            r = checked(r / d);
            break;
        }
        case OpNone:
            report();
            return 0;
        default:
            return r;
        }
        if (m_unwind != Unwind::None)
            return 0;
    }
}

template <class T> T clsExpressionParser::ParsePower()
{
    const T r = parsePowerChain<T>();
    if (m_unwind == Unwind::Fault) {
        m_unwind = Unwind::None;
        report();
        return 0;
    }
    return r;
}

template <class T> T clsExpressionParser::parsePowerChain()
{
    T r = ParseSigned<T>();
    if (m_unwind != Unwind::None)
        return 0;
    for (;;) {
        if (pastEnd())
            return r;
        switch (GetOperator()) {
        case OpPower: {
            SkipOperator();
            const T e = ParseSigned<T>();
            if (m_unwind != Unwind::None)
                return 0;
            // An exponent of 0 gives 1, as in mathematics.
            const std::optional<T> p = power(r, e);
            if (!p) {
                m_unwind = Unwind::Fault;
                return 0;
            }
            r = *p;
            break;
        }
        case OpNone:
            report();
            return 0;
        default:
            return r;
        }
    }
}

template <class T> T clsExpressionParser::ParseSigned()
{
    bool negative = false;
    switch (GetOperator()) {
    case OpMinus:
        negative = true;
        SkipOperator();
        break;
    case OpPlus:
        SkipOperator();
        break;
    default:
        break;
    }
    T v;
    if (GetOperator() == OpOpen) {
        SkipOperator();
        if (!enterNesting())
            return 0;
        v = ParseNumExp<T>();
        --m_depth;
        if (m_unwind != Unwind::None)
            return 0;
        if (GetOperator() != OpClose) {
            report(); // a bracket without its ")"
            return 0;
        }
        SkipOperator();
    } else {
        v = ParseValue<T>();
        if (m_unwind != Unwind::None)
            return 0;
    }
    return negative ? -v : v;
}

template <class T> T clsExpressionParser::ParseValue()
{
    const T v = parseValueBody<T>();
    if (m_unwind == Unwind::Fault) {
        m_unwind = Unwind::None;
        report();
        return 0;
    }
    return v;
}

template <class T> T clsExpressionParser::parseValueBody()
{
    if (pastEnd()) {
        report(); // the formula ends where a value is expected
        return 0;
    }
    const char16_t first = charAt(Position);
    if (isDigit(first)) {
        std::int32_t end = Position + 1;
        bool point = false;
        while (end <= m_length) {
            const char16_t c = charAt(end);
            if (c == u'.') {
                if (point) {
                    report(); // a second "." in one number
                    return 0;
                }
                point = true;
            } else if (!isDigit(c)) {
                break;
            }
            ++end;
        }
        T value = 0;
        if (!readNumber(m_text + (Position - 1), end - Position, value)) {
            m_unwind = Unwind::Fault; // Position stays at the first digit
            return 0;
        }
        Position = end;
        SkipBlanks();
        return value;
    }
    if (IsLetter(first)) {
        const std::int32_t start = Position;
        std::int32_t end = Position + 1;
        while (end <= m_length && IsIdentifierChar(charAt(end)))
            ++end;
        Position = end;
        SkipBlanks();
        if (GetOperator() != OpOpen) {
            report(); // a name not followed by "(": there are no variables
            return 0;
        }
        SkipOperator();
        if (!enterNesting())
            return 0;
        const T argument = ParseNumExp<T>();
        --m_depth;
        if (m_unwind != Unwind::None)
            return 0;
        if (GetOperator() != OpClose) {
            report(); // a function call without its ")"
            return 0;
        }
        SkipOperator();
        return callFunction<T>(builtin::find(m_text + (start - 1), end - start), argument);
    }
    report(); // nothing that can start a value
    return 0;
}

template <class T> T clsExpressionParser::callFunction(int function, T argument)
{
    if (function == builtin::kNone) {
        report(); // unknown function name
        return 0;
    }
    const std::optional<T> r = compute(function, argument);
    if (!r) {
        report(); // the function's own fault, trapped here
        return 0;
    }
    return *r;
}

namespace {

// The function index of a name given from outside the parser: upper case,
// surrounding spaces ignored.
int builtinIndex(const QString &name)
{
    const QString upper = name.toUpper();
    QStringView view(upper);
    while (!view.isEmpty() && view.front() == u' ')
        view = view.mid(1);
    while (!view.isEmpty() && view.back() == u' ')
        view.chop(1);
    return builtin::find(reinterpret_cast<const char16_t *>(view.utf16()), view.size());
}

} // namespace

bool clsExpressionParser::IsBuiltinFunction(const QString &name)
{
    return builtinIndex(name) != builtin::kNone;
}

float clsExpressionParser::CallBuiltinFunction(const QString &name, float argument)
{
    return callFunction<float>(builtinIndex(name), argument);
}

// The general case: operator texts of any length, first match in code order.
int clsExpressionParser::getOperatorSlow(int first)
{
    OperatorLength = 0;
    if (first == OpNone)
        return OpNone;
    const std::int32_t remaining = m_length - Position + 1;
    const char16_t *here = m_text + (Position - 1);
    for (int code = first; code <= OpClose; ++code) {
        const QStringView op = Operators[code];
        if (op.size() > remaining || op.utf16()[0] != here[0])
            continue;
        bool same = true;
        for (qsizetype i = 1; i < op.size() && same; ++i)
            same = op.utf16()[i] == here[i];
        if (same) {
            OperatorLength = static_cast<std::int32_t>(op.size());
            return code;
        }
    }
    return OpNone;
}

void clsExpressionParser::SkipOperator()
{
    Position += OperatorLength;
    SkipBlanks();
}

void clsExpressionParser::SkipBlanks()
{
    while (!pastEnd() && isBlank(charAt(Position)))
        ++Position;
}

bool clsExpressionParser::IsLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool clsExpressionParser::IsIdentifierChar(char16_t c)
{
    return isDigit(c) || IsLetter(c) || c == u'_';
}
