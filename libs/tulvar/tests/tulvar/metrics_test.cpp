// Counters, variables and histograms: text forms with scales and units,
// etags, clearing, the histogram's ring and chart, and use from several
// threads at once.

#include "tulvar/counter.h"
#include "tulvar/histogram.h"
#include "tulvar/provider.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using tulvar::Rational;

// Wraps a numerator and denominator into the Rational that counters and variables below scale
// their raw value by; the cases include a zero denominator and a zero numerator.
Rational<int> scale(int numerator, int denominator)
{
    return Rational<int>{numerator, denominator};
}

// Variables are made by a provider; one without a logger serves here.
std::shared_ptr<tulvar::Provider> provider()
{
    return tulvar::make_provider(std::weak_ptr<tulvar::Logger>(), "metrics", "", false);
}

// Starts count threads, each running body with its own index from 0 to count-1, and joins them all
// before returning, so the checks after it see every thread's work finished.
void run_threads(int count, const std::function<void(int)>& body)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back(body, i);
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

TEST(CounterTest, CountsAndShowsScaledWholeValues)
{
    auto counter = tulvar::make_counter("c", {}, "");
    EXPECT_EQ("0", counter->to_string());
    // inc and dec return the value after the change: two increments then a third give 3, one
    // decrement gives 2, and a plain counter's etag is that value.
    counter->inc();
    counter->inc();
    EXPECT_EQ(3, counter->inc());
    EXPECT_EQ(2, counter->dec());
    EXPECT_EQ(2, counter->etag());
    EXPECT_EQ("c", counter->name());

    struct Case
    {
        long value;
        Rational<int> scale;
        const char* unit;
        const char* counter_text;
        const char* variable_text;
    };
    // Worked: 2500 scaled by 1/1000 is 2.5, shown by a counter as the whole part 2s and by a
    // variable with three decimals as 2.500s; -5 by 1/2 is -2.5, shown as -2, cut toward zero; a
    // zero denominator or numerator leaves 7 unscaled; 3 by 2/1 is 6.
    const Case cases[] = {
        {2500, scale(1, 1000), "s", "2s", "2.500s"},
        {-5, scale(1, 2), "", "-2", "-2.500"},
        {7, scale(5, 0), "", "7", "7"},
        {7, scale(0, 3), "", "7", "7"},
        {3, scale(2, 1), "V", "6V", "6.000V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter_text);
        auto scaled = tulvar::make_counter("x", c.scale, c.unit);
        scaled->set(c.value);
        EXPECT_EQ(c.counter_text, scaled->to_string());
        // The etag stays the raw value set, not the scaled one.
        EXPECT_EQ(c.value, scaled->etag());
        EXPECT_EQ(c.variable_text, provider()->add_variable("v", c.scale, c.unit, c.value)->to_string());
    }
}

TEST(CounterTest, VariablesOfEveryKind)
{
    auto p = provider();
    auto number = p->add_variable("n", 42L);
    EXPECT_EQ("42", number->to_string());
    EXPECT_EQ(42, number->etag());

    auto real = p->add_variable("f", 1.5f);
    EXPECT_EQ("1.500", real->to_string());
    // 1.5 scaled by 2/3 is 1.0, and both to_int and etag report that scaled value, unlike the
    // counter etags above.
    auto scaled_real = p->add_variable("g", scale(2, 3), "", 1.5f);
    EXPECT_EQ("1.000", scaled_real->to_string());
    EXPECT_EQ(1, scaled_real->to_int());
    EXPECT_EQ(1, scaled_real->etag());
    real->set(-2.75f);
    EXPECT_EQ(-2, real->to_int());

    long source = 10;
    // The function variable reads source through the captured reference on each read; 10 scaled by
    // 1/4 is 2.5, shown with the unit A.
    auto function = p->add_variable("fn", scale(1, 4), "A", [&source] { return source; });
    EXPECT_EQ("2.500A", function->to_string());
    source = 20;
    EXPECT_EQ(20, function->etag()) << "every read calls the function";
    // set and clear leave a function variable's value alone: get still returns what the function
    // gives, 20.
    function->set(99);
    function->clear();
    EXPECT_EQ(20, function->get());
    EXPECT_EQ("0.250", p->add_variable_f("ff", [] { return 0.25f; })->to_string());

    auto text_function = p->add_variable_s("fs", [] { return std::string("17"); });
    EXPECT_EQ("17", text_function->to_string());
    EXPECT_EQ(17, text_function->to_int());
    EXPECT_EQ(17, text_function->etag());

    // An empty std::function reads as zero for a number variable and as empty text, with etag 0,
    // for a text variable.
    auto empty_long = p->add_variable("e", std::function<long()>());
    auto empty_text = p->add_variable_s("et", std::function<std::string()>());
    EXPECT_EQ("0", empty_long->to_string());
    EXPECT_EQ("", empty_text->to_string());
    EXPECT_EQ(0, empty_text->etag());

    // Two text variables with equal text get equal etags, and changing one character changes the
    // etag; text that is not a number gives to_int 0, while "-12" parses to -12.
    auto text = p->add_variable("t", std::string("abc"));
    auto same = p->add_variable("u", std::string("abc"));
    EXPECT_EQ("abc", text->to_string());
    EXPECT_EQ(0, text->to_int());
    EXPECT_EQ(text->etag(), same->etag());
    text->set("abd");
    EXPECT_NE(text->etag(), same->etag());
    text->set("-12");
    EXPECT_EQ(-12, text->to_int());

    for (const auto& variable :
         {std::shared_ptr<tulvar::Counter>(number), std::shared_ptr<tulvar::Counter>(real),
          std::shared_ptr<tulvar::Counter>(text)}) {
        variable->clear();
        EXPECT_EQ(0, variable->to_int()) << variable->name();
    }
    EXPECT_EQ("", text->get());
}

TEST(CounterTest, SeveralThreadsCountAndSetAtOnce)
{
    auto counter = tulvar::make_counter("c", {}, "");
    auto p = provider();
    auto number = p->add_variable("n", 0L);
    auto text = p->add_variable("t", std::string());
    // Each thread does 5000 increments and 2500 decrements (the even i up to 4998), leaving 4 *
    // 2500; each thread's last set of number is 4999, and text ends as one thread id from 0 to 3.
    run_threads(4, [&](int id) {
        for (int i = 0; i < 5000; ++i) {
            counter->inc();
            if (i % 2 == 0) {
                counter->dec();
            }
            number->set(i);
            text->set(std::to_string(id));
            text->etag();
            p->counters();
        }
    });
    EXPECT_EQ(4 * 2500, counter->get());
    EXPECT_EQ(4999, number->get());
    EXPECT_LE(0, text->to_int());
}

TEST(HistogramTest, TheRingKeepsTheLatestSamples)
{
    auto histogram = tulvar::make_histogram("h", 1, 1000, 3);
    for (long sample : {1, 2, 3}) {
        histogram->record(sample);
    }
    EXPECT_DOUBLE_EQ(2.0, histogram->moving_average());
    // With limits 1 to 1000 and a ring of 3, 4 overwrites the oldest sample 1, and -1, below the
    // minimum, is not recorded, so total counts 4 and the ring holds 4, 2, 3.
    histogram->record(4);
    histogram->record(-1);
    EXPECT_EQ(3u, histogram->size());
    EXPECT_EQ(4u, histogram->total());
    EXPECT_DOUBLE_EQ(3.0, histogram->average()) << "the ring holds 4, 2, 3";
    EXPECT_NEAR(8.0 / 3.0, histogram->moving_average(), 1e-12);
    EXPECT_EQ(3, histogram->to_int());
    EXPECT_EQ(3, histogram->etag());
    // The text is the ring's average with one decimal plus the total count; recording 5 makes the
    // ring 4, 5, 3, average 4.0.
    EXPECT_EQ("3.0 (4 samples)", histogram->to_string());
    histogram->record(5);
    EXPECT_EQ("4.0 (5 samples)", histogram->to_string());
    EXPECT_EQ(0, histogram->to_graph().find("Histogram: h, 3 samples (of 5 recorded), average = 4.00\n"));

    // clear resets the total count as well as the ring.
    histogram->clear();
    EXPECT_EQ(0u, histogram->size());
    EXPECT_EQ(0u, histogram->total());
    EXPECT_EQ("0.0 (0 samples)", histogram->to_string());
    EXPECT_EQ("Histogram: h, 0 samples, average = 0.00\n0   ...\n", histogram->to_graph());

    // A capacity of 0 becomes a ring of 1, which keeps only the latest sample, 9; the header says
    // "sample" for one.
    auto single = tulvar::make_histogram("one", 1, 10, 0);
    EXPECT_EQ(1u, single->capacity());
    single->record(7);
    single->record(9);
    EXPECT_EQ(1u, single->size());
    EXPECT_DOUBLE_EQ(9.0, single->average());
    EXPECT_EQ(0, single->to_graph().find("Histogram: one, 1 sample (of 2 recorded), average = 9.00\n"));
}

std::string bar_row(const std::string& label, int dashes, const std::string& tail)
{
    // One chart row: label, two spaces, the dashes ended by '|' and padded with spaces to 73
    // characters, two spaces, then the tail; 48 dashes plus '|' are 49, followed by 24 spaces.
    std::string bar = std::string(static_cast<std::size_t>(dashes), '-') + "|";
    bar.resize(73, ' ');
    return label + "  " + bar + "  " + tail + "\n";
}

TEST(HistogramTest, ChartOfASmallSample)
{
    auto histogram = tulvar::make_histogram("lat", 1, 1000, 10);
    for (long sample : {5, 5, 500}) {
        histogram->record(sample);
    }
    // Samples 5, 5, 500 average 170; two of three fall in the row labelled 6, drawn with 48
    // dashes, and one in row 554 with 24, so 72 dashes stand for the whole size; labels are padded
    // to the widest, and skipped rows show as "...".
    const std::string expected = "Histogram: lat, 3 samples, average = 170.00\n"
                                 "0     ...\n" +
                                 bar_row("6  ", 48, "(2 = 66.7%)") + "7     ...\n" +
                                 bar_row("554", 24, "(1 = 33.3%)") + "623   ...\n";
    EXPECT_EQ(expected, histogram->to_graph());

    // A sample at the top limit falls in no row; shares stay of the size.
    histogram->clear();
    histogram->record(5);
    histogram->record(1000);
    EXPECT_EQ("Histogram: lat, 2 samples, average = 502.50\n"
              "0   ...\n" +
                  bar_row("6", 36, "(1 = 50.0%)") + "7   ...\n",
              histogram->to_graph());

    // With minimum 0 a sample 0 counts in the row labelled 1.
    auto from_zero = tulvar::make_histogram("z", 0, 10, 4);
    from_zero->record(0);
    EXPECT_EQ("Histogram: z, 1 sample, average = 0.00\n0   ...\n" + bar_row("1", 72, "(1 = 100.0%)") +
                  "2   ...\n",
              from_zero->to_graph());
}

TEST(HistogramTest, SeveralThreadsRecordAndReadAtOnce)
{
    // roomy's ring of 4000 holds all 4 * 1000 samples, so its average is (1 + 2 + 3 + 4) / 4 =
    // 2.5; small keeps only the 7 latest, whose mix depends on thread order, so only the range 1
    // to 4 is checked.
    auto roomy = tulvar::make_histogram("roomy", 1, 100, 4 * 1000);
    auto small = tulvar::make_histogram("small", 1, 100, 7);
    run_threads(4, [&](int id) {
        for (int i = 0; i < 1000; ++i) {
            roomy->record(id + 1);
            small->record(id + 1);
            if (i % 100 == 0) {
                small->to_graph();
                roomy->average();
            }
        }
    });
    EXPECT_EQ(4000u, roomy->size());
    EXPECT_EQ(4000u, roomy->total());
    EXPECT_DOUBLE_EQ(2.5, roomy->average());
    EXPECT_EQ(7u, small->size());
    EXPECT_EQ(4000u, small->total());
    EXPECT_LE(1.0, small->average());
    EXPECT_GE(4.0, small->average());
}

} // namespace
