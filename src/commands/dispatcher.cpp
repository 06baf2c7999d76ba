/*
 * Takes calls by command name and runs each on the thread or pool its mode selects. A call becomes
 * a job holding its arguments and reply; enqueue puts it in one of four queues, and the threads
 * started by the constructor pop and run the jobs. Reads of the settings make a detour through a
 * counter of settings writes, which parks them until the earlier writes have finished. Quitting
 * closes the queues, signals the running commands and joins the threads.
 */
#include "commands/dispatcher.hpp"

#include <future>

#include "platform/memory.hpp"

namespace tidelark {

void Dispatcher::Queue::push(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    jobs_.push_back(std::move(job));
  }
  // Notified after the lock is released, so the woken thread need not wait for the mutex.
  ready_.notify_one();
}

bool Dispatcher::Queue::empty() {
  std::lock_guard lock(mutex_);
  return jobs_.empty();
}

bool Dispatcher::Queue::pop(std::function<void()>& job) {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
  // Closing wins over waiting jobs, so a thread leaves its loop as soon as its current job ends.
  if (closed_) return false;
  job = std::move(jobs_.front());
  jobs_.pop_front();
  return true;
}

void Dispatcher::Queue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(jobs_);
  }
  // A pool has several threads waiting on one queue, and each must see the close.
  ready_.notify_all();
  // Destroyed outside the lock: a reply's captures may take locks of their own.
  dropped.clear();
}

void Dispatcher::SettingsWrites::arrived() {
  std::lock_guard lock(mutex_);
  ++queued_;
}

void Dispatcher::SettingsWrites::after_writes(Queue& queue, std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    // With 3 writes queued and 1 finished, the read is parked under 3 and released once two more
    // have finished.
    if (finished_ < queued_) {
      parked_.emplace_back(queued_, std::move(job));
      return;
    }
  }
  queue.push(std::move(job));
}

void Dispatcher::SettingsWrites::finished(Queue& queue) {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(mutex_);
    ++finished_;
    // Parked in order of arrival, so the waits only grow.
    while (!parked_.empty() && parked_.front().first <= finished_) {
      ready.push_back(std::move(parked_.front().second));
      parked_.pop_front();
    }
  }
  // Pushed after the lock is released, so this mutex and the queue's are not held together here.
  for (auto& job : ready) queue.push(std::move(job));
}

void Dispatcher::SettingsWrites::close() {
  // Declared outside the locked block, so the jobs and their captures are destroyed after the
  // unlock.
  std::deque<std::pair<std::uint64_t, std::function<void()>>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(parked_);
  }
}

Dispatcher::Dispatcher(const CommandTable& table, AppContext& context, size_t workers, size_t readers)
    : table_(table), context_(context) {
  auto drain = [](Queue& queue) {
    std::function<void()> job;
    while (queue.pop(job)) job();
  };
  // The long commands (scans, batches) run here; what their answers leave
  // free goes back to the system once the queue is empty.
  auto drain_long = [](Queue& queue) {
    std::function<void()> job;
    while (queue.pop(job)) {
      job();
      // The finished job still holds its arguments and reply; they must go before the free memory
      // is handed back.
      job = nullptr;
      if (queue.empty()) platform::release_free_memory();
    }
  };
  // Exactly one thread each for the sync and background queues: this is what keeps their jobs in
  // arrival order, one at a time.
  threads_.emplace_back(drain_long, std::ref(sync_queue_));
  threads_.emplace_back(drain_long, std::ref(background_queue_));
  for (size_t i = 0; i < workers; ++i) threads_.emplace_back(drain, std::ref(async_queue_));
  for (size_t i = 0; i < readers; ++i) threads_.emplace_back(drain, std::ref(read_queue_));
}

Dispatcher::~Dispatcher() {
  // The queues close first: a command the stop ends early must not let its
  // thread take the next call before the drop.
  sync_queue_.close();
  async_queue_.close();
  background_queue_.close();
  read_queue_.close();
  settings_writes_.close();
  stop_.request_stop();
  // Waits for the running commands, which still use the queues, the table and the context.
  for (auto& thread : threads_) thread.join();
}

void Dispatcher::call(const std::string& name, Json args, Reply reply) {
  call(name, CallArgs{std::move(args), {}}, std::move(reply));
}

void Dispatcher::call(const std::string& name, CallArgs args, Reply reply) {
  const CommandSpec* spec = table_.find(name);
  if (spec == nullptr) {
    // An unknown name is answered at once on the caller's thread, before call returns.
    reply(std::unexpected(unknown_command_text(name)));
    return;
  }
  auto job = [this, spec, args = std::move(args), reply = std::move(reply)]() mutable {
    // A context for each run: the settings are shared by reference, while the stop token is the
    // dispatcher's own.
    AppContext context{context_.config, context_.request_exit, stop_.get_token()};
    reply(run_command(*spec, args.object, context, &args.duplicates));
  };
  enqueue(*spec, std::move(job));
}

void Dispatcher::call_deferred(const std::string& name, MakeArgs make_args, Reply reply) {
  const CommandSpec* spec = table_.find(name);
  if (spec == nullptr) {
    // Still made first, off the caller's thread, for the same answer.
    enqueue(CommandMode::Async, [name, make_args = std::move(make_args), reply = std::move(reply)] {
      auto args = make_args();
      reply(std::unexpected(args ? unknown_command_text(name) : std::move(args.error())));
    });
    return;
  }
  enqueue(*spec, [this, spec, make_args = std::move(make_args), reply = std::move(reply)] {
    // Made inside the job, so the call already has its place in the queue while a large body is
    // parsed.
    auto args = make_args();
    if (!args) return reply(std::unexpected(std::move(args.error())));
    AppContext context{context_.config, context_.request_exit, stop_.get_token()};
    reply(run_command(*spec, args->object, context, &args->duplicates));
  });
}

void Dispatcher::enqueue(const CommandSpec& command, std::function<void()> job) {
  if (command.settings == SettingsUse::Writes) {
    // Counting and queuing must be one step. If a second write were counted later but queued ahead
    // of the first, its finish would release a read that waits for the first.
    std::lock_guard order(settings_order_);
    settings_writes_.arrived();
    // The count assumes that writes finish in arrival order, so a command that writes the settings
    // belongs in a mode with a single thread.
    enqueue(command.mode, [this, job = std::move(job)] {
      // Counted however the command ends, so no read waits for it forever.
      struct Finish {
        Dispatcher& dispatcher;
        ~Finish() { dispatcher.settings_writes_.finished(dispatcher.read_queue_); }
      } finish{*this};
      // The job includes the reply, so a write is answered before the reads parked behind it are
      // released.
      job();
    });
  } else if (command.mode == CommandMode::Read && command.settings == SettingsUse::Reads) {
    std::lock_guard order(settings_order_);
    settings_writes_.after_writes(read_queue_, std::move(job));
  } else {
    // A command that reads the settings in another mode than Read also lands here and waits for no
    // write.
    enqueue(command.mode, std::move(job));
  }
}

void Dispatcher::enqueue(CommandMode mode, std::function<void()> job) {
  switch (mode) {
    case CommandMode::Sync:
      sync_queue_.push(std::move(job));
      break;
    case CommandMode::Async:
      async_queue_.push(std::move(job));
      break;
    case CommandMode::Background:
      background_queue_.push(std::move(job));
      break;
    case CommandMode::Read:
      read_queue_.push(std::move(job));
      break;
  }
}

CommandResult Dispatcher::call_and_wait(const std::string& name, Json args) {
  return call_and_wait(name, CallArgs{std::move(args), {}});
}

CommandResult Dispatcher::call_and_wait(const std::string& name, CallArgs args) {
  std::promise<CommandResult> answer;
  auto future = answer.get_future();
  // The promise lives on this stack, and get() keeps it there until the reply has set it. Not for
  // use inside a sync or background command to call another of the same mode: that call would wait
  // behind its own caller.
  call(name, std::move(args), [&answer](CommandResult result) { answer.set_value(std::move(result)); });
  return future.get();
}

}  // namespace tidelark
