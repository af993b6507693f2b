#pragma once

// The figures a benchmark program checks against their limits. Each is printed as one line that
// `make bench` gathers into the table it ends with:
//   figure<TAB>what<TAB>value<TAB>limit<TAB>met | MISSED | -
// A figure is the median of the program's repetitions, so one noisy repetition is not a miss;
// the program's exit code says whether every limit was met.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

class Figures {
public:
    bool atMost(const std::string& what, double value, double limit)
    {
        return add(what, value, "<= " + number(limit), value <= limit);
    }
    bool atLeast(const std::string& what, double value, double limit)
    {
        return add(what, value, ">= " + number(limit), value >= limit);
    }
    // A figure shown for the reader, with no limit of its own.
    void shown(const std::string& what, double value) { print(what, value, "-", "-"); }
    // A figure that could not be taken counts as missed.
    void notMeasured(const std::string& what)
    {
        missed_ = true;
        std::printf("figure\t%s\t-\t-\tMISSED\n", what.c_str());
        std::fflush(stdout);
    }
    int exitCode() const { return missed_ ? 1 : 0; }

private:
    static std::string number(double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.4g", value);
        return text;
    }
    bool add(const std::string& what, double value, const std::string& limit, bool met)
    {
        missed_ = missed_ || !met;
        print(what, value, limit, met ? "met" : "MISSED");
        return met;
    }
    static void print(const std::string& what, double value, const std::string& limit, const char* result)
    {
        std::printf("figure\t%s\t%s\t%s\t%s\n", what.c_str(), number(value).c_str(), limit.c_str(), result);
        std::fflush(stdout);
    }
    bool missed_ = false;
};

// The one set of the program.
inline Figures& figures()
{
    static Figures set;
    return set;
}

} // namespace bench
