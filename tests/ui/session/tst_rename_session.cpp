#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/file_services.h"
#include "core/name_list.h"
#include "tests/support/clock_ahead.h"
#include "tests/support/gated_file_services.h"
#include "tests/support/scratch_dir.h"
#include "ui/session/rename_session.h"

using zentaro::FileOrder;
using zentaro::ListingOrder;
using zentaro::NameList;
using zentaro::PosixFileServices;
using zentaro::testing::GatedFileServices;
using zentaro::testing::ScratchDir;
using zentaro::testing::snapshot;
using zentaro::testing::write_file;
using zentaro::ui::RenameSession;
using zentaro::ui::RunOutcome;
using zentaro::ui::UndoOutcome;

// The session driven by its commands and watched through its signals, with
// no window at all.
class tst_RenameSession : public QObject {
  Q_OBJECT

  std::unique_ptr<ScratchDir> dir_;
  std::unique_ptr<ScratchDir> state_;
  GatedFileServices files_;
  std::unique_ptr<RenameSession> session_;

  void start(const std::string& folder) {
    session_ = std::make_unique<RenameSession>(files_);
    session_->set_journal(std::make_shared<zentaro::RunJournal>(*state_ / "journal"));
    QVERIFY(session_->list_folder(folder));
    idle();
  }
  void idle() { QTRY_VERIFY_WITH_TIMEOUT(!session_->busy(), 30000); }
  void set_names(const std::string& text) { session_->set_names(NameList(text), 0); }
  QStringList rows() const {
    QStringList rows;
    for (const std::string& entry : session_->listing().entries()) {
      rows << QString::fromStdString(entry);
    }
    return rows;
  }

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<ScratchDir>();
    state_ = std::make_unique<ScratchDir>();
  }
  void cleanup() {
    session_.reset();
    dir_.reset();
    state_.reset();
  }

  // Three runs, one moving files into a subfolder, then three undos: the
  // folder is as it was, names and contents.
  void runs_are_undone_last_first_down_to_the_first() {
    for (const char* name : {"a.txt", "b.txt", "c.jpg", "d"}) write_file(*dir_ / name, name);
    ::mkdir((*dir_ / "sub").c_str(), 0700);
    const auto before = snapshot(dir_->path());
    start(dir_->path());
    QSignalSpy history(session_.get(), &RenameSession::history_changed);
    QSignalSpy runs(session_.get(), &RenameSession::run_finished);

    for (const char* text : {"p\nq\nr\ns", "sub/x\nsub/y", "1\n2\n3"}) {
      set_names(text);
      QVERIFY(session_->rename());
      idle();
    }
    QCOMPARE(runs.size(), 3);
    QCOMPARE(session_->runs_to_undo(), std::size_t(3));
    QVERIFY(snapshot(dir_->path()) != before);

    QSignalSpy undos(session_.get(), &RenameSession::undo_finished);
    for (int k = 0; k < 3; ++k) {
      QVERIFY(session_->undo());
      idle();
      const auto outcome = undos.last().at(0).value<UndoOutcome>();
      QCOMPARE(outcome.failed, std::size_t(0));
    }
    QCOMPARE(session_->runs_to_undo(), std::size_t(0));
    QVERIFY(!session_->undo());
    QCOMPARE(snapshot(dir_->path()), before);
    QCOMPARE(rows(), QStringList({"a.txt", "b.txt", "c.jpg", "d"}));
    QCOMPARE(history.last().at(0).value<std::size_t>(), std::size_t(0));
  }

  // A second press while a run works is the same press; once the run has
  // ended, a press runs again, and is undone on its own.
  void a_press_during_a_run_is_refused() {
    for (const char* name : {"IMG_1.JPG", "IMG_2.jpg"}) write_file(*dir_ / name, name);
    start(dir_->path());
    set_names("Берег 10\nберег 2");
    QSignalSpy runs(session_.get(), &RenameSession::run_finished);
    QVERIFY(session_->rename());
    QVERIFY(!session_->rename());  // under way
    idle();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(rows(), QStringList({"Берег 10.JPG", "берег 2.jpg"}));
    QVERIFY(session_->rename());
    idle();
    QCOMPARE(runs.size(), 2);
    QCOMPARE(session_->runs_to_undo(), std::size_t(1));
  }

  // The plan of a big folder and the undo of a big run are made while the
  // session's thread goes on turning its event loop.
  void long_work_leaves_the_event_loop_turning() {
    constexpr int kFiles = 100'000;
    std::string text;
    for (int i = 0; i < kFiles; ++i) {
      const std::string number = std::to_string(1'000'000 + i).substr(1);
      write_file(*dir_ / ("f" + number + ".txt"), "");
      text += "n" + number + "\n";
    }
    start(dir_->path());
    QCOMPARE(session_->listing().count(), std::size_t(kFiles));

    int ticks = 0;
    QTimer probe;
    probe.setInterval(1);
    connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start();
    QSignalSpy planned(session_.get(), &RenameSession::plan_changed);
    set_names(text);
    QVERIFY(!session_->plan());  // not yet: it is being made
    QTRY_VERIFY_WITH_TIMEOUT(session_->plan() != nullptr, 60000);
    QVERIFY2(ticks > 0, "the plan was made on the session's thread");
    QCOMPARE(session_->plan()->fate(0), zentaro::RowFate::kRenamed);

    QSignalSpy runs(session_.get(), &RenameSession::run_finished);
    QVERIFY(session_->rename());
    idle();
    QCOMPARE(runs.at(0).at(0).value<RunOutcome>().renamed, std::size_t(kFiles));
    ticks = 0;
    QSignalSpy progress(session_.get(), &RenameSession::progress);
    QVERIFY(session_->undo());
    QCOMPARE(session_->work(), RenameSession::Work::kUndo);
    idle();
    QVERIFY2(ticks > 0, "the undo ran on the session's thread");
    QVERIFY(!progress.isEmpty());
    QCOMPARE(QString::fromStdString(session_->listing().entry(0)), QStringLiteral("f000000.txt"));
    QCOMPARE(session_->listing().count(), std::size_t(kFiles));
  }

  // A listing and a plan replaced are let go (on the worker, which the
  // window's answers at a million files show), not kept.
  void what_new_work_replaces_is_let_go() {
    for (const char* name : {"a.txt", "b.txt"}) write_file(*dir_ / name, name);
    start(dir_->path());
    set_names("x\ny");
    QVERIFY(session_->plan());
    std::weak_ptr<const std::vector<std::string>> listed = session_->listing().shared_entries();
    QVERIFY(session_->refresh());
    idle();
    QTRY_VERIFY(listed.expired());
    QCOMPARE(rows(), QStringList({"a.txt", "b.txt"}));
  }

  // An order by dates reads every file on the worker and says how far it
  // got. Stopped, a change of order leaves the order, the rows and the plan
  // as they were (the plan following the names edited meanwhile); a reading
  // of the folder in an order by dates, stopped, lists it by name.
  void a_reading_of_dates_reports_progress_and_stops() {
    constexpr int kFiles = 2000;
    // Modified in the opposite order to their names.
    const auto t0 = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "f" + std::to_string(10'000 + i) + ".txt";
      write_file(*dir_ / name, "");
      std::filesystem::last_write_time(*dir_ / name, t0 - std::chrono::seconds(i));
    }
    start(dir_->path());
    set_names("a\nb");
    const QStringList by_name = rows();
    QStringList by_date = by_name;
    std::reverse(by_date.begin(), by_date.end());
    QSignalSpy listed(session_.get(), &RenameSession::listing_changed);
    QSignalSpy progress(session_.get(), &RenameSession::progress);
    QSignalSpy busy(session_.get(), &RenameSession::busy_changed);
    const ListingOrder by_modified{FileOrder::kModified, false};

    // Stopped before its first file, the names edited meanwhile.
    files_.held = true;
    QVERIFY(session_->set_order(by_modified));
    QCOMPARE(session_->work(), RenameSession::Work::kReadingDates);
    QVERIFY(!session_->set_order(ListingOrder{FileOrder::kNatural, false}));
    set_names("p\nq");
    session_->stop();
    files_.held = false;
    idle();
    QCOMPARE(busy.size(), 2);
    QCOMPARE(busy.last().at(0).toBool(), false);
    QVERIFY(session_->listing().order() == ListingOrder{});
    QCOMPARE(rows(), by_name);
    QCOMPARE(listed.size(), 0);
    QVERIFY(session_->plan());
    QVERIFY(session_->plan()->planned_for(0, "p"));

    // Read to the end: progress up to the last file, then the new rows.
    QVERIFY(session_->set_order(by_modified));
    idle();
    QVERIFY(!progress.isEmpty());
    const auto last = progress.last();
    QCOMPARE(last.at(0).value<std::size_t>(), std::size_t(kFiles));
    QCOMPARE(last.at(1).value<std::size_t>(), std::size_t(kFiles));
    QVERIFY(session_->listing().order() == by_modified);
    QCOMPARE(rows(), by_date);
    QVERIFY(session_->plan()->planned_for(0, "p"));

    // From one order by dates to another: the first stays.
    files_.held = true;
    QVERIFY(session_->set_order(ListingOrder{FileOrder::kTaken, true}));
    session_->stop();
    files_.held = false;
    idle();
    QVERIFY(session_->listing().order() == by_modified);
    QCOMPARE(rows(), by_date);

    // The folder read again in an order by dates, stopped: listed by name.
    const auto listings = listed.size();
    files_.held = true;
    QVERIFY(session_->refresh());
    QCOMPARE(session_->work(), RenameSession::Work::kReadingDates);
    session_->stop();
    files_.held = false;
    idle();
    QCOMPARE(listed.size(), listings + 1);
    QVERIFY(session_->listing().order() == ListingOrder{});
    QCOMPARE(rows(), by_name);
  }

  // Runs written to the journal are taken back after the program started
  // again, and a run cut short is found and can be taken back.
  void runs_outlive_the_session_through_the_journal() {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(*dir_ / name, name);
    const std::string folder = *dir_ / "photos";
    ::mkdir(folder.c_str(), 0700);
    for (const char* name : {"1.jpg", "2.jpg"}) write_file(folder + "/" + name, name);
    const auto before = snapshot(dir_->path());
    ScratchDir state;
    auto journal = std::make_shared<zentaro::RunJournal>(state / "journal");
    auto started = [&](const std::string& path) {
      session_ = std::make_unique<RenameSession>(files_);
      session_->set_journal(journal);
      QVERIFY(session_->list_folder(path));
      idle();
    };
    started(dir_->path());
    set_names("x\ny\nz");
    QVERIFY(session_->rename());
    idle();

    // The program closed and started again.
    started(dir_->path());
    QCOMPARE(session_->runs_to_undo(), std::size_t(1));
    QVERIFY(session_->undo());
    idle();
    started(dir_->path());
    QCOMPARE(session_->runs_to_undo(), std::size_t(0));

    // A run that died after its first move.
    {
      zentaro::RunRecord record =
          journal->begin(zentaro::header_of(*files_.open_folder(folder)->identity()),
                         {{0, "1.jpg", "p.jpg", 0}, {1, "2.jpg", "q.jpg", 0}});
      QCOMPARE(::rename((folder + "/1.jpg").c_str(), (folder + "/p.jpg").c_str()), 0);
    }
    session_ = std::make_unique<RenameSession>(files_);
    session_->set_journal(journal);
    QSignalSpy found(session_.get(), &RenameSession::interrupted_run_found);
    QVERIFY(session_->list_folder(folder));
    idle();
    QCOMPARE(found.size(), 1);
    const auto run = found.at(0).at(0).value<zentaro::ui::InterruptedRun>();
    QCOMPARE(run.moved, std::size_t(1));
    QCOMPARE(run.planned, std::size_t(2));
    QSignalSpy work(session_.get(), &RenameSession::work_started);
    QSignalSpy progress(session_.get(), &RenameSession::progress);
    QVERIFY(session_->recover(run.journal_id));
    idle();
    QCOMPARE(snapshot(dir_->path()), before);
    // The progress window counts toward the run's rows from the start.
    QCOMPARE(work.size(), 1);
    QCOMPARE(work.at(0).at(1).value<std::size_t>(), std::size_t(2));
    for (const QList<QVariant>& step : progress) {
      QCOMPARE(step.at(1).value<std::size_t>(), std::size_t(2));
    }
  }

  // A stopped run names the rows it could not rename and those it did not
  // reach; after it, each row it renamed knows its file's name before, until
  // the names change: whether the listing after it is read afresh or, the
  // folder vouched unchanged since its reading, worked out from the moves.
  void a_run_tells_its_rows_until_the_names_change_data() {
    QTest::addColumn<bool>("vouched");
    QTest::newRow("read afresh") << false;
    QTest::newRow("from the moves") << true;
  }
  void a_run_tells_its_rows_until_the_names_change() {
    QFETCH(bool, vouched);
    for (const char* name : {"0.txt", "a.txt", "b.txt", "c.txt", "d.txt"}) {
      write_file(*dir_ / name, name);
    }
    std::atomic<int> moves{0};
    std::atomic<bool> go_on{false};
    zentaro::MoveSyscalls calls = zentaro::MoveSyscalls::real();
    calls.renameat2 = [&, move = calls.renameat2](int from_dir, const char* from, int to_dir,
                                                  const char* to, unsigned int flags) {
      if (std::string(to) == "q.txt") {
        errno = EACCES;
        return -1;
      }
      // Held at the second move until the test has pressed Stop.
      if (++moves == 2) {
        while (!go_on) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return move(from_dir, from, to_dir, to, flags);
    };
    PosixFileServices files(calls,
                            vouched ? zentaro::FolderClock(zentaro::testing::clock_a_minute_ahead)
                                    : zentaro::FolderClock(zentaro::system_time_ns));
    session_ = std::make_unique<RenameSession>(files);
    QVERIFY(session_->list_folder(dir_->path()));
    idle();
    // Row 0 keeps its name.
    set_names("0\np\nq\nr\ns");
    QSignalSpy runs(session_.get(), &RenameSession::run_finished);
    QVERIFY(session_->rename());
    QTRY_COMPARE(moves.load(), 2);
    session_->stop();
    go_on = true;
    idle();
    QCOMPARE(rows(), QStringList({"0.txt", "b.txt", "d.txt", "p.txt", "r.txt"}));
    const auto outcome = runs.at(0).at(0).value<RunOutcome>();
    QVERIFY(outcome.interrupted);
    QCOMPARE(outcome.renamed, std::size_t(2));
    QCOMPARE(outcome.planned_changes, std::size_t(4));
    QCOMPARE(outcome.unrenamed_rows, std::vector<std::uint32_t>({2}));
    QCOMPARE(outcome.not_reached_rows, std::vector<std::uint32_t>({4}));
    QCOMPARE(outcome.report->error(2), EACCES);

    const zentaro::ui::RunMarks* marks = session_->run_marks();
    QVERIFY(marks);
    for (std::size_t row : {0, 1, 2}) QCOMPARE(marks->renamed_from_row(row), std::nullopt);
    QCOMPARE(marks->report->old_name(marks->renamed_from_row(3).value()), std::string("a.txt"));
    QCOMPARE(marks->report->old_name(marks->renamed_from_row(4).value()), std::string("c.txt"));

    QSignalSpy forgotten(session_.get(), &RenameSession::run_marks_forgotten);
    set_names("0\np\nq\nr\ns2");
    QCOMPARE(forgotten.size(), 1);
    QVERIFY(!session_->run_marks());
    session_.reset();  // before the file services it holds
  }

  // A folder that cannot be read says so; a run there says what failed
  // instead of the message for too many names.
  void failures_come_as_kinds() {
    const std::string gone = *dir_ / "gone";
    session_ = std::make_unique<RenameSession>(files_);
    QSignalSpy unreadable(session_.get(), &RenameSession::folder_unreadable);
    QVERIFY(session_->list_folder(gone));
    idle();
    QCOMPARE(unreadable.size(), 1);
    QCOMPARE(unreadable.at(0).at(1).toInt(), ENOENT);
    QSignalSpy runs(session_.get(), &RenameSession::run_finished);
    set_names("x");
    QVERIFY(session_->rename());
    idle();
    const auto outcome = runs.at(0).at(0).value<RunOutcome>();
    QCOMPARE(outcome.failure.kind, zentaro::FailureKind::kFolderUnavailable);
    QCOMPARE(outcome.failure.path, gone);

    // A folder whose path is longer than the system takes says why it
    // shows nothing.
    std::string deep = dir_->path();
    const std::string part(200, 'd');
    std::vector<int> chain{::open(deep.c_str(), O_RDONLY | O_DIRECTORY)};
    while (deep.size() <= PATH_MAX) {
      QCOMPARE(::mkdirat(chain.back(), part.c_str(), 0700), 0);
      chain.push_back(::openat(chain.back(), part.c_str(), O_RDONLY | O_DIRECTORY));
      deep += "/" + part;
    }
    const auto reported = unreadable.size();
    QVERIFY(session_->list_folder(deep));
    idle();
    // Removed from the bottom up, by descriptor: no path reaches that deep.
    for (std::size_t k = chain.size() - 1; k > 0; --k) {
      ::close(chain[k]);
      ::unlinkat(chain[k - 1], part.c_str(), AT_REMOVEDIR);
    }
    ::close(chain[0]);
    QCOMPARE(unreadable.size(), reported + 1);
    QCOMPARE(unreadable.last().at(1).toInt(), ENAMETOOLONG);
  }
};

QTEST_MAIN(tst_RenameSession)
#include "tst_rename_session.moc"
