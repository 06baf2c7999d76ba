#include "platform/folder_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <system_error>

#include "platform/path_text.hpp"

namespace tidelark::platform {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

bool is_folder(DIR* dir, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  // Links and file systems that do not report the type need a look at the target.
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat st{};
  return fstatat(dirfd(dir), entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<SubFolder> list_subfolders(std::string_view parent) {
  std::vector<SubFolder> folders;
  std::string parent_path(parent);
  // A NUL would end the path early at the system call and list another folder.
  if (parent_path.empty() || parent_path.find('\0') != std::string::npos) return folders;
  std::unique_ptr<DIR, DirCloser> dir(opendir(parent_path.c_str()));
  if (!dir) return folders;
  std::string prefix = path_text(parent_path);
  if (!prefix.ends_with('/')) prefix += '/';
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!is_folder(dir.get(), *entry)) continue;
    std::string text = path_text(name);
    folders.push_back({text, prefix + text});
  }
  return folders;
}

bool folder_readable(std::string_view path) {
  std::string text(path);
  if (text.empty() || text.find('\0') != std::string::npos) return false;
  std::unique_ptr<DIR, DirCloser> dir(opendir(text.c_str()));
  return dir != nullptr;
}

std::vector<FolderItem> list_folder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<FolderItem> items;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return items;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    // The listing's own type answers for all but links (and file systems
    // that report none): those alone cost a look at the target.
    std::error_code type_error;
    const bool link = it->is_symlink(type_error);
    EntryKind kind = EntryKind::Other;
    if (it->is_regular_file(type_error)) {
      kind = EntryKind::File;
    } else if (it->is_directory(type_error)) {
      kind = EntryKind::Folder;
    }
    items.push_back({it->path().filename(), kind, link});
  }
  return items;
}

}  // namespace tidelark::platform
