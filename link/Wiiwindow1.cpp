/*
 * Builds the link window and keeps it in step with the remote link in both directions. Clicks and
 * edits go to the link, whose signals make the window read the list, selection, sizes and interval
 * back from it, so the link holds the state and the widgets only mirror it. Signals of the list
 * are blocked while it is refilled, which keeps the two directions from feeding each other. The
 * window also runs the remote's three timers through its own handlers and stops the link when it
 * is destroyed.
 */
#include "link/Wiiwindow1.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

TWiiForm1* WiiForm1 = nullptr;

namespace {
QLineEdit* MakeReadOnlyEdit(QWidget* parent, int left, int top) {
  auto* edit = new QLineEdit(parent);
  edit->setGeometry(left, top, 57, 20);
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
  return edit;
}

void MakeLabel(QWidget* parent, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->move(left, top);
}

// A whole positive number, or 0.
int PositiveNumber(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  // "100" gives 100, while "0", "-5", "abc" and an empty text all give 0, which the link takes as
  // a wish for its default interval.
  return ok && value > 0 ? value : 0;
}
}  // namespace

TWiiForm1::TWiiForm1(QWidget* owner, RemoteLink& link, UserMessages& messages)
    : QWidget(owner, Qt::Tool),
      owner_(owner),
      messages_(messages),
      link_(link),
      remote_(link_.Linked()),
      LastReportId(remote_.LastReportId),
      LastButtons(remote_.LastButtons),
      AccelX(remote_.AccelX),
      AccelY(remote_.AccelY),
      ReportCount(remote_.ReportCount),
      OutCounter(remote_.OutCounter),
      Timer0(remote_.ReportModeTimer),
      Timer1(remote_.ButtonPollTimer),
      Timer2(remote_.OutputTimer) {
  // The widgets must exist before the timers and signals are connected, as the slots write to
  // them. The references bound above point into the link's remote, so the link must outlive this
  // window.
  BuildWindow();
  // The timers run the handlers of this window: the road the program and its tests take alike.
  remote_.RouteTimer(Timer0, this, [this] { Timer0Timer(); });
  remote_.RouteTimer(Timer1, this, [this] { Timer1Timer(); });
  remote_.RouteTimer(Timer2, this, [this] { Timer2Timer(); });
  connect(&link_, &RemoteLink::DeviceListChanged, this, &TWiiForm1::ShowDeviceList);
  connect(&link_, &RemoteLink::SelectionChanged, this, &TWiiForm1::ShowSelection);
  connect(&link_, &RemoteLink::LinkStateChanged, this, &TWiiForm1::ShowOutputInterval);
  connect(&link_, &RemoteLink::DeviceFailed, this, &TWiiForm1::CloseSettingsWindow);
}

TWiiForm1::~TWiiForm1() {
  // The link goes down with its window: no key may stay down.
  link_.Stop();
  // The global is cleared only if it names this window, so destroying another instance leaves it
  // alone.
  if (WiiForm1 == this) WiiForm1 = nullptr;
}

void TWiiForm1::BuildWindow() {
  setWindowTitle(QStringLiteral("WiiRemote"));
  setFixedSize(353, 351);
  ListBox0 = new QListWidget(this);
  ListBox0->setGeometry(0, 0, 153, 84);
  // A click on a new row fires both signals: the row change selects the line, and the click then
  // reads its report lengths. Moving with the keyboard only selects.
  connect(ListBox0, &QListWidget::itemClicked, this, Guarded(&TWiiForm1::ListBox0Click));
  connect(ListBox0, &QListWidget::currentRowChanged, this,
          [this](int row) { link_.SelectRow(row); });
  Button1 = new QPushButton(tr("スタート"), this);
  Button1->setGeometry(0, 84, 75, 25);
  connect(Button1, &QPushButton::clicked, this, Guarded(&TWiiForm1::Button1Click));
  Button2 = new QPushButton(tr("ストップ"), this);
  Button2->setGeometry(76, 84, 75, 25);
  connect(Button2, &QPushButton::clicked, this, Guarded(&TWiiForm1::Button2Click));
  MakeLabel(this, QStringLiteral("Input"), 208, 8);
  MakeLabel(this, QStringLiteral("Output"), 264, 8);
  MakeLabel(this, QStringLiteral("Size"), 160, 28);
  MakeLabel(this, QStringLiteral("Count"), 160, 48);
  MakeLabel(this, QStringLiteral("Speed"), 160, 68);
  InRepSizeEdit = MakeReadOnlyEdit(this, 192, 24);
  InRepCountEdit = MakeReadOnlyEdit(this, 192, 44);
  InRepSpeedEdit = MakeReadOnlyEdit(this, 192, 64);
  OutRepSizeEdit = MakeReadOnlyEdit(this, 252, 24);
  OutRepCountEdit = MakeReadOnlyEdit(this, 252, 44);
  OutRepSpeedEdit = MakeReadOnlyEdit(this, 252, 64);
  MakeLabel(this, QStringLiteral("bytes"), 312, 28);
  MakeLabel(this, QStringLiteral("reports"), 312, 48);
  MakeLabel(this, QStringLiteral("bytes/s"), 312, 68);
  // The text is set before the signal is connected, so this 100 is only shown and not sent to the
  // link. Four characters allow at most 9999 ms to be typed.
  Edit0 = new QLineEdit(QStringLiteral("100"), this);
  Edit0->setGeometry(252, 88, 57, 20);
  Edit0->setMaxLength(4);
  connect(Edit0, &QLineEdit::textChanged, this, Guarded(&TWiiForm1::Edit0Change));
  MakeLabel(this, QStringLiteral("ms"), 312, 92);
  Memo0 = new QPlainTextEdit(this);
  Memo0->setGeometry(0, 112, 349, 237);
  Memo0->setReadOnly(true);
  Memo0->setLineWrapMode(QPlainTextEdit::NoWrap);
}

void TWiiForm1::ShowDeviceList() {
  const QSignalBlocker quiet(ListBox0);  // the link chose the selection; nothing to tell it
  ListBox0->clear();
  for (const QString& line : link_.DeviceLines()) ListBox0->addItem(line);
  // A row of -1, meaning nothing is selected, clears the list's current row.
  ListBox0->setCurrentRow(link_.SelectedRow());
}

void TWiiForm1::ShowSelection() {
  {
    // Blocked because setting the row would otherwise call SelectRow() again from within the
    // link's own signal.
    const QSignalBlocker quiet(ListBox0);
    ListBox0->setCurrentRow(link_.SelectedRow());
  }
  InRepSizeEdit->setText(QString::number(link_.InReportSize));
  OutRepSizeEdit->setText(QString::number(link_.OutReportSize));
  for (QLineEdit* edit : {InRepCountEdit, InRepSpeedEdit, OutRepCountEdit, OutRepSpeedEdit})
    edit->clear();
}

// A link that started shows the interval its periodic report runs at.
void TWiiForm1::ShowOutputInterval() {
  // Setting a different text also runs Edit0Change(), so the interval shown becomes the one asked
  // for at the next start. Without an output report there is no interval to show.
  if (link_.Running() && link_.OutReportSize > 0)
    Edit0->setText(QString::number(remote_.OutputTimer->interval()));
}

void TWiiForm1::ListBox0Click() {
  link_.SelectRow(ListBox0->currentRow());
  try {
    link_.ShowSizes();
  } catch (const std::exception&) {
    // The exception ends here, so the guarded slot shows no error box; closing the settings window
    // is the whole response.
    CloseSettingsWindow();
  }
}

void TWiiForm1::Edit0Change() {
  // One bad character empties the whole field: "12a" becomes "", not "12". clear() runs this
  // handler again, and that inner call sees an empty text and stops there, so both calls pass 0 to
  // the link. An empty field is left alone so that the user can delete and retype.
  if (PositiveNumber(Edit0->text()) == 0 && !Edit0->text().isEmpty()) Edit0->clear();
  link_.SetOutputIntervalMs(PositiveNumber(Edit0->text()));
}

void TWiiForm1::CloseSettingsWindow() {
  // The window may have been made without an owner, and then there is nothing to close.
  if (owner_) owner_->close();
}
