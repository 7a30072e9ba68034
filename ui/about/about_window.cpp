/*
 * Lays out a 320 by 246 window by pixel coordinates: six opaque labels and a read-only address
 * field that serves as a mail link. The constructor builds it all in an order that matters, since
 * later labels overlap earlier ones and adjustSize() needs the final font. After that two inputs
 * drive it: the field's clicked() signal, which open_mail_link() turns into a mailto: link, and
 * Esc or Enter, which pass from the focused field up to keyPressEvent() and close the window.
 */
#include "ui/about/about_window.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QUrl>

#include "ui/about/contact_field.h"
#include "ui/app/application.h"
#include "ui/common/dialogs.h"
#include "ui/common/fixed_palette.h"

namespace zentaro::ui {
namespace {

const QColor kNavy(0, 0, 128);

// T2, T3 and T4: the usage notes, kept to the letter (T2's two blanks after
// "Откройте" and its trailing blank included).
const char* const kUsage =
    "Создайте текстовой файл, каждая строка которого - новое имя файла. Откройте  этот "
    "текстовой файл нажатием на \"Список\". Далее с помощью кнопки \"Файлы\" загрузите в "
    "правое окно список файлов. ";
const char* const kWarning =
    "Убедитесь, что каждая строка в левом окне точно соответствует будущему названию файла в "
    "правом окне, а также проверьте что в конце списка нет \"возврата каретки\". И не "
    "забывайте что имена не должны повторяться.";
const char* const kFinally = "Нажмите кнопку \"Переименовать\".";

// The label belongs to `parent`, which deletes it. `text` is read as UTF-8, which the Cyrillic
// literals need, and `name` as Latin-1.
QLabel* make_label(QWidget* parent, const char* name, const char* text, QRect geometry,
                   Qt::Alignment alignment, bool word_wrap) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QLatin1String(name));
  label->setGeometry(geometry);
  label->setAlignment(alignment);
  label->setWordWrap(word_wrap);
  label->setAutoFillBackground(true);  // opaque: a later label covers an earlier one
  return label;
}

// QLabel draws its text with WindowText and input fields draw theirs with Text, so setting both
// roles suits either kind of widget.
void set_text_colour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  widget->setPalette(palette);
}

// Starts from window_font(), so a styled label keeps the window's typeface and pixel size.
QFont sans_font(bool bold, bool italic, bool underline) {
  QFont font = window_font();
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  return font;
}

}  // namespace

const QColor AboutWindow::kActiveBorder(212, 208, 200);

// Qt::Window keeps this a separate window even when it has a parent, which then still owns and
// deletes it.
AboutWindow::AboutWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("about_window"));
  setWindowTitle(QStringLiteral("About Zentaro"));
  setFont(window_font());
  setPalette(fixed_palette(kActiveBorder));
  setAutoFillBackground(true);

  // The version is joined on by literal concatenation, so ZENTARO_VERSION must expand to a string
  // literal.
  title_label_ = make_label(this, "title_label", "Zentaro " ZENTARO_VERSION, QRect(96, 8, 138, 19),
                            Qt::AlignLeft, false);
  QFont title(QStringLiteral("Arial"));
  title.setPixelSize(16);
  title.setBold(true);
  title_label_->setFont(title);
  set_text_colour(title_label_, kNavy);
  // Replaces the 138 by 19 given above with the size the bold 16 pixel text needs; called before
  // setFont(), it would measure the wrong font.
  title_label_->adjustSize();

  usage_label_ = make_label(this, "usage_label", kUsage, QRect(16, 56, 289, 73),
                            Qt::AlignHCenter | Qt::AlignTop, true);
  // Must be created after usage_label_, which ends at 56 + 73 = 129: this one starts at 112 and
  // hides the 17 pixels they share. last_step_label_ likewise covers this label from 184 to its
  // end at 193.
  warning_label_ = make_label(this, "warning_label", kWarning, QRect(16, 112, 297, 81),
                              Qt::AlignHCenter | Qt::AlignTop, true);
  warning_label_->setFont(sans_font(true, false, false));
  set_text_colour(warning_label_, QColor(255, 0, 0));
  last_step_label_ = make_label(this, "last_step_label", kFinally, QRect(8, 184, 305, 17),
                                Qt::AlignHCenter | Qt::AlignTop, true);
  summary_label_ =
      make_label(this, "summary_label", "Программа переименовывает файлы согласно списка",
                 QRect(24, 32, 289, 17), Qt::AlignLeft | Qt::AlignTop, true);
  summary_label_->setFont(sans_font(false, false, true));
  set_text_colour(summary_label_, kNavy);
  contact_label_ = make_label(this, "contact_label", "вопросы и замечания", QRect(40, 224, 137, 13),
                              Qt::AlignLeft | Qt::AlignTop, false);
  contact_label_->setFont(sans_font(true, true, false));
  contact_label_->adjustSize();

  contact_field_ = new ContactField(contact_address(), this);
  contact_field_->setObjectName(QStringLiteral("contact_field"));
  contact_field_->setGeometry(184, 224, 97, 21);
  contact_field_->setReadOnly(true);
  contact_field_->setFrame(false);
  contact_field_->setFont(sans_font(false, false, true));
  contact_field_->setCursor(Qt::PointingHandCursor);
  QPalette link = contact_field_->palette();
  link.setColor(QPalette::Text, QColor(0, 0, 255));
  // An input field fills its background with Base, not Window, so without this it would stand out
  // from the window around it.
  link.setColor(QPalette::Base, kActiveBorder);
  contact_field_->setPalette(link);
  // Setting the text leaves the cursor at its end; moving it back shows the start of an address
  // too long for the 97 pixel field.
  contact_field_->setCursorPosition(0);
  contact_field_->setAccessibleName(QStringLiteral("Адрес для вопросов и замечаний"));
  contact_field_->setAccessibleDescription(
      QStringLiteral("Щелчок открывает письмо по этому адресу в почтовой программе"));
  connect(contact_field_, &ContactField::clicked, this, &AboutWindow::open_mail_link);
  contact_field_->setFocus();

  // The size is set before centre_on_screen() below, so that the window is placed at its final
  // dimensions.
  resize(320, 246);
  // Its own "?" enters the desktop's What's This mode, which has nothing to show.
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  centre_on_screen(*this);
}

// Both the field's text and the mailto: link come from here, so the address shown and the one
// opened stay the same.
QString AboutWindow::contact_address() { return QStringLiteral(ZENTARO_CONTACT_ADDRESS); }

void AboutWindow::open_mail_link() {
  // What the desktop makes of the link is its own affair: nothing to report.
  QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + contact_address()));
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
  // The address field passes Esc and Enter on, as a dialog's fields do.
  switch (event->key()) {
    case Qt::Key_Escape:
    // Key_Return is the main Enter key and Key_Enter the one on the keypad.
    case Qt::Key_Return:
    case Qt::Key_Enter:
      close();
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace zentaro::ui
