#pragma once

#include "eval/arithmetic.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>

// Turns one formula text into one single-precision number. A recursive-descent
// parser that computes while it reads: no token list, no syntax tree.
//
// Every error is reported through the reporter ("Invalid Formula" in the
// windows) and reading goes on with 0 in place of the failed part. There is no
// error flag towards the caller and no early stop, so one error can be
// reported several times and the result after an error is still a number.
//
// Arithmetic::Classic (the default): + - * / and sign changes round to single
// precision at every step (plain float arithmetic); the power operator and the
// built-in functions compute in double precision and round the result to
// single precision. Arithmetic::Double: every value is a double, with the same
// grammar, reports and faults (a fault is then a result beyond the double
// range).
class clsExpressionParser {
public:
    // `report` is called once per "Invalid Formula" report.
    explicit clsExpressionParser(std::function<void()> report = {},
                                 Arithmetic arithmetic = Arithmetic::Classic);
    void setArithmetic(Arithmetic arithmetic) { m_arithmetic = arithmetic; }
    [[nodiscard]] Arithmetic arithmetic() const { return m_arithmetic; }

    // The formula's value in the parser's arithmetic (a classic result is
    // the single widened exactly).
    double Evaluate(const QString &expression);
    // The formula's value as a single: the classic evaluator's own result;
    // in the double arithmetic the double result rounded once at the end.
    float ParseExpression(const QString &expression);
    // 1-based index in the last formula at which reading stopped.
    [[nodiscard]] int LastErrorPosition() const { return Position; }

    // True for the names of the built-in functions, case-insensitively, with
    // surrounding spaces ignored.
    static bool IsBuiltinFunction(const QString &name);
    // Computes the named function; reports an unknown name or a fault and
    // then returns 0.
    float CallBuiltinFunction(const QString &name, float argument);

    // Brackets and function calls nested deeper than this end the whole
    // formula with one report and the result 0, long before the stack could
    // run out. No real formula comes anywhere near it.
    static constexpr int kMaxNesting = 256;

private:
    // Why the routines are returning early. A fault (an arithmetic failure)
    // is caught by the nearest trapping routine; too deep a nesting is caught
    // only at the top.
    enum class Unwind : std::uint8_t { None, Fault, TooDeep };

    // The routines, for T = float (classic) or double.
    template <class T> T parseWhole(const QString &expression);
    template <class T> T ParseNumExp();
    template <class T> T ParseTerm();
    template <class T> T ParsePower();
    template <class T> T ParseSigned();
    template <class T> T ParseValue();
    template <class T> T parsePowerChain();
    template <class T> T parseValueBody();
    template <class T> T callFunction(int function, T argument);

    int GetOperator();
    int getOperatorSlow(int first);
    void SkipOperator();
    void SkipBlanks();
    static bool IsLetter(char16_t c);
    static bool IsIdentifierChar(char16_t c);

    void FillOperators();
    void report();
    [[nodiscard]] bool pastEnd() const { return Position > m_length; }
    [[nodiscard]] char16_t charAt(std::int32_t position) const { return m_text[position - 1]; }
    bool enterNesting();
    // A sum or product in its own precision; beyond that range is a fault.
    template <class T> T checked(T value);

    QString Expression;                   // the formula being read
    std::int32_t Position = 1;            // 1-based, next character to read
    std::int32_t OperatorLength = 0;      // length of the operator last recognised
    std::array<QStringView, 8> Operators; // operator texts by code 1 to 7

    const char16_t *m_text = nullptr; // Expression's characters
    std::int32_t m_length = 0;
    // By ASCII character: the lowest code whose text starts with it, 0 for
    // none, so most positions are settled by one look-up. Derived from
    // Operators whenever it is filled.
    std::array<std::uint8_t, 128> m_firstOperator{};
    int m_depth = 0;
    Unwind m_unwind = Unwind::None;
    std::function<void()> m_report;
    Arithmetic m_arithmetic = Arithmetic::Classic;
};

// GetOperator runs several times at every position (each level of the
// grammar asks again), so its common case is kept inline: a one-character
// operator found by one table look-up.
inline int clsExpressionParser::GetOperator()
{
    if (pastEnd())
        return 0; // OperatorLength stays as it was
    const char16_t c = charAt(Position);
    const int first = c < 128 ? int(m_firstOperator[c]) : 0;
    if (first != 0 && Operators[first].size() == 1) {
        OperatorLength = 1;
        return first;
    }
    return getOperatorSlow(first);
}
