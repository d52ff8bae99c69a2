// The settings window as a newcomer meets it: the lists' hints on a first start, what to do when
// the start finds no remote, the window's own menu and F1, and the keyboard's way through it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "fakes/Fakes.h"
#include "shell/Languages.h"
#include "shell/PairDialog.h"

namespace {
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using State = TWiiForm1::LinkState;

const QString kArtifacts = QStringLiteral(WIITARVO_ARTIFACTS_DIR);

// The contrast ratio of two colours as the web's accessibility guidelines reckon it: 3 is what a
// control's outline needs.
double Luminance(QColor colour) {
  const auto channel = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
         0.0722 * channel(colour.blueF());
}

double Contrast(QColor a, QColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The language of `localeName` installed for as long as it lives (Japanese: none, the source).
class Language {
 public:
  explicit Language(const char* localeName)
      : translator_(InstallLanguage(*QCoreApplication::instance(),
                                    QLocale(QString::fromLatin1(localeName)))) {}
  ~Language() {
    if (!translator_) return;
    QCoreApplication::removeTranslator(translator_);
    delete translator_;
  }
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;
  QString Tag() const { return translator_ ? QStringLiteral("en") : QStringLiteral("ja"); }

 private:
  QTranslator* translator_;
};

// The settings window on a settings file of `content` (none when empty), its messages told by
// the recording seam or, with `realBoxes`, by the program's own message boxes.
struct Window {
  explicit Window(const std::string& content = {}, bool realBoxes = false) {
    if (!content.empty()) {
      QFile file(QString::fromStdString(record.settingsFile));
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(content.data(), static_cast<qint64>(content.size()));
    }
    PlatformServices services = MakeRecordingServices(record);
    if (realBoxes) services.messages = CreateDialogMessages();
    program.emplace(std::move(services));
    form.emplace(*program);
    MainForm1 = &*form;
    form->LinkWindow().OpenKeyStrokeSink();
  }
  ~Window() {
    if (WiiForm1) WiiForm1->Button2Click();
  }
  std::string FileText() {
    QFile file(QString::fromStdString(record.settingsFile));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<no file>";
  }
  PairDialog* Pairing() { return form->findChild<PairDialog*>(); }
  // Shown and active, as a window the user works in: shortcuts and the focus need that.
  bool Active() {
    form->show();
    form->activateWindow();
    return QTest::qWaitForWindowActive(&*form);
  }

  PlatformRecord record;
  std::optional<Program> program;  // outlives the window
  std::optional<TMainForm1> form;
};

// Closing a settings window in an earlier test asked the application to quit, which makes every
// later nested event loop (a message box's) return at once; a run of the application's own loop
// clears that.
void ClearAnEarlierQuit() {
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

// ---- The first start ----

// No file, or a file that still holds -1 (written by a first start that was closed at once): both
// lists show their hints, nothing is chosen, and -1 goes back to the file as it was.
TEST(FirstStart, TheListsShowTheirHintsWhileNothingIsChosenAndMinusOneStaysInTheFile) {
  const struct {
    const char* name;
    std::string content;
  } rows[] = {
      {"no settings file", {}},
      {"the file holds -1", "[SET1]\nC1_00=-1\nC1_01=-1\nC2_01=/opt/globe\nC3_00=1\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Window window(row.content);
    for (const auto& [list, placeholder] : {std::pair{window.form->ComboBox0, "モーション設定"},
                                            std::pair{window.form->ComboBox1, "2ボタン割り当て"}}) {
      EXPECT_EQ(list->currentIndex(), -1);
      EXPECT_EQ(list->placeholderText(), placeholder);
      // And it is painted: the list looks different with a blank one (an empty one would choose
      // the first entry).
      const QImage withHint = list->grab().toImage();
      const QString hint = list->placeholderText();
      list->setPlaceholderText(QStringLiteral(" "));
      const QImage blank = list->grab().toImage();
      list->setPlaceholderText(hint);
      EXPECT_NE(withHint, blank) << hint.toStdString() << " is not drawn";
    }
    window.form->close();
    EXPECT_THAT(window.FileText(), HasSubstr("C1_00=-1\nC1_01=-1\n"));
  }
  // A choice hides the hint: the list shows the entry.
  Window window;
  window.form->ComboBox0->setCurrentIndex(1);
  EXPECT_EQ(window.form->ComboBox0->currentText(), "モーションセンサーON");
}

// The first start as a picture for people to look at, in both languages.
TEST(FirstStart, PicturesOfTheWindowWithTheHintsInBothLanguages) {
  ASSERT_TRUE(QDir().mkpath(kArtifacts));
  for (const char* locale : {"ja_JP.UTF-8", "C"}) {
    const Language language(locale);
    Window window;
    const QImage picture = window.form->grab().toImage();
    const QString path = kArtifacts + QStringLiteral("/first-start-%1.png").arg(language.Tag());
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
    EXPECT_EQ(picture.size() / picture.devicePixelRatio(), QSize(435, 641));
  }
}

// ---- A start with no remote ----

// Answers the program's next message box with `pick` once the box is up and active (an access
// key needs that). A box that never gets active, or is still up a second after its answer, is
// closed, so that the test fails instead of hanging.
class BoxAnswer {
 public:
  explicit BoxAnswer(std::function<void(QMessageBox&)> pick) : pick_(std::move(pick)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start(10);
  }
  bool Stuck() const { return stuck_; }

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    if (!since_.isValid()) since_.start();  // first seen
    if (!answered_ && QApplication::activeWindow() == box) {
      answered_ = true;
      since_.start();
      pick_(*box);
    } else if (since_.elapsed() > (answered_ ? 1000 : 3000)) {
      stuck_ = true;  // never active, or the answer did nothing
      box->reject();
    }
  }

  std::function<void(QMessageBox&)> pick_;
  QTimer poll_;
  QElapsedTimer since_;
  bool answered_ = false;
  bool stuck_ = false;
};

// What each answer of the message does, as the user picks it in the program's own box: the
// default button (Enter), each button by its access key, and Escape, which must do nothing.
TEST(NoRemoteAtStart, EachAnswerDoesWhatItSays) {
  enum class Outcome { Waits, Pairs, StaysAsItWas };
  const struct {
    const char* answer;
    std::function<void(QMessageBox&)> pick;
    Outcome outcome;
  } rows[] = {
      {"Enter (the default)", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); },
       Outcome::Waits},
      {"Alt+W", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_W, Qt::AltModifier); },
       Outcome::Waits},
      {"Alt+P", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_P, Qt::AltModifier); },
       Outcome::Pairs},
      {"the close button", [](QMessageBox& box) { box.buttons().last()->click(); },
       Outcome::StaysAsItWas},
      {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); },
       Outcome::StaysAsItWas},
  };
  ClearAnEarlierQuit();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.answer);
    Window window({}, /*realBoxes=*/true);
    LeaveUnpainted(*window.form);
    window.form->show();
    QString text;
    QStringList buttons;
    BoxAnswer answer([&](QMessageBox& box) {
      text = box.text();
      for (const QAbstractButton* button : box.buttons()) buttons << button->text();
      row.pick(box);
    });
    window.form->Button1Click();
    ASSERT_TRUE(SpinUntil([&] { return !text.isEmpty(); })) << "no message";
    SpinUntil([] { return false; }, 50);
    EXPECT_FALSE(answer.Stuck()) << "the answer left the box open";

    EXPECT_TRUE(text.startsWith(
        "Wiiリモコン(Nintendo RVL-CNT-01)がBluetoothデバイス登録されていません。\n\n"))
        << text.toStdString();
    EXPECT_THAT(text.toStdString(), HasSubstr("いずれかのボタンを押して"));
    EXPECT_THAT(text.toStdString(), HasSubstr("SYNC"));
    EXPECT_EQ(buttons, (QStringList{"通知領域で待つ(&W)", "リモコンを登録(&P)…", "閉じる"}));
    TWiiForm1& link = window.form->LinkWindow();
    switch (row.outcome) {
      case Outcome::Waits:
        // As a --tray start: in the tray, waiting, and the remote links once it is there.
        EXPECT_EQ(link.State(), State::Waiting);
        EXPECT_TRUE(window.form->TrayIconVisible());
        EXPECT_FALSE(window.form->isVisible());
        window.record.hid->Add(0x057E, 0x0306);
        window.record.hid->Change();
        EXPECT_EQ(link.State(), State::Linked);
        break;
      case Outcome::Pairs:
        ASSERT_NE(window.Pairing(), nullptr);
        EXPECT_TRUE(window.Pairing()->isVisible());
        ASSERT_NE(window.record.bluetooth, nullptr);
        EXPECT_EQ(link.State(), State::Idle);
        EXPECT_TRUE(window.form->isVisible());
        break;
      case Outcome::StaysAsItWas:
        EXPECT_EQ(link.State(), State::Idle);
        EXPECT_FALSE(window.form->TrayIconVisible());
        EXPECT_TRUE(window.form->isVisible());
        EXPECT_EQ(window.Pairing(), nullptr);
        break;
    }
  }
}

// The same answers through the recording seam: the beep comes first, the box after the start has
// run to its end, and a remote that arrived while the box was up is linked by the wait at once.
TEST(NoRemoteAtStart, TheBeepComesFirstAndAWaitTakesARemoteThatCameMeanwhile) {
  Window window;
  LeaveUnpainted(*window.form);
  window.form->show();
  window.record.choice = 0;  // wait
  window.form->Button1Click();
  EXPECT_TRUE(window.record.messages.empty()) << "told before the start was over";
  window.record.hid->Add(0x057E, 0x0306);  // the user pressed a button of a paired remote
  window.record.hid->Change();
  ASSERT_TRUE(SpinUntil([&] { return window.record.messages.size() >= 2; }));
  EXPECT_THAT(window.record.messages,
              ElementsAre("beep", StartsWith("choose: Wiiリモコン(Nintendo RVL-CNT-01)が")));
  EXPECT_EQ(window.form->LinkWindow().State(), State::Linked);
  EXPECT_TRUE(window.form->TrayIconVisible());
}

// The message as a picture for people to look at, in both languages.
TEST(NoRemoteAtStart, PicturesOfTheMessageInBothLanguages) {
  ASSERT_TRUE(QDir().mkpath(kArtifacts));
  ClearAnEarlierQuit();
  for (const char* locale : {"ja_JP.UTF-8", "C"}) {
    const Language language(locale);
    Window window({}, /*realBoxes=*/true);
    window.form->show();
    LeaveUnpainted(*window.form);
    QImage picture;
    BoxAnswer answer([&](QMessageBox& box) {
      picture = box.grab().toImage();
      QTest::keyClick(&box, Qt::Key_Escape);
    });
    window.form->Button1Click();
    ASSERT_TRUE(SpinUntil([&] { return !picture.isNull(); })) << locale << ": no message";
    const QString path = kArtifacts + QStringLiteral("/no-remote-%1.png").arg(language.Tag());
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
  }
}

// ---- The window's menu and F1 ----

TEST(WindowMenu, SitsInTheTopLeftCornerAndHoldsHelpAndTheTrayMenusOptions) {
  Window window;
  TMainForm1& form = *window.form;
  EXPECT_EQ(form.MenuButton1->geometry(), QRect(6, 6, 20, 20));
  EXPECT_EQ(form.MenuButton1->menu(), form.WindowMenu1);
  EXPECT_EQ(form.MenuButton1->popupMode(), QToolButton::InstantPopup);
  EXPECT_THAT(form.WindowMenu1->actions(), ElementsAre(form.H1, ::testing::_, form.R1, form.L1));
  EXPECT_TRUE(form.WindowMenu1->actions()[1]->isSeparator());
  EXPECT_EQ(form.H1->shortcut(), QKeySequence(Qt::Key_F1));
}

// Each option shows and changes one setting, from whichever menu the user takes it: what one
// menu changes, the other shows, and the setting itself follows.
TEST(WindowMenu, ItsOptionsAndTheTrayMenusStayInStepBothWays) {
  Window window;
  TMainForm1& form = *window.form;
  const auto item = [](QMenu* menu, const QString& text) -> QAction* {
    for (QAction* action : menu->actions())
      if (action->text() == text) return action;
    return nullptr;
  };
  QAction* windowReconnect = item(form.WindowMenu1, QStringLiteral("自動再接続(&R)"));
  QAction* trayReconnect = item(form.PopupMenu1, QStringLiteral("自動再接続(&R)"));
  QAction* windowLogin = item(form.WindowMenu1, QStringLiteral("ログイン時に起動(&L)"));
  QAction* trayLogin = item(form.PopupMenu1, QStringLiteral("ログイン時に起動(&L)"));
  ASSERT_TRUE(windowReconnect && trayReconnect && windowLogin && trayLogin);
  const QString entry = QDir(window.record.programFolder.filePath(QStringLiteral("autostart")))
                            .filePath(QStringLiteral("WiiTarvo_QZ.desktop"));

  windowReconnect->trigger();  // on -> off, from the window
  EXPECT_FALSE(trayReconnect->isChecked());
  EXPECT_FALSE(form.LinkWindow().Link().AutoReconnect());
  trayReconnect->trigger();  // and back on, from the tray
  EXPECT_TRUE(windowReconnect->isChecked());
  EXPECT_TRUE(form.LinkWindow().Link().AutoReconnect());

  windowLogin->trigger();
  EXPECT_TRUE(trayLogin->isChecked());
  EXPECT_TRUE(QFile::exists(entry)) << entry.toStdString();
  trayLogin->trigger();
  EXPECT_FALSE(windowLogin->isChecked());
  EXPECT_FALSE(QFile::exists(entry)) << entry.toStdString();

  form.close();
  EXPECT_THAT(window.FileText(), HasSubstr("C3_00=1\n"));
}

// F1 anywhere in the window, and the menu's item, open the help page through the launcher.
TEST(WindowMenu, F1AndTheMenusHelpOpenTheHelpPage) {
  Window window;
  const QString page =
      QFileInfo(QString::fromStdString(window.record.programFile)).dir().filePath("help.html");
  QFile file(page);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  LeaveUnpainted(*window.form);
  ASSERT_TRUE(window.Active());
  const std::string address = "address: file://" + page.toStdString();

  for (QWidget* focused :
       std::initializer_list<QWidget*>{window.form->Button1, window.form->Edit1}) {
    focused->setFocus();
    QTest::keyClick(focused, Qt::Key_F1);
  }
  EXPECT_THAT(window.record.launches, ElementsAre(address, address));
  window.form->H1->trigger();
  EXPECT_EQ(window.record.launches.size(), 3u);
  EXPECT_EQ(window.record.launches.back(), address);
}

// The menu button's bars stand out from what is between them, under a light and a dark theme:
// the button sits on the window's blue whatever the theme's colours.
TEST(WindowMenu, TheButtonsBarsStandOutUnderALightAndADarkTheme) {
  const QPalette saved = QApplication::palette();
  QPalette dark = saved;
  for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
    dark.setColor(role, QColor(0x2A, 0x2A, 0x2E));
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    dark.setColor(role, QColor(0xEE, 0xEE, 0xEE));
  for (const bool darkTheme : {false, true}) {
    SCOPED_TRACE(darkTheme ? "dark" : "light");
    QApplication::setPalette(darkTheme ? dark : saved);
    Window window;
    const QImage shown = window.form->grab().toImage();
    const qreal scale = shown.devicePixelRatio();
    const QPoint corner = window.form->MenuButton1->pos();
    // The 16-pixel icon in the middle of the 20-pixel button: its middle bar, and the gap below.
    const QColor bar(shown.pixel(((corner + QPoint(10, 10)).toPointF() * scale).toPoint()));
    const QColor gap(shown.pixel(((corner + QPoint(10, 12)).toPointF() * scale).toPoint()));
    EXPECT_GE(Contrast(bar, gap), 3.0)
        << bar.name().toStdString() << " on " << gap.name().toStdString();
  }
  QApplication::setPalette(saved);
}

// The page F1 opens, as built: it says how to pair, and every paragraph and step in Japanese
// carries its English.
TEST(HelpPage, SaysHowToPairInBothLanguages) {
  QFile file(QStringLiteral(WIITARVO_HELP_PAGE));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << WIITARVO_HELP_PAGE;
  const QString page = QString::fromUtf8(file.readAll());
  const qsizetype pairing = page.indexOf(QStringLiteral("<h2 id=\"pairing\">"));
  ASSERT_GE(pairing, 0) << "no part on pairing";
  const QString part =
      page.mid(pairing, page.indexOf(QStringLiteral("<h2"), pairing + 1) - pairing);
  for (const char* words : {"SYNC", "リモコンを登録…", "Pair a remote…", "通知領域で待つ",
                            "Wait in the notification area", "F1"})
    EXPECT_TRUE(part.contains(QString::fromUtf8(words))) << words;
  const QRegularExpression block(QStringLiteral("<(p|li)>(.*?)</\\1>"),
                                 QRegularExpression::DotMatchesEverythingOption);
  int blocks = 0;
  for (const QRegularExpressionMatch& match : block.globalMatch(page)) {
    const QString text = match.captured(2);
    if (!std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x3040; }))
      continue;  // no Japanese in it
    ++blocks;
    // Below it in a line of its own, or after a slash for a short name.
    EXPECT_TRUE(text.contains(QStringLiteral("<span class=\"en\">")) ||
                text.contains(QStringLiteral(" / ")))
        << text.toStdString();
  }
  EXPECT_GE(blocks, 6) << "the pairing part's paragraphs and steps";
}

// The menu as the user opens it, drawn onto the window, in both languages.
TEST(WindowMenu, PicturesOfTheOpenMenuInBothLanguages) {
  ASSERT_TRUE(QDir().mkpath(kArtifacts));
  for (const char* locale : {"ja_JP.UTF-8", "C"}) {
    const Language language(locale);
    Window window;
    TMainForm1& form = *window.form;
    form.show();
    QImage picture = form.grab().toImage();
    const QPoint below = form.MenuButton1->geometry().bottomLeft() + QPoint(0, 1);
    form.WindowMenu1->popup(form.mapToGlobal(below));
    ASSERT_TRUE(SpinUntil([&] { return form.WindowMenu1->isVisible(); }));
    const QPixmap menu = form.WindowMenu1->grab();
    {
      QPainter painter(&picture);
      painter.drawPixmap(form.mapFromGlobal(form.WindowMenu1->pos()), menu);
    }
    form.WindowMenu1->hide();
    const QString path = kArtifacts + QStringLiteral("/window-menu-%1.png").arg(language.Tag());
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
    EXPECT_GT(menu.width(), 40) << "an empty menu";
  }
}

// ---- The keyboard ----

// The controls in the order Tab reaches them: those the user can reach, in the window.
std::vector<QWidget*> TabChain(TMainForm1& form, QWidget* from) {
  std::vector<QWidget*> chain;
  QWidget* widget = from;
  do {
    if (widget->window() == &form && widget != &form && widget->isVisibleTo(&form) &&
        widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus))
      chain.push_back(widget);
    widget = widget->nextInFocusChain();
  } while (widget != from);
  return chain;
}

TEST(Keyboard, TabReachesTheFolderButtonRightAfterThePath) {
  Window window;
  TMainForm1& form = *window.form;
  LeaveUnpainted(form);
  form.show();
  const std::vector<QWidget*> chain = TabChain(form, form.Button1);
  EXPECT_THAT(chain, ElementsAre(form.Button1, form.ComboBox0, form.Edit1, form.SpeedButton1,
                                 form.ComboBox1, form.ComboBox2, form.Button3, form.MenuButton1));
}

// The pairing button's access key opens the pairing; the start button keeps a caption without
// one.
TEST(Keyboard, AltPOpensThePairingAndTheStartButtonHasNoAccessKey) {
  Window window;
  EXPECT_EQ(window.form->Button1->text(), "■ 作動 (タスクトレイへ) ■");
  EXPECT_TRUE(window.form->Button1->shortcut().isEmpty());
  LeaveUnpainted(*window.form);
  ASSERT_TRUE(window.Active());
  QTest::keyClick(window.form->Button1, Qt::Key_P, Qt::AltModifier);
  ASSERT_TRUE(SpinUntil([&] { return window.Pairing() && window.Pairing()->isVisible(); }));
  EXPECT_NE(window.record.bluetooth, nullptr);
}

// Where the keyboard puts the focus, a ring around the control stands out on the window's blue
// (at least 3:1, what a control's outline needs); a click puts none there.
TEST(Keyboard, TheFocusRingStandsOutOnTheBlueWhereTabPutsTheFocus) {
  Window window;
  TMainForm1& form = *window.form;
  ASSERT_TRUE(window.Active());
  form.Button1->setFocus(Qt::MouseFocusReason);
  const QImage unfocused = form.grab().toImage();
  const qreal scale = unfocused.devicePixelRatio();
  const auto pixel = [scale](const QImage& image, QPoint at) {
    return QColor(image.pixel((at.toPointF() * scale).toPoint()));
  };
  for (QWidget* control : TabChain(form, form.Button1)) {
    const std::string name = control->metaObject()->className() + std::string(" at ") +
                             std::to_string(control->x()) + "," + std::to_string(control->y());
    // Just outside the control's top edge, in its middle, on the window's background.
    const QPoint above(control->geometry().center().x(), control->y() - 2);
    control->clearFocus();
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasFocus()) << name;
    const QImage ringed = form.grab().toImage();
    EXPECT_GE(Contrast(pixel(ringed, above), pixel(unfocused, above)), 3.0) << name;

    control->clearFocus();
    control->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(pixel(form.grab().toImage(), above), pixel(unfocused, above))
        << name << ": a ring after a click";
  }
}

// ---- The path field ----

// The end of the path names the program, so that is what the field shows of a long path: from
// the settings file, and the default one.
TEST(LauncherPathField, ShowsTheEndOfTheProgramsPath) {
  const std::string longPath =
      "/opt/google/earth/pro/a/folder/deep/enough/to/run/out/of/the/field/google-earth-pro";
  for (const std::string& content :
       {std::string(), "[SET1]\nC1_00=0\nC1_01=0\nC2_01=" + longPath + "\nC3_00=1\n"}) {
    Window window(content);
    QLineEdit* field = window.form->Edit1;
    SCOPED_TRACE(field->text().toStdString());
    window.form->show();
    (void)field->grab();  // the field scrolls its text as it paints
    EXPECT_GT(field->fontMetrics().horizontalAdvance(field->text()), field->width())
        << "the path fits whole: the test shows nothing";
    EXPECT_EQ(field->cursorPosition(), field->text().size());
    const QRect cursor = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_TRUE(field->rect().contains(cursor.center()))
        << "the path's end is out of view: the cursor at " << cursor.x() << "," << cursor.y() << " "
        << cursor.width() << "x" << cursor.height() << " in a field of " << field->width() << "x"
        << field->height();
  }
}
}  // namespace
