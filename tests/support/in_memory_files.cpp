/*
 * Keeps a file tree in one ordered map from absolute path to entry and answers the file-service
 * calls from it. Paths are normalised before a lookup, because entries are found by exact key;
 * find() then gives the entry itself and followed() what a link there leads to, and the choice
 * between them decides how a call treats links. Handles and their dates objects refer back to the
 * files by folder path, so they see later changes and must not outlive them. Additions and moves
 * advance the clock first and then stamp the folders they touch. The mutex is not recursive: a
 * method that locks it must not be called while it is held.
 */
#include "tests/support/in_memory_files.h"

#include <cerrno>
#include <string_view>
#include <utility>

#include "core/new_name.h"
#include "core/photo_date.h"

namespace zentaro::testing {
namespace {

constexpr std::size_t kNameMax = 255;
// Every entry reports this one device, so the inode alone tells entries apart. Inodes count up
// from 1 and are not reused, which leaves 0 free to mean that no inode is expected.
constexpr std::uint64_t kDevice = 1;
// Far enough into the epoch that a step back from any time is still after it.
constexpr std::int64_t kClockStartNs = 1'600'000'000'000'000'000;

// `path` (absolute) with its ".", ".." and empty parts walked.
std::string normal(std::string_view path) {
  // The walk is by spelling alone and looks up no links. "/a/./b/../c/" leaves the parts a and c
  // and gives "/a/c"; a ".." at the root has nothing to drop, so "/.." gives "/".
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (std::string_view part : parts) (out += '/') += part;
  return out.empty() ? "/" : out;
}

// A leading slash in `relative` does not make it absolute, as it only adds an empty part. A ".."
// does climb: "/a/b" with "../c" gives "/a/c".
std::string join(const std::string& folder, std::string_view relative) {
  return normal(folder + "/" + std::string(relative));
}

// Expects a normalised path. "/a/b" gives "/a", "/a" gives "/", and the root is its own parent, so
// a loop that climbs must stop there by itself.
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Size -1 and inode 0 fill the places where a successful move reports its source's. In MoveOptions
// the same two values switch the matching check off.
MoveOutcome refused(int error) { return {error, {}, 0, -1, 0}; }

SourceLook look_refused(int error) { return {error, 0, 0, 0, 0, false}; }

}  // namespace

InMemoryFiles::InMemoryFiles() : clock_ns_(kClockStartNs) {
  // The root must exist before anything is added: the climb in put() ends at the first folder it
  // finds, and this is the last one it can reach.
  entries_["/"] = Entry{Kind::kFolder, {}, next_inode_++, clock_ns_};
}

std::int64_t InMemoryFiles::tick() { return clock_ns_ += clock_step_ns; }

std::int64_t InMemoryFiles::now_ns() {
  std::lock_guard lock(mutex_);
  return tick();
}

// The pointer leads into the map and holds only while mutex_ does, since another thread may
// replace or move the entry afterwards.
const InMemoryFiles::Entry* InMemoryFiles::find(const std::string& path) const {
  auto it = entries_.find(path);
  return it == entries_.end() ? nullptr : &it->second;
}

// Only the entry at the full path is followed, not links among its parents. A relative target
// starts from the link's own folder: "/a/l" leading to "../b" goes on at "/b". Links that lead
// round in a circle use up the hops and end as nullptr, just as a dangling link does.
const InMemoryFiles::Entry* InMemoryFiles::followed(const std::string& path) const {
  std::string at = path;
  // As many links as the kernel follows.
  for (int hop = 0; hop < 40; ++hop) {
    const Entry* entry = find(at);
    if (!entry || entry->kind != Kind::kLink) return entry;
    at = entry->bytes.starts_with('/') ? normal(entry->bytes) : join(parent_of(at), entry->bytes);
  }
  return nullptr;
}

std::vector<std::string> InMemoryFiles::names_in(const std::string& folder) const {
  // The closing slash keeps "/ab" from passing as an entry of "/a". Keys sharing a prefix lie side
  // by side in the map, so the walk can stop at the first one without it.
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  std::vector<std::string> names;
  for (auto it = entries_.lower_bound(prefix); it != entries_.end(); ++it) {
    if (!it->first.starts_with(prefix)) break;
    const std::string rest = it->first.substr(prefix.size());
    // Deeper entries share the prefix too and are passed over by their slash. The rest is empty
    // for the root itself, whose key equals its prefix.
    if (!rest.empty() && rest.find('/') == std::string::npos) names.push_back(rest);
  }
  return names;
}

// Uses the clock as it stands, so the caller ticks first; otherwise the folder would keep a stamp
// that an earlier reading may already have seen.
void InMemoryFiles::touch_folder_of(const std::string& path) {
  auto folder = entries_.find(parent_of(path));
  if (folder != entries_.end()) folder->second.modified_ns = clock_ns_;
}

void InMemoryFiles::put(const std::string& path, Entry entry) {
  const std::string at = normal(path);
  tick();
  // Missing folders are made from the innermost outwards. For "/a/b/c" in an empty tree, "/a/b" is
  // made while "/a" is still absent, so touching that does nothing; "/a" is made next with the
  // same time, and the root is touched last.
  for (std::string folder = parent_of(at); !entries_.count(folder); folder = parent_of(folder)) {
    entries_[folder] = Entry{Kind::kFolder, {}, next_inode_++, clock_ns_};
    touch_folder_of(folder);
  }
  // The inode and time the caller passed are overwritten here. An entry that replaces another gets
  // a new inode, so a move expecting the old one is refused with ESTALE.
  entry.inode = next_inode_++;
  entry.modified_ns = clock_ns_;
  entries_[at] = std::move(entry);
  touch_folder_of(at);
}

void InMemoryFiles::add_folder(const std::string& path) {
  std::lock_guard lock(mutex_);
  put(path, {Kind::kFolder, {}, 0, 0});
}

void InMemoryFiles::add_file(const std::string& path, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  put(path, {Kind::kFile, bytes, 0, 0});
}

void InMemoryFiles::add_link(const std::string& path, const std::string& target) {
  std::lock_guard lock(mutex_);
  put(path, {Kind::kLink, target, 0, 0});
}

void InMemoryFiles::add_fifo(const std::string& path) {
  std::lock_guard lock(mutex_);
  put(path, {Kind::kFifo, {}, 0, 0});
}

// Neither moves the clock nor touches the folder's stamp, so a test can set a time without the
// folder looking changed. A link's own time is set, not its target's, and a path with no entry is
// ignored.
void InMemoryFiles::set_modified(const std::string& path, std::int64_t modified_ns) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(normal(path));
  if (it != entries_.end()) it->second.modified_ns = modified_ns;
}

std::map<std::string, std::string> InMemoryFiles::snapshot(const std::string& folder) const {
  std::lock_guard lock(mutex_);
  const std::string prefix = normal(folder) + "/";
  std::map<std::string, std::string> files;
  for (auto it = entries_.lower_bound(prefix); it != entries_.end(); ++it) {
    if (!it->first.starts_with(prefix)) break;
    const std::string relative = it->first.substr(prefix.size());
    switch (it->second.kind) {
      case Kind::kFile:
        files[relative] = it->second.bytes;
        break;
      case Kind::kLink:
        files[relative] = "-> " + it->second.bytes;
        break;
      case Kind::kFifo:
        files[relative] = "<special>";
        break;
      case Kind::kFolder:
        break;
    }
  }
  return files;
}

std::vector<InMemoryFiles::Move> InMemoryFiles::moves() const {
  std::lock_guard lock(mutex_);
  return moves_;
}

class InMemoryFiles::Dates final : public FolderDates {
 public:
  Dates(InMemoryFiles& files, std::string folder) : files_(files), folder_(std::move(folder)) {}

  // A link gives the time of what it leads to. Locks the files itself, so taken_date and
  // file_facts call it without holding the lock.
  std::optional<std::int64_t> modified_ns(const std::string& name) override {
    std::lock_guard lock(files_.mutex_);
    const std::string path = join(folder_, name);
    const Entry* entry = files_.followed(path);
    if (!entry) entry = files_.find(path);  // a dangling link's own
    if (!entry) return std::nullopt;
    return entry->modified_ns;
  }

  // Prefers the date in the photo's head and falls back to the modification time; the flag in the
  // result is true for the fallback. There is no date only when the name has no entry.
  std::optional<FileDate> taken_date(const std::string& name) override {
    if (may_hold_exif(name)) {
      const std::string head = this->head(name);
      if (auto taken = photo_taken_ns(head)) return FileDate{*taken, false};
    }
    const std::optional<std::int64_t> modified = modified_ns(name);
    if (!modified) return std::nullopt;
    return FileDate{*modified, true};
  }

  FileFacts file_facts(const std::string& name, bool with_photo) override {
    FileFacts facts;
    // The head is copied out under the lock and parsed after it is released.
    if (with_photo && may_hold_exif(name)) facts.photo = photo_facts(head(name));
    facts.modified_ns = modified_ns(name);
    return facts;
  }

 private:
  // The first kPhotoHeadBytes of the file `name` leads to; empty for no file.
  std::string head(const std::string& name) {
    std::lock_guard lock(files_.mutex_);
    const Entry* entry = files_.followed(join(folder_, name));
    if (!entry || entry->kind != Kind::kFile) return {};
    return entry->bytes.substr(0, kPhotoHeadBytes);
  }

  InMemoryFiles& files_;
  std::string folder_;
};

/// A folder of the files, known by its path.
class InMemoryFiles::Handle final : public FolderHandle {
 public:
  // `folder` must already be normalised. The inode is the one at opening and is what identity()
  // keeps reporting, while stamp() looks the folder up afresh.
  Handle(InMemoryFiles& files, std::string folder, std::uint64_t inode)
      : files_(files), folder_(std::move(folder)), inode_(inode) {}

  std::vector<std::string> list_files_and_others(std::vector<std::string>& others) override {
    std::lock_guard lock(files_.mutex_);
    std::vector<std::string> listed;
    for (std::string& name : files_.names_in(folder_)) {
      const Entry* entry = files_.followed(join(folder_, name));
      // A FIFO and anything leading to a folder go to `others`, which is added to and not cleared.
      // A dangling link counts as a file. find() cannot return nullptr here, as the name was
      // listed under the same lock.
      const bool file = files_.find(join(folder_, name))->kind != Kind::kFifo &&
                        (!entry || entry->kind != Kind::kFolder);
      (file ? listed : others).push_back(std::move(name));
    }
    return listed;
  }

  std::vector<std::string> list_entry_names() override {
    std::lock_guard lock(files_.mutex_);
    return files_.names_in(folder_);
  }

  SourceLook look_at_source(const std::string& from) const override {
    std::lock_guard lock(files_.mutex_);
    return look_at(join(folder_, from));
  }

  std::optional<SourceLook> file_at(const std::string& relative_path) const override {
    std::lock_guard lock(files_.mutex_);
    const SourceLook look = look_at(join(folder_, relative_path));
    // Only absence becomes nullopt. A folder or FIFO in that place still comes back as a look
    // carrying its error, so the caller can tell a taken name from a free one.
    if (look.error == ENOENT) return std::nullopt;
    return look;
  }

  EntryState entry_state(const std::string& relative_path) override {
    std::lock_guard lock(files_.mutex_);
    // Not followed: a link to a folder is reported as kLink, never as kRealFolder.
    const Entry* entry = files_.find(join(folder_, relative_path));
    if (!entry) return EntryState::kNone;
    switch (entry->kind) {
      case Kind::kFolder:
        return EntryState::kRealFolder;
      case Kind::kLink:
        return EntryState::kLink;
      default:
        return EntryState::kOther;
    }
  }

  bool writable(const std::string& relative_folder) override {
    // An empty `relative_folder` asks about the folder itself, since join() drops the empty part.
    // Paths in read_only must be spelled normalised to match.
    return !files_.read_only.count(join(folder_, relative_folder));
  }

  std::size_t name_max() const override { return kNameMax; }

  MoveOutcome move_no_replace(const std::string& from, const std::string& to,
                              const MoveOptions& options) override {
    std::lock_guard lock(files_.mutex_);
    const MoveOutcome outcome = move(from, to, options);
    // Recorded under the same lock as the move, refused ones included, so the order of the record
    // is the order in which the moves took effect.
    files_.moves_.push_back({folder_, from, to, outcome.error});
    return outcome;
  }

  // A move here is one step under the lock and never stops halfway, so there is nothing to mend.
  bool mend_broken_move(const TwoStepMove&, bool) override { return false; }

  std::optional<FolderStamp> stamp() const override {
    std::lock_guard lock(files_.mutex_);
    const Entry* folder = files_.find(folder_);
    if (!files_.stamps_readable || !folder) return std::nullopt;
    FolderStamp stamp{kDevice, folder->inode, folder->modified_ns, folder->modified_ns, 2, 0};
    for (const std::string& name : files_.names_in(folder_)) {
      ++stamp.size;
      // Links to folders are not counted, only real subfolders. Three files and two subfolders add
      // 5 to size and 2 to links.
      if (files_.find(join(folder_, name))->kind == Kind::kFolder) ++stamp.links;
    }
    return stamp;
  }

  bool stamps_trusted() const override { return files_.stamps_trusted; }

  std::optional<FolderIdentity> identity() const override {
    return FolderIdentity{folder_, kDevice, inode_, "i" + std::to_string(inode_), true};
  }

  std::unique_ptr<FolderDates> dates() const override {
    return std::make_unique<Dates>(files_, folder_);
  }

  // Reading the time moves the clock on and takes the lock, so it must not be called from code
  // that holds it.
  std::int64_t now_ns() const override { return files_.now_ns(); }

 private:
  // As the real handle looks at a move's source: by lstat, a link that
  // leads to a folder refused.
  SourceLook look_at(const std::string& path) const {
    const Entry* entry = files_.find(path);
    if (!entry) return look_refused(ENOENT);
    // nullptr for a dangling link, which therefore passes as a movable source.
    const Entry* target = files_.followed(path);
    if (entry->kind == Kind::kFolder || (target && target->kind == Kind::kFolder)) {
      return look_refused(EISDIR);
    }
    if (entry->kind == Kind::kFifo) return look_refused(EINVAL);
    // A link reports its own inode and time, and the length of its target as size, as lstat does:
    // 5 for a link to "b.txt".
    return {0,
            kDevice,
            entry->inode,
            static_cast<std::int64_t>(entry->bytes.size()),
            entry->modified_ns,
            entry->kind == Kind::kLink};
  }

  // The caller holds the lock. All checks come before the first change, so a refused move leaves
  // the tree and the clock as they were; their order decides which error is told when several
  // apply.
  MoveOutcome move(const std::string& from, const std::string& to, const MoveOptions& options) {
    // Succeeds without looking at the source, even if that does not exist.
    if (from == to) return {};
    const NameVerdict verdict =
        options.restoring ? check_relative_path(to, kNameMax) : check_new_name(to, kNameMax);
    if (verdict == NameVerdict::kOutsideFolder) return refused(EXDEV);
    if (verdict == NameVerdict::kInvalid) {
      return refused(has_overlong_part(to, kNameMax) ? ENAMETOOLONG : EINVAL);
    }
    // Only a restoring move may take its source from a subfolder; otherwise `from` must be a bare
    // name.
    if (check_relative_path(from, kNameMax) != NameVerdict::kValid ||
        (!options.restoring && from.find('/') != std::string::npos)) {
      return refused(EINVAL);
    }
    // Looked up by `to` as given, not by the joined path, and only after the name checks, so an
    // invalid name keeps its own error.
    if (auto told = files_.move_errors.find(to); told != files_.move_errors.end()) {
      return refused(told->second);
    }
    const std::string source = join(folder_, from);
    const std::string target = join(folder_, to);
    const SourceLook look = look_at(source);
    if (look.error != 0) return refused(look.error);
    if (options.expected_inode != 0 && look.inode != options.expected_inode) {
      return refused(ESTALE);
    }
    // A negative expected size switches off the time check as well.
    if (options.expected_size >= 0 &&
        (look.size != options.expected_size ||
         !same_modification_time(look.modified_ns, options.expected_modified_ns))) {
      return refused(ESTALE);
    }
    // Looked at without following, so a link is refused with ELOOP even when it leads to a folder.
    const Entry* into = files_.find(parent_of(target));
    if (!into) return refused(ENOENT);
    if (into->kind == Kind::kLink) return refused(ELOOP);
    if (into->kind != Kind::kFolder) return refused(ENOTDIR);
    // Any entry takes the name, a dangling link too.
    if (files_.find(target)) return refused(EEXIST);
    if (files_.read_only.count(parent_of(source)) || files_.read_only.count(parent_of(target))) {
      return refused(EACCES);
    }
    // Only the key changes, so the entry keeps its inode, contents and time. Folders were refused
    // above, so no entries below the source need new paths, and the insert cannot collide because
    // the target was found free under this same lock.
    auto node = files_.entries_.extract(source);
    node.key() = target;
    files_.entries_.insert(std::move(node));
    // Ticks before touching, so that both folders get a time later than any reading before the
    // move.
    files_.tick();
    files_.touch_folder_of(source);
    files_.touch_folder_of(target);
    return {0, {}, look.inode, look.size, look.modified_ns};
  }

  InMemoryFiles& files_;
  std::string folder_;
  std::uint64_t inode_;
};

std::string InMemoryFiles::current_dir() {
  std::lock_guard lock(mutex_);
  return current_dir_;
}

bool InMemoryFiles::set_current_dir(const std::string& path) {
  std::lock_guard lock(mutex_);
  const Entry* entry = followed(normal(path));
  if (!entry || entry->kind != Kind::kFolder) return false;
  // The path is kept as spelled after normalising; a link to a folder is accepted but not replaced
  // by its target.
  current_dir_ = normal(path);
  return true;
}

std::unique_ptr<FolderHandle> InMemoryFiles::open_folder(const std::string& folder) {
  std::lock_guard lock(mutex_);
  // Matched against the path exactly as the caller spelled it, before normalising: an error set
  // for "/a" does not meet a call for "/a/".
  if (auto told = open_errors.find(folder); told != open_errors.end()) {
    errno = told->second;
    return nullptr;
  }
  const std::string path = normal(folder);
  const Entry* entry = find(path);
  // A link is not followed here, so opening one fails with ENOTDIR even if it leads to a folder.
  if (!entry || entry->kind != Kind::kFolder) {
    errno = entry ? ENOTDIR : ENOENT;
    return nullptr;
  }
  return std::make_unique<Handle>(*this, path, entry->inode);
}

std::vector<std::string> InMemoryFiles::list_folders(const std::string& folder) {
  // Takes no lock of its own, because list_entries does.
  return list_entries(folder).folders;
}

FolderEntries InMemoryFiles::list_entries(const std::string& folder) {
  std::lock_guard lock(mutex_);
  FolderEntries entries;
  const std::string path = normal(folder);
  for (std::string& name : names_in(path)) {
    const Entry* entry = followed(join(path, name));
    // A link to a folder is listed with the folders, a dangling one with the files, and a FIFO in
    // neither. A folder that does not exist gives two empty lists.
    if (entry && entry->kind == Kind::kFolder) {
      entries.folders.push_back(std::move(name));
    } else if (find(join(path, name))->kind != Kind::kFifo) {
      entries.files.push_back(std::move(name));
    }
  }
  return entries;
}

bool InMemoryFiles::is_folder(const std::string& path) {
  std::lock_guard lock(mutex_);
  const Entry* entry = followed(normal(path));
  return entry && entry->kind == Kind::kFolder;
}

ReadResult InMemoryFiles::read_file(const std::string& path, std::size_t max_bytes) {
  std::lock_guard lock(mutex_);
  const Entry* entry = followed(normal(path));
  if (!entry || entry->kind == Kind::kFolder) {
    return {ReadResult::Status::kCannotOpen, {}, entry ? EISDIR : ENOENT};
  }
  // A file of exactly max_bytes is still read; a larger one gives no bytes at all rather than its
  // beginning.
  if (entry->bytes.size() > max_bytes) return {ReadResult::Status::kTooLarge, {}, 0};
  return {ReadResult::Status::kOk, entry->bytes, 0};
}

bool InMemoryFiles::create_directories(const std::string& base, const std::string& path) {
  const std::string at = path.starts_with('/') ? normal(path) : join(base, path);
  {
    // The block ends the lock before add_folder takes it again.
    std::lock_guard lock(mutex_);
    // Climbs to the nearest entry that exists. If that is no folder the call fails before anything
    // has been made.
    for (std::string folder = at; folder != "/"; folder = parent_of(folder)) {
      const Entry* entry = followed(folder);
      if (entry && entry->kind != Kind::kFolder) return false;
      if (entry) break;
    }
    // A folder already there is left alone, since add_folder would replace its entry and give it a
    // new inode.
    if (find(at)) return true;
  }
  add_folder(at);
  return true;
}

std::optional<EntryDetails> InMemoryFiles::details(const std::string& path) {
  std::lock_guard lock(mutex_);
  const std::string at = normal(path);
  const Entry* entry = followed(at);
  if (!entry) {
    if (!find(at)) return std::nullopt;
    // With nothing to follow to, the link's own time is told, in whole seconds:
    // 1'600'000'001'500'000'000 ns becomes 1'600'000'001.
    return EntryDetails{EntryDetails::Kind::kDanglingLink, 0,
                        find(at)->modified_ns / 1'000'000'000};
  }
  EntryDetails details;
  details.kind = entry->kind == Kind::kFile     ? EntryDetails::Kind::kFile
                 : entry->kind == Kind::kFolder ? EntryDetails::Kind::kFolder
                                                : EntryDetails::Kind::kOther;
  details.size = entry->bytes.size();
  details.modified = entry->modified_ns / 1'000'000'000;
  return details;
}

}  // namespace zentaro::testing
