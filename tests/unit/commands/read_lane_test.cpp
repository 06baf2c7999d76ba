// The read lane of the real dispatcher: the folder panel's listings, the
// settings read and thumbnails answer while a long sync command runs, and
// the settings read still sees every settings write sent before it.

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "support/test_support.hpp"

namespace tidelark {
namespace {

namespace fs = std::filesystem;

// An ExifTool stand-in that holds the command until the test lets it go.
fs::path write_held_tool(const fs::path& dir) {
  const fs::path tool = dir / "held-exiftool";
  test::write_file(tool, "#!/bin/sh\ntouch '" + (dir / "started").string() + "'\nwhile [ ! -e '" +
                             (dir / "release").string() + "' ]; do sleep 0.01; done\n");
  fs::permissions(tool, fs::perms::owner_all);
  return tool;
}

void wait_for_file(const fs::path& file) {
  while (!fs::exists(file)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

struct Answer {
  std::promise<CommandResult> promise;
  std::future<CommandResult> future = promise.get_future();
  Dispatcher::Reply reply() {
    return [this](CommandResult result) { promise.set_value(std::move(result)); };
  }
  bool ready() const { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
};

TEST(ReadLane, ReadsAnswerWhileALongCommandHoldsTheCommandThread) {
  test::IsolatedHome home;
  test::TempDir work;
  fs::create_directories(work / "photos" / "sub");
  fs::copy_file(test::fixtures_dir() / "real/metadata-extractor-images/jpg/Sony DSC-P12.jpg",
                work / "photos" / "a.jpg");
  const fs::path tool = write_held_tool(work.path());
  test::write_file(home.settings_file(), Json{{"exif_provider", "exiftool"}, {"exiftool_path", tool.string()}}.dump());

  auto config = ConfigManager::create();
  AppContext context{*config, [](int) {}};
  const CommandTable table = make_command_table();
  Dispatcher dispatcher(table, context);

  // A real long command: a rename preview that waits on ExifTool.
  Answer preview;
  dispatcher.call(
      "preview_rename",
      Json{{"params", {{"folder_path", (work / "photos").string()}, {"mode", "ByDateTime"}, {"recursive", false}}}},
      preview.reply());
  wait_for_file(work / "started");

  // Settings writes queue behind it, in order.
  Answer recent;
  dispatcher.call("add_recent_folder", Json{{"folderPath", "/first"}}, recent.reply());
  Answer favourite;
  dispatcher.call("add_favorite_folder", Json{{"folderPath", "/fav"}}, favourite.reply());
  // Settings reads sent after them wait for them, and only for them; while
  // they wait they hold no reader, so the reads below still answer.
  Answer settings_after;
  dispatcher.call("get_config", Json::object(), settings_after.reply());
  Answer settings_again;
  dispatcher.call("get_config", Json::object(), settings_again.reply());

  const std::string photos = (work / "photos").string();
  auto listed = dispatcher.call_and_wait("list_directories", Json{{"parentPath", photos}});
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1U);
  EXPECT_EQ((*listed)[0]["name"], "sub");
  auto readable = dispatcher.call_and_wait("folder_readable", Json{{"folderPath", photos}});
  ASSERT_TRUE(readable);
  EXPECT_EQ(*readable, Json(true));
  EXPECT_TRUE(dispatcher.call_and_wait("get_special_folders", Json::object())->is_array());
  EXPECT_TRUE(dispatcher.call_and_wait("list_drives", Json::object())->is_array());
  EXPECT_TRUE(dispatcher.call_and_wait("get_app_version", Json::object())->is_string());
  auto thumbnail = dispatcher.call_and_wait("get_thumbnail", Json{{"filePath", photos + "/a.jpg"}});
  ASSERT_TRUE(thumbnail) << thumbnail.error();
  EXPECT_TRUE(fs::exists(thumbnail->get<std::string>()));

  // Everything above answered while the preview still holds the command thread.
  EXPECT_FALSE(preview.ready());
  EXPECT_FALSE(recent.ready());
  EXPECT_FALSE(favourite.ready());
  EXPECT_FALSE(settings_after.ready());
  EXPECT_FALSE(settings_again.ready());

  test::write_file(work / "release", "");
  auto planned = preview.future.get();
  ASSERT_TRUE(planned) << planned.error();
  EXPECT_EQ(planned->size(), 1U);
  EXPECT_TRUE(recent.future.get());
  EXPECT_TRUE(favourite.future.get());
  auto after = settings_after.future.get();
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ((*after)["recent_folders"], Json::array({"/first"}));
  EXPECT_EQ((*after)["favorite_folders"], Json::array({"/fav"}));
  EXPECT_EQ(settings_again.future.get(), after);
}

}  // namespace
}  // namespace tidelark
