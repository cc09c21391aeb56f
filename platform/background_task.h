// platform/background_task.h: work done on a thread of its own while the caller goes on (a sync
// that the disk takes its time over, a database opened while the packet unpacks), waited for
// where its result is needed. Such a thread takes no signal: every signal reaches the threads
// that were there before, whose handlers undo what they were doing. A crash on it ends the
// process as SIGKILL would; what it was doing is settled by the next run.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <thread>

// A thread running `work` with every signal blocked; nullopt when no thread can be started.
std::optional<std::thread> ThreadWithoutSignals(std::function<void()> work);

class BackgroundTask {
 public:
  // Starts `work`; with no thread to be had, runs it here and now.
  explicit BackgroundTask(std::function<void()> work);
  ~BackgroundTask();  // waits for the work; what it threw and no Wait took is dropped
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  // Waits for the work to end; rethrows what it threw (once).
  void Wait();

 private:
  std::optional<std::thread> thread_;
  std::exception_ptr error_;
};
