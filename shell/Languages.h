#pragma once
// The program's texts are written in Japanese; a Japanese system shows them as they are and
// every other system gets the English translation.
#include <QString>

class QCoreApplication;
class QLocale;
class QTranslator;

// True when `system` is any language but Japanese.
bool WantsEnglish(const QLocale& system);

// A text in the system's language where no application object exists yet (--help): read straight
// from the English translation when the system wants English, else the Japanese as written.
QString TextInLanguage(const QLocale& system, const char* context, const char* source);

// What main does before any window exists: installs the English translation into `application`
// when `system` wants it. Returns the translator (a child of `application`), or null when the
// Japanese texts stay or the translation could not be loaded.
QTranslator* InstallLanguage(QCoreApplication& application, const QLocale& system);

// Qt's own texts (the standard buttons of a message box, the file dialog, a text field's menu) in
// the language the program speaks: on a Japanese system, Qt's Japanese translation from `folder`
// (the toolkit's translations folder unless a test names one); on any other, Qt's built-in
// English. Returns the translator (a child of `application`), or null when none is installed
// (English wanted, or the translation is not there: Qt's English then stays).
QTranslator* InstallToolkitLanguage(QCoreApplication& application, const QLocale& system,
                                    const QString& folder = QString());
