// Sleeping on a word and waking its sleepers: a wake-up must never be lost.  Built
// twice, with the system's primitive and with the portable mutex and condition
// variable (ORVALIX_PORTABLE_WAIT).
//
// A lost wake-up leaves a thread asleep on a word that has already changed.  The
// tests end that (a change and a wake after a deadline) and fail, rather than
// hanging.

#include "platform/address_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace orvalix {

namespace {

// After this long a thread still asleep is taken for a lost wake-up: long enough
// for any machine to finish the hand-overs (two CPUs, the thread sanitizer).
constexpr auto kDeadline = std::chrono::minutes(10);

// Sleeps until `word` is `wanted` or `give_up` is set; false when given up.
template <class T>
bool wait_for_value(const std::atomic<T>& word, T wanted, const std::atomic<bool>& give_up) {
    for (T seen = word.load(); seen != wanted; seen = word.load()) {
        if (give_up.load()) {
            return false;
        }
        wait_while_equal(word, seen);
    }
    return true;
}

// Runs `body` on its own thread; after the deadline sets `give_up`, bumps `word` and
// wakes it until the thread ends.  Returns whether the body ended in time.
template <class T, class Body>
bool ends_in_time(std::atomic<T>& word, std::atomic<bool>& give_up, Body body) {
    std::atomic<bool> done{false};
    std::thread runner([&] {
        body();
        done.store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!done.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool in_time = done.load();
    give_up.store(true);
    while (!done.load()) {
        word.fetch_add(1);
        wake_all_waiters(word);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    runner.join();
    return in_time;
}

// Two threads hand a turn back and forth: each sleeps until the word shows its
// turn, and every sleep can end only through the other thread's single wake.
template <class T> void hand_the_turn_back_and_forth(int rounds) {
    std::atomic<T> turn{0};
    std::atomic<bool> give_up{false};
    int completed = 0;
    const bool in_time = ends_in_time(turn, give_up, [&] {
        std::thread other([&] {
            for (int i = 0; i < rounds; ++i) {
                if (!wait_for_value(turn, static_cast<T>(2 * i + 1), give_up)) {
                    return;
                }
                turn.store(static_cast<T>(2 * i + 2));
                wake_all_waiters(turn);
            }
        });
        for (int i = 0; i < rounds; ++i) {
            turn.store(static_cast<T>(2 * i + 1));
            wake_all_waiters(turn);
            if (!wait_for_value(turn, static_cast<T>(2 * i + 2), give_up)) {
                break;
            }
            ++completed;
        }
        other.join();
    });
    EXPECT_TRUE(in_time) << "a wake-up was lost after " << completed << " of " << rounds
                         << " rounds";
    EXPECT_EQ(completed, rounds);
}

} // namespace

TEST(AddressWait, EveryWakeReachesTheThreadThatWaitsForIt) {
    hand_the_turn_back_and_forth<std::uint32_t>(20000);
    hand_the_turn_back_and_forth<std::int32_t>(20000);
}

TEST(AddressWait, OneWakeReachesEverySleeper) {
    for (int round = 0; round < 200; ++round) {
        std::atomic<std::int32_t> word{-1};
        std::atomic<bool> give_up{false};
        std::atomic<int> woken{0};
        const bool in_time = ends_in_time(word, give_up, [&] {
            std::vector<std::thread> sleepers;
            for (int i = 0; i < 6; ++i) {
                sleepers.emplace_back([&] {
                    if (wait_for_value(word, std::int32_t{7}, give_up)) {
                        woken.fetch_add(1);
                    }
                });
            }
            std::this_thread::yield();
            word.store(7);
            wake_all_waiters(word);
            for (std::thread& sleeper : sleepers) {
                sleeper.join();
            }
        });
        ASSERT_TRUE(in_time) << "round " << round << ": " << woken.load() << " of 6 woke";
        ASSERT_EQ(woken.load(), 6) << "round " << round;
    }
}

TEST(AddressWait, AWordThatHoldsAnotherValueDoesNotSleep) {
    std::atomic<std::uint32_t> word{5};
    std::atomic<bool> give_up{false};
    EXPECT_TRUE(ends_in_time(word, give_up, [&] { wait_while_equal(word, 4u); }));
    std::atomic<std::int32_t> signed_word{-3};
    std::atomic<bool> give_up_signed{false};
    EXPECT_TRUE(
        ends_in_time(signed_word, give_up_signed, [&] { wait_while_equal(signed_word, 3); }));
}

} // namespace orvalix
