#include "core/file_dates.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

#include "core/photo_date.h"

namespace zentaro {
namespace {

std::int64_t nanoseconds(const statx_timestamp& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

class PosixFolderDates final : public FolderDates {
 public:
  explicit PosixFolderDates(int folder) : folder_(folder) {}

  std::optional<std::int64_t> modified_ns(const std::string& name) override {
    // Only the time is asked for, and no network file system need be asked
    // afresh: one cheap call per file.
    constexpr int kFlags = AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT;
    struct statx st;
    if (::statx(folder_, name.c_str(), kFlags, STATX_MTIME, &st) != 0 &&
        ::statx(folder_, name.c_str(), kFlags | AT_SYMLINK_NOFOLLOW, STATX_MTIME, &st) != 0) {
      return std::nullopt;
    }
    return nanoseconds(st.stx_mtime);
  }

  std::optional<FileDate> taken_date(const std::string& name) override {
    std::optional<FileDate> taken;
    if (may_hold_exif(name)) {
      read_head(name, [&](std::string_view head, std::int64_t modified) {
        if (std::optional<std::int64_t> ns = photo_taken_ns(head)) {
          taken = FileDate{*ns, false};
        } else {
          taken = FileDate{modified, true};
        }
      });
    }
    return taken ? taken : modified_instead(name);
  }

  FileFacts file_facts(const std::string& name, bool with_photo) override {
    FileFacts facts;
    if (with_photo && may_hold_exif(name)) {
      read_head(name, [&](std::string_view head, std::int64_t modified) {
        facts.photo = photo_facts(head);
        facts.modified_ns = modified;
      });
    }
    if (!facts.modified_ns) facts.modified_ns = modified_ns(name);
    return facts;
  }

 private:
  // Hands the first kPhotoHeadBytes of the regular file `name` and its
  // modification time to `use`; does nothing where it cannot be opened.
  template <typename Use>
  void read_head(const std::string& name, Use use) {
    // Non-blocking, so that a FIFO that took a photo's name cannot hang the read.
    const int file = ::openat(folder_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file < 0) return;
    struct statx st;
    if (::statx(file, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MTIME | STATX_TYPE, &st) == 0 &&
        S_ISREG(st.stx_mode)) {
      if (head_.size() < kPhotoHeadBytes) head_.resize(kPhotoHeadBytes);
      std::size_t got = 0;
      while (got < head_.size()) {
        const ssize_t n =
            ::pread(file, head_.data() + got, head_.size() - got, static_cast<off_t>(got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      use(std::string_view(head_.data(), got), nanoseconds(st.stx_mtime));
    }
    ::close(file);
  }

  std::optional<FileDate> modified_instead(const std::string& name) {
    const std::optional<std::int64_t> modified = modified_ns(name);
    if (!modified) return std::nullopt;
    return FileDate{*modified, true};
  }

  int folder_;        // the handle's, which outlives these
  std::string head_;  // kept between files
};

}  // namespace

std::unique_ptr<FolderDates> dates_of_open_folder(int dirfd) {
  return std::make_unique<PosixFolderDates>(dirfd);
}

}  // namespace zentaro
