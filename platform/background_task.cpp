#include "platform/background_task.h"

#include <sched.h>
#include <signal.h>

#include <utility>

std::unique_ptr<SideThread> SideThread::Start(std::function<void()> work) {
  std::unique_ptr<SideThread> thread(new SideThread(std::move(work)));
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return nullptr;
  const int here = sched_getcpu();
  if (here >= 0 && sched_getaffinity(0, sizeof thread->allowed_, &thread->allowed_) == 0 &&
      CPU_ISSET(here, &thread->allowed_) && CPU_COUNT(&thread->allowed_) > 1) {
    cpu_set_t others = thread->allowed_;
    CPU_CLR(here, &others);
    thread->placed_ = pthread_attr_setaffinity_np(&attributes, sizeof others, &others) == 0;
  }
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);  // the new thread starts with this mask
  int rc = pthread_create(&thread->thread_, &attributes, &SideThread::Run, thread.get());
  if (rc == EINVAL && thread->placed_) {  // the processors allowed changed meanwhile: anywhere, then
    thread->placed_ = false;
    pthread_attr_destroy(&attributes);
    pthread_attr_init(&attributes);
    rc = pthread_create(&thread->thread_, &attributes, &SideThread::Run, thread.get());
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attributes);
  if (rc != 0) return nullptr;
  thread->joinable_ = true;
  return thread;
}

void* SideThread::Run(void* self) {
  SideThread* thread = static_cast<SideThread*>(self);
  if (thread->placed_) sched_setaffinity(0, sizeof thread->allowed_, &thread->allowed_);
  thread->work_();
  return nullptr;
}

SideThread::~SideThread() { Join(); }

void SideThread::Join() {
  if (!joinable_) return;
  pthread_join(thread_, nullptr);
  joinable_ = false;
}

BackgroundTask::BackgroundTask(std::function<void()> work) {
  std::function<void()> run = [this, work = std::move(work)] {
    try {
      work();
    } catch (...) {
      error_ = std::current_exception();
    }
  };
  thread_ = SideThread::Start(run);
  if (!thread_) run();
}

BackgroundTask::~BackgroundTask() { thread_.reset(); }

void BackgroundTask::Wait() {
  if (thread_) thread_->Join();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}
