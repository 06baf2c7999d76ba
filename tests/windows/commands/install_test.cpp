// install_update on Windows: the installer's own Authenticode signature is
// what lets it start; an unsigned or untrusted one is refused, never run,
// and the checked copy is gone afterwards.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "commands/update_actions.hpp"
#include "support/test_support.hpp"

namespace tidelark {
namespace {

namespace fs = std::filesystem;

fs::path installers() {
  const char* folder = std::getenv("TIDELARK_TEST_INSTALLERS");
  return folder != nullptr ? fs::path(folder) : fs::path();
}

// Wine's own ntdll says so; its WinVerifyTrust checks the signature's form
// but not whether anyone trusts the certificate.
bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

struct Installed {
  CommandResult answer;
  std::shared_ptr<std::atomic<int>> exit_code = std::make_shared<std::atomic<int>>(-1);
};

// `file` of the made installers, downloaded into `dir`, then installed.
Installed install(const test::TempDir& dir, const char* file) {
  const fs::path installer = dir / "Setup_0.3.0.exe";
  fs::copy_file(installers() / file, installer);
  Installed done;
  done.answer = updates::install_update(installer, [code = done.exit_code](int c) { *code = c; });
  return done;
}

std::vector<fs::path> names_in(const fs::path& folder) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WindowsInstall, AnUnsignedInstallerIsRefusedAndNeverRuns) {
  ASSERT_FALSE(installers().empty()) << "TIDELARK_TEST_INSTALLERS is not set";
  test::TempDir dir;
  const fs::path installer = dir / "Setup_0.3.0.exe";
  auto done = install(dir, "unsigned.exe");
  ASSERT_FALSE(done.answer);
  EXPECT_EQ(done.answer.error(), "安装程序没有签名: " + installer.string());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(*done.exit_code, -1);
  // Nothing ran (no record), and the checked copy is gone again.
  EXPECT_EQ(names_in(dir.path()), std::vector<fs::path>{"Setup_0.3.0.exe"});
}

TEST(WindowsInstall, ACertificateNobodyTrustsIsRefused) {
  ASSERT_FALSE(installers().empty()) << "TIDELARK_TEST_INSTALLERS is not set";
  test::TempDir dir;
  const fs::path installer = dir / "Setup_0.3.0.exe";
  auto done = install(dir, "untrusted.exe");
  if (!under_wine()) {
    ASSERT_FALSE(done.answer);
    EXPECT_TRUE(done.answer.error().starts_with("安装程序签名无效: " + installer.string())) << done.answer.error();
    return;
  }
  // Wine accepts it, which at least shows the start itself: from the checked
  // copy, with exactly "/P", then the request to exit.
  std::printf("skipped the refusal: Wine's WinVerifyTrust accepts a self-signed certificate\n");
  ASSERT_TRUE(done.answer) << done.answer.error();
  const fs::path record = dir / "record.txt";
  for (int i = 0; i < 100 && (!fs::exists(record) || *done.exit_code < 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(test::read_file(record), "/P\n");
  EXPECT_EQ(*done.exit_code, 0);
}

TEST(WindowsInstall, TrustedInstallerStartsWithSlashP) {
  // Trusting a test root inside the Wine prefix (its certificate store) is
  // not set up by this build.
  GTEST_SKIP() << "needs a code-signing certificate the system trusts; none is installed in the test prefix";
}

}  // namespace
}  // namespace tidelark
