#include "shell/LayoutDialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <utility>

#include "shell/KeyNames.h"
#include "shell/Mainwindow1.h"  // WindowFont

namespace {
struct QtKeyName {
  int qtKey;
  const char* name;
};

// Keys whose name is not the character they type. The keypad's keys come with KeypadModifier.
constexpr QtKeyName kNamedKeys[] = {
    {Qt::Key_Up, "UP"},
    {Qt::Key_Down, "DOWN"},
    {Qt::Key_Left, "LEFT"},
    {Qt::Key_Right, "RIGHT"},
    {Qt::Key_Home, "HOME"},
    {Qt::Key_End, "END"},
    {Qt::Key_PageUp, "PRIOR"},
    {Qt::Key_PageDown, "NEXT"},
    {Qt::Key_Insert, "INSERT"},
    {Qt::Key_Delete, "DELETE"},
    {Qt::Key_Backspace, "BACK"},
    {Qt::Key_Tab, "TAB"},
    {Qt::Key_Backtab, "TAB"},
    {Qt::Key_Return, "RETURN"},
    {Qt::Key_Enter, "RETURN"},
    {Qt::Key_Escape, "ESCAPE"},
    {Qt::Key_Space, "SPACE"},
    {Qt::Key_Pause, "PAUSE"},
    {Qt::Key_Print, "SNAPSHOT"},
    {Qt::Key_CapsLock, "CAPITAL"},
    {Qt::Key_NumLock, "NUMLOCK"},
    {Qt::Key_ScrollLock, "SCROLL"},
    {Qt::Key_Menu, "APPS"},
    {Qt::Key_VolumeUp, "VOLUME_UP"},
    {Qt::Key_VolumeDown, "VOLUME_DOWN"},
    {Qt::Key_VolumeMute, "VOLUME_MUTE"},
    {Qt::Key_MediaPlay, "MEDIA_PLAY_PAUSE"},
    {Qt::Key_MediaTogglePlayPause, "MEDIA_PLAY_PAUSE"},
    {Qt::Key_MediaStop, "MEDIA_STOP"},
    {Qt::Key_MediaNext, "MEDIA_NEXT_TRACK"},
    {Qt::Key_MediaPrevious, "MEDIA_PREV_TRACK"},
    {Qt::Key_Back, "BROWSER_BACK"},
    {Qt::Key_Forward, "BROWSER_FORWARD"},
    {Qt::Key_Refresh, "BROWSER_REFRESH"},
    {Qt::Key_Stop, "BROWSER_STOP"},
    {Qt::Key_Search, "BROWSER_SEARCH"},
    {Qt::Key_Favorites, "BROWSER_FAVORITES"},
    {Qt::Key_HomePage, "BROWSER_HOME"},
    {Qt::Key_LaunchMail, "LAUNCH_MAIL"},
    {Qt::Key_LaunchMedia, "LAUNCH_MEDIA_SELECT"},
};

// The punctuation of the main keyboard by its character: US names, as Windows has them. Each
// shifted character names its key alone.
constexpr QtKeyName kCharacterKeys[] = {
    {Qt::Key_Plus, "OEM_PLUS"},      {Qt::Key_Equal, "OEM_PLUS"},
    {Qt::Key_Minus, "OEM_MINUS"},    {Qt::Key_Underscore, "OEM_MINUS"},
    {Qt::Key_Comma, "OEM_COMMA"},    {Qt::Key_Less, "OEM_COMMA"},
    {Qt::Key_Period, "OEM_PERIOD"},  {Qt::Key_Greater, "OEM_PERIOD"},
    {Qt::Key_Semicolon, "OEM_1"},    {Qt::Key_Colon, "OEM_1"},
    {Qt::Key_Slash, "OEM_2"},        {Qt::Key_Question, "OEM_2"},
    {Qt::Key_QuoteLeft, "OEM_3"},    {Qt::Key_AsciiTilde, "OEM_3"},
    {Qt::Key_BracketLeft, "OEM_4"},  {Qt::Key_BraceLeft, "OEM_4"},
    {Qt::Key_Backslash, "OEM_5"},    {Qt::Key_Bar, "OEM_5"},
    {Qt::Key_BracketRight, "OEM_6"}, {Qt::Key_BraceRight, "OEM_6"},
    {Qt::Key_Apostrophe, "OEM_7"},   {Qt::Key_QuoteDbl, "OEM_7"},
    {Qt::Key_Exclam, "1"},           {Qt::Key_At, "2"},
    {Qt::Key_NumberSign, "3"},       {Qt::Key_Dollar, "4"},
    {Qt::Key_Percent, "5"},          {Qt::Key_AsciiCircum, "6"},
    {Qt::Key_Ampersand, "7"},        {Qt::Key_Asterisk, "8"},
    {Qt::Key_ParenLeft, "9"},        {Qt::Key_ParenRight, "0"},
};

constexpr QtKeyName kKeypadKeys[] = {
    {Qt::Key_Plus, "ADD"},      {Qt::Key_Minus, "SUBTRACT"}, {Qt::Key_Asterisk, "MULTIPLY"},
    {Qt::Key_Slash, "DIVIDE"},  {Qt::Key_Period, "DECIMAL"}, {Qt::Key_Comma, "DECIMAL"},
    {Qt::Key_Enter, "RETURN"},  {Qt::Key_Home, "HOME"},      {Qt::Key_End, "END"},
    {Qt::Key_Up, "UP"},         {Qt::Key_Down, "DOWN"},      {Qt::Key_Left, "LEFT"},
    {Qt::Key_Right, "RIGHT"},   {Qt::Key_PageUp, "PRIOR"},   {Qt::Key_PageDown, "NEXT"},
    {Qt::Key_Insert, "INSERT"}, {Qt::Key_Delete, "DELETE"},
};

constexpr QtKeyName kModifiers[] = {
    {Qt::Key_Control, "CONTROL"}, {Qt::Key_Shift, "SHIFT"},  {Qt::Key_Alt, "MENU"},
    {Qt::Key_Meta, "LWIN"},       {Qt::Key_Super_L, "LWIN"}, {Qt::Key_Super_R, "LWIN"},
};

template <size_t N>
const char* NameIn(const QtKeyName (&table)[N], int qtKey) {
  for (const QtKeyName& row : table)
    if (row.qtKey == qtKey) return row.name;
  return nullptr;
}

// The main key's name and whether the character it stands for already says SHIFT.
std::optional<std::pair<std::string, bool>> MainKey(int qtKey, bool keypad) {
  if (keypad) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
      return std::pair{"NUMPAD" + std::to_string(qtKey - Qt::Key_0), false};
    if (const char* name = NameIn(kKeypadKeys, qtKey)) return std::pair{std::string(name), false};
  }
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
    return std::pair{std::string(1, static_cast<char>(qtKey)), false};
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
    return std::pair{"F" + std::to_string(qtKey - Qt::Key_F1 + 1), false};
  if (const char* name = NameIn(kNamedKeys, qtKey)) return std::pair{std::string(name), false};
  if (const char* name = NameIn(kCharacterKeys, qtKey)) return std::pair{std::string(name), true};
  return std::nullopt;
}

const char* const kKindTexts[] = {
    QT_TRANSLATE_NOOP("LayoutDialog", "押している間キーを押す"),
    QT_TRANSLATE_NOOP("LayoutDialog", "押すたびにキーを1回"),
    QT_TRANSLATE_NOOP("LayoutDialog", "プログラムを起動"),
    QT_TRANSLATE_NOOP("LayoutDialog", "何もしない"),
};
constexpr Action::Kind kKinds[] = {Action::Kind::Held, Action::Kind::Tap, Action::Kind::Launch,
                                   Action::Kind::Nothing};

const char* const kControlTexts[kControlCount] = {
    QT_TRANSLATE_NOOP("LayoutDialog", "十字キー上"),
    QT_TRANSLATE_NOOP("LayoutDialog", "十字キー下"),
    QT_TRANSLATE_NOOP("LayoutDialog", "十字キー左"),
    QT_TRANSLATE_NOOP("LayoutDialog", "十字キー右"),
    QT_TRANSLATE_NOOP("LayoutDialog", "Aボタン"),
    QT_TRANSLATE_NOOP("LayoutDialog", "Bボタン"),
    QT_TRANSLATE_NOOP("LayoutDialog", "－ボタン"),
    QT_TRANSLATE_NOOP("LayoutDialog", "＋ボタン"),
    QT_TRANSLATE_NOOP("LayoutDialog", "1ボタン"),
    QT_TRANSLATE_NOOP("LayoutDialog", "2ボタン"),
    QT_TRANSLATE_NOOP("LayoutDialog", "HOMEボタン"),
    QT_TRANSLATE_NOOP("LayoutDialog", "前に傾ける"),
    QT_TRANSLATE_NOOP("LayoutDialog", "後ろに傾ける"),
    QT_TRANSLATE_NOOP("LayoutDialog", "左に傾ける"),
    QT_TRANSLATE_NOOP("LayoutDialog", "右に傾ける"),
};

int KindIndex(Action::Kind kind) {
  for (int i = 0; i < 4; ++i)
    if (kKinds[i] == kind) return i;
  return 3;
}

bool TakesKeys(Action::Kind kind) {
  return kind == Action::Kind::Held || kind == Action::Kind::Tap;
}

// The keys as the user set them, whether or not the key table reads them: the problem line says
// what it lacks.
std::vector<std::string> SplitKeys(const QString& text) {
  if (text.isEmpty()) return {};
  return {text.toStdString()};
}

const Layout& BuiltIn(int index) {
  return index == 1 ? MarbleLayout() : GoogleEarthLayout();
}
}  // namespace

std::optional<std::string> CapturedKeys(int qtKey, Qt::KeyboardModifiers modifiers) {
  if (NameIn(kModifiers, qtKey)) return std::nullopt;
  const auto main = MainKey(qtKey, modifiers.testFlag(Qt::KeypadModifier));
  if (!main) return std::nullopt;
  std::string keys;
  if (modifiers.testFlag(Qt::ControlModifier)) keys += "CONTROL+";
  if (modifiers.testFlag(Qt::ShiftModifier) && !main->second && qtKey != Qt::Key_Backtab)
    keys += "SHIFT+";
  if (qtKey == Qt::Key_Backtab) keys += "SHIFT+";
  if (modifiers.testFlag(Qt::AltModifier)) keys += "MENU+";
  if (modifiers.testFlag(Qt::MetaModifier)) keys += "LWIN+";
  return keys + main->first;
}

std::optional<std::string> ModifierAlone(int qtKey) {
  if (const char* name = NameIn(kModifiers, qtKey)) return std::string(name);
  return std::nullopt;
}

KeyCaptureField::KeyCaptureField(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  setPlaceholderText(tr("キーを押す"));
  setToolTip(tr("送るキーの組み合わせを押してください"));
}

// Tab reaches a widget through event() before keyPressEvent; a Tab with a modifier is a key to
// take, a Tab alone moves on.
bool KeyCaptureField::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (tab && mods) {
      keyPressEvent(key);
      return true;
    }
  }
  return QLineEdit::event(event);
}

void KeyCaptureField::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier |
                                                           Qt::AltModifier | Qt::MetaModifier);
  if (event->key() == Qt::Key_Escape && !mods) {
    event->ignore();  // the dialog's cancel
    return;
  }
  if (const auto modifier = ModifierAlone(event->key())) {
    if (!event->isAutoRepeat()) modifierDown_ = modifier;
    event->accept();
    return;
  }
  modifierDown_.reset();
  const auto keys = CapturedKeys(event->key(), event->modifiers());
  if (!keys) {
    event->accept();
    return;
  }
  setText(QString::fromStdString(*keys));
  emit Captured(text());
  event->accept();
}

// A modifier pressed and let go with nothing else is a key of its own.
void KeyCaptureField::keyReleaseEvent(QKeyEvent* event) {
  const auto modifier = ModifierAlone(event->key());
  if (modifier && !event->isAutoRepeat() && modifierDown_ == modifier) {
    modifierDown_.reset();
    setText(QString::fromStdString(*modifier));
    emit Captured(text());
  }
  event->accept();
}

LayoutDialog::LayoutDialog(std::vector<UserLayout> layouts, int twoButtonChoice, int current,
                           QWidget* parent)
    : QDialog(parent), layouts_(std::move(layouts)), twoButtonChoice_(twoButtonChoice) {
  setFont(WindowFont());
  setObjectName(QStringLiteral("LayoutDialog"));
  setWindowTitle(tr("ボタン割り当て"));

  LayoutList = new QListWidget(this);
  LayoutList->setMinimumWidth(150);
  NewButton = new QPushButton(tr("新規作成"), this);
  NewButton->setToolTip(tr("選んだ割り当てをもとに新しい割り当てを作ります"));
  DeleteButton = new QPushButton(tr("削除"), this);
  auto* nameCaption = new QLabel(tr("名前"), this);
  NameEdit = new QLineEdit(this);
  NameEdit->setMaxLength(60);

  auto* left = new QVBoxLayout;
  left->addWidget(LayoutList, 1);
  left->addWidget(NewButton);
  left->addWidget(DeleteButton);

  auto* grid = new QGridLayout;
  grid->addWidget(nameCaption, 0, 0);
  grid->addWidget(NameEdit, 0, 1, 1, 3);
  QStringList kinds;
  for (const char* text : kKindTexts) kinds << QCoreApplication::translate("LayoutDialog", text);
  QStringList keyNames{tr("一覧から選ぶ…")};
  for (const std::string& name : KeyListNames()) keyNames << QString::fromStdString(name);
  for (size_t i = 0; i < kControlCount; ++i) {
    ControlRow& row = Rows[i];
    row.name = new QLabel(QCoreApplication::translate("LayoutDialog", kControlTexts[i]), this);
    row.kind = new QComboBox(this);
    row.kind->addItems(kinds);
    row.keys = new KeyCaptureField(this);
    row.keys->setMinimumWidth(150);
    row.keyList = new QComboBox(this);
    row.keyList->addItems(keyNames);
    row.keyList->setMaxVisibleItems(20);
    row.keyList->setToolTip(tr("キーを一覧から選びます"));
    const int line = static_cast<int>(i) + 1;
    grid->addWidget(row.name, line, 0);
    grid->addWidget(row.kind, line, 1);
    grid->addWidget(row.keys, line, 2);
    grid->addWidget(row.keyList, line, 3);
    connect(row.kind, &QComboBox::currentIndexChanged, this, [this, i] { KindChosen(i); });
    connect(row.keys, &KeyCaptureField::Captured, this,
            [this, i](const QString& keys) { KeysSet(i, keys); });
    connect(row.keyList, &QComboBox::activated, this, [this, i](int index) {
      if (index <= 0) return;
      KeysSet(i, Rows[i].keyList->itemText(index));
      Rows[i].keys->setText(Rows[i].keyList->itemText(index));
      const QSignalBlocker quiet(Rows[i].keyList);
      Rows[i].keyList->setCurrentIndex(0);
    });
  }
  grid->setColumnStretch(2, 1);

  ProblemLabel = new QLabel(this);
  ProblemLabel->setWordWrap(true);
  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
  Buttons->button(QDialogButtonBox::Cancel)->setText(tr("キャンセル"));

  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addLayout(grid, 1);
  auto* whole = new QVBoxLayout(this);
  whole->addLayout(columns, 1);
  whole->addWidget(ProblemLabel);
  whole->addWidget(Buttons);

  connect(Buttons, &QDialogButtonBox::accepted, this, &LayoutDialog::Confirm);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(NewButton, &QPushButton::clicked, this, &LayoutDialog::NewFromSelected);
  connect(DeleteButton, &QPushButton::clicked, this, &LayoutDialog::DeleteSelected);
  connect(NameEdit, &QLineEdit::textEdited, this, &LayoutDialog::Renamed);
  connect(LayoutList, &QListWidget::currentRowChanged, this, &LayoutDialog::ShowSelected);

  FillList();
  LayoutList->setCurrentRow(std::clamp(current, 0, LayoutList->count() - 1));
  ShowSelected();
}

void LayoutDialog::FillList() {
  const QSignalBlocker quiet(LayoutList);
  LayoutList->clear();
  for (int i = 0; i < 2; ++i) {
    auto* item = new QListWidgetItem(
        tr("%1（組み込み）").arg(QString::fromStdString(BuiltIn(i).name)), LayoutList);
    item->setToolTip(tr("組み込みの割り当ては変えられません。もとにして新規作成できます"));
  }
  for (const UserLayout& user : layouts_)
    new QListWidgetItem(QString::fromStdString(user.layout.name), LayoutList);
  // As wide as its widest entry, up to a point: a long name of the user's is cut, not the rest.
  const int frame = 2 * LayoutList->frameWidth();
  LayoutList->setMinimumWidth(std::clamp(LayoutList->sizeHintForColumn(0) + frame + 4, 150, 260));
}

int LayoutDialog::Current() const {
  return std::max(0, LayoutList->currentRow());
}

UserLayout* LayoutDialog::SelectedUser() {
  const int row = LayoutList->currentRow();
  if (row < 2 || row - 2 >= static_cast<int>(layouts_.size())) return nullptr;
  return &layouts_[static_cast<size_t>(row - 2)];
}

const Layout& LayoutDialog::Shown() const {
  const int row = LayoutList->currentRow();
  if (row >= 2 && row - 2 < static_cast<int>(layouts_.size()))
    return layouts_[static_cast<size_t>(row - 2)].layout;
  return BuiltIn(row);
}

void LayoutDialog::ShowSelected() {
  showing_ = true;
  const bool editable = SelectedUser() != nullptr;
  // A built-in layout is shown as a user's copy would have it.
  const Layout shown = editable ? Shown() : AsUserLayout(Shown(), twoButtonChoice_);
  NameEdit->setText(QString::fromStdString(shown.name));
  NameEdit->setEnabled(editable);
  DeleteButton->setEnabled(editable);
  for (size_t i = 0; i < kControlCount; ++i) {
    const Action& action = shown.actions[i];
    Rows[i].kind->setCurrentIndex(KindIndex(action.kind));
    Rows[i].kind->setEnabled(editable);
    Rows[i].keys->setText(QString::fromStdString(KeysText(action.keys)));
    Rows[i].keys->setEnabled(editable && TakesKeys(action.kind));
    Rows[i].keyList->setEnabled(editable && TakesKeys(action.kind));
  }
  showing_ = false;
  CheckProblem();
}

void LayoutDialog::NewFromSelected() {
  UserLayout made{{}, AsUserLayout(Shown(), twoButtonChoice_)};
  const QString base = tr("%1のコピー").arg(QString::fromStdString(Shown().name));
  const auto taken = [&](const std::string& name) {
    return name == GoogleEarthLayout().name || name == MarbleLayout().name ||
           std::any_of(layouts_.begin(), layouts_.end(),
                       [&](const UserLayout& l) { return l.layout.name == name; });
  };
  std::string name = base.toStdString();
  for (int n = 2; taken(name); ++n) name = QStringLiteral("%1 %2").arg(base).arg(n).toStdString();
  made.layout.name = name;
  layouts_.push_back(std::move(made));
  FillList();
  LayoutList->setCurrentRow(LayoutList->count() - 1);
  ShowSelected();
  NameEdit->setFocus();
  NameEdit->selectAll();
}

void LayoutDialog::DeleteSelected() {
  const int row = LayoutList->currentRow();
  if (!SelectedUser()) return;
  layouts_.erase(layouts_.begin() + (row - 2));
  FillList();
  LayoutList->setCurrentRow(std::min(row, LayoutList->count() - 1));
  ShowSelected();
}

void LayoutDialog::KindChosen(size_t row) {
  if (showing_) return;
  UserLayout* user = SelectedUser();
  if (!user) return;
  Action& action = user->layout.actions[row];
  action.kind = kKinds[std::clamp(Rows[row].kind->currentIndex(), 0, 3)];
  const bool keys = TakesKeys(action.kind);
  if (keys)
    action.keys = SplitKeys(Rows[row].keys->text());
  else
    action.keys.clear();
  Rows[row].keys->setEnabled(keys);
  Rows[row].keyList->setEnabled(keys);
  CheckProblem();
}

void LayoutDialog::KeysSet(size_t row, const QString& text) {
  UserLayout* user = SelectedUser();
  if (!user) return;
  Action& action = user->layout.actions[row];
  if (TakesKeys(action.kind)) action.keys = SplitKeys(text);
  CheckProblem();
}

void LayoutDialog::Renamed(const QString& name) {
  UserLayout* user = SelectedUser();
  if (!user) return;
  user->layout.name = name.trimmed().toStdString();
  if (QListWidgetItem* item = LayoutList->currentItem()) item->setText(name.trimmed());
  CheckProblem();
}

QString LayoutDialog::Problem() const {
  std::vector<std::string> names{GoogleEarthLayout().name, MarbleLayout().name};
  for (const UserLayout& user : layouts_) {
    const QString name = QString::fromStdString(user.layout.name);
    if (user.layout.name.empty()) return tr("名前のない割り当てがあります");
    if (std::find(names.begin(), names.end(), user.layout.name) != names.end())
      return tr("「%1」という名前の割り当てはもうあります").arg(name);
    names.push_back(user.layout.name);
    for (size_t i = 0; i < kControlCount; ++i) {
      const Action& action = user.layout.actions[i];
      const QString control = QCoreApplication::translate("LayoutDialog", kControlTexts[i]);
      if (!TakesKeys(action.kind)) continue;
      if (action.keys.empty()) return tr("「%1」の%2にキーがありません").arg(name, control);
      for (const std::string& key : action.keys)
        if (const std::string problem = KeyTextProblem(key); !problem.empty())
          return tr("「%1」の%2のキー「%3」は送れません")
              .arg(name, control, QString::fromStdString(problem));
    }
  }
  return {};
}

void LayoutDialog::Confirm() {
  if (!Problem().isEmpty()) return;
  if (keep_ && !keep_(layouts_, Current())) return;
  accept();
}

void LayoutDialog::CheckProblem() {
  const QString problem = Problem();
  ProblemLabel->setText(problem);
  ProblemLabel->setVisible(!problem.isEmpty());
  Buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}
