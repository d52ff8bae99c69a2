// The window's font is cut down to the glyphs of the program's texts when the program is built. A
// text added or translated without rebuilding that cut, or a character the cut misses, would show
// as an empty box: every character of every text must have its glyph in the embedded font.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRawFont>
#include <QTranslator>
#include <QXmlStreamReader>

#include "fakes/Fakes.h"
#include "link/Wiiwindow1.h"
#include "shell/Languages.h"

namespace {
QRawFont EmbeddedFont() {
  QFile file(QStringLiteral(":/fonts/WindowFont.otf"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QRawFont(file.readAll(), 12);
}

// The characters of `text` that `font` has no glyph for, line breaks left aside.
QString MissingCharacters(const QRawFont& font, const QString& text) {
  QString missing;
  for (const char32_t character : text.toUcs4()) {
    if (character == U'\n' || character == U'\t') continue;
    if (!font.supportsCharacter(character) && !missing.contains(QChar(character)))
      missing += QString::fromUcs4(&character, 1);
  }
  return missing;
}

// Every source and translation text of the translation file the program's English comes from.
QStringList TranslationFileTexts() {
  QFile file(QStringLiteral(WIITARVO_TS_FILE));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList texts;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() &&
        (xml.name() == QLatin1String("source") || xml.name() == QLatin1String("translation")))
      texts << xml.readElementText();
  }
  return texts;
}

void AddTextsOf(const QWidget* widget, QStringList& texts) {
  texts << widget->windowTitle() << widget->toolTip();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) texts << label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) texts << button->text();
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) texts << line->text();
  if (const auto* list = qobject_cast<const QComboBox*>(widget))
    for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
}

// What the two windows and the tray show, translated or not (titles, the link window's labels).
QStringList ShownTexts(RecordingForms& forms) {
  TMainForm1& form = forms.mainForm;
  QStringList texts{form.TrayToolTip()};
  for (const QWidget* window :
       {static_cast<QWidget*>(&form), static_cast<QWidget*>(&forms.link())}) {
    AddTextsOf(window, texts);
    for (const QWidget* child : window->findChildren<QWidget*>()) AddTextsOf(child, texts);
  }
  for (const QAction* action : form.PopupMenu1->actions()) texts << action->text();
  return texts;
}

TEST(WindowFont, IsEmbeddedAndIsTheFontOfTheSettingsWindow) {
  const QRawFont embedded = EmbeddedFont();
  ASSERT_TRUE(embedded.isValid()) << "no font at :/fonts/WindowFont.otf";
  RecordingForms forms;
  // Not only asked for: the font the window really draws with.
  EXPECT_EQ(QFontInfo(forms.mainForm.font()).family(), embedded.familyName());
  EXPECT_EQ(QFontInfo(forms.mainForm.Button1->font()).family(), embedded.familyName());
}

TEST(WindowFont, HasEveryCharacterOfTheTranslationFile) {
  const QRawFont embedded = EmbeddedFont();
  ASSERT_TRUE(embedded.isValid());
  const QStringList texts = TranslationFileTexts();
  ASSERT_GT(texts.size(), 20) << "the translation file was not read: " WIITARVO_TS_FILE;
  for (const QString& text : texts)
    EXPECT_EQ(MissingCharacters(embedded, text), QString()) << "in: " << text.toStdString();
}

// Both languages, for the texts that reach the windows without the translation file.
TEST(WindowFont, HasEveryCharacterTheWindowsShowInEitherLanguage) {
  const QRawFont embedded = EmbeddedFont();
  ASSERT_TRUE(embedded.isValid());
  for (const char* locale : {"ja_JP.UTF-8", "en_US.UTF-8"}) {
    QTranslator* translator =
        InstallLanguage(*QCoreApplication::instance(), QLocale(QString::fromLatin1(locale)));
    {
      RecordingForms forms;
      const QStringList texts = ShownTexts(forms);
      EXPECT_GT(texts.join(QString()).size(), 100)
          << locale << ": the windows' texts were not found";
      for (const QString& text : texts)
        EXPECT_EQ(MissingCharacters(embedded, text), QString())
            << locale << ", in: " << text.toStdString();
    }
    if (translator) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }
}

// The cut holds only the program's texts; a path the user types in other characters still shows,
// from the system's fonts.
TEST(WindowFont, CharactersOutsideItComeFromTheSystemFonts) {
  const QRawFont embedded = EmbeddedFont();
  ASSERT_TRUE(embedded.isValid());
  RecordingForms forms;
  const QString typed = QStringLiteral("/home/龍之介/Ελληνικά");
  ASSERT_NE(MissingCharacters(embedded, typed), QString()) << "the cut is not a cut";
  const QFontMetrics metrics(forms.mainForm.Edit1->font());
  for (const QChar character : typed)
    EXPECT_TRUE(metrics.inFont(character)) << int(character.unicode());
}
}  // namespace
