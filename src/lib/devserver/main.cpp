// tidelark-devserver: serves the embedded interface and the command table on
// 127.0.0.1 for development and browser tests.
//   tidelark-devserver [--port N] [--allow-origin ORIGIN]... [--idle-seconds N]
// Prints "listening http://127.0.0.1:<port>/ token=<token>" once ready.

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "core/batch.hpp"
#include "lib/devserver/dev_server.hpp"

namespace {

// File scope because the exit and signal callbacks below are captureless lambdas, as GLib's C
// function pointers require.
GMainLoop* g_loop = nullptr;
// Stays 0 when a signal ends the loop; only an exit requested through the context sets it.
int g_exit_code = 0;

int usage(const char* problem) {
  std::cerr << "tidelark-devserver: " << problem
            << "\nusage: tidelark-devserver [--port N] [--allow-origin ORIGIN]... [--idle-seconds N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tidelark;
  unsigned port = 0;
  unsigned idle_seconds = devserver::DevServer::kDefaultIdleSeconds;
  std::vector<std::string> origins;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An option given last, without its value, fails this test and is reported as an unknown
    // argument.
    if ((arg == "--port" || arg == "--allow-origin" || arg == "--idle-seconds") && i + 1 < argc) {
      std::string value = argv[++i];
      if (arg == "--allow-origin") {
        origins.push_back(value);
        continue;
      }
      char* end = nullptr;
      unsigned long number = std::strtoul(value.c_str(), &end, 10);
      if (arg == "--idle-seconds") {
        // strtoul gives 0 for text that is no number and stops at the first stray character, so
        // "12x" leaves end at 'x'. An empty value leaves end on the terminator and needs its own
        // test.
        if (value.empty() || *end != '\0' || number == 0 || number > 3600) {
          return usage("--idle-seconds needs a number from 1 to 3600");
        }
        idle_seconds = static_cast<unsigned>(number);
        continue;
      }
      // Unlike the idle time, 0 is accepted here; it is also the default.
      if (value.empty() || *end != '\0' || number > 65535) return usage("--port needs a number up to 65535");
      port = static_cast<unsigned>(number);
    } else {
      return usage(("unknown argument " + arg).c_str());
    }
  }

  // As in the window: half-done batches are settled before any command is answered.
  core::remember_startup_report(core::recover_batches());
  g_loop = g_main_loop_new(nullptr, FALSE);
  auto config = ConfigManager::create();
  // The request may come from another thread, so the quit is handed to the default main context;
  // the code travels inside the pointer and needs no allocation.
  AppContext context{*config, [](int code) {
                       g_main_context_invoke(
                           nullptr,
                           [](gpointer data) -> gboolean {
                             g_exit_code = GPOINTER_TO_INT(data);
                             g_main_loop_quit(g_loop);
                             return G_SOURCE_REMOVE;
                           },
                           GINT_TO_POINTER(code));
                     }};
  CommandTable table = make_command_table();
  int code = 0;
  {
    // The server uses the dispatcher and is declared after it, so it is destroyed first; both are
    // gone before the loop is released.
    Dispatcher dispatcher(table, context);
    devserver::DevServer server(dispatcher, std::move(origins), idle_seconds);
    if (auto error = server.listen(port)) {
      std::cerr << "tidelark-devserver: " << *error << "\n";
      return 1;
    }
    // GLib runs this from the main loop rather than inside the signal handler, so calling
    // g_main_loop_quit is allowed.
    auto stop = [](gpointer) -> gboolean {
      g_main_loop_quit(g_loop);
      return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGTERM, stop, nullptr);
    g_unix_signal_add(SIGINT, stop, nullptr);
    // Printed after listen has succeeded; std::endl flushes, so a program reading a pipe gets the
    // line before the loop blocks.
    std::cout << "listening http://127.0.0.1:" << server.port() << "/ token=" << server.token() << std::endl;
    g_main_loop_run(g_loop);
    code = g_exit_code;
  }
  g_main_loop_unref(g_loop);
  return code;
}
