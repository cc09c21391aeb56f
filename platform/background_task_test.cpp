#include "platform/background_task.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <sched.h>

#include <atomic>
#include <stdexcept>

namespace {

// The work has ended when Wait returns, on a thread that takes none of the signals the
// process's handlers are for and may use every processor the caller may, and what it threw
// reaches the waiter once.
TEST(BackgroundTaskTest, WaitEndsTheWorkAndRethrowsWhatItThrew) {
  std::atomic<bool> ended = false;
  bool blocked = false;
  cpu_set_t allowed;
  sched_getaffinity(0, sizeof allowed, &allowed);
  cpu_set_t work_allowed;
  BackgroundTask task([&] {
    sched_getaffinity(0, sizeof work_allowed, &work_allowed);
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    blocked = sigismember(&mask, SIGTERM) && sigismember(&mask, SIGINT) && sigismember(&mask, SIGHUP);
    ended = true;
    throw std::runtime_error("disk gone");
  });
  EXPECT_THROW(
      {
        try {
          task.Wait();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ("disk gone", e.what());
          throw;
        }
      },
      std::runtime_error);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(blocked);
  EXPECT_TRUE(CPU_EQUAL(&allowed, &work_allowed));
  EXPECT_NO_THROW(task.Wait());

  sigset_t mine;
  pthread_sigmask(SIG_SETMASK, nullptr, &mine);
  EXPECT_FALSE(sigismember(&mine, SIGTERM));  // the caller's mask is as it was
}

// A task that is not waited for is waited for as it goes: nothing it uses is gone before it ends.
TEST(BackgroundTaskTest, DestroyedUnwaitedItStillEnds) {
  std::atomic<int> steps = 0;
  {
    BackgroundTask task([&] {
      for (int i = 0; i < 1000; ++i) ++steps;
      throw std::runtime_error("dropped");
    });
  }
  EXPECT_EQ(1000, steps);
}

}  // namespace
