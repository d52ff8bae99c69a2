#include "shell/PairDialog.h"

#include <QBoxLayout>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {
// Where the SYNC button is: the remote seen from the back with its battery cover off, the two
// batteries, and the small red button below them, pointed at.
class SyncPicture final : public QWidget {
 public:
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
    const QPointF tip(52, 158);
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
    painter.setPen(QColor(0xb0, 0x10, 0x10));
    painter.drawText(QRectF(100, 148, 50, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("SYNC"));
  }
};

QString RemoteLine(const BluetoothDevice& device) {
  return QStringLiteral("%1 (%2)").arg(QString::fromStdString(device.name.value_or("")),
                                       QString::fromStdString(device.address));
}
}  // namespace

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
  pairing_ = std::make_unique<RemotePairing>(*bluetooth_, std::move(remotesListed), times);
  connect(pairing_.get(), &RemotePairing::StepChanged, this, &PairDialog::ShowStep);
  connect(pairing_.get(), &RemotePairing::Finished, this, &PairDialog::PairingFinished);
  connect(pairing_.get(), &RemotePairing::Removed, this, [this](const QString& line) {
    StepList->addItem(line);
    StepList->scrollToBottom();
    RefreshPairedList();
  });

  StepList = new QListWidget(this);
  StepList->setObjectName(QStringLiteral("StepList"));
  StepList->setWordWrap(true);
  StepList->setSelectionMode(QAbstractItemView::NoSelection);
  StepList->setFocusPolicy(Qt::NoFocus);
  StepList->setMinimumSize(360, 150);

  auto* pairedLabel = new QLabel(tr("登録済みのリモコン"), this);
  PairedList = new QListWidget(this);
  PairedList->setObjectName(QStringLiteral("PairedList"));
  PairedList->setMaximumHeight(70);
  UnpairButton = new QPushButton(tr("登録を解除"), this);
  UnpairButton->setEnabled(false);
  connect(PairedList, &QListWidget::currentRowChanged, this,
          [this](int row) { UnpairButton->setEnabled(row >= 0); });
  connect(UnpairButton, &QPushButton::clicked, this, &PairDialog::UnpairSelected);

  AgainButton = new QPushButton(tr("もう一度"), this);
  AgainButton->setEnabled(false);
  connect(AgainButton, &QPushButton::clicked, this, &PairDialog::StartPairing);
  CancelButton = new QPushButton(tr("中止"), this);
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
  RefreshPairedList();
}

PairDialog::~PairDialog() {
  *alive_ = false;
  pairing_.reset();  // cleans up through the backend, which goes after it
}

void PairDialog::StartPairing() {
  if (pairing_->Running()) return;
  StepList->clear();
  AgainButton->setEnabled(false);
  CancelButton->setText(tr("中止"));
  pairing_->Start();
}

void PairDialog::DeviceListChanged() {
  pairing_->DeviceListChanged();
}

void PairDialog::ShowStep(RemotePairing::Step step, const QString& text) {
  // The title carries the step too, for the task bar while the dialog is behind other windows.
  setWindowTitle(tr("Wiiリモコンの登録") + QStringLiteral(" - ") + text);
  if (step == RemotePairing::Step::Failed) {
    QString failure = pairing_->FailureText();
    if (!pairing_->FailureName().isEmpty())
      failure += QStringLiteral("\n") + tr("エラー名: %1").arg(pairing_->FailureName());
    StepList->addItem(failure);
  } else {
    StepList->addItem(text);
  }
  // Paired now: the list shows it while its device node is awaited.
  if (step == RemotePairing::Step::Connected) RefreshPairedList();
  QListWidgetItem* line = StepList->item(StepList->count() - 1);
  if (step == RemotePairing::Step::Failed) line->setForeground(QColor(0xb0, 0x10, 0x10));
  StepList->scrollToBottom();
}

void PairDialog::PairingFinished(bool connected) {
  AgainButton->setEnabled(!connected);
  CancelButton->setText(tr("閉じる"));
  RefreshPairedList();
  if (connected) emit Paired();
}

void PairDialog::CancelClicked() {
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
      [this, alive = std::weak_ptr<bool>(alive_)](const std::optional<BluetoothError>& error,
                                                  const std::vector<BluetoothAdapter>&,
                                                  const std::vector<BluetoothDevice>& devices) {
        if (alive.expired()) return;
        PairedList->clear();
        paired_ = error ? std::vector<BluetoothDevice>{} : PairedRemotes(devices);
        for (const BluetoothDevice& remote : paired_) PairedList->addItem(RemoteLine(remote));
        UnpairButton->setEnabled(PairedList->currentRow() >= 0);
      });
}

void PairDialog::UnpairSelected() {
  const int row = PairedList->currentRow();
  if (row < 0 || row >= static_cast<int>(paired_.size())) return;
  const BluetoothDevice remote = paired_[row];
  UnpairButton->setEnabled(false);
  bluetooth_->RemoveDevice(
      remote.adapter, remote.path,
      [this, alive = std::weak_ptr<bool>(alive_), remote](const std::optional<BluetoothError>& e) {
        if (alive.expired()) return;
        if (e)
          StepList->addItem(tr("%1 の登録を解除できませんでした: %2 (%3)")
                                .arg(RemoteLine(remote), QString::fromStdString(e->text),
                                     QString::fromStdString(e->name)));
        else
          StepList->addItem(tr("%1 の登録を解除しました").arg(RemoteLine(remote)));
        RefreshPairedList();
      });
}
