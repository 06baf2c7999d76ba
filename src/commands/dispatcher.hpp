#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/command_table.hpp"

namespace tidelark {

// Runs calls of the command table: sync commands one at a time, in arrival
// order, on one command thread; async commands on a pool of workers;
// background commands one at a time on a thread of their own; read
// commands on a small pool of their own, each after the settings writes
// that came before it when it reads the settings. The
// reply runs on the thread that ran the command; front doors that need it
// elsewhere (the window's main loop) move it there themselves.
class Dispatcher {
 public:
  using Reply = std::function<void(CommandResult)>;

  Dispatcher(const CommandTable& table, AppContext& context, size_t workers = 6, size_t readers = 2);
  // Quitting: calls still queued are dropped without running or answering,
  // running ones see their stop token set (a download or an ExifTool run
  // gives up at once), and the threads are joined.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  void call(const std::string& name, Json args, Reply reply);
  // The same with the arguments as parsed from text, duplicated fields noted.
  void call(const std::string& name, CallArgs args, Reply reply);

  // The same with the arguments made by `make_args` on the thread that runs
  // the command, just before it runs, so that parsing a large body holds up
  // neither the caller's thread nor the order of the calls. An error from it
  // is the answer, and comes before an unknown name's.
  using MakeArgs = std::function<std::expected<CallArgs, std::string>()>;
  void call_deferred(const std::string& name, MakeArgs make_args, Reply reply);

  // Convenience for the CLI and tests: call and wait for the answer.
  CommandResult call_and_wait(const std::string& name, Json args);
  CommandResult call_and_wait(const std::string& name, CallArgs args);

 private:
  class Queue {
   public:
    void push(std::function<void()> job);
    bool pop(std::function<void()>& job);  // false once closed
    bool empty();
    // Refuses new jobs and drops the waiting ones.
    void close();

   private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool closed_ = false;
  };

  // Orders the reads of the settings after the writes that came before
  // them. Writes run in arrival order on the command thread, so a count of
  // the finished ones tells which have run. A read that must wait is parked
  // here, not on a reader thread, so other reads go on meanwhile.
  class SettingsWrites {
   public:
    void arrived();  // a write is being queued
    // Queues `job` on `queue` once every write that arrived so far has finished.
    void after_writes(Queue& queue, std::function<void()> job);
    void finished(Queue& queue);
    // Drops the parked reads: a write dropped at quitting never finishes.
    void close();

   private:
    std::mutex mutex_;
    std::uint64_t queued_ = 0;
    std::uint64_t finished_ = 0;
    std::deque<std::pair<std::uint64_t, std::function<void()>>> parked_;
  };

  void enqueue(const CommandSpec& command, std::function<void()> job);
  void enqueue(CommandMode mode, std::function<void()> job);

  const CommandTable& table_;
  AppContext& context_;
  Queue sync_queue_;
  Queue async_queue_;
  Queue background_queue_;
  Queue read_queue_;
  SettingsWrites settings_writes_;
  // Held while a call that writes or reads the settings is counted and
  // queued, so the counts follow the order of the queues.
  std::mutex settings_order_;
  std::stop_source stop_;
  std::vector<std::thread> threads_;
};

}  // namespace tidelark
