/*
 * Builds a 320 by 246 window of six labels and a link-like address field, all placed by pixel
 * coordinates. The constructor sets the font and palette, creates the children in stacking order,
 * puts the key filter on them and then calls FormCreate for the last flag and the position. Esc
 * and Enter close the window by two routes, the event filter for keys sent to a child and
 * keyPressEvent for keys that reach the window itself; both ask FormKeyPress. A click on the field
 * goes through Edit1Click to the desktop's mail handler.
 */
#include "ui/Unit2.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QUrl>

#include "ui/application.h"
#include "ui/contact_field.h"
#include "ui/dialogs.h"

namespace zentaro::ui {
namespace {

// Character codes, compared with the text a key produces rather than with Qt::Key values.
constexpr int kEscape = 27;
constexpr int kEnter = 13;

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

// Changes a copy of the widget's own palette, so its other roles, such as the background, stay as
// they were.
void set_text_colour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  widget->setPalette(palette);
}

QFont sans_font(bool bold, bool italic, bool underline) {
  QFont font = window_font();
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  return font;
}

}  // namespace

const QColor TForm2::kActiveBorder(212, 208, 200);

// CustomizeWindowHint drops the default title bar hints, leaving those named here and the one
// FormCreate adds.
TForm2::TForm2(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("About Zentaro"));
  setFont(window_font());
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kActiveBorder);
  setPalette(palette);
  setAutoFillBackground(true);

  Label1 = make_label(this, "Label1", "Zentaro 1.0", QRect(96, 8, 138, 19), Qt::AlignLeft, false);
  QFont title(QStringLiteral("Arial"));
  title.setPixelSize(16);
  title.setBold(true);
  Label1->setFont(title);
  set_text_colour(Label1, kNavy);
  // Comes after setFont() because the size is measured from the font; the position stays at 96, 8.
  Label1->adjustSize();

  Label2 = make_label(this, "Label2", kUsage, QRect(16, 56, 289, 73),
                      Qt::AlignHCenter | Qt::AlignTop, true);
  // Created after Label2 and so stacked above it: Label2 reaches down to 56 + 73 = 129, and this
  // label covers its last 17 pixels from 112 on. Label4, starting at 184, covers the last 9 of
  // this one in turn.
  Label3 = make_label(this, "Label3", kWarning, QRect(16, 112, 297, 81),
                      Qt::AlignHCenter | Qt::AlignTop, true);
  Label3->setFont(sans_font(true, false, false));
  set_text_colour(Label3, QColor(255, 0, 0));
  Label4 = make_label(this, "Label4", kFinally, QRect(8, 184, 305, 17),
                      Qt::AlignHCenter | Qt::AlignTop, true);
  Label5 = make_label(this, "Label5", "Программа переименовывает файлы согласно списка",
                      QRect(24, 32, 289, 17), Qt::AlignLeft | Qt::AlignTop, true);
  Label5->setFont(sans_font(false, false, true));
  set_text_colour(Label5, kNavy);
  Label6 = make_label(this, "Label6", "вопросы и замечания", QRect(40, 224, 137, 13),
                      Qt::AlignLeft | Qt::AlignTop, false);
  Label6->setFont(sans_font(true, true, false));
  Label6->adjustSize();

  Edit1 = new ContactField(contact_address(), this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(184, 224, 97, 21);
  Edit1->setReadOnly(true);
  Edit1->setFrame(false);
  Edit1->setFont(sans_font(false, false, true));
  Edit1->setCursor(Qt::PointingHandCursor);
  QPalette link = Edit1->palette();
  link.setColor(QPalette::Text, QColor(0, 0, 255));
  link.setColor(QPalette::Base, kActiveBorder);
  Edit1->setPalette(link);
  Edit1->setCursorPosition(0);
  connect(Edit1, &ContactField::clicked, this, &TForm2::Edit1Click);
  Edit1->setFocus();

  // Runs once the last child exists, since findChildren() returns just the widgets present at the
  // call.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  resize(320, 246);
  FormCreate();
}

QString TForm2::contact_address() { return QStringLiteral(ZENTARO_CONTACT_ADDRESS); }

void TForm2::FormCreate() {
  // Changing a window's flags hides it, so this is done before the first show().
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  centre_on_screen(*this);
}

void TForm2::Edit1Click() {
  // What the desktop makes of the link is its own affair: nothing to report.
  QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + contact_address()));
}

bool TForm2::FormKeyPress(QKeyEvent* event) {
  const QString text = event->text();
  // Keys such as Shift produce no text, so the size is tested before at(0) is read.
  if (text.size() == 1 && (text.at(0).unicode() == kEscape || text.at(0).unicode() == kEnter)) {
    close();
    return true;
  }
  return false;
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  // The cast holds because the constructor installs the filter on widgets alone. The window() test
  // leaves out a child that is a window of its own, and returning true keeps the closing key from
  // the child.
  if (event->type() == QEvent::KeyPress && static_cast<QWidget*>(watched)->window() == this &&
      FormKeyPress(static_cast<QKeyEvent*>(event))) {
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  if (!FormKeyPress(event)) QWidget::keyPressEvent(event);
}

}  // namespace zentaro::ui
