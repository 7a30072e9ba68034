// A listing of some files of a folder, as a file manager hands them over:
// the selection survives every way the listing is read again.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <utility>
#include <vector>

#include "core/batch_rename.h"
#include "core/folder_listing.h"
#include "core/name_list.h"
#include "core/rename_plan.h"
#include "core/run_history.h"
#include "core/run_journal.h"
#include "tests/support/in_memory_files.h"
#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::InMemoryFiles;
using testing::ScratchDir;
using testing::write_file;
using Names = std::vector<std::string>;

class ListingSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) {
      write_file(dir_ / name, name);
    }
  }
  ScratchDir dir_;
  PosixFileServices files_;
  FolderListing listing_{files_, dir_.path(), "en_US"};
};

TEST_F(ListingSelection, FillListsOnlyTheSelectedFilesThatExist) {
  listing_.set_selection(Names{"d.jpg", "b.jpg", "gone.jpg", "b.jpg"});
  listing_.fill();
  EXPECT_EQ(listing_.entries(), (Names{"b.jpg", "d.jpg"}));
  EXPECT_TRUE(listing_.has_selection());

  listing_.set_selection(std::nullopt);
  listing_.refresh();
  EXPECT_EQ(listing_.count(), 5u);
}

TEST_F(ListingSelection, PlanPairsTheSelectionAndCountsTheOthersAsTaken) {
  listing_.set_selection(Names{"b.jpg", "d.jpg"});
  listing_.fill();
  RenamePlan plan(listing_);
  // c.jpg is not selected: it stays, and keeps its name.
  plan.update(NameList("c\nz\n"));
  ASSERT_EQ(plan.row_count(), 2u);
  EXPECT_EQ(plan.fate(0), RowFate::kTakenByStayingFile);
  EXPECT_EQ(plan.fate(1), RowFate::kRenamed);
  EXPECT_EQ(plan.old_name(1), "d.jpg");
}

// After a run the renamed files are the selection, whether the listing is
// updated from the run's own moves or read afresh because someone else
// changed the folder meanwhile.
TEST_F(ListingSelection, FollowsTheRunsRenamesWhicheverWayTheListingIsUpdated) {
  for (const bool changed_by_others : {false, true}) {
    SCOPED_TRACE(changed_by_others ? "read afresh" : "from the moves");
    InMemoryFiles files;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
      files.add_file(std::string("/folder/") + name, name);
    }
    files.add_folder("/folder/sub");
    FolderListing listing(files, "/folder", "en_US");
    listing.set_selection(Names{"b.jpg", "c.jpg", "d.jpg"});
    listing.fill();
    if (changed_by_others) files.add_file("/folder/new.jpg");
    // c.jpg goes into the subfolder: it leaves the listing and the selection;
    // a.jpg is taken by a file outside the selection.
    RunResult result = run_rename(NameList("y\nsub/c\na\n"), listing);
    EXPECT_EQ(result.listing_after.reread, changed_by_others);
    listing.take(std::move(result.listing_after));
    EXPECT_EQ(listing.entries(), (Names{"d.jpg", "y.jpg"}));

    listing.refresh();
    EXPECT_EQ(listing.entries(), (Names{"d.jpg", "y.jpg"}));
  }
}

TEST_F(ListingSelection, UndoBringsTheOldNamesBackIntoIt) {
  ScratchDir state;
  RunJournal journal(state / "journal");
  listing_.set_selection(Names{"a.jpg", "c.jpg"});
  listing_.fill();
  RunResult result = run_rename(NameList("x\ny\n"), listing_, nullptr, &journal);
  listing_.take(std::move(result.listing_after));
  ASSERT_EQ(listing_.entries(), (Names{"x.jpg", "y.jpg"}));

  const TakeBackResult back =
      RunHistory(journal).take_back(*listing_.opened_folder(), result.journal_id);
  ASSERT_EQ(back.report.taken_back, 2u);
  // Each row's file moved from its listed name back to its old one.
  listing_.take(listing_.prepare_fill(nullptr, {{0, "a.jpg"}, {1, "c.jpg"}}));
  EXPECT_EQ(listing_.entries(), (Names{"a.jpg", "c.jpg"}));
}

TEST_F(ListingSelection, EndsWhenAnotherFolderIsListed) {
  ScratchDir other;
  write_file(other / "b.jpg", "");
  write_file(other / "f.jpg", "");
  listing_.set_selection(Names{"b.jpg"});
  listing_.fill();
  // The same folder again keeps it.
  EXPECT_FALSE(listing_.switch_to(dir_.path()));
  EXPECT_EQ(listing_.entries(), Names{"b.jpg"});

  ASSERT_TRUE(listing_.switch_to(other.path()));
  EXPECT_FALSE(listing_.has_selection());
  EXPECT_EQ(listing_.entries(), (Names{"b.jpg", "f.jpg"}));
}

TEST_F(ListingSelection, AFolderThatCannotBeReadKeepsItForTheNextFill) {
  listing_.set_selection(Names{"a.jpg"});
  listing_.fill();
  const std::string moved_away = dir_.path() + ".away";
  ASSERT_EQ(::rename(dir_.path().c_str(), moved_away.c_str()), 0);
  listing_.refresh();
  EXPECT_EQ(listing_.count(), 0u);
  ASSERT_EQ(::rename(moved_away.c_str(), dir_.path().c_str()), 0);
  listing_.refresh();
  EXPECT_EQ(listing_.entries(), Names{"a.jpg"});
}

}  // namespace
}  // namespace zentaro
