/*
 * Drives the dialog that pairs a remote and removes paired ones, and draws the picture that points
 * at the SYNC button. RemotePairing does the pairing: its step signals become lines in the log and
 * the window title, and its end switches the buttons from cancelling to closing and retrying. The
 * list of paired remotes is read from the Bluetooth service again after a change, not edited in
 * place, and paired_ is replaced together with it so that rows and entries match. Answers of the
 * service can arrive after the dialog has gone, so their callbacks hold a weak pointer to alive_
 * and check it first.
 */
#include "shell/PairDialog.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace {
// WCAG's relative luminance and contrast ratio.
double Luminance(const QColor& colour) {
  // Undoes the sRGB curve, so that the weights below apply to linear light: a channel of 0x80
  // (about 0.50) counts as only about 0.22.
  const auto channel = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // The weights add up to 1, so white gives 1 and black 0.
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
         0.0722 * channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05 keeps
  // black from dividing by zero: white on black is 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Mix(const QColor& from, const QColor& to, double share) {
  // A share of 0 gives `from` and 1 gives `to`; a red of 224 mixed 0.3 of the way toward 0 comes
  // to about 157.
  return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                          float(from.greenF() + (to.greenF() - from.greenF()) * share),
                          float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

// Marks a failure's line, whose colour follows the palette.
constexpr int kFailureRole = Qt::UserRole + 1;

// The log of steps: focusable, its lines selectable, Ctrl+C and the context menu copy them (all
// of them when none is selected), and long lines wrap in its width.
class LogList final : public QListWidget {
 public:
  explicit LogList(QWidget* parent) : QListWidget(parent) {
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    // Lays the lines out again when the list is resized, so that the wrapping follows the new
    // width.
    setResizeMode(QListView::Adjust);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFocusPolicy(Qt::StrongFocus);
    auto* copy = new QAction(PairDialog::tr("コピー(&C)"), this);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the log has the focus, so Ctrl+C elsewhere in the window keeps
    // its own meaning.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &LogList::Copy);
    auto* all = new QAction(PairDialog::tr("すべて選択(&A)"), this);
    all->setShortcut(QKeySequence::SelectAll);
    all->setShortcutContext(Qt::WidgetShortcut);
    connect(all, &QAction::triggered, this, &QListWidget::selectAll);
    addAction(copy);
    addAction(all);
    // Qt builds the context menu from the widget's actions, so the two added above serve as both
    // shortcuts and menu entries.
    setContextMenuPolicy(Qt::ActionsContextMenu);
  }

  void Copy() {
    QStringList lines;
    // Walks the rows instead of asking for the selection, so the copied lines keep the order of
    // the log whatever order they were selected in.
    for (int row = 0; row < count(); ++row)
      if (item(row)->isSelected()) lines << item(row)->text();
    if (lines.isEmpty())
      for (int row = 0; row < count(); ++row) lines << item(row)->text();
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
  }

  void MarkFailure(QListWidgetItem* line) {
    // The mark stays with the item, and changeEvent finds the failures by it when their colour has
    // to be worked out anew.
    line->setData(kFailureRole, true);
    line->setForeground(FailureColour(palette(), QPalette::Base));
  }

 protected:
  // The item view copies only the current line; the log copies what is selected.
  void keyPressEvent(QKeyEvent* event) override {
    if (event == QKeySequence::Copy) {
      Copy();
      event->accept();
      return;
    }
    QListWidget::keyPressEvent(event);
  }

  // A theme changed while the dialog is open: the failures' colour follows it.
  void changeEvent(QEvent* event) override {
    QListWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) return;
    // A line that was never marked has no data under this role, which reads as false, so it keeps
    // the list's ordinary colour.
    for (int row = 0; row < count(); ++row)
      if (item(row)->data(kFailureRole).toBool())
        item(row)->setForeground(FailureColour(palette(), QPalette::Base));
  }
};

// Where the SYNC button is: the remote seen from the back with its battery cover off, the two
// batteries, and the small red button below them, pointed at.
class SyncPicture final : public QWidget {
 public:
  // The drawing below uses absolute coordinates within these 150 x 190 pixels, so the size and the
  // coordinates must change together.
  explicit SyncPicture(QWidget* parent) : QWidget(parent) { setFixedSize(150, 190); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(12, 4, 62, 182);
    painter.setPen(QPen(QColor(0x8c, 0x93, 0x9b), 1.5));
    painter.setBrush(QColor(0xf4, 0xf6, 0xf8));
    painter.drawRoundedRect(body, 16, 16);
    // The open battery well.
    const QRectF well(20, 70, 46, 104);
    painter.setBrush(QColor(0xdd, 0xe1, 0xe5));
    painter.drawRoundedRect(well, 5, 5);
    painter.setBrush(QColor(0x4a, 0x4f, 0x55));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(24, 76, 17, 66), 3, 3);
    painter.drawRoundedRect(QRectF(45, 76, 17, 66), 3, 3);
    // The SYNC button.
    const QPointF sync(43, 158);
    painter.setBrush(QColor(0xe0, 0x20, 0x20));
    painter.setPen(QPen(QColor(0x90, 0x10, 0x10), 1));
    painter.drawEllipse(sync, 6, 6);
    // The pointer.
    painter.setPen(QPen(QColor(0xe0, 0x20, 0x20), 2.5));
    // The button's edge is at 43 + 6 = 49, so the arrow's tip stops 3 pixels short of it.
    const QPointF tip(52, 158);
    // Starts 6 pixels behind the tip, under the 10 pixel long head, so the thick line does not
    // blunt the point. It ends at 100, where the word begins.
    painter.drawLine(tip + QPointF(6, 0), QPointF(100, 158));
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip + QPointF(10, -6));
    head.lineTo(tip + QPointF(10, 6));
    head.closeSubpath();
    painter.setBrush(QColor(0xe0, 0x20, 0x20));
    painter.drawPath(head);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    // The word stands beside the drawn remote, on the dialog's own background, so its colour has
    // to follow the palette while the picture's colours are fixed.
    painter.setPen(FailureColour(palette(), QPalette::Window));
    painter.drawText(QRectF(100, 148, 50, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("SYNC"));
  }
};

QString RemoteLine(const BluetoothDevice& device) {
  // Both values go into one arg() call, which fills the places in a single pass: a "%2" inside a
  // device's name stays as it is. A device without a name shows as its address alone, in brackets.
  return QStringLiteral("%1 (%2)").arg(QString::fromStdString(device.name.value_or("")),
                                       QString::fromStdString(device.address));
}
}  // namespace

QColor FailureColour(const QPalette& palette, int background) {
  const QColor base = palette.color(QPalette::ColorRole(background));
  const QColor text = palette.color(QPalette::Text);
  const QColor red(0xe0, 0x20, 0x20);
  constexpr double kReadable = 4.5;
  // Takes the first mix that reads, and so the reddest. With black text on white, the first share
  // of 0.3 already gives a contrast of about 8; a background closer to the red needs more steps.
  for (double share = 0.3; share < 1.0; share += 0.05) {
    const QColor mixed = Mix(red, text, share);
    if (Contrast(mixed, base) >= kReadable) return mixed;
  }
  // No mix was readable enough, so the plain text colour is used, whatever its own contrast is.
  return text;
}

std::vector<BluetoothDevice> PairedRemotes(const std::vector<BluetoothDevice>& devices) {
  std::vector<BluetoothDevice> remotes;
  for (const BluetoothDevice& device : devices)
    if (device.paired && IsRemoteName(device.name)) remotes.push_back(device);
  return remotes;
}

PairDialog::PairDialog(std::unique_ptr<Bluetooth> bluetooth,
                       RemotePairing::RemotesListed remotesListed, RemotePairing::Times times,
                       QWidget* parent)
    : QDialog(parent), bluetooth_(std::move(bluetooth)) {
  setWindowTitle(tr("Wiiリモコンの登録"));
  setObjectName(QStringLiteral("PairDialog"));
  // The pairing works through the backend by reference, so bluetooth_ must stay in place for as
  // long as pairing_ exists.
  pairing_ = std::make_unique<RemotePairing>(*bluetooth_, std::move(remotesListed), times);
  connect(pairing_.get(), &RemotePairing::StepChanged, this, &PairDialog::ShowStep);
  connect(pairing_.get(), &RemotePairing::Finished, this, &PairDialog::PairingFinished);
  connect(pairing_.get(), &RemotePairing::Removed, this, [this](const QString& line) {
    AddLine(line);
    RefreshPairedList();
  });

  // The member is declared as a QListWidget, but ShowStep and Unpair cast it to LogList to mark
  // failures, so it must stay one.
  StepList = new LogList(this);
  StepList->setObjectName(QStringLiteral("StepList"));
  StepList->setMinimumSize(360, 150);

  auto* pairedLabel = new QLabel(tr("登録済みのリモコン"), this);
  PairedList = new QListWidget(this);
  PairedList->setObjectName(QStringLiteral("PairedList"));
  PairedList->setMaximumHeight(70);
  UnpairButton = new QPushButton(tr("登録を解除(&R)"), this);
  UnpairButton->setEnabled(false);
  connect(PairedList, &QListWidget::currentRowChanged, this,
          [this](int row) { UnpairButton->setEnabled(row >= 0); });
  connect(UnpairButton, &QPushButton::clicked, this, &PairDialog::UnpairSelected);

  AgainButton = new QPushButton(tr("もう一度(&A)"), this);
  AgainButton->setEnabled(false);
  connect(AgainButton, &QPushButton::clicked, this, &PairDialog::StartPairing);
  CancelButton = new QPushButton(tr("中止(&C)"), this);
  connect(CancelButton, &QPushButton::clicked, this, &PairDialog::CancelClicked);

  auto* steps = new QVBoxLayout;
  steps->addWidget(StepList, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(new SyncPicture(this), 0, Qt::AlignTop);
  top->addLayout(steps, 1);
  auto* pairedRow = new QHBoxLayout;
  pairedRow->addWidget(PairedList, 1);
  pairedRow->addWidget(UnpairButton, 0, Qt::AlignTop);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(AgainButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(pairedLabel);
  layout->addLayout(pairedRow);
  layout->addLayout(buttons);
  // Comes last because the answer writes to PairedList and UnpairButton, which must exist by then.
  RefreshPairedList();
}

PairDialog::~PairDialog() {
  *alive_ = false;
  pairing_.reset();  // cleans up through the backend, which goes after it
}

void PairDialog::StartPairing() {
  if (pairing_->Running()) return;
  // The log and buttons of the previous run are reset before Start, whose steps write to them.
  StepList->clear();
  AgainButton->setEnabled(false);
  CancelButton->setText(tr("中止(&C)"));
  pairing_->Start();
}

void PairDialog::DeviceListChanged() {
  pairing_->DeviceListChanged();
}

void PairDialog::ShowStep(RemotePairing::Step step, const QString& text) {
  // The title carries the step too, for the task bar while the dialog is behind other windows.
  setWindowTitle(tr("Wiiリモコンの登録") + QStringLiteral(" - ") + text);
  if (step == RemotePairing::Step::Failed) {
    // The title gets the step's short text, while the log gets the full reason and, on a second
    // line of the same item, the error's name.
    QString failure = pairing_->FailureText();
    if (!pairing_->FailureName().isEmpty())
      failure += QStringLiteral("\n") + tr("エラー名: %1").arg(pairing_->FailureName());
    AddLine(failure);
    // AddLine appends, so the last item is the failure just added.
    static_cast<LogList*>(StepList)->MarkFailure(StepList->item(StepList->count() - 1));
  } else {
    AddLine(text);
  }
  // Paired now: the list shows it while its device node is awaited.
  if (step == RemotePairing::Step::Connected) RefreshPairedList();
}

void PairDialog::AddLine(const QString& text) {
  StepList->addItem(text);
  StepList->scrollToItem(StepList->item(StepList->count() - 1));
}

void PairDialog::PairingFinished(bool connected) {
  AgainButton->setEnabled(!connected);
  CancelButton->setText(tr("閉じる(&C)"));
  RefreshPairedList();
  // Sent last, so that whoever answers it finds the buttons already in their finished state.
  if (connected) emit Paired();
}

void PairDialog::CancelClicked() {
  // The button has two roles, and the pairing's state decides between them, not the label. A click
  // during a pairing only cancels it and leaves the dialog open with its log; the next click after
  // the end closes it.
  if (pairing_->Running()) {
    pairing_->Cancel();
    return;
  }
  accept();
}

void PairDialog::reject() {
  pairing_->Cancel();
  QDialog::reject();
}

void PairDialog::RefreshPairedList() {
  bluetooth_->List(
      [this, alive = std::weak_ptr<bool>(alive_)](const std::optional<SystemError>& error,
                                                  const std::vector<BluetoothAdapter>&,
                                                  const std::vector<BluetoothDevice>& devices) {
        // alive_ is declared last and so is destroyed before the backend: even an answer given
        // while the backend goes down finds it expired.
        if (alive.expired()) return;
        PairedList->clear();
        // After an error the list is emptied, so no remote is offered for removal on the strength
        // of an old reading.
        paired_ = error ? std::vector<BluetoothDevice>{} : PairedRemotes(devices);
        for (const BluetoothDevice& remote : paired_) PairedList->addItem(RemoteLine(remote));
        // Refilling the list drops the selection, so the button is set from the row that is
        // current now.
        UnpairButton->setEnabled(PairedList->currentRow() >= 0);
      });
}

// The question comes before anything changes. Its box runs an event loop of its own, in which
// the pairing may end, the list be read again and a remote vanish: the answer acts on the remote
// asked about, found again by its path, and on nothing once it has gone.
void PairDialog::UnpairSelected() {
  const int row = PairedList->currentRow();
  if (row < 0 || row >= static_cast<int>(paired_.size())) return;
  // A copy, because a refresh during the question replaces paired_ and would leave a reference
  // dangling.
  const BluetoothDevice asked = paired_[row];
  QPointer<PairDialog> self(this);
  QPointer<QMessageBox> box = new QMessageBox(
      QMessageBox::Question, tr("Wiiリモコンの登録"),
      tr("%1 の登録を解除しますか?\nもう一度使うには、ペアリングし直すことになります。")
          .arg(RemoteLine(asked)),
      QMessageBox::Yes | QMessageBox::No, this);
  box->button(QMessageBox::Yes)->setText(tr("解除する(&R)"));
  box->button(QMessageBox::No)->setText(tr("解除しない(&N)"));
  box->setDefaultButton(QMessageBox::No);
  const int answer = box->exec();
  if (!self) return;  // the dialog went while it asked, and the box with it
  delete box;
  if (answer != QMessageBox::Yes) return;
  const auto now = std::find_if(paired_.begin(), paired_.end(),
                                [&](const BluetoothDevice& d) { return d.path == asked.path; });
  if (now == paired_.end()) {
    AddLine(tr("%1 はもう登録されていません").arg(RemoteLine(asked)));
    return;
  }
  Unpair(*now);
}

void PairDialog::Unpair(const BluetoothDevice& remote) {
  // Keeps a second click from asking for the same removal; the refresh after the answer sets the
  // button again.
  UnpairButton->setEnabled(false);
  bluetooth_->RemoveDevice(
      remote.adapter, remote.path,
      [this, alive = std::weak_ptr<bool>(alive_), remote](const std::optional<SystemError>& e) {
        if (alive.expired()) return;
        if (e) {
          AddLine(tr("デスクトップの Bluetooth 設定か、次のコマンドで削除してください:\n"
                     "  bluetoothctl remove %1\n"
                     "%2 の登録を解除できませんでした。\n%3\nエラー名: %4")
                      .arg(QString::fromStdString(remote.address), RemoteLine(remote),
                           QString::fromStdString(e->Describe()), QString::fromStdString(e->name)));
          static_cast<LogList*>(StepList)->MarkFailure(StepList->item(StepList->count() - 1));
        } else {
          AddLine(tr("%1 の登録を解除しました").arg(RemoteLine(remote)));
        }
        // Read again after a failure too, so the list shows what the service holds and not what
        // the removal was meant to do.
        RefreshPairedList();
      });
}
