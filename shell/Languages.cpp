#include "shell/Languages.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <cstdio>

namespace {
// Built from translations/WiiTarvo_QZ_en.ts and embedded in the program.
constexpr char kEnglishTranslation[] = ":/i18n/WiiTarvo_QZ_en.qm";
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
