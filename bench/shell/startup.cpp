// Start-up figures of the window: time from process start to the first frame
// with page content, and the memory of all its processes once it has settled.
//   bench_shell_startup TIDELARK_BINARY[,FLOOR_BINARY] [RUNS] [SETTLE_SECONDS]
// Runs the program on a private Xvfb, RUNS times with WebKit's DMABUF
// renderer on (WEBKIT_DISABLE_DMABUF_RENDERER=0) and RUNS times off (=1), in
// a throwaway HOME each time, and prints one line per run and the medians.
// With a second binary (bench_shell_floor) the two take turns run by run, so
// they share the machine's load, and the ratios to the floor are printed.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// find_window matches on this text alone, compared byte for byte, so each program measured must
// give its top-level window exactly this title. Otherwise the run waits out its 60 seconds and
// both times stay at -1.
constexpr const char* kTitle = "Tidelark v0.2.2";

// Starts argv[0], looked up in PATH, with env laid over the inherited environment and the standard
// streams on /dev/null. The parent gets the pid at once; a program that cannot be started shows
// only as a child that exits with 127.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, int keep_fd = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // Xvfb is told to write to descriptor 3, so the pipe end has to land on that number. If it is
    // 3 already, it stays where it is.
    if (keep_fd >= 0 && keep_fd != 3) dup2(keep_fd, 3);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit rather than exit: the forked child holds a copy of the parent's stdio buffers, and
    // exit would print that text a second time.
    _exit(127);
  }
  return pid;
}

// Takes one snapshot of /proc as a map from parent to children, then walks it from root downwards.
// The result starts with root itself, even when root has no children or is already gone.
std::vector<pid_t> descendants(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The second field is the command name in parentheses, which may itself hold spaces or
    // brackets, so the last ')' marks its end. From "42 (a) b) S 7" the rest is "S 7", giving
    // parent 7. A process that ended after the listing leaves an empty string and is skipped.
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t ppid;
    rest >> state >> ppid;
    children.emplace(ppid, std::stoi(name));
  }
  std::vector<pid_t> out{root};
  // out grows while it is walked, hence an index: push_back may move the elements and would
  // invalidate iterators. Root 10 with children 11 and 12, and 13 under 11, gives 10, 11, 12, 13.
  for (size_t i = 0; i < out.size(); ++i) {
    auto [a, b] = children.equal_range(out[i]);
    for (auto it = a; it != b; ++it) out.push_back(it->second);
  }
  return out;
}

// Sum of Rss and Pss (KiB) over the process tree.
std::pair<long, long> memory_kib(pid_t root) {
  // Rss counts a shared page in full for each process that maps it, while Pss splits it among
  // them, so the Pss sum is the fairer figure for a whole tree.
  long rss = 0, pss = 0;
  for (pid_t pid : descendants(root)) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
      long value = 0;
      // The colon in the pattern keeps out lines such as "Pss_Anon:". A process whose file cannot
      // be read adds nothing.
      if (std::sscanf(line.c_str(), "Rss: %ld kB", &value) == 1) rss += value;
      if (std::sscanf(line.c_str(), "Pss: %ld kB", &value) == 1) pss += value;
    }
  }
  return {rss, pss};
}

// Looks only at direct children of parent. That is enough here because no window manager is
// started on the private display, so top-level windows stay directly under the root window. A
// window that has the title but is not yet mapped does not count.
std::optional<Window> find_window(Display* display, Window parent) {
  Window root_return, parent_return;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      if (std::strcmp(name, kTitle) == 0) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
          found = children[i];
        }
      }
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// True once the window shows more than its plain background: the page has
// painted text or shapes.
bool has_content(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  // Samples every third pixel both ways and stops at the third distinct colour; one or two colours
  // still count as blank. A blank 800 x 600 window costs the full 267 x 200 = 53,400 samples.
  std::set<unsigned long> colours;
  for (int y = 0; y < attributes.height && colours.size() < 3; y += 3) {
    for (int x = 0; x < attributes.width && colours.size() < 3; x += 3) colours.insert(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return colours.size() >= 3;
}

struct Run {
  // Both times stay at -1 if the event is not seen within the limit, and that -1 goes into the
  // medians like any other value.
  double window_ms = -1;
  double paint_ms = -1;
  long rss_kib = 0;
  long pss_kib = 0;
};

Run run_once(const std::string& binary, const std::string& display_name, Display* display, bool dmabuf_off,
             double settle_seconds) {
  char templ[] = "/tmp/tidelark-bench-XXXXXX";
  fs::path home = mkdtemp(templ);
  std::map<std::string, std::string> env = {
      {"HOME", home},
      {"XDG_CONFIG_HOME", home / ".config"},
      {"XDG_CACHE_HOME", home / ".cache"},
      {"XDG_DATA_HOME", home / ".local/share"},
      {"DISPLAY", display_name},
  };
  // Explicit both ways: the program turns the renderer off by itself on
  // machines without a GPU render node.
  env["WEBKIT_DISABLE_DMABUF_RENDERER"] = dmabuf_off ? "1" : "0";
  Run run;
  // Taken before the fork, so both times include process creation and exec.
  auto start = Clock::now();
  pid_t pid = spawn({binary}, env);
  auto ms = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
  std::optional<Window> window;
  while (ms() < 60'000) {
    // Once found, the window is kept and only its content is polled. Both times are as coarse as
    // one polling round: the 2 ms sleep plus the X requests.
    if (!window) {
      window = find_window(display, DefaultRootWindow(display));
      if (window) run.window_ms = ms();
    }
    if (window && has_content(display, *window)) {
      run.paint_ms = ms();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The settling time counts from the first paint, or from the timeout, not from process start.
  std::this_thread::sleep_for(std::chrono::duration<double>(settle_seconds));
  std::tie(run.rss_kib, run.pss_kib) = memory_kib(pid);
  // The list is complete before the first signal goes out. Once a parent dies its children are
  // given a new parent and could no longer be found from pid.
  for (pid_t p : descendants(pid)) kill(p, SIGTERM);
  waitpid(pid, nullptr, 0);
  fs::remove_all(home);
  return run;
}

// For an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3. The vector is
// a copy, so the caller's order stays.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_shell_startup TIDELARK_BINARY [RUNS] [SETTLE_SECONDS]\n");
    return 2;
  }
  std::vector<std::string> binaries;
  // "a,b" gives a, then b. The order matters: with two entries the first is divided by the second
  // in the ratios.
  for (std::string list = argv[1]; !list.empty();) {
    auto comma = list.find(',');
    binaries.push_back(list.substr(0, comma));
    list = comma == std::string::npos ? "" : list.substr(comma + 1);
  }
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  double settle = argc > 3 ? std::atof(argv[3]) : 3.0;

  int fds[2];
  if (pipe(fds) != 0) return 1;
  pid_t xvfb = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {}, fds[1]);
  // The parent's copy of the write end must go before the loop below, or read would wait forever
  // if Xvfb ended without writing its number.
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  std::string display_name = ":" + number;
  Display* display = XOpenDisplay(display_name.c_str());
  // Windows of an ending run vanish while we look at them; that is no error.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open Xvfb display %s\n", display_name.c_str());
    kill(xvfb, SIGTERM);
    return 1;
  }

  for (bool dmabuf_off : {false, true}) {
    const char* mode = dmabuf_off ? "dmabuf-off" : "dmabuf-on";
    struct Figures {
      std::vector<double> paint, window, rss, pss;
    };
    std::vector<Figures> figures(binaries.size());
    for (int i = 0; i < runs; ++i) {
      for (std::size_t b = 0; b < binaries.size(); ++b) {
        Run r = run_once(binaries[b], display_name, display, dmabuf_off, settle);
        std::printf("%-12s %-20s run %d: window %.0f ms, first paint %.0f ms, RSS %.0f MiB, PSS %.0f MiB\n", mode,
                    fs::path(binaries[b]).filename().c_str(), i + 1, r.window_ms, r.paint_ms, r.rss_kib / 1024.0,
                    r.pss_kib / 1024.0);
        std::fflush(stdout);
        figures[b].paint.push_back(r.paint_ms);
        figures[b].window.push_back(r.window_ms);
        figures[b].rss.push_back(r.rss_kib / 1024.0);
        figures[b].pss.push_back(r.pss_kib / 1024.0);
      }
    }
    for (std::size_t b = 0; b < binaries.size(); ++b) {
      const Figures& f = figures[b];
      std::printf("%-12s %-20s median: window %.0f ms, first paint %.0f ms, RSS %.0f MiB, PSS %.0f MiB\n", mode,
                  fs::path(binaries[b]).filename().c_str(), median(f.window), median(f.paint), median(f.rss),
                  median(f.pss));
    }
    if (binaries.size() == 2) {
      std::printf("%-12s first paint / floor = %.2f x, PSS / floor = %.2f x\n", mode,
                  median(figures[0].paint) / median(figures[1].paint), median(figures[0].pss) / median(figures[1].pss));
    }
  }
  // Closed before Xvfb is stopped, since Xlib ends the whole process when it finds its server
  // connection lost.
  XCloseDisplay(display);
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  return 0;
}
