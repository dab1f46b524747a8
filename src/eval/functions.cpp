#include "eval/functions.h"

#include <cmath>
#include <iterator>
#include <random>

namespace builtin {
namespace {

// clang-format off
enum Function : int {
    Exp, Log, Log2, Log10, Abs, Sgn, Sqr, Rnd, Int, Sin, Cos, Tan, Cot, Sec, Csc, Asin, Acos,
    Atan, Acot, Asec, Acsc, Sinh, Cosh, Tanh, Coth, Sech, Csch, Asinh, Acosh, Atanh, Acoth,
    Asech, Acsch, Sqrt,
    // Not one of the classic 34: the wizard's function list offers "fact", so
    // it is given a meaning (whole numbers 0 to 34 only).
    Fact,
};
// clang-format on

// Up to 8 ASCII characters packed into one word, so a name is found by
// comparing words instead of strings.
constexpr std::uint64_t pack(const char *upper)
{
    std::uint64_t key = 0;
    for (int i = 0; upper[i] != '\0'; ++i)
        key = (key << 8) | static_cast<unsigned char>(upper[i]);
    return key;
}

// The names by function index, upper case.
constexpr std::uint64_t kNames[] = {
    pack("EXP"),   pack("LOG"),   pack("LOG2"),  pack("LOG10"), pack("ABS"),   pack("SGN"),
    pack("SQR"),   pack("RND"),   pack("INT"),   pack("SIN"),   pack("COS"),   pack("TAN"),
    pack("COT"),   pack("SEC"),   pack("CSC"),   pack("ASIN"),  pack("ACOS"),  pack("ATAN"),
    pack("ACOT"),  pack("ASEC"),  pack("ACSC"),  pack("SINH"),  pack("COSH"),  pack("TANH"),
    pack("COTH"),  pack("SECH"),  pack("CSCH"),  pack("ASINH"), pack("ACOSH"), pack("ATANH"),
    pack("ACOTH"), pack("ASECH"), pack("ACSCH"), pack("SQRT"),  pack("FACT"),
};
static_assert(std::size(kNames) == Fact + 1);

// The constant pi as the formulas have always used it, not a full-precision value.
constexpr double kPi = 3.141592654;
constexpr double kHalfPi = kPi / 2;

// The one generator behind RND for the whole process: fixed seed, never
// reseeded, so every run produces the same sequence.
std::mt19937 &randomGenerator()
{
    static std::mt19937 generator(20240521u);
    return generator;
}

float nextRandom()
{
    // The top 24 bits give every float in [0, 1) on a 2^-24 grid; never 1.
    return static_cast<float>(randomGenerator()() >> 8) * 0x1p-24f;
}

// Double arithmetic that remembers whether any step faulted. After a fault the
// later steps run on with harmless values; the result is thrown away.
class Checked {
public:
    bool fault = false;

    double finite(double r)
    {
        if (!std::isfinite(r))
            fault = true;
        return r;
    }
    double add(double a, double b) { return finite(a + b); }
    double sub(double a, double b) { return finite(a - b); }
    double mul(double a, double b) { return finite(a * b); }
    double div(double a, double b)
    {
        if (b == 0) {
            fault = true;
            return 0;
        }
        return finite(a / b);
    }
    double exp(double x) { return finite(std::exp(x)); }
    double log(double x)
    {
        if (!(x > 0)) {
            fault = true;
            return 0;
        }
        return std::log(x);
    }
    double sqrt(double x)
    {
        if (x < 0) {
            fault = true;
            return 0;
        }
        return std::sqrt(x);
    }
    double pow(double base, double exponent)
    {
        if (base < 0 && std::trunc(exponent) != exponent) { // no real result
            fault = true;
            return 0;
        }
        if (base == 0 && exponent < 0) { // division by zero
            fault = true;
            return 0;
        }
        return finite(std::pow(base, exponent));
    }

    // atan(x / sqrt(-x*x + 1)): faults at exactly +-1 through the division.
    double asin(double x) { return std::atan(div(x, sqrt(add(mul(-x, x), 1)))); }
    // pi/2 - atan(x / sqrt(1 - x*x))
    double acos(double x) { return sub(kHalfPi, std::atan(div(x, sqrt(sub(1, mul(x, x)))))); }
};

double sgn(double x)
{
    return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0);
}

} // namespace

int find(const char16_t *name, std::int64_t length)
{
    if (length < 3 || length > 5)
        return kNone;
    std::uint64_t key = 0;
    for (std::int64_t i = 0; i < length; ++i) {
        char16_t c = name[i];
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        if (c > 0x7f)
            return kNone;
        key = (key << 8) | c;
    }
    for (int f = 0; f < static_cast<int>(std::size(kNames)); ++f) {
        if (kNames[f] == key)
            return f;
    }
    return kNone;
}

std::optional<float> toSingle(double value)
{
    // Below this every double rounds to a finite float (FLT_MAX plus half an
    // ulp rounds to infinity by the tie rule); also turns NaN away.
    if (!(std::fabs(value) < 0x1.ffffffp+127))
        return std::nullopt;
    return static_cast<float>(value);
}

std::optional<float> power(float base, float exponent)
{
    Checked c;
    const double r = c.pow(base, exponent);
    if (c.fault)
        return std::nullopt;
    return toSingle(r);
}

std::optional<double> powerDouble(double base, double exponent)
{
    Checked c;
    const double r = c.pow(base, exponent);
    if (c.fault)
        return std::nullopt;
    return r;
}

namespace {

// Function `function` of x by its definition, all in double; `c` records a
// fault. The largest whole number FACT takes is `maxFactorial`.
double computeWide(int function, double x, Checked &c, int maxFactorial)
{
    double r = 0;
    // clang-format off
    switch (static_cast<Function>(function)) {
    case Exp:   r = c.exp(x); break;
    case Log:   r = c.log(x); break;
    case Log2:  r = c.div(c.log(x), c.log(2.0)); break;
    case Log10: r = c.div(c.log(x), c.log(10.0)); break;
    case Abs:   r = std::fabs(x); break;
    case Sgn:   r = sgn(x); break;
    case Sqr:   r = c.sqrt(x); break;
    case Rnd:   r = nextRandom(); break;
    case Int:   r = std::floor(x); break;
    case Sin:   r = std::sin(x); break;
    case Cos:   r = std::cos(x); break;
    case Tan:   r = std::tan(x); break;
    case Cot:   r = c.div(1, std::tan(x)); break;
    case Sec:   r = c.div(1, std::cos(x)); break;
    case Csc:   r = c.div(1, std::sin(x)); break;
    case Asin:  r = c.asin(x); break;
    case Acos:  r = c.acos(x); break;
    case Atan:  r = std::atan(x); break;
    case Acot:  r = c.sub(kHalfPi, std::atan(x)); break;
    case Asec:  r = c.acos(c.div(1, x)); break;
    case Acsc:  r = c.asin(c.div(1, x)); break;
    case Sinh:  r = c.div(c.sub(c.exp(x), c.exp(-x)), 2); break;
    case Cosh:  r = c.div(c.add(c.exp(x), c.exp(-x)), 2); break;
    case Tanh:  r = c.div(c.sub(c.exp(x), c.exp(-x)), c.add(c.exp(-x), c.exp(x))); break;
    case Coth:  r = c.add(c.div(c.mul(2, c.exp(-x)), c.sub(c.exp(x), c.exp(-x))), 1); break;
    case Sech:  r = c.div(2, c.add(c.exp(-x), c.exp(x))); break;
    case Csch:  r = c.div(2, c.sub(c.exp(x), c.exp(-x))); break;
    case Asinh: r = c.log(c.add(x, c.sqrt(c.add(c.mul(x, x), 1)))); break;
    case Acosh: r = c.log(c.add(x, c.sqrt(c.sub(c.mul(x, x), 1)))); break;
    case Atanh: r = c.div(c.log(c.div(c.add(x, 1), c.sub(1, x))), 2); break;
    case Acoth: r = c.div(c.log(c.div(c.add(x, 1), c.sub(x, 1))), 2); break;
    case Asech: r = c.log(c.div(c.add(c.sqrt(c.sub(1, c.mul(x, x))), 1), x)); break;
    case Acsch: r = c.log(c.div(c.add(c.mul(sgn(x), c.sqrt(c.add(c.mul(x, x), 1))), 1), x)); break;
    case Sqrt:  r = c.pow(x, 0.5); break;
    // clang-format on
    case Fact:
        // Anything that is not a whole number within reach has no factorial
        // here (34! is the last within single range, 170! within double).
        if (!(x >= 0 && x <= maxFactorial && std::floor(x) == x)) {
            c.fault = true;
            return 0;
        }
        r = 1;
        for (int k = 2; k <= static_cast<int>(x); ++k)
            r *= k;
        break;
    default:
        c.fault = true;
        return 0;
    }
    return r;
}

} // namespace

std::optional<float> compute(int function, float argument)
{
    Checked c;
    const double r = computeWide(function, argument, c, 34);
    if (c.fault)
        return std::nullopt;
    return toSingle(r);
}

std::optional<double> computeDouble(int function, double x)
{
    Checked c;
    const double r = c.finite(computeWide(function, x, c, 170));
    if (c.fault)
        return std::nullopt;
    return r;
}

} // namespace builtin
