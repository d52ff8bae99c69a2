/*
 * Words a failed system call in two ways: Describe builds the technical text that what() returns,
 * UserReason a translated phrase or else the system's own words. WithReason adds that reason to a
 * sentence; ShownText does so for a caught SystemFailure and gives what() for other exceptions.
 */
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QString>
#include <cerrno>

std::string SystemError::Describe() const {
  // A named error shows its detail, or its name when there is none; its code is left out.
  if (!name.empty()) return call + " (" + object + "): " + (detail.empty() ? name : detail);
  std::string reason = code != 0 ? SystemErrorText(code) : detail;
  if (code != 0 && !detail.empty()) reason += " (" + detail + ")";
  return call + "(\"" + object + "\"): " + reason;
}

SystemError ErrnoError(std::string call, std::string object, int code) {
  return SystemError{std::move(call), std::move(object), code, {}, {}};
}

namespace {
QString PhraseFor(int code) {
  switch (code) {
    case EACCES:
      return QCoreApplication::translate("SystemError", "権限がありません");
    case EPERM:
      return QCoreApplication::translate("SystemError", "この操作は許可されていません");
    case ENOENT:
      return QCoreApplication::translate("SystemError", "見つかりません");
    case ENODEV:
      return QCoreApplication::translate("SystemError", "装置がつながっていません");
    case EBUSY:
      return QCoreApplication::translate("SystemError", "ほかのプログラムが使用中です");
    case EIO:
      return QCoreApplication::translate("SystemError", "装置との読み書きに失敗しました");
    default:
      return {};
  }
}
}  // namespace

QString UserReason(const SystemError& error) {
  const QString phrase = PhraseFor(error.code);
  // A known code gives the phrase and the name, dropping the detail; without a phrase, name and
  // detail stand in brackets.
  if (!error.name.empty()) {
    if (!phrase.isEmpty())
      return QStringLiteral("%1 (%2)").arg(phrase, QString::fromStdString(error.name));
    const std::string words = error.detail.empty() ? error.name : error.name + ": " + error.detail;
    return QStringLiteral("(%1)").arg(QString::fromStdString(words));
  }
  if (!phrase.isEmpty()) return phrase;
  const std::string text = error.code != 0 ? SystemErrorText(error.code) : error.detail;
  if (text.empty()) return {};  // the system gave no reason: the sentence around says it all
  // Read in the locale's encoding, unlike the named errors above, which are read as UTF-8.
  return QStringLiteral("(%1)").arg(QString::fromLocal8Bit(text));
}

QString WithReason(const QString& sentence, const SystemError& error) {
  const QString reason = UserReason(error);
  return reason.isEmpty() ? sentence : sentence + QStringLiteral(": ") + reason;
}

// The base is initialised first, so Describe reads the error before it is moved from.
SystemFailure::SystemFailure(SystemError error, std::string sentence)
    : std::runtime_error(error.Describe()),
      error_(std::move(error)),
      sentence_(std::move(sentence)) {}

std::string ShownText(const std::exception& error) {
  const auto* failure = dynamic_cast<const SystemFailure*>(&error);
  if (!failure) return error.what();
  const std::string reason = UserReason(failure->error()).toStdString();
  // Without a sentence the reason stands alone; with neither, what() keeps the text from being
  // empty.
  if (failure->sentence().empty()) return reason.empty() ? failure->what() : reason;
  if (reason.empty()) return failure->sentence();
  // The sentence goes in as it is, byte for byte: a path in it may be in any encoding.
  return failure->sentence() + ": " + reason;
}
