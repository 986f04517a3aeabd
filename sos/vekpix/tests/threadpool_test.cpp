// Thread pool: order and queue limit, start and shutdown, long jobs, and a stress run for the sanitizers.
#include "sos/vekpix/threadpool.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Polls until cond holds or ten seconds pass.
template <class F>
bool eventually(F cond) {
  // Makes up to 2000 looks, 5 ms apart. cond may run many times, so it must have no side effects.
  for (int i = 0; i < 2000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond();
}

// A job that records that it started and then waits for its own gate.
struct gated_job {
  int id = 0;
  std::atomic<bool> started{false};
  std::atomic<bool> open{false};
  std::atomic<bool> done{false};
};

// Holds a worker until the test sets open, which lets a test decide how many workers are busy.
// Setting done is the last use of the job, so its owner may free it once done is seen.
int32_t run_gated(void* arg) {
  auto* j = static_cast<gated_job*>(arg);
  j->started.store(true);
  while (!j->open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  j->done.store(true);
  return 0;
}

// Shared by the tests in this process, so a test that compares a total sets it to 0 first.
std::atomic<int> counted_runs{0};
int32_t count_run(void*) {
  counted_runs.fetch_add(1);
  return 0;
}

}  // namespace

TEST(threadpool, JobsStartInOrderFourAtATime) {
  threadpool pool;
  // The pool is given raw addresses, so each job has its own allocation that stays put while the
  // vector grows.
  std::vector<std::unique_ptr<gated_job>> jobs;
  for (int i = 0; i < 8; ++i) {
    jobs.push_back(std::make_unique<gated_job>());
    jobs.back()->id = i;
    ASSERT_EQ(pool.Submit(run_gated, jobs.back().get()), 0);  // queued before Start
  }
  ASSERT_EQ(pool.Start(4), 0);
  ASSERT_TRUE(eventually([&] { return jobs[0]->started && jobs[1]->started && jobs[2]->started && jobs[3]->started; }));
  // That something does not happen cannot be polled for, so a fixed time is allowed in which a
  // fifth job could wrongly start.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));  // two looks of an idle worker
  EXPECT_EQ(pool.WorkerCount(), 4);
  EXPECT_EQ(pool.QueuedJobs(), 4);
  for (int i = 4; i < 8; ++i) EXPECT_FALSE(jobs[i]->started) << i;
  // Each finished job frees a worker, which takes the oldest waiting job.
  for (int next = 4; next < 8; ++next) {
    // With next = 4, opening job 0 frees its worker, which must take job 4 while 5 to 7 stay
    // queued.
    jobs[next - 4]->open = true;
    ASSERT_TRUE(eventually([&] { return jobs[next]->started.load(); })) << next;
    for (int later = next + 1; later < 8; ++later) EXPECT_FALSE(jobs[later]->started) << later;
  }
  for (auto& j : jobs) j->open = true;
  ASSERT_TRUE(eventually([&] { return jobs[7]->done.load(); }));
  // The jobs are declared after the pool and so destroyed before it; the workers have to be done
  // with them by here.
  pool.Shutdown(15);
  EXPECT_EQ(pool.WorkerCount(), 0);
}

TEST(threadpool, The65thQueuedJobIsRefused) {
  counted_runs = 0;
  threadpool pool;
  // No worker runs yet, so nothing drains the queue and the limit of 64 is met exactly.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(pool.Submit(count_run, nullptr), 0) << i;
  EXPECT_EQ(pool.Submit(count_run, nullptr), 1);
  EXPECT_EQ(pool.QueuedJobs(), 64);
  ASSERT_EQ(pool.Start(4), 0);
  ASSERT_TRUE(eventually([&] { return pool.QueuedJobs() < 64; }));
  EXPECT_EQ(pool.Submit(count_run, nullptr), 0);
  ASSERT_TRUE(eventually([&] { return counted_runs.load() == 65; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(counted_runs.load(), 65);  // the refused job never ran
}

TEST(threadpool, JobsSubmittedWhileStartingAreQueued) {
  counted_runs = 0;
  threadpool pool;
  std::atomic<int> refused{0};
  // Forty jobs fit the queue of 64 even if no worker takes one, so a full queue cannot explain a
  // refusal; it would have to come from the pool still starting.
  std::thread submitter([&] {
    for (int i = 0; i < 40; ++i)
      if (pool.Submit(count_run, nullptr) != 0) refused.fetch_add(1);
  });
  ASSERT_EQ(pool.Start(4), 0);
  submitter.join();
  EXPECT_EQ(refused.load(), 0);
  ASSERT_TRUE(eventually([&] { return counted_runs.load() == 40; }));
}

TEST(threadpool, ShutdownWaitsForRunningJobsThenRefuses) {
  threadpool pool;
  ASSERT_EQ(pool.Start(4), 0);
  std::vector<std::unique_ptr<gated_job>> jobs;
  for (int i = 0; i < 6; ++i) {
    jobs.push_back(std::make_unique<gated_job>());
    ASSERT_EQ(pool.Submit(run_gated, jobs.back().get()), 0);
  }
  ASSERT_TRUE(eventually([&] { return jobs[0]->started && jobs[1]->started && jobs[2]->started && jobs[3]->started; }));
  // The gates open while Shutdown is expected to be waiting, well within its limit. Jobs 4 and 5
  // are opened too, so they would not hang if they did start.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (auto& j : jobs) j->open = true;
  });
  pool.Shutdown(15);
  opener.join();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(jobs[i]->done) << i;  // running jobs finished before it returned
  for (int i = 4; i < 6; ++i) EXPECT_FALSE(jobs[i]->started) << i;  // waiting jobs are dropped
  EXPECT_EQ(pool.WorkerCount(), 0);
  EXPECT_EQ(pool.QueuedJobs(), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(pool.Submit(count_run, nullptr), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "thread pool not alive yet!\n");
}

TEST(threadpool, PrintsItsStartMessages) {
  // The pool's scope ends before the output is read, so its destructor must print nothing beyond
  // the start messages.
  testing::internal::CaptureStdout();
  {
    threadpool pool;
    (void)pool.Start(4);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "initializing thread pool to 4 threads... reinitializing thread pool to 4 threads... done .\n");
}

TEST(threadpool, AJobOutlivingShutdownIsLeftRunningNotKilled) {
  auto pool = std::make_unique<threadpool>();
  ASSERT_EQ(pool->Start(4), 0);
  gated_job job;
  ASSERT_EQ(pool->Submit(run_gated, &job), 0);
  ASSERT_TRUE(eventually([&] { return job.started.load(); }));
  auto before = std::chrono::steady_clock::now();
  // The gate is still closed, so this wait runs out after one second. The worker count then reads
  // 0 although the thread is still inside the job.
  pool->Shutdown(1);
  auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, std::chrono::seconds(1));
  EXPECT_FALSE(job.done);
  EXPECT_EQ(pool->WorkerCount(), 0);
  pool.reset();  // the pool is gone while its last job still runs
  job.open = true;
  // The job lives on this test's stack, so the test may not return before the worker has finished
  // with it.
  ASSERT_TRUE(eventually([&] { return job.done.load(); }));  // the job ran to its end
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // its worker cleans up after itself
}

TEST(threadpool, ManyShortJobsFromSeveralThreads) {
  struct shared {
    mutex lock;
    // Not atomic, so a lock that fails to keep other workers out can show as a lost addition.
    int64_t plain_total = 0;  // guarded by lock
    std::atomic<int64_t> runs{0};
  } state;
  auto job = [](void* arg) -> int32_t {
    auto* s = static_cast<shared*>(arg);
    {
      scopedlock hold(&s->lock);
      s->plain_total += 1;
    }
    // Raised after the addition, so once runs reaches 6 * 400 = 2400 no addition is still
    // outstanding.
    s->runs.fetch_add(1);
    return 0;
  };
  threadpool pool;
  ASSERT_EQ(pool.Start(4), 0);
  constexpr int kThreads = 6, kJobs = 400;
  std::vector<std::thread> submitters;
  for (int t = 0; t < kThreads; ++t) {
    submitters.emplace_back([&] {
      for (int i = 0; i < kJobs; ++i)
        while (pool.Submit(job, &state) != 0) os_sleep(1);  // the queue is full: try again
    });
  }
  for (auto& t : submitters) t.join();
  ASSERT_TRUE(eventually([&] { return state.runs.load() == kThreads * kJobs; }));
  pool.Shutdown(15);
  scopedlock hold(&state.lock);
  EXPECT_EQ(state.plain_total, kThreads * kJobs);
}

TEST(threadpool, DestroyedWithoutStartReturnsAtOnce) {
  auto before = std::chrono::steady_clock::now();
  {
    // There are no workers, so the queued job never runs and destruction must not wait for it.
    threadpool pool;
    EXPECT_EQ(pool.Submit(count_run, nullptr), 0);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
}

namespace {
struct priority_probe {
  int level = 0;
  int policy = -1;
  int nice_value = 0;
};
// Runs on the spawned thread. The null handle and the zeros refer to the calling thread, so the
// readings show what its own priority change did; 7 is checked later as the exit code.
int32_t probe_priority(void* arg) {
  auto* p = static_cast<priority_probe*>(arg);
  set_thread_priority(nullptr, p->level);
  p->policy = sched_getscheduler(0);
  errno = 0;
  p->nice_value = getpriority(PRIO_PROCESS, 0);
  return 7;
}
}  // namespace

TEST(threads, SpawnWaitAndPriority) {
  priority_probe normal;
  normal.level = 5;  // any unknown level is normal
  thread_handle h = nullptr;
  ASSERT_EQ(spawn_thread(&normal, probe_priority, &h), 0);
  int32_t code = 0;
  ASSERT_EQ(wait_thread(h, 10000, &code), 0);
  EXPECT_TRUE(thread_finished(h));
  EXPECT_EQ(code, 7);
  // Waiting and asking whether the thread has finished come before the release, which is the last
  // use of this handle; h is then reused.
  release_thread(h);
  EXPECT_EQ(normal.policy, SCHED_OTHER);
  EXPECT_EQ(normal.nice_value, 0);

  priority_probe critical;
  critical.level = 3;
  ASSERT_EQ(spawn_thread(&critical, probe_priority, &h), 0);
  ASSERT_EQ(wait_thread(h, 10000), 0);
  release_thread(h);
  if (geteuid() == 0) {
    EXPECT_EQ(critical.policy, SCHED_RR);  // refused without the rights: ignored
  }
}

TEST(threadpool, StartNeverMakesMoreThanFourWorkers) {
  // Idle workers add workers while the pool is short; racing with Start they must not overshoot.
  for (int round = 0; round < 50; ++round) {
    // Each round needs a new pool, since the race is around Start. Only the upper bound is
    // checked, as this early there may be fewer workers.
    threadpool pool;
    ASSERT_EQ(pool.Start(4), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_LE(pool.WorkerCount(), 4) << round;
  }
}
