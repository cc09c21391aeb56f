// platform/background_task.h: work done on a thread of its own while the caller goes on (a sync
// that the disk takes its time over, a database opened while the packet unpacks), waited for
// where its result is needed. Such a thread takes no signal: every signal reaches the threads
// that were there before, whose handlers undo what they were doing. A crash on it ends the
// process as SIGKILL would; what it was doing is settled by the next run.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

// A thread running `work` with every signal blocked, started on another processor than the
// caller's where there is one (and then free to move): a new thread otherwise waits on its
// creator's processor, often until the creator blocks, which would make a short piece of work run
// after the caller's instead of beside it. Joined by Join or the destructor.
class SideThread {
 public:
  // Null when no thread can be started.
  static std::unique_ptr<SideThread> Start(std::function<void()> work);
  ~SideThread();
  SideThread(const SideThread&) = delete;
  SideThread& operator=(const SideThread&) = delete;

  void Join();

 private:
  explicit SideThread(std::function<void()> work) : work_(std::move(work)) {}
  static void* Run(void* self);

  std::function<void()> work_;
  cpu_set_t allowed_;  // the caller's processors, which the thread takes once it has started
  bool placed_ = false;
  pthread_t thread_{};
  bool joinable_ = false;
};

// Work on a side thread. A side thread whose work has ended waits for the next BackgroundTask,
// busily for about a millisecond and then asleep, and takes it: on a virtual machine a thread
// asleep on an idle processor takes about as long to wake as a new one takes to start, and the
// tasks of a run come a few hundred microseconds apart. A thread waits busily only while a
// processor is free for it and for the thread it waits for (on one processor, never). The threads
// stay until the process ends; there are never more of them than tasks that were under way at once.
class BackgroundTask {
 public:
  // Starts `work`; with no thread to be had, runs it here and now. `after` (not yet waited for):
  // `work` runs on its thread once its work has ended, with no thread to start or wake, unless
  // that thread has been given other work since.
  explicit BackgroundTask(std::function<void()> work, BackgroundTask* after = nullptr);
  ~BackgroundTask();  // waits for the work; what it threw and no Wait took is dropped
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  // Waits for the work to end, busily for about a millisecond and then asleep, as a side thread
  // waits for its next task; rethrows what it threw (once).
  void Wait();

  // Ends the threads that wait for tasks: a process with threads still there takes longer to
  // exit (each must be stopped, and woken first when asleep). A later task starts one anew.
  static void EndIdleThreads();

  struct Worker;

 private:
  static void Serve(Worker* worker);  // a worker's thread: the tasks handed to it, one by one
  void Run();  // the work, what it throws kept for Wait
  void HandTo(Worker* worker);
  void AwaitEnd();

  std::function<void()> work_;
  std::exception_ptr error_;
  Worker* worker_ = nullptr;  // the thread it runs on, until it has been waited for
  uint64_t ends_as_ = 0;      // the worker's count of ended tasks once this one has ended
};
