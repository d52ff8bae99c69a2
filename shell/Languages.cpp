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
  auto* translator = new QTranslator(&application);
  if (!translator->load(QString::fromLatin1(kEnglishTranslation)) ||
      !QCoreApplication::installTranslator(translator)) {
    // The Japanese texts are still there: better those than no window.
    std::fprintf(stderr, "WiiTarvo_QZ: cannot load %s\n", kEnglishTranslation);
    delete translator;
    return nullptr;
  }
  return translator;
}

QTranslator* InstallToolkitLanguage(QCoreApplication& application, const QLocale& system,
                                    const QString& folder) {
  if (WantsEnglish(system)) return nullptr;
  const QString from =
      folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  auto* translator = new QTranslator(&application);
  // One name, not QTranslator's search through the locale's variants: a file look-up less at
  // each start.
  if (!translator->load(QString::fromLatin1(kToolkitJapanese), from) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  return translator;
}
