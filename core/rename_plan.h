#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/batch_rename.h"
#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/name_index.h"
#include "core/name_list.h"
#include "core/relative_path.h"  // plain_relative_path

namespace zentaro {

/// What a run will do with one row, by the run's own rules.
enum class RowFate {
  kRenamed,             ///< the file gets its new name
  kTakenByStayingFile,  ///< an entry that stays (an earlier row's file, or one not listed) has it
  kTakenByLaterFile,    ///< a later row's file still has it when this row's turn comes
  kRepeated,            ///< an earlier row is renamed to the same name
  kUnchanged,           ///< the new name is the old one
  kInvalid,             ///< not a name here: bad characters, too long, a missing folder on the way
  kOutsideFolder,       ///< climbs above the folder or goes through a symbolic link
  kNotWritable,         ///< the folder, or the subfolder it would go to, cannot be written
};

/// One planned row.
struct PlannedRow {
  PlannedRow() = default;
  PlannedRow(std::string new_name, RowFate fate, std::string_view after = {})
      : new_name(std::move(new_name)), fate(fate), after(after) {}

  std::string new_name;  ///< name k followed by the row's extension, as the run forms it
  RowFate fate = RowFate::kRenamed;
  /// With shifts and swaps allowed: the listed file that has the new name
  /// now and moves away first; empty when none does.
  std::string_view after;
};

/// What a batch rename of a listing will do, worked out before the run and
/// without touching anything: row k of the listing, name k of the names.
/// The folder's entries are read once, when the plan is made. A row's fate
/// hangs only on the earlier rows that free or take its new name, so update()
/// plans again only the rows whose names changed and the rows that hang on
/// them, after one pass that finds the changed names.
class RenamePlan {
 public:
  /// A plan of no rows.
  RenamePlan() = default;

  /// Reads every entry name of `folder` (none when it is null); `old_names`
  /// are the listed files in display order. `other_entries`, when given,
  /// are the folder's other entries, read together with `old_names`: then
  /// the folder is not read again. Make a new plan when the listing is read
  /// again.
  /// With `given_up`, asked now and then while this runs, making the plan
  /// ends early once it says so: the plan is then only fit to be thrown away
  /// (abandoned()), as one nobody waits for any longer is.
  RenamePlan(std::shared_ptr<FolderHandle> folder,
             std::shared_ptr<const std::vector<std::string>> old_names,
             std::shared_ptr<const std::vector<std::string>> other_entries = nullptr,
             std::function<bool()> given_up = {});
  RenamePlan(std::shared_ptr<FolderHandle> folder, std::vector<std::string> old_names)
      : RenamePlan(std::move(folder),
                   std::make_shared<const std::vector<std::string>>(std::move(old_names))) {}

  /// A plan of `listing` as it is now; shares its rows rather than copying
  /// them, and its reading of the other entries while that is current.
  explicit RenamePlan(const FolderListing& listing)
      : RenamePlan(listing.opened_folder(), listing.shared_entries(),
                   listing.current_other_entries()) {}

  // The index holds views of the plan's own storage: moved, never copied.
  RenamePlan(const RenamePlan&) = delete;
  RenamePlan& operator=(const RenamePlan&) = delete;
  RenamePlan(RenamePlan&&) = default;
  RenamePlan& operator=(RenamePlan&&) = default;

  /// Plans `names`; the lines before `first_changed_line` must be as they
  /// were at the last update. Returns the first row whose plan changed
  /// (row_count() when none did). `given_up` as for the constructor, asked
  /// only while this runs.
  std::size_t update(const NameList& names, std::size_t first_changed_line = 0,
                     const std::function<bool()>& given_up = {});

  /// Whether a row may take the name of another listed file that the run
  /// moves away (shifts and swaps, run through a temporary name for a
  /// cycle); off, as a new plan is: a row takes only a name that is free
  /// when its turn comes in row order. The next update() plans every row
  /// by the new rule and reports them all as changed.
  void allow_chains(bool allowed);
  bool chains_allowed() const { return chains_; }

  /// Whether `given_up` ended the plan's making: its rows are not planned.
  bool abandoned() const { return abandoned_; }

  /// Rows the run will reach: the lesser of names and files.
  std::size_t row_count() const { return planned_; }
  RowFate fate(std::size_t k) const { return chains_ ? chain_fates_[k] : fates_[k]; }
  /// With chains allowed, the row whose file has row k's new name now and
  /// moves away before row k's file takes it; nullopt when there is none.
  std::optional<std::size_t> waits_on(std::size_t k) const {
    if (!chains_ || waits_on_[k] == kNone) return std::nullopt;
    return waits_on_[k];
  }
  /// Whether row k was planned for `name`, line k of the names: a plan being
  /// made again after an edit may still be of the earlier names.
  bool planned_for(std::size_t k, std::string_view name) const;
  /// Row k as planned, its new name formed from `names`, those of the last
  /// update: the plan keeps no name of its own, a string per row.
  PlannedRow row(std::size_t k, const NameList& names) const {
    const std::optional<std::size_t> after = waits_on(k);
    return {new_name_for(names.name(k), old_name(k)), fate(k),
            after ? std::string_view(old_name(*after)) : std::string_view()};
  }
  const std::string& old_name(std::size_t k) const { return (*old_names_)[k]; }
  std::size_t file_count() const { return old_names_->size(); }
  /// Lines beyond the last file (the run stops at the first of them).
  std::size_t extra_lines() const { return extra_lines_; }

 private:
  /// At every few thousandth row `k`, whether given_up_ ends the plan's making.
  bool gave_up(std::size_t k) {
    constexpr std::size_t kRowsBetweenAsks = 4096;
    if (!abandoned_ && given_up_ && k % kRowsBetweenAsks == 0) abandoned_ = (*given_up_)();
    return abandoned_;
  }
  /// Holds a call's question in given_up_ while the call runs: what it asks
  /// (a worker's promise) may be gone once it returns.
  class Asking {
   public:
    Asking(RenamePlan& plan, const std::function<bool()>& given_up) : plan_(plan) {
      plan_.given_up_ = given_up ? &given_up : nullptr;
    }
    ~Asking() { plan_.given_up_ = nullptr; }
    Asking(const Asking&) = delete;
    Asking& operator=(const Asking&) = delete;

   private:
    RenamePlan& plan_;
  };
  using Index = NameIndex::Index;
  using Key = NameIndex::Key;
  static constexpr Index kNone = NameIndex::kNone;
  static constexpr Index kUnlisted = NameIndex::kUnlisted;

  /// The row's new name (left in formed_) and what can be told without the
  /// other rows; when the fate hangs on other rows, sets the row's target
  /// and adds the row as a taker of it.
  RowFate judge_alone(std::size_t k, std::string_view name);
  RowFate resolve_target(const std::string& new_name, std::string& target);
  /// The fate of row k, whose target is set, from the earlier rows' fates.
  RowFate fate_among_others(std::size_t k, std::string_view target);
  /// Where row k's file would land: its new name, formed from `names`,
  /// made plain; `buffer` holds it when it is formed.
  std::string_view target_of(std::size_t k, const NameList& names, std::string& buffer) const;
  /// target_of() for the row judge_alone() judged last.
  std::string_view target_of_judged(std::size_t k) const;
  /// The name as the folder tells names apart; `buffer` holds it when it
  /// differs from `name`.
  std::string_view key_text(std::string_view name, std::string& buffer) const;
  /// Adds every listed file as the holder of its name.
  void add_listed();
  /// Adds the `entries` that are no listed file (their texts already keys
  /// when `folded`) as held by an unlisted entry.
  void add_unlisted(const std::vector<std::string>& entries, bool folded);
  /// Drops the keys no entry holds and no row aims at, once they pile up.
  void compact(const NameList& names);
  void add_taker(std::size_t k, Index key);
  void drop_taker(std::size_t k);
  /// Rows after `row` and before `end` that aim at `key`, added to `due`.
  void takers_after(Index key, std::size_t row, std::size_t end, std::set<std::size_t>& due) const;
  /// Plans rows [from, end) afresh, in order.
  void plan_in_order(const NameList& names, std::size_t from, std::size_t end);
  /// Plans rows [0, planned_) again by the chain rule from the rule-free
  /// fates; returns the first row whose fate or wait changed.
  std::size_t plan_chains();
  FolderHandle::EntryState state_of(const std::string& path);
  /// Whether the subfolder `path` ("" for the folder) can be written, as asked once.
  bool writable(const std::string& path);

  std::shared_ptr<FolderHandle> folder_;
  std::size_t name_max_ = 255;
  std::shared_ptr<const std::vector<std::string>> old_names_ =
      std::make_shared<const std::vector<std::string>>();
  std::vector<RowFate> fates_;
  /// The hash of each planned row's name, to find the names an update changed.
  std::vector<std::uint64_t> name_hashes_;
  /// The new name judge_alone() formed last.
  std::string formed_;
  /// The key of where each row's file would land; kNone for rows whose
  /// fate needs no other row.
  std::vector<Index> target_keys_;
  /// The landing place of rows whose new name has a folder part, the path
  /// made plain ("sub/../x" is "x"); the others land at their new name.
  std::unordered_map<std::size_t, std::string> plain_targets_;
  /// How the folder's file system takes names; the case rule as the folder
  /// answered where the type did not tell.
  FileSystemRules rules_;
  /// Every name the plan compares.
  NameIndex keys_;
  std::vector<std::vector<Index>> more_takers_;
  std::size_t holder_keys_ = 0;
  /// Folders and names below the folder, as asked once.
  std::unordered_map<std::string, FolderHandle::EntryState> below_;
  std::unordered_map<std::string, bool> writable_;
  std::optional<bool> folder_writable_;
  std::size_t planned_ = 0;
  std::size_t extra_lines_ = 0;
  /// The question of the call under way, if it was given one (see gave_up).
  const std::function<bool()>* given_up_ = nullptr;
  bool abandoned_ = false;
  /// With chains allowed: each row's fate by that rule, and the row it
  /// waits on (kNone); fates_ stays the row-order rule's, which updates build on.
  bool chains_ = false;
  bool rule_changed_ = false;
  std::vector<RowFate> chain_fates_;
  std::vector<Index> waits_on_;
};

/// `relative_name` with its "." and ".." parts walked lexically ("sub/../x"
/// is "x"); for names that check_new_name finds valid.
std::string plain_relative_path(std::string_view relative_name);

}  // namespace zentaro
