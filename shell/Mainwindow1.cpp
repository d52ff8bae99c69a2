#include "shell/Mainwindow1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "app/Program.h"
#include "link/Wiiwindow1.h"
#include "platform/Autostart.h"
#include "shell/EmbeddedData.h"
#include "shell/InfoPage.h"
#include "shell/LayoutDialog.h"
#include "shell/PairDialog.h"
#include "shell/RemotePicture.h"
#include "shell/SettingsFile.h"
#include "shell/SvgIcon.h"
#include "translate/LedFeedback.h"

TMainForm1* MainForm1 = nullptr;

QFont WindowFont() {
  static const QString family = [] {
    // From where it lies in the program's file: loaded from its path, the font database would
    // read a copy of it into memory.
    const int id = QFontDatabase::addApplicationFontFromData(
        EmbeddedBytes(QStringLiteral(":/fonts/WindowFont.otf")));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) std::fputs("WiiTarvo_QZ: the window's font is missing\n", stderr);
    return families.isEmpty() ? QStringLiteral("Noto Sans CJK JP") : families.first();
  }();
  QFont font(family);
  font.setPixelSize(12);
  return font;
}

namespace {
// For the window's own texts, every one of which the window font holds (its glyph test sees to
// that). Without a fallback to prepare, Qt loads the font once instead of once for each script
// of the texts (Latin, Han, Hiragana, Katakana), which was a quarter of the window's start-up.
QFont FixedTextFont() {
  QFont font = WindowFont();
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

const QString kCaption = QStringLiteral("Wii-Tarvo: Orbhold(GoogleEarth)");
const QString kTrayHint = QStringLiteral("Wii-Tarvo: Plinthar");
constexpr int kTrayWaitMs = 10000;
constexpr int kTrayRetryMs = 500;
// A window shown after --tray with no notification area is minimised once it has the focus, so
// that losing it tells the restore apart; a compositor that gives it none gets this long.
constexpr int kFocusBeforeMinimiseMs = 2000;

// `placeholder` stands in the list while nothing is chosen, as on a first start: a blank list
// looks broken.
QComboBox* MakeList(QWidget* parent, const QString& hint, const QStringList& entries,
                    const QString& placeholder = {}) {
  auto* list = new QComboBox(parent);
  list->addItems(entries);
  list->setPlaceholderText(placeholder);
  list->setCurrentIndex(-1);
  list->setToolTip(hint);
  list->setMaxVisibleItems(20);
  list->setCursor(Qt::PointingHandCursor);
  return list;
}
}  // namespace

TMainForm1::TMainForm1(Program& program, QWidget* parent)
    : QWidget(parent),
      program_(program),
      services_(program.Services()),
      translator_(program.Translator()),
      LastDirection(translator_.State().LastDirection),
      windowSystem_(WindowSystemFromPlatformName(QGuiApplication::platformName().toStdString())) {
  BuildWindow();
  BuildTrayIcon();
  BuildWindowMenu();
  FormCreate();
  PushChoices();
  connect(ComboBox0, &QComboBox::currentIndexChanged, this, &TMainForm1::PushChoices);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TMainForm1::PushChoices);
  connect(Edit1, &QLineEdit::textChanged, this, &TMainForm1::PushChoices);
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, Guarded(&TMainForm1::LayoutChosen));
}

TMainForm1::~TMainForm1() {
  // The link goes down while this window and the input core are still whole: a report handed
  // over during the stop is mapped by them, and the keys it holds go up through them.
  delete linkWindow_;
  if (MainForm1 == this) MainForm1 = nullptr;
}

void TMainForm1::BuildWindow() {
  setWindowTitle(kCaption);
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(RemotePicture::kWindowSize);
  setWindowIcon(SvgIcon(QStringLiteral(":/app-icon.svg")));
  setFont(FixedTextFont());

  // The placeholders say what the hints say, as short as the lists show whole.
  ComboBox0 = MakeList(this, tr("モーションセンサー設定"),
                       {tr("モーションセンサーOFF"), tr("モーションセンサーON")},
                       tr("モーション設定", "the list's placeholder: at most 100 pixels wide"));
  ComboBox1 = MakeList(this, tr("2ボタン割り当て"), {tr("グリッドON/OFF"), tr("概観マップON/OFF")},
                       tr("2ボタン割り当て", "the list's placeholder: at most 100 pixels wide"));
  // The programs' own names, the same in every language.
  ComboBox2 = MakeList(this, tr("キーを送る地球ソフト"), {});
  FillLayoutList(0);
  Edit1 = new QLineEdit(this);
  ShowLauncherPath(DefaultLauncherPath());
  // What the user types may need the system's fonts too. Set outright: a strategy left unset
  // would be taken from the window's font.
  QFont typedTextFont = WindowFont();
  typedTextFont.setStyleStrategy(QFont::PreferDefault);
  Edit1->setFont(typedTextFont);
  Edit1->setToolTip(tr("GoogleEarthの起動(ランチャー)"));
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setIcon(SvgIcon(QStringLiteral(":/folder-open.svg")));
  SpeedButton1->setToolTip(Edit1->toolTip());
  SpeedButton1->setCursor(Qt::PointingHandCursor);
  SpeedButton1->setFocusPolicy(Qt::TabFocus);
  connect(SpeedButton1, &QToolButton::clicked, this, Guarded(&TMainForm1::SpeedButton1Click));
  Button1 = new QPushButton(tr("■ 作動 (タスクトレイへ) ■"), this);
  Button1->setToolTip(tr("Wiiリモコンの作動"));
  Button1->setCursor(Qt::PointingHandCursor);
  connect(Button1, &QPushButton::clicked, this, Guarded(&TMainForm1::Button1Click));
  Button2 = new QPushButton(QStringLiteral("WiiForm"), this);
  Button2->hide();  // never shown: the link window is for developers only
  connect(Button2, &QPushButton::clicked, this, Guarded(&TMainForm1::Button2Click));

  Button3 = new QPushButton(tr("リモコンを登録(&P)…"), this);
  Button3->setCursor(Qt::PointingHandCursor);
  connect(Button3, &QPushButton::clicked, this, Guarded(&TMainForm1::P1Click));

  RemotePicture::PlaceControls(this,
                               {ComboBox0, ComboBox1, Edit1, SpeedButton1, Button1, ComboBox2});
  RemotePicture::PlacePairButton(Button3, Button1);
  Button4 = new QPushButton(tr("ボタン割り当て…"), this);
  Button4->setToolTip(tr("ボタンごとに送るキーを決めた、自分の割り当てを作ります"));
  Button4->setCursor(Qt::PointingHandCursor);
  connect(Button4, &QPushButton::clicked, this, Guarded(&TMainForm1::Button4Click));
  RemotePicture::PlaceLayoutButton(Button4, ComboBox2);
  setTabOrder(Button1, ComboBox0);
  setTabOrder(ComboBox0, Edit1);
  setTabOrder(Edit1, SpeedButton1);
  setTabOrder(SpeedButton1, Button2);
  setTabOrder(Button2, ComboBox1);
  setTabOrder(ComboBox1, ComboBox2);
  setTabOrder(ComboBox2, Button4);
  Button1->setFocus();
  for (QWidget* control : std::initializer_list<QWidget*>{ComboBox0, ComboBox1, ComboBox2, Edit1,
                                                          SpeedButton1, Button1, Button3, Button4})
    control->installEventFilter(this);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TMainForm1::BuildTrayIcon() {
  PopupMenu1 = new QMenu(this);
  S1 = PopupMenu1->addAction(tr("設定(&S)..."), this, Guarded(&TMainForm1::S1Click));
  PopupMenu1->addSeparator();
  A1 = PopupMenu1->addAction(tr("インフォメーション(&I)..."), this, Guarded(&TMainForm1::A1Click));
  PopupMenu1->addSeparator();
  P1 = PopupMenu1->addAction(tr("リモコンを登録(&P)..."), this, Guarded(&TMainForm1::P1Click));
  R1 = PopupMenu1->addAction(tr("自動再接続(&R)"));
  R1->setCheckable(true);
  R1->setChecked(true);
  connect(R1, &QAction::toggled, this, [this](bool on) {
    if (linkWindow_) linkWindow_->SetAutoReconnect(on);
  });
  L1 = PopupMenu1->addAction(tr("ログイン時に起動(&L)"));
  L1->setCheckable(true);
  L1->setChecked(Autostart().Enabled());
  connect(L1, &QAction::toggled, this, ShowingErrors(services_.messages.get(), [this] {
            const AutostartEntry entry = Autostart();
            try {
              entry.SetEnabled(L1->isChecked());
            } catch (...) {
              const QSignalBlocker keep(L1);
              L1->setChecked(entry.Enabled());
              throw;
            }
          }));
  PopupMenu1->addSeparator();
  X1 = PopupMenu1->addAction(tr("終了(&X)"), this, Guarded(&TMainForm1::X1Click));

  trayRetry_ = new QTimer(this);
  trayRetry_->setSingleShot(true);
  connect(trayRetry_, &QTimer::timeout, this, Guarded(&TMainForm1::GoToTrayWhenThere));
}

QSystemTrayIcon* TMainForm1::TrayIcon() {
  if (trayIcon_) return trayIcon_;
  trayIcon_ = new QSystemTrayIcon(SvgIcon(QStringLiteral(":/app-icon.svg")), this);
  trayIcon_->setToolTip(kTrayHint);
  trayIcon_->setContextMenu(PopupMenu1);
  connect(trayIcon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            const bool restore =
                reason == QSystemTrayIcon::DoubleClick ||
                (reason == QSystemTrayIcon::Trigger && services_.isStatusNotifierTray());
            if (!restore) return;
            RestoreApplication();
            Guarded (&TMainForm1::S1Click)();
          });
  return trayIcon_;
}

// The menu holds the tray menu's own options, so each shows and changes the same setting
// wherever the user meets it.
void TMainForm1::BuildWindowMenu() {
  H1 = new QAction(tr("ヘルプ(&H)"), this);
  H1->setShortcut(QKeySequence::HelpContents);
  connect(H1, &QAction::triggered, this, Guarded(&TMainForm1::H1Click));
  addAction(H1);  // F1 from anywhere in the window, the menu closed
  WindowMenu1 = new QMenu(this);
  WindowMenu1->addAction(H1);
  WindowMenu1->addSeparator();
  WindowMenu1->addAction(R1);
  WindowMenu1->addAction(L1);

  MenuButton1 = new QToolButton(this);
  MenuButton1->setIcon(SvgIcon(QStringLiteral(":/menu.svg")));
  MenuButton1->setToolTip(tr("メニュー"));
  MenuButton1->setAccessibleName(MenuButton1->toolTip());
  MenuButton1->setCursor(Qt::PointingHandCursor);
  MenuButton1->setPopupMode(QToolButton::InstantPopup);
  // Its bars straight on the window's blue: a dark theme's button face would swallow them.
  MenuButton1->setAutoRaise(true);
  MenuButton1->setMenu(WindowMenu1);
  MenuButton1->setFocusPolicy(Qt::TabFocus);
  RemotePicture::PlaceMenuButton(MenuButton1);
  MenuButton1->installEventFilter(this);
}

AutostartEntry TMainForm1::Autostart() const {
  return AutostartEntry(services_.autostartFolder(), services_.programFilePath());
}

bool TMainForm1::TrayIconVisible() const {
  return trayIcon_ && trayIcon_->isVisible();
}

QString TMainForm1::TrayToolTip() const {
  return trayIcon_ ? trayIcon_->toolTip() : kTrayHint;
}

QString TMainForm1::LinkStateText() const {
  switch (linkWindow_->State()) {
    case TWiiForm1::LinkState::Linked:
      if (linkWindow_->BatteryPercent())
        return tr(" - 接続中") + tr(" (電池 %1%)").arg(*linkWindow_->BatteryPercent());
      return tr(" - 接続中");
    case TWiiForm1::LinkState::Waiting:
    case TWiiForm1::LinkState::Relinking:
      return tr(" - リモコン待ち");
    case TWiiForm1::LinkState::Idle:
      break;
  }
  return {};
}

// The tray tells whether the remote is linked or awaited, and its battery when the system knows;
// without a tray, the minimised window's title (and on X11 its icon) tells the same.
void TMainForm1::ShowLinkState() {
  const QString state = LinkStateText();
  TrayIcon()->setToolTip(kTrayHint + state);
  const bool linked = linkWindow_->State() == TWiiForm1::LinkState::Linked;
  const QIcon icon =
      SvgIcon(linked ? QStringLiteral(":/app-icon.svg") : QStringLiteral(":/app-icon-waiting.svg"));
  TrayIcon()->setIcon(icon);
  if (minimisedPlan_.titleShowsLink) {
    // Qt adds the application's name to every window title that differs from it, and this title
    // already starts with that name.
    if (!displayNameBefore_) displayNameBefore_ = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(kCaption + state);
    setWindowTitle(kCaption + state);
  }
  if (minimisedPlan_.iconShowsLink) setWindowIcon(icon);
}

void TMainForm1::TellRemoteLost() {
  services_.messages->Notify(tr("Wiiリモコンが切断されました").toStdString());
}

void TMainForm1::paintEvent(QPaintEvent*) {
  if (picture_.isNull() || pictureRatio_ != devicePixelRatioF()) {
    pictureRatio_ = devicePixelRatioF();
    picture_ = RemotePicture::RenderPicture(pictureRatio_);
  }
  QPainter painter(this);
  RemotePicture::PaintBackground(painter, picture_);
  RemotePicture::PaintAnnotationLines(painter);
  QWidget* focused = focusWidget();
  if (keyboardFocus_ && focused && focused->parentWidget() == this && focused->hasFocus() &&
      focused->isVisible())
    RemotePicture::PaintFocusRing(painter, focused->geometry());
}

// ---- Handlers ----

void TMainForm1::FormCreate() {
  try {
    LoadSettings();
  } catch (const std::exception& error) {
    services_.messages->ShowError(ShownText(error));
  }
}

TWiiForm1& TMainForm1::LinkWindow() {
  if (!linkWindow_) BuildLinkWindow();
  return *linkWindow_;
}

void TMainForm1::BuildLinkWindow() {
  const bool hasHid = program_.HasHid();
  linkWindow_ = new TWiiForm1(this, program_.Link(), *services_.messages);
  WiiForm1 = linkWindow_;
  RemoteLink& link = linkWindow_->Link();
  connect(&link, &RemoteLink::LinkStateChanged, this, Guarded(&TMainForm1::ShowLinkState));
  connect(&link, &RemoteLink::RemoteLost, this, Guarded(&TMainForm1::TellRemoteLost));
  // The LED clock ticks through this window's handler, under its form name.
  link.Linked().RouteTimer(link.Linked().LedTimer, this, [this] { Timer1Timer(); });
  linkWindow_->SetAutoReconnect(R1->isChecked());
  link.AnswerNoRemoteWith([this](const std::string& text) {
    ShowingErrors(services_.messages.get(), [this, text] { AnswerNoRemote(text); })();
  });
  // The device watch lists the remotes an event-loop turn later; a start right now needs them.
  if (hasHid) linkWindow_->HidCtlDeviceChange();
}

void TMainForm1::Button1Click() {
  LinkWindow().Button1Click();
  if (LinkWindow().Running() != 1) return;
  SaveSettingsAtStart();
  LinkWindow().Link().Linked().StartFeedback(ComboBox0->currentIndex() == 1);
  PlaceAfterStart(StartKind::Button);
}

void TMainForm1::PlaceAfterStart(StartKind kind) {
  const StartPlan plan = PlanStart(services_.isTrayAvailable(), kind, windowSystem_);
  switch (plan.place) {
    case StartPlace::Tray:
      GoToTray();
      return;
    case StartPlace::WaitForTray:
      trayRetry_->start(kTrayRetryMs);
      return;
    case StartPlace::MinimisedWindow:
      WaitMinimised(plan);
      return;
  }
}

void TMainForm1::GoToTray() {
  TrayIcon()->show();
  setWindowState(windowState() | Qt::WindowMinimized);
  hide();
}

void TMainForm1::StartInTray() {
  // A later copy started with --tray leaves a link that runs or waits as it is.
  if (linkWindow_ && linkWindow_->State() != TWiiForm1::LinkState::Idle) return;
  const std::string error = LinkWindow().StartWaiting();
  if (!error.empty()) {
    show();
    services_.messages->ShowError(error);
    return;
  }
  SaveSettingsAtStart();
  LinkWindow().Link().Linked().StartFeedback(ComboBox0->currentIndex() == 1);
  trayWaits_ = 0;
  GoToTrayWhenThere();
}

// At login the panel may come up after the program: ask again for a while before going on
// without a tray.
void TMainForm1::GoToTrayWhenThere() {
  PlaceAfterStart(++trayWaits_ < kTrayWaitMs / kTrayRetryMs ? StartKind::AtLogin
                                                            : StartKind::AtLoginWaitOver);
}

// No notification area: the window itself waits in the task bar or dash, its title saying how
// the link is, and bringing it back is the restore.
void TMainForm1::WaitMinimised(const StartPlan& plan) {
  minimisedPlan_ = plan;
  ShowLinkState();
  if (!plan.showFirst) {
    MinimiseNow();
    return;
  }
  minimiseWhenActive_ = true;
  show();
  QTimer::singleShot(kFocusBeforeMinimiseMs, this, [this] {
    if (minimiseWhenActive_) MinimiseNow();
  });
}

void TMainForm1::MinimiseNow() {
  minimiseWhenActive_ = false;
  const bool active = isActiveWindow();
  const bool shown = isVisible() && !isMinimized();
  showMinimized();
  // Watched from now on: the state change that our own request made is not the window system's.
  restoreWatch_.Minimised(minimisedPlan_.restoreBy, active, shown);
  if (QWindow* handle = windowHandle()) {
    handle->removeEventFilter(this);
    handle->installEventFilter(this);
  }
}

void TMainForm1::LeaveMinimisedWait() {
  restoreWatch_.Stop();
  minimiseWhenActive_ = false;
  if (!minimisedPlan_.titleShowsLink) return;
  minimisedPlan_ = {};
  if (displayNameBefore_)
    QGuiApplication::setApplicationDisplayName(*std::exchange(displayNameBefore_, std::nullopt));
  setWindowTitle(kCaption);
  setWindowIcon(SvgIcon(QStringLiteral(":/app-icon.svg")));
}

bool TMainForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    keyboardFocus_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                     reason == Qt::ShortcutFocusReason;
    update();
  } else if (event->type() == QEvent::FocusOut) {
    update();
  }
  if (event->type() == QEvent::Expose && watched == windowHandle() && !windowHandle()->isExposed())
    restoreWatch_.Hidden();
  return QWidget::eventFilter(watched, event);
}

void TMainForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  bool restored = false;
  if (event->type() == QEvent::WindowStateChange) {
    const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    restored =
        restoreWatch_.StateChanged(old & Qt::WindowMinimized, windowState() & Qt::WindowMinimized);
  } else if (event->type() == QEvent::ActivationChange) {
    if (minimiseWhenActive_ && isActiveWindow()) {
      // Minimised from within the focus change that Qt is still telling its widgets about.
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (minimiseWhenActive_) MinimiseNow();
          },
          Qt::QueuedConnection);
      return;
    }
    restored = restoreWatch_.ActivationChanged(isActiveWindow());
  }
  // The restore changes the window's state again: it runs once this event is done.
  if (restored)
    QMetaObject::invokeMethod(this, Guarded(&TMainForm1::S1Click), Qt::QueuedConnection);
}

// While a start at login still waits for the panel, the window is on its way to the tray: the
// user who asks for it then wants it back, as from the tray.
void TMainForm1::ShowFromAnotherCopy() {
  if (TrayIconVisible() || trayRetry_->isActive()) {
    Guarded (&TMainForm1::S1Click)();
    return;
  }
  show();
  RestoreApplication();
}

void TMainForm1::EndBySignal() {
  ended_ = true;
  // Every key goes up before the session does, and before the save: a held key would repeat
  // while the save waits for the disk.
  if (linkWindow_) linkWindow_->Button2Click();
  try {
    SaveSettings();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "WiiTarvo_QZ: %s\n", error.what());
  }
  QCoreApplication::exit(0);
}

void TMainForm1::SaveSettingsAtStart() {
  try {
    SaveSettings();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "WiiTarvo_QZ: %s\n", error.what());
    if (startSaveFailureShown_) return;
    startSaveFailureShown_ = true;
    // Told once the start is over: the box's own event loop may serve a restore, a stop or a
    // device change, none of which may land between the start and the window's place.
    QMetaObject::invokeMethod(
        this, [this, text = ShownText(error)] { services_.messages->ShowMessage(text); },
        Qt::QueuedConnection);
  }
}

void TMainForm1::RestoreApplication() {
  setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

void TMainForm1::S1Click() {
  trayRetry_->stop();  // a restore ends a start's wait for the panel
  LeaveMinimisedWait();
  show();
  RestoreApplication();
  if (trayIcon_) trayIcon_->hide();
  if (!linkWindow_) return;  // never started: nothing to stop
  linkWindow_->Link().Linked().StopFeedback(ComboBox0->currentIndex() == 1);
  linkWindow_->Button2Click();
}

void TMainForm1::A1Click() {
  // A packager who sets a web page of the maker's gets it; otherwise the help page installed
  // with the program opens.
  if (!std::string_view(WIITARVO_INFO_PAGE_BASE).empty()) {
    services_.launcher->OpenAddress(
        InfoPageAddress(WIITARVO_INFO_PAGE_BASE, services_.programFilePath()));
    return;
  }
  H1Click();
}

// The page on this machine, which says how to pair: the one help that works without a network.
void TMainForm1::H1Click() {
  const std::string helpPage = HelpPagePath(services_.programFilePath());
  if (helpPage.empty()) throw std::runtime_error(tr("ヘルプページが見つかりません").toStdString());
  services_.launcher->OpenAddress(HelpPageAddress(helpPage));
}

// "Not registered" is also what a remote that is paired and only asleep gets, so the text says
// both ways on. Closing the box (its third answer, Escape, the title bar) leaves everything as it
// was: the user who has just woken the remote presses the start button again, and a box that is
// only closed must never start a wait or a pairing nobody picked.
void TMainForm1::AnswerNoRemote(const std::string& notRegistered) {
  const std::string text =
      notRegistered + "\n\n" +
      tr("登録済みのリモコンなら、いずれかのボタンを押してください。このパソコンで SYNC ボタンを押"
         "して登録したリモコンは、それだけでつながります。まだ登録していなければ、登録してくだ"
         "さい。")
          .toStdString();
  enum Answer { kWait, kPair, kClose };
  const int answer = services_.messages->Choose(
      text, {tr("通知領域で待つ(&W)").toStdString(), tr("リモコンを登録(&P)…").toStdString(),
             tr("閉じる").toStdString()});
  switch (answer) {
    case kWait:
      StartInTray();
      return;
    case kPair:
      P1Click();
      return;
    default:
      return;
  }
}

void TMainForm1::X1Click() {
  close();
}

void TMainForm1::SpeedButton1Click() {
  const std::optional<std::string> chosen = services_.chooseFile(Edit1->text().toStdString());
  if (chosen) Edit1->setText(QString::fromStdString(*chosen));
}

void TMainForm1::Button2Click() {
  LinkWindow().show();
}

void TMainForm1::P1Click() {
  if (!services_.createBluetooth) throw std::runtime_error("no Bluetooth backend in this build");
  TWiiForm1& link = LinkWindow();
  if (!pairDialog_) {
    pairDialog_ = new PairDialog(
        services_.createBluetooth(), [&link] { return link.RemotesListed(); }, {}, this);
    connect(&link.Link(), &RemoteLink::DeviceListChanged, pairDialog_,
            &PairDialog::DeviceListChanged);
    // Linked as the start button links; in the tray the waiting link takes the remote itself.
    connect(pairDialog_, &PairDialog::Paired, this, [this] {
      if (!TrayIconVisible()) Guarded (&TMainForm1::Button1Click)();
    });
  }
  pairDialog_->show();
  pairDialog_->raise();
  pairDialog_->activateWindow();
  pairDialog_->StartPairing();
}

void TMainForm1::closeEvent(QCloseEvent* event) {
  if (!FormClose()) {
    event->ignore();
    return;
  }
  event->accept();
  ended_ = true;
  // The window may be hidden in the notification area, where closing it would not end the
  // application by itself.
  QCoreApplication::exit(0);
}

// A save that keeps failing (a read-only file system, a full disk, a read-only link target) must
// not lock the user in: the user may end without saving.
bool TMainForm1::FormClose() {
  try {
    SaveSettings();
    return true;
  } catch (const std::exception& error) {
    return services_.messages->AskYesNo(ShownText(error) + "\n\n" +
                                        tr("設定を保存せずに終了しますか？").toStdString());
  }
}

// ---- Input core ----

TTimer* TMainForm1::Timer1() {
  return LinkWindow().Link().Linked().LedTimer;
}

void TMainForm1::Timer1Timer() {
  LinkWindow().Link().Linked().LedClockTick();
}

void TMainForm1::PushChoices() {
  translator_.Choices() = {ComboBox0->currentIndex() == 1, ComboBox1->currentIndex(),
                           LauncherPath()};
}

// ---- Layout ----

namespace {
constexpr char kMarbleProgram[] = "/usr/bin/marble-qt";
}  // namespace

// The input core lifts whatever the old layout holds before it takes the new one, so a change
// while the remote is held is safe.
void TMainForm1::ApplyLayout() {
  const int index = ComboBox2->currentIndex();
  const Layout& layout = index >= 2 && index - 2 < static_cast<int>(userLayouts_.size())
                             ? userLayouts_[static_cast<size_t>(index - 2)].layout
                         : index == 1 ? MarbleLayout()
                                      : GoogleEarthLayout();
  if (translator_.ActiveLayout() != layout) translator_.UseLayout(layout);
  RemotePicture::ShowLayout(this, layout, ComboBox1);
}

// A user who moves to Marble has seldom also installed Google Earth: the default path would
// launch nothing.
void TMainForm1::LayoutChosen() {
  layoutChosen_ = true;
  ApplyLayout();
  if (ComboBox2->currentIndex() == 1 && LauncherPath() == DefaultLauncherPath() &&
      services_.isProgram && services_.isProgram(kMarbleProgram))
    Edit1->setText(QString::fromLatin1(kMarbleProgram));
}

std::string TMainForm1::LayoutValue() const {
  if (!layoutChosen_) return storedLayout_;
  const int index = ComboBox2->currentIndex();
  if (index >= 2 && index - 2 < static_cast<int>(userLayouts_.size()))
    return userLayouts_[static_cast<size_t>(index - 2)].section;
  return index == 1 ? kMarbleLayoutValue : kGoogleEarthLayoutValue;
}

void TMainForm1::FillLayoutList(int index) {
  const QSignalBlocker quiet(ComboBox2);
  ComboBox2->clear();
  // The programs' own names, the same in every language.
  ComboBox2->addItems({QStringLiteral("Google Earth"), QStringLiteral("Marble")});
  for (const UserLayout& user : userLayouts_)
    ComboBox2->addItem(QString::fromStdString(user.layout.name));
  ComboBox2->setCurrentIndex(index < ComboBox2->count() ? index : 0);
}

// Opened beside the window rather than run in a loop of its own: the link goes on while the user
// edits, and nothing changes until the confirm.
void TMainForm1::Button4Click() {
  if (layoutDialog_) {
    layoutDialog_->raise();
    layoutDialog_->activateWindow();
    return;
  }
  layoutDialog_ =
      new LayoutDialog(userLayouts_, ComboBox1->currentIndex(), ComboBox2->currentIndex(), this);
  layoutDialog_->setAttribute(Qt::WA_DeleteOnClose);
  layoutDialog_->SetKeep([this](std::vector<UserLayout>& layouts, int current) {
    return KeepLayouts(layouts, current);
  });
  connect(layoutDialog_, &QObject::destroyed, this, [this] { layoutDialog_ = nullptr; });
  layoutDialog_->open();
}

// The layout the dialog shows last is the one the keys follow from now on. The file first: a
// write that fails changes nothing here.
bool TMainForm1::KeepLayouts(std::vector<UserLayout>& layouts, int current) {
  bool written = false;
  ShowingErrors(services_.messages.get(), [&] {
    WriteUserLayouts(SettingsPath(), layouts);
    written = true;
  })();
  if (!written) return false;
  userLayouts_ = layouts;
  FillLayoutList(current);
  layoutChosen_ = true;
  ApplyLayout();
  return true;
}

// ---- Launcher path ----

void TMainForm1::ShowLauncherPath(const std::string& bytes) {
  storedLauncherPath_ = bytes;
  Edit1->setText(QString::fromStdString(bytes));
  shownLauncherPath_ = Edit1->text();  // as the field keeps it: cut at its maximum length
  // The end of a long path names the program; its start (/opt/...) says little.
  Edit1->setCursorPosition(static_cast<int>(Edit1->text().size()));
}

// The field's text can say less than the bytes it shows: bytes that are no UTF-8, a path longer
// than the field takes. Until the user changes it, the path is the bytes.
std::string TMainForm1::LauncherPath() const {
  if (Edit1->text() == shownLauncherPath_) return storedLauncherPath_;
  return Edit1->text().toStdString();
}

// ---- Settings file ----

// Decided once, at the first read: the choice probes the program's folder, and a chmod or a
// remount during the run must not split the settings between two files.
std::string TMainForm1::SettingsPath() {
  if (settingsPath_.empty()) settingsPath_ = services_.settingsFilePath();
  return settingsPath_;
}

void TMainForm1::LoadSettings() {
  const StoredSettings defaults{ComboBox0->currentIndex(), ComboBox1->currentIndex(),
                                LauncherPath()};
  const StoredSettings stored = ReadSettings(SettingsPath(), defaults);
  ComboBox0->setCurrentIndex(ListIndexFromStored(stored.motionSensor));
  ComboBox1->setCurrentIndex(ListIndexFromStored(stored.twoButton));
  ShowLauncherPath(stored.launcherPath);
  R1->setChecked(stored.autoReconnect);

  storedLayout_ = stored.layout;
  layoutChosen_ = false;
  const UserLayoutsInFile inFile = ReadUserLayoutsFile(SettingsPath());
  userLayouts_ = inFile.layouts;
  int index = stored.layout == kMarbleLayoutValue ? 1 : 0;
  if (const UserLayout* user = FindUserLayout(userLayouts_, stored.layout))
    index = 2 + static_cast<int>(user - userLayouts_.data());
  FillLayoutList(index);
  ApplyLayout();
  // Told once the window is built: a box opened now would run its own event loop in the middle
  // of the start. The values stay in the file for the version or the hand that wrote them.
  std::vector<std::string> told;
  for (const BrokenSection& broken : inFile.broken)
    told.push_back(tr("設定ファイルの [%1] は %2 行目「%3」を読めないため、使えません")
                       .arg(QString::fromStdString(broken.section), QString::number(broken.line),
                            QString::fromStdString(broken.text))
                       .toStdString());
  const bool known =
      index != 0 || stored.layout.empty() || stored.layout == kGoogleEarthLayoutValue ||
      std::any_of(inFile.broken.begin(), inFile.broken.end(), [&](const BrokenSection& b) {
        return QString::fromStdString(b.section).compare(QString::fromStdString(stored.layout),
                                                         Qt::CaseInsensitive) == 0;
      });
  if (!known)
    told.push_back(tr("設定ファイルの地球ソフト「%1」はこの版にないため、Google "
                      "Earthのキーを使います")
                       .arg(QString::fromStdString(stored.layout))
                       .toStdString());
  if (told.empty()) return;
  std::string text;
  for (const std::string& line : told) text += (text.empty() ? "" : "\n") + line;
  QMetaObject::invokeMethod(
      this, [this, text] { services_.messages->ShowMessage(text); }, Qt::QueuedConnection);
}

void TMainForm1::SaveSettings() {
  WriteSettings(SettingsPath(), {ComboBox0->currentIndex(), ComboBox1->currentIndex(),
                                 LauncherPath(), R1->isChecked(), LayoutValue()});
}
