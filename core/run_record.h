#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/folder_handle.h"
#include "core/journal_format.h"

namespace zentaro {

/// The journal's record of one run while it goes on. Its calls never throw:
/// a failure to write is remembered (error()) and the run goes on, because
/// the plan, on disk before the first move, is enough to find every file.
/// Movable; destroying it without finish() writes what is pending and
/// leaves the run unfinished in the journal.
class RunRecord {
 public:
  RunRecord(RunRecord&& other) noexcept;
  RunRecord& operator=(RunRecord&& other) noexcept;
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;
  ~RunRecord();

  /// The run's id in the journal (RunSummary::id).
  const std::string& id() const { return id_; }

  /// Records row `row`'s outcome, right after its move. Written to disk in
  /// batches, by a thread of the record's own, so the run never waits for
  /// the disk; a file left at a temporary name goes out at once.
  void moved(std::size_t row, const RowResult& result) noexcept;

  /// Records that row `row`'s move is about to take two steps (TwoStepMove),
  /// so that recovery can undo the first if the second never comes: written
  /// (not synced) before it returns, it outlives a killed process. Only the
  /// last such record counts.
  void two_steps(std::size_t row, std::string_view from, std::string_view to, std::uint64_t inode,
                 std::int64_t announced_s = 0) noexcept;

  /// Records, before the first move, that the run may move files onto names
  /// that others of its files free (shifts and swaps).
  void chained() noexcept;

  /// As moved(), but written before it returns: a move that hangs on this
  /// one (a shift onto the name it freed) comes only after it.
  void moved_now(std::size_t row, const RowResult& result) noexcept;

  /// Records that row `row`'s file, now identified by `file` (inode or, where
  /// inodes do not last, 0 with size and time), is about to be parked at the
  /// temporary name `name` to break a cycle of moves: written and synced
  /// before it returns, so the name is on record before it is made.
  void parks(std::size_t row, std::string_view name, const RowResult& file) noexcept;

  /// Records the end of the run, with everything pending, waits until it
  /// is on disk, and closes the file. Later calls do nothing. With `moved`,
  /// the number of files the run gave another name: a run that moved none
  /// leaves no record behind, as there is nothing to take back.
  void finish(RunEnd end, std::optional<std::size_t> moved = std::nullopt) noexcept;

  /// 0 while everything reached the disk; else the errno of the first
  /// write that failed. Ask after finish(), to tell the user.
  int error() const noexcept;

  /// Runs of the same folder that could still have been taken back, removed
  /// from the journal when this one finished to keep it within its limits
  /// (JournalLimits): the user is to be told that they can no longer be.
  std::size_t runs_forgotten() const { return runs_forgotten_; }

 private:
  friend class RunJournal;
  class Writer;
  RunRecord(std::string id, std::string path, std::unique_ptr<Writer> writer);
  /// The record of a run whose file `fd` is open and locked; throws
  /// std::system_error when its writer's thread cannot be started.
  static RunRecord start(std::string id, std::string path, int fd);
  void close(const RunEnd* end, std::optional<std::size_t> moved = std::nullopt) noexcept;

  std::string id_;
  std::string path_;
  std::unique_ptr<Writer> writer_;
  std::string pending_;
  std::size_t pending_rows_ = 0;
  journal_format::OutcomeLines outcomes_;
  // Keeps the folder's runs within the journal's limits; the number of runs
  // removed that could still have been taken back.
  std::function<std::size_t()> make_room_;
  std::size_t runs_forgotten_ = 0;
  std::chrono::steady_clock::time_point last_flush_;
  int error_ = 0;  // once closed, or when formatting failed
};
/// What an undo or a recovery of a run does, recorded in the run's own
/// file before its first move and as it goes, so that one cut short is
/// completed by the next. Holds the run's file locked while it lives.
/// Its calls never throw; error() tells of a write that failed.
class UndoRecord {
 public:
  UndoRecord(UndoRecord&& other) noexcept;
  UndoRecord& operator=(UndoRecord&&) = delete;
  UndoRecord(const UndoRecord&) = delete;
  UndoRecord& operator=(const UndoRecord&) = delete;
  ~UndoRecord();

  /// Its temporary names begin with this.
  const std::string& temporary_prefix() const { return prefix_; }
  /// As RunRecord::two_steps, for the undo's own moves.
  void two_steps(std::size_t row, const TwoStepMove& move) noexcept;
  /// As RunRecord::parks, for a cycle of the undo's own moves.
  void parks(std::size_t row, std::string_view name, const RowResult& file) noexcept;
  /// Row `row`'s file could not be put back and is left at `name`.
  void left(std::size_t row, std::string_view name, std::uint64_t inode) noexcept;
  /// The run is taken back: `back` files went back, `not_back` could not.
  void taken_back(std::size_t back, std::size_t not_back) noexcept;
  /// The user stopped the undo; the run can be taken back further later.
  void stopped() noexcept;
  int error() const noexcept { return error_; }

 private:
  friend class RunJournal;
  UndoRecord(int fd, std::string prefix) : fd_(fd), prefix_(std::move(prefix)) {}
  /// Appends what `line` forms, unless a write failed before.
  void write(const std::function<std::string()>& line, bool sync) noexcept;
  void close() noexcept;
  int fd_ = -1;
  std::string prefix_;
  int error_ = 0;
};

/// Appends all of `bytes` to `fd`, again after an interruption; false with
/// errno set when a write fails.
bool write_to_journal(int fd, std::string_view bytes);

}  // namespace zentaro
