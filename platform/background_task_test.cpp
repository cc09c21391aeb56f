#include "platform/background_task.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <sched.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <vector>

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

// A task that starts once another has ended runs on that one's thread; tasks under way at once
// each have a thread of their own.
TEST(BackgroundTaskTest, AThreadWhoseTaskEndedTakesTheNext) {
  pid_t first = 0;
  BackgroundTask([&] { first = gettid(); }).Wait();
  pid_t second = 0;
  BackgroundTask([&] { second = gettid(); }).Wait();
  EXPECT_EQ(first, second);
  EXPECT_NE(gettid(), second);

  std::atomic<int> started = 0;
  std::vector<pid_t> threads(3);
  {
    std::vector<std::unique_ptr<BackgroundTask>> tasks;
    for (pid_t& thread : threads)
      tasks.push_back(std::make_unique<BackgroundTask>([&] {
        thread = gettid();
        ++started;
        while (started < 3) sched_yield();  // ends only once all three are under way
      }));
  }
  EXPECT_NE(threads[0], threads[1]);
  EXPECT_NE(threads[1], threads[2]);
  EXPECT_NE(threads[0], threads[2]);
}

// A task started after another that is under way runs on its thread once it has ended, and the
// caller goes on meanwhile.
TEST(BackgroundTaskTest, ATaskAfterAnotherRunsOnItsThreadOnceItHasEnded) {
  std::atomic<bool> go = false;
  std::atomic<bool> first_ended = false;
  pid_t first_thread = 0;
  BackgroundTask first([&] {
    while (!go) sched_yield();
    first_thread = gettid();
    first_ended = true;
  });
  bool ended_before_second = false;
  pid_t second_thread = 0;
  BackgroundTask second(
      [&] {
        ended_before_second = first_ended;
        second_thread = gettid();
      },
      &first);
  go = true;  // only now: the caller was not held up by `first`
  second.Wait();
  EXPECT_TRUE(ended_before_second);
  EXPECT_EQ(first_thread, second_thread);
  first.Wait();
  bool ran = false;
  BackgroundTask([&] { ran = true; }, &first).Wait();  // `first` waited for: anywhere
  EXPECT_TRUE(ran);
}

int ThreadsOfTheProcess() {
  int threads = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) threads += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return threads;
}

// EndIdleThreads ends the threads that wait for tasks (here at least the one that ran the
// first), and a task after it still runs.
TEST(BackgroundTaskTest, EndIdleThreadsEndsTheThreadsThatWaitForTasks) {
  BackgroundTask([] {}).Wait();
  const int before = ThreadsOfTheProcess();
  ASSERT_GT(before, 1);
  BackgroundTask::EndIdleThreads();
  for (int i = 0; i < 1000 && ThreadsOfTheProcess() >= before; ++i) usleep(1000);
  EXPECT_LT(ThreadsOfTheProcess(), before);
  bool ran = false;
  BackgroundTask([&] { ran = true; }).Wait();
  EXPECT_TRUE(ran);
}

// The threads waiting for tasks are not there in a child of fork: its tasks still run.
TEST(BackgroundTaskTest, AChildOfForkRunsItsTasks) {
  BackgroundTask([] {}).Wait();  // a thread now waits for the next task
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);  // a task handed to a thread that is not there would wait for ever
    bool ran = false;
    BackgroundTask([&] { ran = true; }).Wait();
    _exit(ran ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// On one processor no thread waits busily: a busy wait there would take the processor from the
// thread it waits for, for a millisecond or more of processor time at every task.
TEST(BackgroundTaskTest, OnOneProcessorNoWaitIsBusy) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(2);
    constexpr int kTasks = 20;
    for (int i = 0; i < kTasks; ++i) BackgroundTask([] {}).Wait();
    rusage used;
    getrusage(RUSAGE_SELF, &used);
    const long micros = (used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1'000'000L + used.ru_utime.tv_usec +
                        used.ru_stime.tv_usec;
    _exit(micros < kTasks * 500 ? 0 : 1);  // each task's waits: far less than half a millisecond
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << WEXITSTATUS(status);
}

}  // namespace
