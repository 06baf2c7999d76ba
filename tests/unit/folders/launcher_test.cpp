// Handing folders, files and addresses to the desktop: a private session bus
// with a stand-in file manager, and recording .desktop handlers in a temp
// XDG tree, all driven through the CLI.

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "config/json_read.hpp"
#include "support/test_support.hpp"

extern char** environ;

namespace tidelark {
namespace {

namespace fs = std::filesystem;
using Json = json::Json;
using test::IsolatedHome;
using test::ScopedEnv;
using test::TempDir;

// Names whose characters mean something to shells, URIs or .desktop Exec lines.
const std::string kTrickyFolder = "Tom&Jerry ^|%20 'quoted' \"double\" 写真 $HOME;`x`";
const std::string kTrickyFile = "IMG 0001 & ^|% 'a' \"b\" é $(x).jpg";

// GLib returns a newly allocated path that must be freed, or null for anything that is not a local
// file URI. The marker text makes such a failure readable in the comparison instead of crashing on
// a null pointer.
std::string decode_file_uri(const std::string& uri) {
  gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  if (path == nullptr) return "<not a file URI: " + uri + ">";
  std::string out(path);
  g_free(path);
  return out;
}

// A dbus-daemon of our own that knows no services to start, listening in
// `dir`; stopped by PID when the test ends.
class PrivateBus {
 public:
  // Returns only once the daemon has printed its address and can take connections. If it throws,
  // the destructor does not run, so every failing path has to clean up by itself.
  explicit PrivateBus(const fs::path& dir) {
    auto config = dir / "bus.conf";
    test::write_file(config,
                     "<busconfig>\n"
                     "  <type>session</type>\n"
                     "  <listen>unix:dir=" +
                         dir.string() +
                         "</listen>\n"
                         "  <auth>EXTERNAL</auth>\n"
                         "  <policy context=\"default\">\n"
                         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                         "    <allow eavesdrop=\"true\"/>\n"
                         "    <allow own=\"*\"/>\n"
                         "  </policy>\n"
                         "</busconfig>\n");
    int out[2];
    // Close-on-exec keeps both pipe ends out of the daemon, except for the copy that dup2 makes as
    // descriptor 1.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string config_arg = "--config-file=" + config.string();
    // Without --nofork the daemon could go on under another process id, and pid_ would no longer
    // be the process to stop. The address goes to descriptor 1, which is the pipe.
    char* argv[] = {const_cast<char*>("dbus-daemon"), config_arg.data(), const_cast<char*>("--nofork"),
                    const_cast<char*>("--print-address=1"), nullptr};
    int rc = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end. While it stayed open, a daemon that died early would
    // never show as end of file, and the loop below would run to its deadline.
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      // After a failed spawn the value of the process id is not defined, so it is reset to the one
      // that stop() ignores.
      pid_ = -1;
      throw std::runtime_error("cannot start dbus-daemon");
    }
    // The daemon prints its address once it listens.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The address may arrive in pieces, so text is collected until the newline. The short poll
    // lets the 30-second deadline be checked about ten times a second, and end of file ends the
    // wait at once.
    while (!address_.ends_with('\n') && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{out[0], POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char buffer[512];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      address_.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    if (!address_.ends_with('\n')) {
      // The daemon may be running without having printed anything; it is stopped here because no
      // destructor will do it.
      stop();
      throw std::runtime_error("dbus-daemon printed no address");
    }
    // Drops the newline, which would otherwise become part of the address variable.
    address_.pop_back();
  }
  ~PrivateBus() { stop(); }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  // Can be called twice: the id is reset after the first time. The guard matters because kill with
  // -1 signals every process it may reach, and with 0 the test's own group. Waiting afterwards
  // collects the child and ensures that it has gone.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string address_;
};

// One recorded request; the list and the text are the two arguments that all three methods take.
struct FileManagerCall {
  std::string method;
  std::vector<std::string> uris;
  std::string startup_id;
};

// Owns org.freedesktop.FileManager1 on the bus and records what it is asked.
class FileManagerStandIn {
 public:
  // Never keeps the request open, so the caller has to give up by itself, whereas Error answers at
  // once.
  enum class Reply { Success, Error, Never };

  // Waits until the service thread reports, so that a CLI started next finds the name already
  // owned. An empty report means ready and any other text is the reason for failure.
  FileManagerStandIn(const std::string& address, Reply reply) : reply_(reply) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<std::string> ready;
    auto started = ready.get_future();
    // The promise is moved into the thread and the address is copied, so neither depends on this
    // constructor's locals. The lambda is mutable because run() needs to change the promise.
    thread_ = std::thread([this, address, ready = std::move(ready)]() mutable { run(address, ready); });
    std::string problem = started.get();
    if (!problem.empty()) {
      // The thread ends by itself after reporting a problem, but it must still be joined:
      // destroying a joinable std::thread terminates the program.
      thread_.join();
      cleanup();
      throw std::runtime_error("stand-in file manager: " + problem);
    }
  }

  ~FileManagerStandIn() {
    // The quit is queued in the service thread's context and not called from here. run() reports
    // ready just before it enters the loop, and a direct quit in that gap would be forgotten when
    // the loop starts. A queued one waits for it.
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    // run() uses the loop and the context until its last line, so they may be released only after
    // the join.
    thread_.join();
    cleanup();
  }
  FileManagerStandIn(const FileManagerStandIn&) = delete;
  FileManagerStandIn& operator=(const FileManagerStandIn&) = delete;

  // Hands over the recorded calls and leaves the list empty, so each check sees only what came
  // since the one before. A call is recorded before it is answered, so it is already here when the
  // CLI has finished.
  std::vector<FileManagerCall> take_calls() {
    std::lock_guard lock(mutex_);
    return std::exchange(calls_, {});
  }

 private:
  static constexpr const char* kXml =
      "<node><interface name='org.freedesktop.FileManager1'>"
      "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
      "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
      "<method name='ShowItemProperties'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
      "</interface></node>";

  // Runs on the service thread. GDBus checks the arguments against kXml first, so they have the
  // shape that the unpacking below expects.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_ptr) {
    auto* self = static_cast<FileManagerStandIn*>(self_ptr);
    FileManagerCall call{method, {}, {}};
    GVariantIter* uris = nullptr;
    const gchar* startup_id = nullptr;
    // The "as" part yields an iterator that must be freed. The "&s" part only borrows text from
    // the parameters, so it is copied into the record.
    g_variant_get(parameters, "(as&s)", &uris, &startup_id);
    const gchar* uri = nullptr;
    while (g_variant_iter_loop(uris, "&s", &uri)) call.uris.emplace_back(uri);
    g_variant_iter_free(uris);
    call.startup_id = startup_id;
    {
      // The lock is held just for the append and is released before the reply goes out.
      std::lock_guard lock(self->mutex_);
      self->calls_.push_back(std::move(call));
    }
    switch (self->reply_) {
      case Reply::Success:
        // No values are returned, matching the methods in kXml, which declare only incoming
        // arguments.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        break;
      case Reply::Error:
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "cannot show");
        break;
      case Reply::Never:
        // Replying is what gives up an invocation, so one that is left unanswered has to be kept
        // and answered later.
        self->held_.push_back(invocation);  // answered only at shutdown
        break;
    }
  }

  // The whole life of the service thread: connect, register, take the name, report, serve, then
  // undo it all. Each step runs only if the one before succeeded, so a failure falls through to a
  // single report and a common clean-up.
  void run(const std::string& address, std::promise<std::string>& ready) {
    // GDBus delivers method calls to the context that was current when the object was registered,
    // so this has to come before the registration. Otherwise on_call would not run in this loop.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = connection_ != nullptr ? g_dbus_node_info_new_for_xml(kXml, &error) : nullptr;
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    guint registration = 0;
    if (node != nullptr) {
      // The object is registered before the name is requested, so no caller can find the name and
      // miss the object behind it.
      registration = g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                                       node->interfaces[0], &vtable, this, nullptr, &error);
    }
    GVariant* reply = nullptr;
    if (registration != 0) {
      reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "RequestName",
                                          g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                                          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    }
    // Stays 0 when there was no reply, so an earlier failure and a refused name both end in the
    // same branch below.
    guint32 owner = 0;
    if (reply != nullptr) {
      g_variant_get(reply, "(u)", &owner);
      g_variant_unref(reply);
    }
    if (owner != 1) {
      // A refused name is a normal reply and sets no GError, hence the fixed text for that case.
      ready.set_value(error != nullptr ? error->message : "did not become the owner");
    } else {
      // Reported just before the loop starts. Calls that arrive in between wait in the context and
      // are served once it runs.
      ready.set_value("");
      g_main_loop_run(loop_);
    }
    g_clear_error(&error);
    // Held calls are answered while the connection is still open; after the close there would be
    // no way to reply.
    for (auto* invocation : held_) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "shutting down");
    }
    held_.clear();
    if (registration != 0) g_dbus_connection_unregister_object(connection_, registration);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (connection_ != nullptr) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_main_context_pop_thread_default(context_);
  }

  // Both were created in the constructor, before the thread started, and belong to this object.
  void cleanup() {
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  Reply reply_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::thread thread_;
  // Guards calls_ alone, the one list that both threads use while the service runs. reply_ is set
  // before the thread starts, and held_ is touched only by the service thread.
  std::mutex mutex_;
  std::vector<FileManagerCall> calls_;
  std::vector<GDBusMethodInvocation*> held_;
};

// A home whose default applications are two recording handlers: "files"
// (Exec with %f) for JPEG images and folders, "web" (Exec with %u) for https.
// Each launch leaves a file with the handler's arguments, NUL-separated.
class DesktopHandlers {
 public:
  // Points every XDG search path into the temporary home, so that applications installed on the
  // machine cannot answer in place of the recorders. With install false the home has no handlers
  // at all.
  explicit DesktopHandlers(bool install = true)
      : data_dirs_("XDG_DATA_DIRS", (home_.home() / "share").string()),
        config_dirs_("XDG_CONFIG_DIRS", (home_.home() / "etc-xdg").string()),
        desktop_("XDG_CURRENT_DESKTOP", std::nullopt),
        language_("LC_ALL", "C.UTF-8") {
    // Content types still come from the system's MIME database.
    fs::create_directories(home_.home() / "share");
    fs::create_directories(home_.home() / "etc-xdg");
    fs::create_directory_symlink("/usr/share/mime", home_.home() / "share/mime");
    fs::create_directories(launches_);
    if (!install) return;
    auto recorder = home_.home() / "recorder";
    // Writes to a hidden name first and renames it when complete, so a reader never meets half a
    // record. The shell's process id in both names keeps separate launches apart.
    test::write_file(recorder,
                     "#!/bin/sh\n"
                     "tmp='" +
                         launches_.string() +
                         "/.'$$\n"
                         "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$tmp\"\n"
                         "mv \"$tmp\" '" +
                         launches_.string() + "/launch-'$$\n");
    // The .desktop entries start the script directly, so it needs the execute permission.
    fs::permissions(recorder, fs::perms::owner_all);
    auto apps = home_.home() / ".local/share/applications";
    test::write_file(apps / "tidelark-test-files.desktop",
                     "[Desktop Entry]\nType=Application\nName=Files\nExec=" + recorder.string() +
                         " files %f\nMimeType=image/jpeg;inode/directory;\n");
    test::write_file(apps / "tidelark-test-web.desktop",
                     "[Desktop Entry]\nType=Application\nName=Web\nExec=" + recorder.string() +
                         " web %u\nMimeType=x-scheme-handler/https;\n");
    // Makes the two entries the defaults; the MimeType lines above only say what each can handle.
    test::write_file(home_.home() / ".config/mimeapps.list",
                     "[Default Applications]\n"
                     "image/jpeg=tidelark-test-files.desktop\n"
                     "inode/directory=tidelark-test-files.desktop\n"
                     "x-scheme-handler/https=tidelark-test-web.desktop\n");
  }

  const fs::path& home() const { return home_.home(); }

  // The arguments of the next launch not yet seen (the handler's name first);
  // empty when none comes.
  std::vector<std::string> next_launch() {
    // The handler may still be running when the CLI has returned, so its file is awaited for up to
    // 30 seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& entry : fs::directory_iterator(launches_)) {
        auto name = entry.path().filename().string();
        // The prefix is tested first, so unfinished hidden files are skipped without being marked
        // as seen. The insert then fails for a launch that was already returned.
        if (!name.starts_with("launch-") || !seen_.insert(name).second) continue;
        std::vector<std::string> args;
        std::string text = test::read_file(entry.path());
        // Every argument ends with a NUL, so none is lost and no empty one is added at the end.
        // "files\0/x\0" gives "files" from 0 to 5 and "/x" from 6 to 8.
        for (size_t start = 0; start < text.size();) {
          size_t end = text.find('\0', start);
          args.push_back(text.substr(start, end - start));
          start = end + 1;
        }
        return args;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }

 private:
  // Has to stay the first member: the variables and launches_ below are initialized from its path.
  // Being destroyed last, it also outlives the variables that point into it.
  IsolatedHome home_;
  ScopedEnv data_dirs_, config_dirs_, desktop_, language_;
  fs::path launches_ = home_.home() / "launches";
  std::set<std::string> seen_;
};

test::ProcessResult invoke(const std::string& command, const Json& args) {
  return test::run_cli(command, json::dump(args));
}

void expect_null(const test::ProcessResult& r, const std::string& what) {
  EXPECT_EQ(r.exit_code, 0) << what << ": " << r.err;
  EXPECT_EQ(r.out, "null\n") << what;
}

// The error is a JSON string on standard error. With an unexpected exit code the text may not be
// JSON, so an empty string is returned instead of letting the parser throw.
std::string error_of(const test::ProcessResult& r) {
  EXPECT_EQ(r.exit_code, 1) << r.out;
  if (r.exit_code != 1) return "";
  return Json::parse(r.err).get<std::string>();
}

// A folder and a file inside it, both with awkward names.
struct Targets {
  // The file's path is built from the member folder, which therefore has to be declared before
  // file.
  explicit Targets(const fs::path& root) : folder(root / kTrickyFolder), file(folder / kTrickyFile) {
    fs::create_directories(folder);
    // The explicit length of 11 keeps the NUL bytes; without it the string would stop after the
    // first four. The bytes are the start of a JPEG, so the content agrees with the .jpg name.
    test::write_file(file, std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11));
  }
  fs::path folder;
  fs::path file;
};

TEST(FileManagerHandOff, ShowFoldersAndShowItemsGetTheTargetsAsFileUris) {
  DesktopHandlers desktop;
  TempDir bus_dir;
  PrivateBus bus(bus_dir.path());
  // Set before any command is run, because the CLI inherits its environment at the moment it
  // starts.
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
  FileManagerStandIn file_manager(bus.address(), FileManagerStandIn::Reply::Success);
  Targets targets(desktop.home());

  struct Case {
    const char* command;
    fs::path path;
    const char* method;
  };
  const Case cases[] = {
      {"open_folder", targets.folder, "ShowFolders"},
      {"open_folder_and_select", targets.file, "ShowItems"},
      // The file manager decides what to show for a folder that is not there.
      {"open_folder", desktop.home() / "no such folder", "ShowFolders"},
  };
  for (const auto& c : cases) {
    expect_null(invoke(c.command, {{"path", c.path.string()}}), c.command);
    auto calls = file_manager.take_calls();
    ASSERT_EQ(calls.size(), 1u) << c.command;
    EXPECT_EQ(calls[0].method, c.method);
    EXPECT_EQ(calls[0].startup_id, "");
    ASSERT_EQ(calls[0].uris.size(), 1u);
    // The third slash begins the absolute path after an empty host name.
    EXPECT_TRUE(calls[0].uris[0].starts_with("file:///")) << calls[0].uris[0];
    EXPECT_EQ(decode_file_uri(calls[0].uris[0]), c.path.string());
  }
}

TEST(FileManagerHandOff, FolderHandlerTakesOverWhenTheFileManagerFailsOrIsSilent) {
  // Both kinds of failure must look like success to the caller. With Never, the CLI also has to
  // end its own wait before it can turn to the handler.
  for (auto reply : {FileManagerStandIn::Reply::Error, FileManagerStandIn::Reply::Never}) {
    DesktopHandlers desktop;
    TempDir bus_dir;
    PrivateBus bus(bus_dir.path());
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    FileManagerStandIn file_manager(bus.address(), reply);
    Targets targets(desktop.home());

    expect_null(invoke("open_folder_and_select", {{"path", targets.file.string()}}), "select");
    EXPECT_EQ(file_manager.take_calls().size(), 1u);
    // The handler cannot select a file, so it is given the folder that contains it.
    EXPECT_EQ(desktop.next_launch(), (std::vector<std::string>{"files", targets.folder.string()}));
    // Only Error repeats the check with open_folder; under Never a second command would have to
    // sit out the wait once more.
    if (reply == FileManagerStandIn::Reply::Error) {
      expect_null(invoke("open_folder", {{"path", targets.folder.string()}}), "folder");
      EXPECT_EQ(desktop.next_launch(), (std::vector<std::string>{"files", targets.folder.string()}));
    }
  }
}

TEST(FileManagerHandOff, FolderHandlerShowsFoldersWhenNoFileManagerIsThere) {
  DesktopHandlers desktop;
  TempDir bus_dir;
  PrivateBus bus(bus_dir.path());
  Targets targets(desktop.home());
  // The first bus runs but nobody owns the file manager's name; at the second address nothing
  // listens, so even connecting fails. Both have to lead to the same handler.
  const std::pair<const char*, std::string> buses[] = {
      {"a bus without a file manager", bus.address()},
      {"no bus at all", "unix:path=" + (bus_dir / "nobody-listens").string()},
  };
  for (const auto& [what, bus_address] : buses) {
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus_address);
    struct Case {
      const char* command;
      fs::path path;
      fs::path shown;
    };
    // Missing paths are passed on as well. In the last case the trailing slash does not count as a
    // level: the folder shown for "a/b/" is "a", whereas std::filesystem's parent_path alone would
    // give "a/b".
    const Case cases[] = {
        {"open_folder", targets.folder, targets.folder},
        {"open_folder_and_select", targets.file, targets.folder},
        {"open_folder", desktop.home() / "missing folder", desktop.home() / "missing folder"},
        {"open_folder_and_select", desktop.home() / "a/b/", desktop.home() / "a"},
    };
    for (const auto& c : cases) {
      expect_null(invoke(c.command, {{"path", c.path.string()}}), std::string(what) + " " + c.command);
      EXPECT_EQ(desktop.next_launch(), (std::vector<std::string>{"files", c.shown.string()}))
          << what << " " << c.command << " " << c.path;
    }
  }
}

TEST(DefaultHandlers, FilesAndAddressesReachTheirHandlerUnchanged) {
  DesktopHandlers desktop;
  TempDir bus_dir;
  // No daemon is started in this test, so the commands must work without a session bus.
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (bus_dir / "nobody-listens").string());
  Targets targets(desktop.home());

  expect_null(invoke("open_file", {{"path", targets.file.string()}}), "open_file");
  EXPECT_EQ(desktop.next_launch(), (std::vector<std::string>{"files", targets.file.string()}));

  // Addresses must arrive character for character: %20 is neither decoded nor encoded again, a
  // lone % stays, and non-ASCII letters are not escaped.
  const std::string urls[] = {
      "https://example.invalid/",
      "https://example.invalid/a%20b?x=1&y=^|2#frag",
      "https://example.invalid/search?q='quoted'&r=\"double\"&s=%&t=$(id)",
      "https://example.invalid/写真?name=été",
  };
  for (const auto& url : urls) {
    expect_null(invoke("open_url", {{"url", url}}), url);
    EXPECT_EQ(desktop.next_launch(), (std::vector<std::string>{"web", url}));
  }
}

TEST(DefaultHandlers, FailuresAreReportedAsText) {
  DesktopHandlers desktop(/*install=*/false);
  TempDir bus_dir;
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (bus_dir / "nobody-listens").string());
  Targets targets(desktop.home());
  // The NUL is added as a string of length one, because a literal containing it would be cut off
  // at that point.
  const std::string with_nul = targets.file.string() + std::string(1, '\0') + ".sh";
  // A NUL would cut the text short at the system call: refused as an argument.
  const std::string kNulRefused = "expected a path without NUL characters";

  struct Case {
    const char* command;
    const char* key;
    std::string value;
    std::string error;  // empty: any text from the desktop libraries
  };
  // The system messages are compared exactly. A path below a regular file gives "Not a directory",
  // not the message for a missing file. The empty path counts as missing.
  const Case cases[] = {
      {"open_file", "path", (desktop.home() / "missing.jpg").string(), "No such file or directory (os error 2)"},
      {"open_file", "path", (targets.file / "x.jpg").string(), "Not a directory (os error 20)"},
      {"open_file", "path", "", "No such file or directory (os error 2)"},
      {"open_file", "path", with_nul, kNulRefused},
      {"open_folder", "path", with_nul, kNulRefused},
      {"open_folder_and_select", "path", with_nul, kNulRefused},
      {"open_url", "url", std::string("https://example.invalid/") + '\0' + "x", kNulRefused},
      // Nothing handles JPEG images or folders in this home.
      {"open_file", "path", targets.file.string(), ""},
      {"open_folder", "path", targets.folder.string(), ""},
      {"open_folder_and_select", "path", targets.file.string(), ""},
      {"open_url", "url", "tidelark-nothing-handles-this:x", ""},
      {"open_folder", "path", "relative/folder", ""},
  };
  // There are three ways to compare: any text at all when the wording belongs to the desktop
  // libraries, start and end for a refused argument, and the exact text otherwise. error_of has
  // already required exit code 1 in each case.
  for (const auto& c : cases) {
    auto text = error_of(invoke(c.command, {{c.key, c.value}}));
    if (c.error.empty()) {
      EXPECT_FALSE(text.empty()) << c.command << " " << c.value;
    } else if (c.error == kNulRefused) {
      EXPECT_TRUE(text.starts_with("invalid args") && text.ends_with(kNulRefused)) << c.command << ": " << text;
    } else {
      EXPECT_EQ(text, c.error) << c.command << " " << c.value;
    }
  }
}

// An empty object is rejected before any launch is tried, so this test needs neither handlers nor
// a bus. The message names the command twice, once for the argument and once for the missing key.
TEST(DefaultHandlers, ArgumentErrorsComeFirst) {
  IsolatedHome home;
  const std::pair<const char*, const char*> commands[] = {
      {"open_folder", "path"}, {"open_folder_and_select", "path"}, {"open_file", "path"}, {"open_url", "url"}};
  for (const auto& [command, key] : commands) {
    auto r = test::run_cli(command, "{}");
    EXPECT_EQ(error_of(r), std::string("invalid args `") + key + "` for command `" + command + "`: command " + command +
                               " missing required key " + key);
  }
}

}  // namespace
}  // namespace tidelark
