#include "shell/Languages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>

namespace {
// Built from translations/WiiTarvo_QZ_en.ts and embedded in the program.
constexpr char kEnglishTranslation[] = ":/i18n/WiiTarvo_QZ_en.qm";
// Qt's Japanese, from Debian's qt6-translations-l10n.
constexpr char kToolkitJapanese[] = "qtbase_ja.qm";

// `file` (in `folder`, when one is named) loaded and installed into `application`; null, with
// nothing installed, when either fails.
QTranslator* LoadAndInstall(QCoreApplication& application, const QString& file,
                            const QString& folder = QString()) {
  auto* translator = new QTranslator(&application);
  if (translator->load(file, folder) && QCoreApplication::installTranslator(translator))
    return translator;
  delete translator;
  return nullptr;
}
}  // namespace

bool WantsEnglish(const QLocale& system) {
  return system.language() != QLocale::Japanese;
}

QString TextInLanguage(const QLocale& system, const char* context, const char* source) {
  if (WantsEnglish(system)) {
    QTranslator english;
    if (english.load(QString::fromLatin1(kEnglishTranslation))) {
      const QString translated = english.translate(context, source);
      if (!translated.isEmpty()) return translated;
    }
  }
  return QString::fromUtf8(source);
}

QTranslator* InstallLanguage(QCoreApplication& application, const QLocale& system) {
  if (!WantsEnglish(system)) return nullptr;
  QTranslator* english = LoadAndInstall(application, QString::fromLatin1(kEnglishTranslation));
  // The Japanese texts are still there: better those than no window.
  if (!english) std::fprintf(stderr, "WiiTarvo_QZ: cannot load %s\n", kEnglishTranslation);
  return english;
}

QTranslator* InstallToolkitLanguage(QCoreApplication& application, const QLocale& system,
                                    const QString& folder) {
  if (WantsEnglish(system)) return nullptr;
  // One name, not QTranslator's search through the locale's variants: a file look-up less at
  // each start.
  return LoadAndInstall(
      application, QString::fromLatin1(kToolkitJapanese),
      folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder);
}
