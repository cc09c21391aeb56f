#include "platform/background_task.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <utility>

std::optional<std::thread> ThreadWithoutSignals(std::function<void()> work) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);  // the new thread starts with this mask
  std::optional<std::thread> thread;
  try {
    thread.emplace(std::move(work));
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

BackgroundTask::BackgroundTask(std::function<void()> work) {
  std::function<void()> run = [this, work = std::move(work)] {
    try {
      work();
    } catch (...) {
      error_ = std::current_exception();
    }
  };
  thread_ = ThreadWithoutSignals(run);
  if (!thread_) run();
}

BackgroundTask::~BackgroundTask() {
  if (thread_ && thread_->joinable()) thread_->join();
}

void BackgroundTask::Wait() {
  if (thread_ && thread_->joinable()) thread_->join();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}
