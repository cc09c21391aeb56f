#include "platform/background_task.h"

#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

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

// A worker's tasks, in the order they were handed to it; everything but `queued` and `ended` is
// guarded by the pool's mutex.
struct BackgroundTask::Worker {
  std::deque<BackgroundTask*> tasks;
  std::atomic<uint32_t> queued{0};  // tasks.size(), to wait on
  std::atomic<uint64_t> ended{0};   // tasks it has ended
  uint64_t handed = 0;              // tasks handed to it
  BackgroundTask* last = nullptr;   // the task handed to it last
  std::unique_ptr<SideThread> thread;  // never joined: it waits for tasks to the end
};

namespace {

constexpr auto kBusyWait = std::chrono::microseconds(1000);
constexpr size_t kIdleReserved = 16;  // more workers than a run has tasks under way at once

struct WorkerPool {
  std::mutex mutex;
  std::vector<BackgroundTask::Worker*> idle;
  std::vector<BackgroundTask::Worker*> ended;  // kept, as their threads cannot be joined
  // Threads waiting busily, and how many may at once. Each needs a processor of its own, and the
  // thread it waits for needs one too: on one processor a busy wait keeps that thread from running
  // until the scheduler takes the processor back, a millisecond or more later. So: the processors
  // the process may use, less one; -1 until counted, once a process.
  std::atomic<int> busy_waiters{0};
  std::atomic<int> busy_waiters_allowed{-1};
};

WorkerPool& Pool() {
  // Never destroyed: the workers wait on past main's end. A child of fork has none of them.
  static WorkerPool* pool = [] {
    auto* made = new WorkerPool;
    // A worker joins `idle` on its own thread once its task has ended: a vector that grew there
    // would be the first allocation of a thread that may have made none, and glibc then sets up
    // a heap for the thread (some 60 microseconds, with the caller waiting for the task's end).
    made->idle.reserve(kIdleReserved);
    pthread_atfork([] { Pool().mutex.lock(); }, [] { Pool().mutex.unlock(); },
                   [] {
                     Pool().idle.clear();
                     Pool().busy_waiters = 0;
                     Pool().busy_waiters_allowed = -1;  // the child may have been given other processors
                     Pool().mutex.unlock();
                   });
    return made;
  }();
  return *pool;
}

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

bool TakeBusyWait() {
  WorkerPool& pool = Pool();
  int allowed = pool.busy_waiters_allowed.load(std::memory_order_relaxed);
  if (allowed < 0) {
    cpu_set_t processors;
    allowed = sched_getaffinity(0, sizeof processors, &processors) == 0 ? CPU_COUNT(&processors) - 1 : 0;
    pool.busy_waiters_allowed.store(allowed, std::memory_order_relaxed);
  }
  for (int now = pool.busy_waiters.load(std::memory_order_relaxed); now < allowed;)
    if (pool.busy_waiters.compare_exchange_weak(now, now + 1, std::memory_order_relaxed)) return true;
  return false;
}

// Waits until `done()` holds: busily for about kBusyWait while a processor is free for it, then
// asleep on `value`, which changes whenever `done()` may have come to hold.
template <typename Done, typename Value>
void AwaitChange(const Done& done, const std::atomic<Value>& value) {
  if (!done() && TakeBusyWait()) {
    const auto until = std::chrono::steady_clock::now() + kBusyWait;
    for (unsigned spins = 1; !done() && (spins % 64 != 0 || std::chrono::steady_clock::now() <= until); ++spins)
      Relax();
    Pool().busy_waiters.fetch_sub(1, std::memory_order_relaxed);
  }
  for (Value seen = value.load(std::memory_order_acquire); !done(); seen = value.load(std::memory_order_acquire))
    value.wait(seen, std::memory_order_acquire);
}

BackgroundTask* AwaitTask(BackgroundTask::Worker* worker) {
  AwaitChange([worker] { return worker->queued.load(std::memory_order_acquire) != 0; }, worker->queued);
  std::lock_guard<std::mutex> lock(Pool().mutex);
  BackgroundTask* task = worker->tasks.front();
  worker->tasks.pop_front();
  worker->queued.fetch_sub(1, std::memory_order_relaxed);
  return task;
}

}  // namespace

void BackgroundTask::Serve(Worker* worker) {
  for (;;) {
    BackgroundTask* task = AwaitTask(worker);
    if (!task) {  // EndIdleThreads
      pthread_detach(pthread_self());
      return;
    }
    task->Run();
    // Idle before the task's end is told, so that a task its waiter starts next comes here; the
    // task may be gone once its end is counted.
    {
      std::lock_guard<std::mutex> lock(Pool().mutex);
      if (worker->tasks.empty()) Pool().idle.push_back(worker);
    }
    worker->ended.fetch_add(1, std::memory_order_release);
    worker->ended.notify_all();
  }
}

void BackgroundTask::Run() {
  try {
    work_();
  } catch (...) {
    error_ = std::current_exception();
  }
}

// Under the pool's mutex.
void BackgroundTask::HandTo(Worker* worker) {
  std::erase(Pool().idle, worker);
  worker_ = worker;
  ends_as_ = ++worker->handed;
  worker->last = this;
  worker->tasks.push_back(this);
  worker->queued.fetch_add(1, std::memory_order_release);
  worker->queued.notify_one();
}

BackgroundTask::BackgroundTask(std::function<void()> work, BackgroundTask* after) : work_(std::move(work)) {
  {
    std::lock_guard<std::mutex> lock(Pool().mutex);
    // After `after`, on its thread, unless that thread has been handed another task since.
    Worker* worker = after && after->worker_ && after->worker_->last == after ? after->worker_ : nullptr;
    if (!worker && !Pool().idle.empty()) worker = Pool().idle.back();
    if (worker) {
      HandTo(worker);
      return;
    }
  }
  auto fresh = std::make_unique<Worker>();
  fresh->thread = SideThread::Start([worker = fresh.get()] { Serve(worker); });
  if (!fresh->thread) {
    Run();
    return;
  }
  Worker* worker = fresh.release();  // lives as long as its thread: to the process's end
  std::lock_guard<std::mutex> lock(Pool().mutex);
  HandTo(worker);
}

void BackgroundTask::EndIdleThreads() {
  std::lock_guard<std::mutex> lock(Pool().mutex);
  for (Worker* worker : Pool().idle) {
    worker->tasks.push_back(nullptr);
    worker->queued.fetch_add(1, std::memory_order_release);
    worker->queued.notify_one();
    Pool().ended.push_back(worker);
  }
  Pool().idle.clear();
}

BackgroundTask::~BackgroundTask() { AwaitEnd(); }

void BackgroundTask::AwaitEnd() {
  Worker* worker = std::exchange(worker_, nullptr);
  if (!worker) return;
  // Busily at first, as a worker waits for its next task: the caller, woken, would wait as long.
  AwaitChange([this, worker] { return worker->ended.load(std::memory_order_acquire) >= ends_as_; }, worker->ended);
}

void BackgroundTask::Wait() {
  AwaitEnd();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}
