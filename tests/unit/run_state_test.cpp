// RunState: one record a type, of this run only, found quickly and never stale.
#include "runtime/RunState.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pw {
namespace {

struct Counter {
    int n = 0;
};
struct Name {
    std::string text;
};
// A record that looks at the others while it goes.
struct Watcher {
    std::function<void()> onGone;
    ~Watcher() {
        if (onGone) onGone();
    }
};

TEST(RunState, EachLookUpSeesTheRecordsAsTheyAreNow) {
    struct Step {
        const char* what;
        std::function<void(RunState& a, RunState& b)> act;
        // What a look-up of each then finds: -1 none, else Counter::n.
        int inA, inB;
    };
    const Step steps[] = {
        {"nothing yet", [](RunState&, RunState&) {}, -1, -1},
        {"made on first ask", [](RunState& a, RunState&) { a.get<Counter>().n = 3; }, 3, -1},
        {"the other run has its own", [](RunState&, RunState& b) { b.get<Counter>().n = 8; }, 3, 8},
        {"asked again: the same one", [](RunState& a, RunState&) { ++a.get<Counter>().n; }, 4, 8},
        {"another type does not disturb it", [](RunState& a, RunState&) { a.get<Name>().text = "x"; }, 4, 8},
        {"replaced", [](RunState& a, RunState&) { a.put(std::make_unique<Counter>(Counter{11})); }, 11, 8},
        {"the other run ended", [](RunState&, RunState& b) { b.clear(); }, 11, -1},
        {"made anew there, from nothing", [](RunState&, RunState& b) { b.get<Counter>(); }, 11, 0},
        {"this run ended", [](RunState& a, RunState&) { a.clear(); }, -1, 0},
    };
    RunState a, b;
    for (const Step& s : steps) {
        s.act(a, b);
        // Looked up twice, alternately, so that an answer kept from one cannot pass for the other.
        for (int round = 0; round < 2; ++round) {
            const Counter* ca = a.find<Counter>();
            const Counter* cb = b.find<Counter>();
            EXPECT_EQ(ca ? ca->n : -1, s.inA) << s.what;
            EXPECT_EQ(cb ? cb->n : -1, s.inB) << s.what;
        }
    }
}

TEST(RunState, ARunInTheRoomOfAnEndedOneStartsWithNothing) {
    std::optional<RunState> run;
    run.emplace();
    run->get<Counter>().n = 5;
    ASSERT_NE(run->find<Counter>(), nullptr);
    run.reset();
    run.emplace();  // very likely the same address
    EXPECT_EQ(run->find<Counter>(), nullptr);
    EXPECT_EQ(run->get<Counter>().n, 0);
}

TEST(RunState, ARecordGoingSeesTheOlderOnesButNotItself) {
    RunState run;
    run.get<Counter>().n = 2;
    ASSERT_NE(run.find<Counter>(), nullptr);  // an answer is kept
    std::vector<std::string> seen;
    run.get<Watcher>().onGone = [&] {
        seen.push_back(run.find<Watcher>() ? "itself" : "not itself");
        const Counter* c = run.find<Counter>();
        seen.push_back(c ? "counter " + std::to_string(c->n) : "no counter");
    };
    ASSERT_NE(run.find<Watcher>(), nullptr);
    run.clear();
    EXPECT_EQ(seen, (std::vector<std::string>{"not itself", "counter 2"}));
    EXPECT_EQ(run.find<Counter>(), nullptr);
}

}  // namespace
}  // namespace pw
