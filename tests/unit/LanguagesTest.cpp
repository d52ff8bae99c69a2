// The program shows its Japanese texts on a Japanese system and their English translation on any
// other: the choice main makes from the system's locale, what the settings window, its tray menu
// and its messages say in each language, and that every translated text fits its window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QXmlStreamReader>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "fakes/Fakes.h"
#include "platform/KeyStrokes.h"
#include "platform/SystemError.h"
#include "platform/linux/DriverKeyGrab.h"
#include "shell/Languages.h"
#include "shell/RemotePicture.h"
#include "shell/SettingsFile.h"

// Failures show the texts rather than their bytes.
static void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// What main installs for the system locale `localeName`, taken out again at the end of the test
// so that every other test sees the Japanese texts.
class LanguageOf {
 public:
  explicit LanguageOf(const char* localeName)
      : LanguageOf(InstallLanguage(*QCoreApplication::instance(),
                                   QLocale(QString::fromLatin1(localeName)))) {}
  // Any translator installed for the test, Qt's own one too.
  explicit LanguageOf(QTranslator* installed) : translator_(installed) {}
  ~LanguageOf() {
    if (!translator_) return;
    QCoreApplication::removeTranslator(translator_);
    delete translator_;
  }
  LanguageOf(const LanguageOf&) = delete;
  LanguageOf& operator=(const LanguageOf&) = delete;
  bool English() const { return Installed(); }  // for the program's translation
  bool Installed() const { return translator_ != nullptr; }

 private:
  QTranslator* translator_;
};

TEST(Languages, JapaneseSystemsKeepTheJapaneseTextsAndEveryOtherGetsEnglish) {
  // Locale names as LANG carries them.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"ja_JP.UTF-8", false},
      {"ja_JP.eucJP", false},
      {"ja_JP", false},
      {"ja", false},
      {"C", true},
      {"POSIX", true},
      {"en_US.UTF-8", true},
      {"en_GB.UTF-8", true},
      {"de_DE.UTF-8", true},
      {"fr_FR", true},
      {"zh_CN.UTF-8", true},
      {"zh_TW.UTF-8", true},
      {"ko_KR.UTF-8", true},
  };
  for (const auto& [name, english] : cases) {
    EXPECT_EQ(WantsEnglish(QLocale(QString::fromLatin1(name))), english) << name;
    const LanguageOf language(name);
    EXPECT_EQ(language.English(), english) << name << ": the translator main installs";
    EXPECT_EQ(QCoreApplication::translate("TMainForm1", "終了(&X)"),
              english ? QStringLiteral("E&xit") : QStringLiteral("終了(&X)"))
        << name;
  }
}

// Qt's own texts speak the program's language: Japanese beside the Japanese window, and Qt's
// English (never the system's third language) beside the English one.
TEST(Languages, QtsOwnButtonsSpeakTheProgramsLanguage) {
  struct Case {
    const char* locale;
    QStringList buttons;  // Yes, No, Cancel of a message box
  };
  const std::vector<Case> cases = {
      {"ja_JP.UTF-8", {"はい(&Y)", "いいえ(&N)", "キャンセル"}},
      {"ja", {"はい(&Y)", "いいえ(&N)", "キャンセル"}},
      {"C", {"&Yes", "&No", "Cancel"}},
      {"de_DE.UTF-8", {"&Yes", "&No", "Cancel"}},
  };
  for (const Case& c : cases) {
    const QLocale system(QString::fromLatin1(c.locale));
    const LanguageOf program(c.locale);
    const LanguageOf qt(InstallToolkitLanguage(*QCoreApplication::instance(), system));
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(
        (QStringList{box.button(QMessageBox::Yes)->text(), box.button(QMessageBox::No)->text(),
                     box.button(QMessageBox::Cancel)->text()}),
        c.buttons)
        << c.locale;
    // The program's own texts are not Qt's to translate.
    EXPECT_EQ(QCoreApplication::translate("TMainForm1", "終了(&X)"),
              program.English() ? QStringLiteral("E&xit") : QStringLiteral("終了(&X)"))
        << c.locale;
  }
}

TEST(Languages, WithoutQtsJapaneseItsButtonsStayEnglishAndNothingElseChanges) {
  const QTemporaryDir noTranslations;
  ASSERT_TRUE(noTranslations.isValid());
  const LanguageOf qt(InstallToolkitLanguage(
      *QCoreApplication::instance(), QLocale(QStringLiteral("ja_JP")), noTranslations.path()));
  EXPECT_FALSE(qt.Installed());
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Yes");
  EXPECT_EQ(QCoreApplication::translate("TMainForm1", "終了(&X)"), "終了(&X)");
}

// Every text of the English file has its translation, compiled into the program, with the same
// placeholders and the same number of shortcut marks as the Japanese.
TEST(Languages, EveryTextHasItsEnglishInTheProgram) {
  QFile ts(QStringLiteral(WIITARVO_TS_FILE));
  ASSERT_TRUE(ts.open(QIODevice::ReadOnly)) << WIITARVO_TS_FILE;
  const LanguageOf english("C");
  ASSERT_TRUE(english.English());

  QXmlStreamReader xml(&ts);
  QString context, source, comment, translation;
  bool finished = false;
  int messages = 0;
  const QRegularExpression placeholder(QStringLiteral("%\\d"));
  const auto placeholders = [&](const QString& text) {
    QStringList found;
    for (const QRegularExpressionMatch& m : placeholder.globalMatch(text)) found << m.captured();
    found.sort();
    found.removeDuplicates();
    return found;
  };
  const auto marks = [](const QString& text) {
    return text.count(QLatin1Char('&')) - 2 * text.count(QStringLiteral("&&"));
  };
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QStringLiteral("name")) {
      context = xml.readElementText();
    } else if (xml.name() == QStringLiteral("source")) {
      source = xml.readElementText();
      comment.clear();
    } else if (xml.name() == QStringLiteral("comment")) {
      comment = xml.readElementText();  // the disambiguation of a text written twice
    } else if (xml.name() == QStringLiteral("translation")) {
      finished = xml.attributes().value(QStringLiteral("type")).isEmpty();
      translation = xml.readElementText();
      ++messages;
      const std::string where = context.toStdString() + ": " + source.toStdString();
      EXPECT_TRUE(finished) << where;
      EXPECT_FALSE(translation.isEmpty()) << where;
      EXPECT_EQ(
          QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData(),
                                      comment.isEmpty() ? nullptr : comment.toUtf8().constData()),
          translation)
          << where;
      EXPECT_EQ(placeholders(translation), placeholders(source)) << where;
      EXPECT_EQ(marks(translation), marks(source)) << where;
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_GT(messages, 30);
}

// The texts one language shows in the settings window, its tray and its messages.
struct WindowTexts {
  const char* locale;
  QStringList motionSensor;
  QString motionSensorHint;
  QStringList twoButton;
  QString twoButtonHint;
  QString launcherHint;
  QString start;
  QString startHint;
  QStringList labels;  // the annotations beside the picture and the tilt help under its list
  QStringList menu;
  QString waitingHint;  // the tray's hint while the remote is awaited
  QString linkedTitle;  // the window's title while it waits minimised without a tray
  std::string notRegistered;
  std::string remoteLost;
  QString fileFilter;
  QString pair;  // the button that pairs a remote
  QString layoutHint;
  QStringList marbleLabels;  // the labels once the layout list says Marble
  QStringList windowMenu;    // the menu in the window's corner
  QString windowMenuHint;
  // After "not registered" in the start's message: what to do, and the answers to pick.
  std::string noRemoteAdvice;
  QStringList placeholders;  // of the motion sensor's list and of Two's
};

const WindowTexts kJapanese{
    "ja_JP.UTF-8",
    {"モーションセンサーOFF", "モーションセンサーON"},
    "モーションセンサー設定",
    {"グリッドON/OFF", "概観マップON/OFF"},
    "2ボタン割り当て",
    "GoogleEarthの起動(ランチャー)",
    "■ 作動 (タスクトレイへ) ■",
    "Wiiリモコンの作動",
    {"電源オフ", "上下左右に移動", "地球の拡大", "地球の立体化", "地球の平面化", "全画面表示",
     "地球の縮小", "┗前後傾：拡大縮小\n　左右傾：回転", "地球ソフト"},
    {"設定(&S)...", "", "インフォメーション(&I)...", "", "リモコンを登録(&P)...", "自動再接続(&R)",
     "ログイン時に起動(&L)", "", "終了(&X)"},
    "Wii-Tarvo: Plinthar - リモコン待ち",
    "Wii-Tarvo: Orbhold(GoogleEarth) - 接続中",
    "Wiiリモコン(Nintendo RVL-CNT-01)がBluetoothデバイス登録されていません。",
    "Wiiリモコンが切断されました",
    "すべてのファイル (*)",
    "リモコンを登録(&P)…",
    "キーを送る地球ソフト",
    {"電源オフ", "上下左右に移動", "地球の拡大", "地球の縮小", "地球の拡大", "全画面表示",
     "ホーム位置に戻る", "地球の縮小", "┗前後傾：拡大縮小\n　左右傾：移動", "地球ソフト"},
    {"ヘルプ(&H)", "", "自動再接続(&R)", "ログイン時に起動(&L)"},
    "メニュー",
    "\n\n登録済みのリモコンなら、いずれかのボタンを押してください。このパソコンで SYNC ボタンを押"
    "して登録したリモコンは、それだけでつながります。まだ登録していなければ、登録してください。"
    " [通知領域で待つ(&W) | リモコンを登録(&P)… | 閉じる]",
    {"モーション設定", "2ボタン割り当て"},
};

const WindowTexts kEnglish{
    "C",
    {"Motion sensor OFF", "Motion sensor ON"},
    "Motion sensor setting",
    {"Grid ON/OFF", "Overview map ON/OFF"},
    "Button 2 assignment",
    "Start Google Earth (launcher)",
    "■ Start (to the\nnotification area) ■",
    "Start the Wii Remote",
    {"Power off", "Pan up/down/left/right", "Zoom in on the globe", "3D view of the globe",
     "Flat view of the globe", "Full screen", "Zoom out of the globe",
     "┗Tilt fore/aft: zoom\n    Tilt left/right: rotate", "Globe program"},
    {"&Settings...", "", "&Information...", "", "&Pair a remote...", "&Reconnect automatically",
     "Start at &login", "", "E&xit"},
    "Wii-Tarvo: Plinthar - waiting for the remote",
    "Wii-Tarvo: Orbhold(GoogleEarth) - connected",
    "The Wii Remote (Nintendo RVL-CNT-01) is not registered as a Bluetooth device.",
    "The Wii Remote was disconnected",
    "All files (*)",
    "&Pair a remote…",
    "The globe program the remote types for",
    {"Power off", "Pan up/down/left/right", "Zoom in on the globe", "Zoom out of the globe",
     "Zoom in on the globe", "Full screen", "Back to the home view", "Zoom out of the globe",
     "┗Tilt fore/aft: zoom\n    Tilt left/right: pan", "Globe program"},
    {"&Help", "", "&Reconnect automatically", "Start at &login"},
    "Menu",
    "\n\nIf the remote is paired, press any of its buttons: a remote paired with this computer "
    "through its SYNC button connects by itself. If it is not paired yet, pair it."
    " [&Wait in the notification area | &Pair a remote… | Close]",
    {"Motion sensor", "Button 2 toggles"},
};

void PrintTo(const WindowTexts& texts, std::ostream* out) {
  *out << texts.locale;
}

class WindowInLanguage : public ::testing::TestWithParam<WindowTexts> {
 protected:
  void SetUp() override {
    forms = std::make_unique<RecordingForms>();
    remote = forms->hid().Add(0x057E, 0x0306);
    forms->hid().Change();
  }
  void TearDown() override { forms.reset(); }
  TMainForm1& form() { return forms->mainForm; }
  // The labels of the settings window itself, not of the link window it owns, that the user sees.
  std::vector<QLabel*> Labels() {
    std::vector<QLabel*> labels;
    for (QLabel* label : form().findChildren<QLabel*>())
      if (label->window() == &form() && !label->isHidden()) labels.push_back(label);
    return labels;
  }
  QStringList SortedLabelTexts() {
    QStringList texts;
    for (const QLabel* label : Labels()) texts << label->text();
    texts.sort();
    return texts;
  }
  static QStringList Entries(const QComboBox* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
    return entries;
  }

  void ExpectEveryTextInItsPlace();

  LanguageOf language{GetParam().locale};
  std::unique_ptr<RecordingForms> forms;
  std::shared_ptr<FakeDeviceState> remote;
};

TEST_P(WindowInLanguage, TheWindowAndItsTrayMenuSpeakTheLanguage) {
  const WindowTexts& expected = GetParam();
  EXPECT_EQ(Entries(form().ComboBox0), expected.motionSensor);
  EXPECT_EQ(form().ComboBox0->toolTip(), expected.motionSensorHint);
  // Placeholders stand in the lists while nothing is chosen.
  EXPECT_EQ((QStringList{form().ComboBox0->placeholderText(), form().ComboBox1->placeholderText()}),
            expected.placeholders);
  EXPECT_EQ(Entries(form().ComboBox1), expected.twoButton);
  EXPECT_EQ(form().ComboBox1->toolTip(), expected.twoButtonHint);
  EXPECT_EQ(form().Edit1->toolTip(), expected.launcherHint);
  EXPECT_EQ(form().SpeedButton1->toolTip(), expected.launcherHint);
  EXPECT_EQ(form().Button1->text(), expected.start);
  EXPECT_EQ(form().Button1->toolTip(), expected.startHint);
  EXPECT_EQ(form().Button3->text(), expected.pair);
  EXPECT_EQ(form().Button4->text(), language.English() ? "Edit layouts…" : "ボタン割り当て…");
  EXPECT_EQ(Entries(form().ComboBox2), (QStringList{"Google Earth", "Marble"}));
  EXPECT_EQ(form().ComboBox2->toolTip(), expected.layoutHint);
  QStringList expectedLabels = expected.labels;
  expectedLabels.sort();
  EXPECT_EQ(SortedLabelTexts(), expectedLabels);
  QStringList menu;
  for (const QAction* action : form().PopupMenu1->actions()) menu << action->text();
  EXPECT_EQ(menu, expected.menu);
  QStringList windowMenu;
  for (const QAction* action : form().WindowMenu1->actions()) windowMenu << action->text();
  EXPECT_EQ(windowMenu, expected.windowMenu);
  EXPECT_EQ(form().MenuButton1->toolTip(), expected.windowMenuHint);
  // Texts in Latin letters are the same in both languages.
  EXPECT_EQ(form().windowTitle(), "Wii-Tarvo: Orbhold(GoogleEarth)");
  EXPECT_EQ(form().TrayToolTip(), "Wii-Tarvo: Plinthar");
}

TEST_P(WindowInLanguage, MessagesSpeakTheLanguage) {
  const WindowTexts& expected = GetParam();
  forms->hid().Remove(remote);
  forms->hid().Change();
  form().Button1Click();
  ASSERT_TRUE(SpinUntil([&] { return forms->record.messages.size() >= 2; }));
  EXPECT_THAT(forms->record.messages,
              ElementsAre("beep", "choose: " + expected.notRegistered + expected.noRemoteAdvice));

  // Without a tray the minimised window's title tells the link.
  remote = forms->hid().Add(0x057E, 0x0306);
  forms->hid().Change();
  forms->record.trayAvailable = false;
  form().Button1Click();
  EXPECT_EQ(form().windowTitle(), expected.linkedTitle);
  form().S1Click();

  forms->record.trayAvailable = true;
  forms->record.messages.clear();
  form().Button1Click();
  ASSERT_TRUE(form().TrayIconVisible());
  forms->hid().Remove(remote);
  forms->hid().Change();
  EXPECT_EQ(form().TrayToolTip(), expected.waitingHint);
  EXPECT_THAT(forms->record.messages, Contains("notify: " + expected.remoteLost));
}

// The real program picker, as the user gets it from the folder button.
TEST_P(WindowInLanguage, TheProgramPickerListsProgramsWithoutAnExtension) {
  PlatformServices system = CreateSystemServices();
  QStringList filters;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      filters = dialog->nameFilters();
      dialog->reject();
    }
  });
  poll.start(20);
  // Closing a settings window in an earlier test asked the application to quit, which makes
  // every later event loop, the dialog's too, return at once; a run of the application's own
  // loop clears that.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
  EXPECT_EQ(system.chooseFile("/opt/google/earth/pro/google-earth-pro"), std::nullopt);
  poll.stop();

  EXPECT_EQ(filters, QStringList{GetParam().fileFilter});
  ASSERT_EQ(filters.size(), 1);
  const QRegularExpressionMatch inParentheses =
      QRegularExpression(QStringLiteral("\\(([^)]*)\\)")).match(filters.first());
  ASSERT_TRUE(inParentheses.hasMatch()) << filters.first().toStdString();
  const QStringList patterns = inParentheses.captured(1).split(QLatin1Char(' '));
  for (const char* program : {"google-earth-pro", "googleearth", "earth.sh", "launcher.bin"})
    EXPECT_TRUE(QDir::match(patterns, QString::fromLatin1(program))) << program;
}

// Nothing may run off the window, cross the white strip behind the picture, sit on another text
// or control, or be cut off: a longer translation must still fit.
TEST_P(WindowInLanguage, EveryTextFitsItsPlace) {
  for (int layout : {0, 1}) {
    SCOPED_TRACE(layout == 0 ? "Google Earth" : "Marble");
    form().ComboBox2->setCurrentIndex(layout);
    ExpectEveryTextInItsPlace();
  }
  // A user's layout whose keys are longer than any place: cut short, never out of place.
  Layout mine;
  mine.name = "Mine";
  for (Action& action : mine.actions)
    action = Action::Held({"CONTROL", "SHIFT", "ESCAPE", "RETURN", "SPACE", "TAB"});
  mine.Of(Control::One) = Action::Tap({"CONTROL", "SHIFT", "ESCAPE", "RETURN", "SPACE", "TAB"});
  SCOPED_TRACE("a user's layout");
  RemotePicture::ShowLayout(&form(), mine, form().ComboBox1);
  ExpectEveryTextInItsPlace();
}

void WindowInLanguage::ExpectEveryTextInItsPlace() {
  const QRect window(QPoint(0, 0), RemotePicture::kWindowSize);
  std::map<std::string, QRect> boxes;
  for (const QLabel* label : Labels()) {
    const std::string name = label->text().toStdString();
    EXPECT_TRUE(window.contains(label->geometry())) << name;
    EXPECT_LE(label->sizeHint().width(), label->width()) << name;
    EXPECT_LE(label->sizeHint().height(), label->height()) << name;
    boxes[name] = label->geometry();
  }
  boxes["motion sensor list"] = form().ComboBox0->geometry();
  if (!form().ComboBox1->isHidden()) boxes["Two's list"] = form().ComboBox1->geometry();
  boxes["layout list"] = form().ComboBox2->geometry();
  boxes["launcher path"] = form().Edit1->geometry();
  boxes["program picker"] = form().SpeedButton1->geometry();
  boxes["start"] = form().Button1->geometry();
  boxes["pair"] = form().Button3->geometry();
  boxes["window menu"] = form().MenuButton1->geometry();
  boxes["layouts"] = form().Button4->geometry();
  for (auto a = boxes.begin(); a != boxes.end(); ++a) {
    EXPECT_TRUE(window.contains(a->second)) << a->first;
    EXPECT_FALSE(a->second.intersects(RemotePicture::kWhiteStrip)) << a->first;
    for (auto b = std::next(a); b != boxes.end(); ++b)
      EXPECT_FALSE(a->second.intersects(b->second)) << a->first << " and " << b->first;
  }

  // The layout list keeps to the lower left, under B's text, where nothing else was.
  const QRect layoutList = form().ComboBox2->geometry();
  EXPECT_GE(layoutList.left(), 6);
  EXPECT_LE(layoutList.right(), 160);
  EXPECT_GT(layoutList.top(), 400);

  // The placeholders of the two lists, shown on a first start, are not cut off.
  for (const QComboBox* list : {form().ComboBox0, form().ComboBox1}) {
    const QString placeholder = list->placeholderText();
    QStyleOptionComboBox option;
    option.initFrom(list);
    const QRect text = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, list);
    EXPECT_LE(list->fontMetrics().horizontalAdvance(placeholder), text.width())
        << placeholder.toStdString();
  }

  for (const QPushButton* button : {form().Button1, form().Button4}) {
    const QSize text = button->fontMetrics().size(0, button->text());
    EXPECT_LE(text.width(), button->width()) << button->text().toStdString();
    EXPECT_LE(text.height(), button->height()) << button->text().toStdString();
  }

  // The tilt help hangs from the motion sensor list, inside its width.
  const QLabel* tiltHelp = form().findChild<QLabel*>(QStringLiteral("Label8"));
  ASSERT_NE(tiltHelp, nullptr);
  const QRect list = form().ComboBox0->geometry();
  EXPECT_GT(tiltHelp->y(), list.bottom());
  EXPECT_GE(tiltHelp->x(), list.left());
  EXPECT_LE(tiltHelp->geometry().right(), list.right());
}

// The picture says what each button does in the chosen layout; Two's list gives way to a label
// where Two toggles nothing of the list, and keeps its choice for the way back.
TEST_P(WindowInLanguage, TheLabelsFollowTheLayout) {
  const WindowTexts& expected = GetParam();
  form().ComboBox1->setCurrentIndex(1);
  const QRect twoList = form().ComboBox1->geometry();

  form().ComboBox2->setCurrentIndex(1);
  QStringList marble = expected.marbleLabels;
  marble.sort();
  EXPECT_EQ(SortedLabelTexts(), marble);
  EXPECT_TRUE(form().ComboBox1->isHidden());
  const QLabel* two = form().findChild<QLabel*>(QStringLiteral("TwoLabel"));
  ASSERT_NE(two, nullptr);
  EXPECT_FALSE(two->isHidden());
  EXPECT_EQ(two->text(), expected.marbleLabels[6]);
  EXPECT_NEAR(two->geometry().center().y(), twoList.center().y(), 1) << "in the list's place";
  EXPECT_GE(two->x(), twoList.left());
  EXPECT_EQ(form().ComboBox1->currentIndex(), 1);

  form().ComboBox2->setCurrentIndex(0);
  QStringList googleEarth = expected.labels;
  googleEarth.sort();
  EXPECT_EQ(SortedLabelTexts(), googleEarth);
  EXPECT_FALSE(form().ComboBox1->isHidden());
  EXPECT_EQ(form().ComboBox1->geometry(), twoList);
  EXPECT_EQ(form().ComboBox1->currentIndex(), 1);

  // A button that does nothing in a layout says so, Two too.
  Layout idle = MarbleLayout();
  idle.Of(Control::Minus) = Action{};
  idle.Of(Control::Two) = Action{};
  RemotePicture::ShowLayout(&form(), idle, form().ComboBox1);
  const QString nothing = expected.locale == kJapanese.locale ? "何もしない" : "Does nothing";
  EXPECT_EQ(SortedLabelTexts().count(nothing), 2) << SortedLabelTexts().join('|').toStdString();
  EXPECT_EQ(two->text(), nothing);
  EXPECT_EQ(RemotePicture::ButtonText(idle, Control::Minus), nothing);
  EXPECT_EQ(RemotePicture::ButtonText(MarbleLayout(), Control::Minus), expected.marbleLabels[3]);
  EXPECT_EQ(RemotePicture::ButtonText(GoogleEarthLayout(), Control::Minus), expected.labels[3]);
}

INSTANTIATE_TEST_SUITE_P(, WindowInLanguage, ::testing::Values(kJapanese, kEnglish),
                         [](const ::testing::TestParamInfo<WindowTexts>& info) {
                           return std::string(info.param.locale == kJapanese.locale ? "Japanese"
                                                                                    : "English");
                         });

bool IsJapaneseCharacter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) ||
         (u >= 0xFF00 && u <= 0xFFEF);
}

// A text added to the window without its translation shows up here.
TEST(Languages, TheEnglishWindowShowsNoJapanese) {
  const LanguageOf english("en_US.UTF-8");
  RecordingForms forms;
  TMainForm1& form = forms.mainForm;
  QStringList texts{form.windowTitle(), form.TrayToolTip()};
  for (int layout : {0, 1}) {
    form.ComboBox2->setCurrentIndex(layout);
    for (const QWidget* widget : form.findChildren<QWidget*>()) {
      if (widget->window() != &form) continue;
      texts << widget->toolTip();
      if (const auto* label = qobject_cast<const QLabel*>(widget)) texts << label->text();
      if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        texts << button->text();
      if (const auto* list = qobject_cast<const QComboBox*>(widget)) {
        for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
        texts << list->placeholderText();
      }
    }
  }
  for (const QAction* action : form.PopupMenu1->actions()) texts << action->text();
  for (const QAction* action : form.WindowMenu1->actions()) texts << action->text();
  for (const QString& text : texts)
    EXPECT_FALSE(std::any_of(text.begin(), text.end(), IsJapaneseCharacter)) << text.toStdString();
}

// Texts made where there is no window: the key backend's and the driver keys' messages.
struct PlatformTexts {
  const char* locale;
  const char* noDisplay;
  std::vector<const char*> noKeyBackend;  // what the message must name
  const char* deniedAndBusy;              // %1 and %2: the reasons of EBUSY and EACCES
  const char* busy;
  const char* otherFailure;
  // The program's own phrase for each code a user meets, as the user reads it.
  std::map<int, const char*> reasons;
  const char* cannotWrite;  // the settings file's error for /no/such/WiiTarvo_QZ.ini, ENOENT
};

void PrintTo(const PlatformTexts& texts, std::ostream* out) {
  *out << texts.locale;
}

class PlatformMessagesInLanguage : public ::testing::TestWithParam<PlatformTexts> {
 protected:
  LanguageOf language{GetParam().locale};
};

// A failed call reaches the user as the program's own phrase for the codes a user can act on,
// and as the system's text in parentheses for any other; the system's English never stands bare
// inside a sentence of the window's language. A D-Bus error keeps its name, for bug reports.
TEST_P(PlatformMessagesInLanguage, SystemErrorsReachTheUserInTheLanguage) {
  const PlatformTexts& expected = GetParam();
  for (const auto& [code, phrase] : expected.reasons) {
    const QString shown = UserReason(ErrnoError("open", "/dev/hidraw3", code));
    EXPECT_EQ(shown, QString::fromUtf8(phrase)) << std::strerror(code);
    EXPECT_NE(shown, QString::fromUtf8(std::strerror(code))) << "the system's own text";
  }
  for (const int other : {ENOTDIR, EFBIG, ECONNREFUSED}) {
    const QString shown = UserReason(ErrnoError("open", "/dev/hidraw3", other));
    EXPECT_EQ(shown, QStringLiteral("(%1)").arg(QString::fromLocal8Bit(SystemErrorText(other))));
    EXPECT_FALSE(SystemErrorText(other).empty());
  }
  const SystemError refused{"org.bluez.Device1.Pair", "/org/bluez/hci0/dev_1", 0,
                            "org.bluez.Error.AuthenticationFailed", "Authentication Failed"};
  EXPECT_EQ(UserReason(refused),
            QStringLiteral("(org.bluez.Error.AuthenticationFailed: Authentication Failed)"));
  const SystemError busy{"org.bluez.Device1.Connect", "/org/bluez/hci0/dev_1", EBUSY,
                         "org.bluez.Error.Failed", "br-connection-busy"};
  EXPECT_EQ(UserReason(busy), QStringLiteral("%1 (org.bluez.Error.Failed)")
                                  .arg(QString::fromUtf8(expected.reasons.at(EBUSY))));
  // The sentence of the settings file with its reason, as the window shows it.
  const std::string path = "/no/such/WiiTarvo_QZ.ini";
  EXPECT_EQ(ShownText(SettingsWriteFailure(path, ErrnoError("QSaveFile::open", path, ENOENT))),
            expected.cannotWrite);
}

TEST_P(PlatformMessagesInLanguage, RefusedDriverKeysAreOneSentenceInTheLanguage) {
  const PlatformTexts& expected = GetParam();
  const auto reason = [&](int error) { return QString::fromUtf8(expected.reasons.at(error)); };
  const auto fill = [](const char* text, const QString& reason) {
    return QString::fromUtf8(text).arg(reason).toStdString();
  };
  EXPECT_EQ(DescribeRefusedGrabs({}), "");
  EXPECT_EQ(
      DescribeRefusedGrabs(
          {{"EVIOCGRAB", "/dev/input/event7", EBUSY}, {"open", "/dev/input/event8", EACCES}}),
      QString::fromUtf8(expected.deniedAndBusy).arg(reason(EBUSY), reason(EACCES)).toStdString());
  EXPECT_EQ(DescribeRefusedGrabs({{"EVIOCGRAB", "/dev/input/event7", EBUSY}}),
            fill(expected.busy, reason(EBUSY)));
  EXPECT_EQ(DescribeRefusedGrabs({{"open", "/dev/input/event9", EIO}}),
            fill(expected.otherFailure, reason(EIO)));
}

TEST_P(PlatformMessagesInLanguage, NoKeyBackendSaysWhatToDoInTheLanguage) {
  if (::access("/dev/uinput", W_OK) == 0) GTEST_SKIP() << "/dev/uinput is usable here";
  const char* display = std::getenv("DISPLAY");
  const std::string savedDisplay = display ? display : "";
  ::unsetenv("DISPLAY");
  const KeyStrokeSinkResult result = CreateDesktopKeyStrokeSink();
  if (display) ::setenv("DISPLAY", savedDisplay.c_str(), 1);

  EXPECT_EQ(result.sink, nullptr);
  EXPECT_THAT(result.error, HasSubstr(GetParam().noDisplay));
  for (const char* part : GetParam().noKeyBackend) EXPECT_THAT(result.error, HasSubstr(part));
}

const PlatformTexts kJapanesePlatform{
    "ja_JP.UTF-8",
    "見つかりません: Xのディスプレイが設定されていません。",
    {"キー入力を送れないため", "/dev/uinput を通して", "udevルール", "\"sudo modprobe uinput\"",
     "ログインし直してください"},
    "EVIOCGRAB(\"/dev/input/event7\"): %1、open(\"/dev/input/event8\"): %2 "
    "のため、システムのドライバーがこのデバイスのキーも入力するおそれがあります。"
    "udevルールでユーザーにアクセスを許可するか、デバイスを所有するグループ(多くは \"input\")"
    "にユーザーを加えてから、デバイスを接続し直してください。",
    "EVIOCGRAB(\"/dev/input/event7\"): %1 "
    "のため、システムのドライバーがこのデバイスのキーも入力するおそれがあります。"
    "別のプログラムがデバイスを使っています。そのプログラムを閉じてから、もう一度試してください。",
    "open(\"/dev/input/event9\"): %1 "
    "のため、システムのドライバーがこのデバイスのキーも入力するおそれがあります。"
    "デバイスを接続し直して、もう一度試してください。",
    {{EACCES, "権限がありません"},
     {EPERM, "この操作は許可されていません"},
     {ENOENT, "見つかりません"},
     {ENODEV, "装置がつながっていません"},
     {EBUSY, "ほかのプログラムが使用中です"},
     {EIO, "装置との読み書きに失敗しました"}},
    "/no/such/WiiTarvo_QZ.ini に書き込めません: 見つかりません",
};

const PlatformTexts kEnglishPlatform{
    "C",
    "none was found: no X display is set.",
    {"Key strokes cannot be sent", "types through /dev/uinput", "udev rule",
     "\"sudo modprobe uinput\"", "log out and in again"},
    "The system's own driver may still type keys for this device because "
    "EVIOCGRAB(\"/dev/input/event7\"): %1 and open(\"/dev/input/event8\"): %2; give your user "
    "access to it with a udev rule, or add your user to the group that owns it (often "
    "\"input\"), then connect the device again.",
    "The system's own driver may still type keys for this device because "
    "EVIOCGRAB(\"/dev/input/event7\"): %1; another program is holding it, so close that program "
    "and try again.",
    "The system's own driver may still type keys for this device because "
    "open(\"/dev/input/event9\"): %1; connect the device again and retry.",
    {{EACCES, "permission denied"},
     {EPERM, "operation not permitted"},
     {ENOENT, "not found"},
     {ENODEV, "the device is not connected"},
     {EBUSY, "in use by another program"},
     {EIO, "reading from or writing to the device failed"}},
    "Cannot write /no/such/WiiTarvo_QZ.ini: not found",
};

INSTANTIATE_TEST_SUITE_P(, PlatformMessagesInLanguage,
                         ::testing::Values(kJapanesePlatform, kEnglishPlatform),
                         [](const ::testing::TestParamInfo<PlatformTexts>& info) {
                           return std::string(info.param.locale == kJapanesePlatform.locale
                                                  ? "Japanese"
                                                  : "English");
                         });
}  // namespace
