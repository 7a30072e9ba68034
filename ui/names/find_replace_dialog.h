#pragma once

#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRegularExpression;

namespace zentaro::ui {

class NameEditor;

/// Find and replace over the names pane, line by line: a name never holds a
/// line break, so a match never crosses one, and ^ and $ are a name's ends.
/// The text is plain or a QRegularExpression whose replacement may use \1
/// and the like; "Учитывать регистр" decides case.
class FindReplaceDialog : public QDialog {
  Q_OBJECT

 public:
  explicit FindReplaceDialog(NameEditor* editor);

  /// Shows the dialog with the find text focused; the replace row only
  /// when `replacing`. A selection within one line becomes the find text.
  void open_for(bool replacing);

  QLineEdit* find_text() const { return find_; }
  QLineEdit* replace_text() const { return replace_; }
  QCheckBox* match_case() const { return case_; }
  QCheckBox* regular_expression() const { return regex_; }
  QLabel* status() const { return status_; }

  /// Selects the next match after the selection, wrapping past the end
  /// (which the status then says). False when there is none.
  bool find_next();
  /// Selects the match before the selection, wrapping past the start.
  bool find_previous();
  /// Replaces the selection when it is a match, then finds the next one.
  void replace_one();
  /// Replaces every match as one undoable step. The work runs on another
  /// thread over a copy of the text; a result for a text edited meanwhile
  /// is dropped and said so. replace_all_finished follows either way.
  void replace_all();
  bool replacing_all() const { return replacing_all_; }

  /// `text`'s lines, and how many changed, with every match of `pattern` replaced: `plain` text
  /// taken as it is, otherwise a regular expression whose replacement may refer to its captures as
  /// \1...\99. A line that does not change keeps its bytes, even ones that
  /// are no UTF-8; a changed line is the UTF-8 of its text as decoded.
  /// F3 and Shift+F3 in `editor` while the dialog is closed too: the next or
  /// previous match of the last search, or the dialog when there was none.
  static void add_find_again_keys(NameEditor& editor);

  static std::pair<std::string, std::size_t> replaced(std::string_view text, const QString& pattern,
                                                      const QString& replacement, bool plain,
                                                      bool match_case);

 Q_SIGNALS:
  void replace_all_finished(std::size_t lines_changed);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<QRegularExpression> expression();
  bool find(bool forward);
  /// Shows `text` and has screen readers say it: the label's name changes,
  /// and so does the description of the field the focus is in.
  void set_status(const QString& text);
  void take_result(std::pair<std::string, std::size_t> result);

  NameEditor* editor_;
  QLineEdit* find_;
  QLineEdit* replace_;
  QLabel* replace_label_;
  QCheckBox* case_;
  QCheckBox* regex_;
  QLabel* status_;
  QPushButton* find_button_;
  QPushButton* replace_button_;
  QPushButton* replace_all_button_;
  bool replacing_all_ = false;
  std::uint64_t text_seen_ = 0;  // the editor's edit count when replace_all began
};

}  // namespace zentaro::ui
